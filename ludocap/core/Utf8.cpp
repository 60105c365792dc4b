#include "ludocap/core/Utf8.h"

namespace ludocap {

namespace {

bool continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

char32_t decodeUtf8(std::string_view text, std::size_t& at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // The sequence's length and the range its second byte must lie in (which rules out the
    // overlong forms, the surrogates and the values past U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        ++at;
        return kReplacementCharacter;
    }
    std::size_t i = 1;
    for (; i < length && at + i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[at + i]);
        if (i == 1 ? (b < low || b > high) : !continuation(b))
            break;
        value = (value << 6) | (b & 0x3F);
    }
    at += i;
    return i == length ? value : kReplacementCharacter;
}

std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    std::size_t n = maxBytes;
    while (n > 0 && maxBytes - n < 3 && continuation(static_cast<unsigned char>(text[n])))
        --n;
    return continuation(static_cast<unsigned char>(text[n])) ? maxBytes : n;
}

} // namespace ludocap
