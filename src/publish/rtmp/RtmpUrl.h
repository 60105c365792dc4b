#pragma once

#include <string>

// The publishing address of an RTMP writer: splitting it, encoding the values that go into its
// application path, and a copy that is safe to log.
namespace rtmpurl {

// Both treat '/' and '\' alike. host: the characters after the second slash and before the
// third; app: everything after the third slash. For rtmp://h/a/b they give h and a/b.
std::string host(const std::string& url);
std::string app(const std::string& url);

// RFC 3986 percent-encoding: everything but letters, digits, '-', '.', '_' and '~'.
std::string percentEncode(const std::string& text);

// The url with every credential it carries masked (maskUrlCredentials, core/text/UrlCredentials.h).
std::string maskSecrets(const std::string& url);

} // namespace rtmpurl
