#pragma once

#include <cstddef>
#include <string>

// Base64 with an alphabet that is safe inside XML text and file names: RFC 4648 bit order,
// "+" and "/" replaced by "*" and "-", "=" as padding, no line breaks. Stored paths, device
// blobs and the scrambled credentials use it.
std::string encodeBase64Xml(const void* bytes, std::size_t length);
std::string encodeBase64Xml(const std::string& bytes);
void encodeBase64Xml(const void* bytes, std::size_t length, std::string& out);

// Buffer size that decodeBase64Xml may fill for a text of n characters.
constexpr std::size_t decodedBase64Capacity(std::size_t n) { return n - n / 4; }

// Decodes text into buffer (at least decodedBase64Capacity(text.size()) bytes) and returns
// the number of bytes written. Characters outside the alphabet count as 0; "=" ends the text;
// a last group that is incomplete and not padded yields nothing.
std::size_t decodeBase64Xml(const std::string& text, unsigned char* buffer);
std::string decodeBase64Xml(const std::string& text);
