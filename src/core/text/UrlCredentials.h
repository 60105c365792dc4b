#pragma once
// The credentials an address carries, and a copy of it that is safe to log. Every address the
// program logs (a publishing point, a page's, a stream name) is masked here, so the keys that
// name a secret are listed in one place.
#include <string>
#include <string_view>

// Whether a key of an address names a credential: password, pass, passwd, pwd, token, key,
// secret, auth, authorization, signature, sig, credential(s), also at the end of a longer key
// (access_token, stream_key, apiKey, X-Amz-Signature), letter case and '_', '-', '.' aside.
bool isCredentialKey(std::string_view key);

// The address with the value of every credential key replaced by one '*' per character: in its
// path ("/password=v/", up to the next '/', '\' or '?'), in its query ("?token=v&", up to the
// next '&' or '#'), and the password of its user part ("rtmp://user:v@host"). The rest is kept
// as it is.
std::string maskUrlCredentials(const std::string& url);
