#pragma once
// libavcodec and libavformat as the house links them: their functions that it calls are defined
// in this library, and each loads the real library (by its soname, the one the headers belong
// to) the first time it is called and then calls the real function. A library that cannot be
// loaded, or lacks a function, is logged once to standard error; the call then fails as the
// function fails: a null pointer, AVERROR(ENOSYS), or nothing done.

namespace lazy_libav {

// The libraries behind the functions.
enum class Library { Codec, Format };

// The library's soname ("libavcodec.so.59").
const char* fileName(Library library);
// Whether the library is loaded in this process now (by a call here or by any other loader).
bool isLoaded(Library library);

} // namespace lazy_libav
