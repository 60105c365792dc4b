#pragma once
// The graphics probe of game mode: loads the simulated graphics libraries inside the studio,
// makes a device and a swap chain, and writes where the methods the agent hooks lie (their
// distance from the library's load address) into the shared block. A crash flag is set in the
// settings around each risky device creation, so a probe that crashed the studio is skipped on
// the next run.
#include <functional>
#include <string>

class DirectXProbe {
public:
    static constexpr const char* kDx9CrashKey = "directx9_crash_fail";
    static constexpr const char* kDx10CrashKey = "directx10_crash_fail";

    struct Seams {
        // The folder the libraries are loaded from ("<folder>/dxgi.dll"); empty: the "d3d"
        // folder beside the program.
        std::string libraryFolder;
        // The global settings' crash flags: read, and stored with the settings saved.
        std::function<bool(const char* key)> crashFlag;
        std::function<void(const char* key, bool value)> storeCrashFlag;
        // Replacements for the probes of the Direct3D 8 and 9 libraries (empty: the probes
        // below) and the probe of DirectInput 8 (empty: only its library is looked for).
        std::function<bool(DirectXProbe&)> testDirectX8;
        std::function<bool(DirectXProbe&)> testDirectX9;
        std::function<bool(DirectXProbe&)> testDirectInput8;
    };

    explicit DirectXProbe(Seams seams);

    // The probe thread's work: every probe in its order; true when none failed.
    bool run();
    // Direct3D 8: the device's Present and Reset, relative to d3d8.dll. Sets no error text.
    bool testDirectX8();
    // Direct3D 9: the device's Present, Reset, ShowCursor, SetCursorProperties and
    // SetCursorPosition and its swap chain's Present, relative to d3d9.dll; a reference device
    // serves when the hardware one cannot be made.
    bool testDirectX9();
    // Direct3D 10 over DXGI: the swap chain's Present (method 8), Release (2) and ResizeBuffers
    // (13) and the factory's CreateSwapChain (10), relative to dxgi.dll.
    bool testDirectX10();

    // The path a library of that name is loaded from.
    std::string libraryPath(const char* name) const;

    std::string dx9Error;
    std::string dx10Error;
    bool noDx10Adapter = false;
    bool vistaOrLater = true;
    bool dx10Usable = false;
    bool dxTestFailed = false;

private:
    bool guarded(const char* key, const char* name, const std::function<bool()>& test);
    bool fromSeam(const std::function<bool(DirectXProbe&)>& test, const char* library, std::string* error,
                  bool (DirectXProbe::*builtIn)() = nullptr);

    Seams m_seams;
};
