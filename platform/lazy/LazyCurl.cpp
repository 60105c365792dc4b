// libcurl's functions that the house calls, loaded on first use.
#include "platform/lazy/CurlSetUp.h"
#include "platform/lazy/LazyLibrary.h"

// The definitions below take the place of the header's checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <mutex>

namespace {

// What the one value after an option or a query is.
enum class ValueKind { Long, Offset, Pointer };

// An option's value has the type that the option's number range names: a long, a file offset,
// or a pointer (to data, a text, a function or a blob).
ValueKind optionValue(CURLoption option)
{
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return ValueKind::Long;
    if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        return ValueKind::Offset;
    return ValueKind::Pointer;
}

// The real function called with the one value, read as its kind and handed on as it came.
template <typename Function, typename Code>
CURLcode forwardOne(Function* real, CURL* curl, Code code, ValueKind kind, va_list values)
{
    if (!real)
        return CURLE_FAILED_INIT;
    switch (kind) {
    case ValueKind::Long:
        return real(curl, code, va_arg(values, long));
    case ValueKind::Offset:
        return real(curl, code, va_arg(values, curl_off_t));
    case ValueKind::Pointer:
        break;
    }
    return real(curl, code, va_arg(values, void*));
}

} // namespace

void curlGlobalInitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The variadic function `name`'s one value after `code`, of the given kind, handed on.
#define LAZY_FORWARD_ONE(name, code, kind)                                 \
    LAZY_REAL(Curl, name);                                                \
    va_list values;                                                       \
    va_start(values, code);                                               \
    const CURLcode result = forwardOne(real, curl, code, kind, values);   \
    va_end(values);                                                       \
    return result

extern "C" {

CURLcode curl_global_init(long flags)
{
    LAZY_RETURN(Curl, curl_global_init, CURLE_FAILED_INIT, flags);
}

CURL* curl_easy_init(void)
{
    LAZY_RETURN(Curl, curl_easy_init, nullptr);
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    LAZY_FORWARD_ONE(curl_easy_setopt, option, optionValue(option));
}

CURLcode curl_easy_perform(CURL* curl)
{
    LAZY_RETURN(Curl, curl_easy_perform, CURLE_FAILED_INIT, curl);
}

// Every query gives one pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    LAZY_FORWARD_ONE(curl_easy_getinfo, info, ValueKind::Pointer);
}

void curl_easy_reset(CURL* curl)
{
    LAZY_DO(Curl, curl_easy_reset, curl);
}

void curl_easy_cleanup(CURL* curl)
{
    LAZY_DO(Curl, curl_easy_cleanup, curl);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    LAZY_RETURN(Curl, curl_slist_append, nullptr, list, text);
}

void curl_slist_free_all(curl_slist* list)
{
    LAZY_DO(Curl, curl_slist_free_all, list);
}

} // extern "C"
