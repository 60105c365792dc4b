#include "core/text/UrlCredentials.h"

#include <array>
#include <cctype>

namespace {

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void maskRange(std::string& text, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        text[i] = '*';
}

// The password of the user part: between the ':' and the '@' of the authority.
void maskUserPassword(std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return;
    const std::size_t start = scheme + 3;
    std::size_t end = url.find_first_of("/\\?#", start);
    if (end == std::string::npos)
        end = url.size();
    const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start)
        return;
    const std::size_t colon = url.find(':', start);
    if (colon != std::string::npos && colon < at)
        maskRange(url, colon + 1, at);
}

} // namespace

bool isCredentialKey(std::string_view key)
{
    std::string plain;
    for (const char c : key)
        if (c != '_' && c != '-' && c != '.')
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 13> kCredentialEnds{
        "password", "passwd", "pass", "pwd", "token", "key", "secret",
        "auth", "authorization", "signature", "sig", "credential", "credentials"};
    for (const std::string_view end : kCredentialEnds)
        if (endsWith(plain, end))
            return true;
    return false;
}

std::string maskUrlCredentials(const std::string& url)
{
    std::string out = url;
    maskUserPassword(out);
    bool inQuery = false;
    std::size_t keyStart = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '?' && !inQuery) {
            inQuery = true;
            keyStart = i + 1;
        } else if (c == '#') {
            break;
        } else if (inQuery ? c == '&' : (c == '/' || c == '\\')) {
            keyStart = i + 1;
        } else if (c == '=' && keyStart <= i) {
            const bool secret = isCredentialKey(std::string_view(out).substr(keyStart, i - keyStart));
            std::size_t end = out.find_first_of(inQuery ? "&#" : "/\\?#", i + 1);
            if (end == std::string::npos)
                end = out.size();
            if (secret)
                maskRange(out, i + 1, end);
            // The value is passed over: an '=' inside it starts no key.
            i = end - 1;
            keyStart = end + 1;
        }
    }
    return out;
}
