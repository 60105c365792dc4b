#pragma once
// Loading the simulated libraries by name, as a program loads the system's: "dxgi.dll",
// "d3d10.dll" and "d3d11.dll", each with its entry points, inside this program. (Programs that
// load them as shared libraries with dlopen find them as bin/d3d/<name> of the build.) A test makes a library or an entry point missing
// with the faults "LoadLibrary <library>" and "GetProcAddress <entry point>".
namespace d3d {

struct Module;

// Null when no library of that name exists (or its loading is made to fail).
Module* LoadLibrary(const char* name);
// Null when the library has no such entry point.
void* GetProcAddress(Module* module, const char* name);
void FreeLibrary(Module* module);
// Libraries loaded and not yet freed.
int loadedModules();

} // namespace d3d
