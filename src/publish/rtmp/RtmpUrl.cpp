#include "publish/rtmp/RtmpUrl.h"

#include "core/text/UrlCredentials.h"

namespace rtmpurl {

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

// Index just after the n-th slash, or npos.
size_t afterSlash(const std::string& url, int n)
{
    int seen = 0;
    for (size_t i = 0; i < url.size(); ++i) {
        if (isSlash(url[i]) && ++seen == n)
            return i + 1;
    }
    return std::string::npos;
}

} // namespace

std::string host(const std::string& url)
{
    const size_t start = afterSlash(url, 2);
    if (start == std::string::npos)
        return {};
    size_t end = start;
    while (end < url.size() && !isSlash(url[end]))
        ++end;
    return url.substr(start, end - start);
}

std::string app(const std::string& url)
{
    const size_t start = afterSlash(url, 3);
    return start == std::string::npos ? std::string() : url.substr(start);
}

std::string percentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string maskSecrets(const std::string& url)
{
    return maskUrlCredentials(url);
}

} // namespace rtmpurl
