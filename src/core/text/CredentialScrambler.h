#pragma once

#include <string>

// Reversible scrambling of stored texts (the user name and the audio device list): each byte
// becomes a 32-bit value built from bit-order, check-position and multiplier tables, and the
// values are stored in the XML-friendly base64. Not encryption: secrets go to the keyring.
// Every call keeps its own state, so any thread may call at any time.
std::string scrambleCredential(const std::string& text);

// The inverse. A value whose check positions do not match, or that cannot have been made by
// scrambleCredential, makes the result the empty text.
void unscrambleCredential(const std::string& text, std::string& out);
std::string unscrambleCredential(const std::string& text);
