// Reading texts from the channel one character at a time, malformed bytes included, and cutting
// them to a byte bound at a character boundary.
#include "ludocap/core/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ludocap::decodeUtf8;
using ludocap::kReplacementCharacter;
using ludocap::utf8CutLength;

namespace {

constexpr char32_t R = kReplacementCharacter;

std::u32string decodeAll(std::string_view text)
{
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t before = at;
        out += decodeUtf8(text, at);
        if (at <= before || at > text.size())
            return U"<no progress>";
    }
    return out;
}

} // namespace

TEST(Utf8Test, DecodesWellFormedAndMalformedTexts)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string chars;
    } cases[] = {
        {"ASCII", "Kbps 5%", U"Kbps 5%"},
        {"Latin-1 letters", "\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
        {"Cyrillic", "\xD0\xAD\xD1\x84\xD0\xB8\xD1\x80", U"\u042D\u0444\u0438\u0440"},
        {"three and four bytes", "\xE2\x80\x94\xF0\x9F\x98\x80", U"\u2014\U0001F600"},
        {"the last characters of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", U"\x7F\u07FF\uFFFF\U0010FFFF"},
        {"a stray continuation byte", "a\x80" "b", {U'a', R, U'b'}},
        {"Latin-1 bytes, not UTF-8", "caf\xE9!", {U'c', U'a', U'f', R, U'!'}},
        {"a lead byte that starts nothing", "\xC0\xAF\xFF", {R, R, R}},
        {"an overlong three-byte form", "\xE0\x80\xAF", {R, R, R}},
        {"a surrogate", "\xED\xA0\x80", {R, R, R}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"a sequence cut by the next character", "\xD0" "A", {R, U'A'}},
        {"a three-byte sequence short of its last byte", "\xE2\x80" "x", {R, U'x'}},
        {"a sequence cut by the text's end", "ok\xF0\x9F\x98", {U'o', U'k', R}},
        {"a NUL inside the text", std::string("a\0b", 3), {U'a', U'\0', U'b'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeAll(c.bytes), c.chars) << c.what;
}

TEST(Utf8Test, CutsAtACharacterBoundary)
{
    const std::string cyrillic = "\xD0\xAD\xD1\x84"; // two characters of two bytes
    const std::string dash = "a\xE2\x80\x94" "b";      // a, a three-byte dash, b
    struct Case {
        const char* what;
        std::string text;
        std::size_t bound, length;
    } cases[] = {
        {"a text within the bound", cyrillic, 10, 4},
        {"a text of exactly the bound", cyrillic, 4, 4},
        {"a bound between characters", cyrillic, 2, 2},
        {"a bound inside the second character", cyrillic, 3, 2},
        {"a bound inside the first character", cyrillic, 1, 0},
        {"a bound after the dash's first byte", dash, 2, 1},
        {"a bound after the dash's second byte", dash, 3, 1},
        {"a bound after the dash", dash, 4, 4},
        {"a bound of nothing", cyrillic, 0, 0},
        {"a run of continuation bytes is cut at the bound", std::string(8, '\x80'), 5, 5},
    };
    for (const Case& c : cases) {
        const std::size_t n = utf8CutLength(c.text, c.bound);
        EXPECT_EQ(n, c.length) << c.what;
        if (n == c.length && n > 0 && c.text[0] != '\x80') {
            EXPECT_EQ(decodeAll(c.text.substr(0, n)).find(R), std::u32string::npos) << c.what << ": nothing left half";
        }
    }
}
