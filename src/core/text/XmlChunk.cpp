#include "core/text/XmlChunk.h"

#include <cstring>

CXmlChunkBadFormat::CXmlChunkBadFormat()
    : std::runtime_error("bad format of XML-friendly serialization chunk")
{
}

namespace {

bool passesUnescaped(unsigned char c)
{
    if (c < 0x21 || c > 0x7E)
        return false;
    return std::strchr("\"#%&':<=>\\", c) == nullptr;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string unescape(const char* begin, const char* end)
{
    std::string out;
    out.reserve(std::size_t(end - begin));
    for (const char* p = begin; p < end; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (end - p < 3)
            throw CXmlChunkBadFormat();
        const int hi = hexValue(p[1]);
        const int lo = hexValue(p[2]);
        if (hi < 0 || lo < 0)
            throw CXmlChunkBadFormat();
        out += static_cast<char>(hi * 16 + lo);
        p += 2;
    }
    return out;
}

} // namespace

void appendChunkField(std::string& chunk, const std::string& key, const std::string& value)
{
    static const char digits[] = "0123456789abcdef";
    chunk += ':';
    chunk += key;
    chunk += '=';
    for (unsigned char c : value) {
        if (passesUnescaped(c)) {
            chunk += static_cast<char>(c);
        } else {
            chunk += '%';
            chunk += digits[c >> 4];
            chunk += digits[c & 15];
        }
    }
}

void parseChunk(const char* text, std::size_t length, std::string& name,
                std::map<std::string, std::string>& fields)
{
    const char* end = text + length;
    const char* colon = static_cast<const char*>(std::memchr(text, ':', length));
    if (!colon) {
        name.assign(text, length);
        return;
    }
    name.assign(text, colon);
    const char* p = colon + 1;
    for (;;) {
        const char* equals = static_cast<const char*>(std::memchr(p, '=', std::size_t(end - p)));
        if (!equals)
            throw CXmlChunkBadFormat();
        const char* valueEnd =
            static_cast<const char*>(std::memchr(equals + 1, ':', std::size_t(end - equals - 1)));
        if (!valueEnd)
            valueEnd = end;
        fields[std::string(p, equals)] = unescape(equals + 1, valueEnd);
        if (valueEnd == end)
            return;
        p = valueEnd + 1;
    }
}
