#include "capture/ChunkText.h"

#include "capture/ParseError.h"

#include <cstring>

namespace {
const char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& text, std::uint64_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        text += kHex[(value >> (4 * i)) & 0xF];
}

std::uint64_t parseDigits(const char* first, const char* last, std::uint64_t limit)
{
    if (first == last)
        throw base::CUnexpectedEndOfBuffer("number string is empty");
    std::uint64_t value = 0;
    for (const char* p = first; p != last; ++p) {
        if (*p < '0' || *p > '9')
            throw base::CParseError("decimal character expected");
        value = value * 10 + std::uint64_t(*p - '0');
        if (value > limit)
            throw base::CParseError("number represented by a string is greater than maximum value");
    }
    return value;
}
} // namespace

void appendHex32(std::string& text, std::uint32_t value) { appendHex(text, value, 8); }
void appendHex16(std::string& text, std::uint16_t value) { appendHex(text, value, 4); }

void appendGuid(std::string& text, const GUID& g)
{
    text += '{';
    appendHex32(text, g.Data1);
    text += '-';
    appendHex16(text, g.Data2);
    text += '-';
    appendHex16(text, g.Data3);
    text += '-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            text += '-';
        appendHex(text, g.Data4[i], 2);
    }
    text += '}';
}

void appendUnsigned(std::string& text, std::uint32_t value, int minDigits)
{
    char digits[16];
    int n = 0;
    while (value) {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    }
    for (int i = n; i < minDigits; ++i)
        text += '0';
    while (n)
        text += digits[--n];
}

void appendDecimal(std::string& text, int value, int minDigits)
{
    // Negative values keep their sign: -1 ("none") must not come back as index 0.
    if (value < 0) {
        text += '-';
        appendUnsigned(text, std::uint32_t(0) - std::uint32_t(value), minDigits);
        return;
    }
    appendUnsigned(text, std::uint32_t(value), minDigits);
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw base::CParseError("hexadecimal character expected");
}

GUID parseGuid(const char* t)
{
    if (t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-' || t[37] != '}')
        throw base::CParseError("unexpected char in GUID string");
    auto hex = [&](int at, int digits) {
        std::uint64_t v = 0;
        for (int i = 0; i < digits; ++i)
            v = v << 4 | std::uint64_t(hexDigitValue(t[at + i]));
        return v;
    };
    GUID g;
    g.Data1 = std::uint32_t(hex(1, 8));
    g.Data2 = std::uint16_t(hex(10, 4));
    g.Data3 = std::uint16_t(hex(15, 4));
    g.Data4[0] = std::uint8_t(hex(20, 2));
    g.Data4[1] = std::uint8_t(hex(22, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = std::uint8_t(hex(25 + 2 * i, 2));
    return g;
}

void parseUnsignedDecimal(const char* first, const char* last, std::uint32_t& out)
{
    out = std::uint32_t(parseDigits(first, last, 4294967295u));
}

void parseSignedDecimal(const char* first, const char* last, int& out)
{
    if (first != last && *first == '-') {
        const std::uint64_t magnitude = parseDigits(first + 1, last, 2147483648u);
        out = int(-std::int64_t(magnitude));
        return;
    }
    out = int(parseDigits(first, last, 2147483647u));
}

int lookupNamedValue(const NamedValue* table, int count, const char* name, int defaultValue)
{
    int low = -1, high = count;
    while (low + 1 < high) {
        const int middle = (low + high) / 2;
        const int c = std::strcmp(name, table[middle].name); // strcmp compares as unsigned char
        if (c == 0)
            return table[middle].value;
        if (c < 0)
            high = middle;
        else
            low = middle;
    }
    return defaultValue;
}
