#pragma once

// Loads the IPP codec libraries by their program-facing names ("h264ipp.dll", "mp3ipp.dll").
// Each name maps to the shared library lib<name>.so in the library folder, by default the
// folder of the running program, and is opened by that absolute path only.

#include <string>

namespace ipp {

// The absolute path a library name loads from; empty for a name that is not a plain
// "<letters, digits, _>.dll" name.
std::string libraryPath(const char* dllName);

// Opens the library (null when it is missing or does not load).
void* openLibrary(const char* dllName);
void* findSymbol(void* library, const char* name);
void closeLibrary(void* library);

// The folder of the running program, or the one set for tests.
std::string libraryDirectory();
void setLibraryDirectory(const std::string& absoluteFolder);

} // namespace ipp
