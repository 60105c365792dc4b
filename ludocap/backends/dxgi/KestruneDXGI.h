#pragma once
// What the Direct3D 10 and 11 back ends share: finding their library with dxgi.dll, planting the
// DXGI hooks once for both, and turning a mapped back-buffer copy into a frame of the handoff.
#include "ludocap/agent/KestruneGraphX.h"
#include "platform/d3d/dxgi/Dxgi.h"

class CKestruneDXGI : public CKestruneGraphX {
public:
    // The back end's library is loaded (dxgi.dll is taken into the wrapper when it is).
    bool FindDll(const char* name) override;
    // False when the library is not held or the DXGI hooks are planted already (by either back
    // end): the hooks serve both.
    bool HookFunctions() override;
    void InitCaps() override;

    // Written by the DXGI detours before the driver runs.
    d3d::IDXGISwapChain* m_pSwapChain = nullptr;
    void replaceIconsNext() { m_replaceIcons = true; }
};

// The mapped copy of a back buffer (rows pitch bytes apart, width x height pixels of format)
// into buffer: bottom row first, 3 bytes per pixel B, G, R, rows at the buffer's stride. The
// formats R8G8B8A8 (28, 29) and B8G8R8A8 (87) are converted; others give E_FAIL and nothing is
// written. A buffer larger than the copy gets black where the copy has no pixels: nothing is
// read past the mapped rows.
long convertMappedFrame(d3d::DXGI_FORMAT format, const void* data, d3d::UINT pitch, d3d::UINT width, d3d::UINT height,
                        ludocap::SharedFrameBuffer& buffer);
