#pragma once
// Libraries the house links lazily: the functions of theirs that it calls are defined in this
// library (LazyLibav.cpp, LazyCurl.cpp), and each loads the real library by its soname the first
// time it is called and then calls the real function. The libraries would otherwise come, with
// the many libraries they link, into every start of the program. A library that cannot be
// loaded, or lacks a function, is logged once to standard error; the call then fails as the
// function fails: a null pointer, its error code, or nothing done.

namespace lazy_library {

// The libraries behind the functions.
enum class Library { Codec, Format, Curl };

// The library's soname ("libavcodec.so.59").
const char* fileName(Library library);
// Whether the library is loaded in this process now (by a call here or by any other loader).
bool isLoaded(Library library);

// The library's handle, loaded once per process; null when it cannot be loaded (logged).
void* handleOf(Library library);

// The address of the real function `name` of the library, or null (logged).
void* resolveAddress(Library library, const char* name);
template <typename Function>
Function* resolve(Library library, const char* name)
{
    return reinterpret_cast<Function*>(resolveAddress(library, name));
}

} // namespace lazy_library

// Inside a lazy function: `real`, the real function `name`, resolved once. The declaration in
// the library's header fixes its type.
#define LAZY_REAL(library, name) \
    static auto* const real = lazy_library::resolve<decltype(::name)>(lazy_library::Library::library, #name)
// The real function's result, or `failure` when it is missing.
#define LAZY_RETURN(library, name, failure, ...) \
    LAZY_REAL(library, name);                    \
    return real ? real(__VA_ARGS__) : failure
// The real function called, when there is one.
#define LAZY_DO(library, name, ...) \
    LAZY_REAL(library, name);       \
    if (real)                       \
    real(__VA_ARGS__)
