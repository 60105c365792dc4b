#pragma once
// UTF-8 as the studio and the HUD pass texts: cutting a text to a byte bound without splitting
// a character, and reading it one character at a time. A text from a peer may be malformed; it
// is read, never refused: each malformed part stands for one replacement character.
#include <cstddef>
#include <string_view>

namespace ludocap {

// What a malformed part of a text reads as.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character that starts at text[at], at moved past it. A malformed part (a stray
// continuation byte, a byte that starts nothing, an overlong form, a surrogate, a value past
// U+10FFFF, a sequence cut short) reads as one kReplacementCharacter and at moves past the
// longest start of a well-formed sequence there, at least one byte. at must be below the size.
char32_t decodeUtf8(std::string_view text, std::size_t& at);

// The length of the longest start of text of at most maxBytes bytes that does not end inside
// a character (a character is at most four bytes: a malformed run is cut at the bound).
std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes);

} // namespace ludocap
