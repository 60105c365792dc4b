#pragma once
// The Direct3D 9 back end: trampolines on the device's and the swap chain's Present, on Reset
// and on the three cursor methods of "d3d9.dll" (at the offsets the studio measured), the
// device's AddRef and Release entries replaced in its interface table so that the agent lets
// go of its own objects before a device's last reference goes, the frame read back from the
// back buffer through two system-memory surfaces used in turn, and the HUD (or, while it is
// hidden, the indicator) drawn into the back buffer after the frame went to the studio.
//
// Reference counts are kept per device: the agent's own objects hold references on the device
// they were made on only, and whether a Release is a device's last is judged by the count the
// device itself reports, so a second device, or a count that moved without the detours (the
// objects' own references), never lets a device go while the agent still holds it.
#include "ludocap/agent/KestruneGraphX.h"
#include "ludocap/backends/d3d9/DeviceTable.h"
#include "ludocap/backends/d3d9/Dx9Hud.h"
#include "ludocap/hook/TrampolineHook.h"
#include "ludocap/hud/HudPanels.h"
#include "ludocap/hud/InteractiveHud.h"
#include "platform/d3d/d3d9/D3d9.h"

#include <cstdint>

class CKestruneDX9 : public CKestruneGraphX {
public:
    // The detours reach the back end registered for Direct3D 9; without one they only pass
    // the calls on.
    static CKestruneDX9* current();
    // The AddRef and Release detours: tracked by the current back end, else passed on.
    static d3d::ULONG passOrTrack(d3d::IDirect3DDevice9* device, bool addRef);

    // Where a C × D source goes inside an A × B target, its aspect kept.
    struct Placement {
        int32_t x, y, width, height;
    };
    static Placement FitRect(int32_t A, int32_t B, int32_t C, int32_t D);
    // One frame from a locked surface of format into the frame buffer: rows bottom row first,
    // 3 bytes blue, green, red a pixel, never more than the locked surface's width × height
    // read nor more than 3 × width bytes of a row written.
    // The back-buffer formats frames are read from: D3DFMT values 20 to 24.
    static bool convertible(d3d::D3DFORMAT format)
    {
        return format >= d3d::D3DFMT_R8G8B8 && format <= d3d::D3DFMT_X1R5G5B5;
    }
    static long ConvertFrame(const d3d::D3DLOCKED_RECT& locked, int surfaceWidth, int surfaceHeight,
                             d3d::D3DFORMAT format, uint8_t* view, int width, int height, int stride);
    // The trampolines, in the order they are planted.
    enum Hook { PresentHook, ResetHook, SwapChainPresentHook, ShowCursorHook, SetCursorPropertiesHook,
                SetCursorPositionHook, HookCount };
    static constexpr long kFormatNotSupported = static_cast<long>(static_cast<int32_t>(0x80071B71u));
    static constexpr long kConvertFormatNotSupported = static_cast<long>(static_cast<int32_t>(0x8007054Fu));

    CKestruneDX9();
    ~CKestruneDX9() override;

    void FreeDll() override;
    long GetFrame(ludocap::SharedFrameBuffer&, int) override { return 0; }
    long GetFrameRing(ludocap::SharedFrameBuffer& buffer, int flags) override;
    void CheckHookInfo() override;
    void RecordStart() override;
    bool HookFunctions() override;
    void UnhookFunctions() override;
    uint32_t GetFrameInfo(FrameSize& size) override;
    void InitCaps() override;
    const char* GetDllName() const override { return "d3d9.dll"; }
    bool InitFonts() override;
    bool ReleaseFonts() override;
    long DrawIndicator(int state) override;
    long DrawHUD(int state) override;
    int CountLines(const char* text, int font, int size, int left, int top, int width, int height) override;
    void ShowStatusPanel(bool show) override;
    void UpdateHotKeyPanel() override;
    GuiManager* GetGuiManager() override { return &m_hud.gui; }

    // The detours' work.
    d3d::HRESULT onPresent(d3d::IDirect3DDevice9* device, const d3d::RECT* source, const d3d::RECT* dest,
                           d3d::HWND window, const d3d::RGNDATA* dirty);
    d3d::HRESULT onSwapChainPresent(d3d::IDirect3DSwapChain9* chain, const d3d::RECT* source, const d3d::RECT* dest,
                                    d3d::HWND window, const d3d::RGNDATA* dirty, d3d::DWORD flags);
    d3d::HRESULT onReset(d3d::IDirect3DDevice9* device, d3d::D3DPRESENT_PARAMETERS* parameters);
    d3d::ULONG onAddRef(d3d::IDirect3DDevice9* device);
    d3d::ULONG onRelease(d3d::IDirect3DDevice9* device);
    d3d::BOOL onShowCursor(d3d::IDirect3DDevice9* device, d3d::BOOL show);
    void onSetCursorPosition(d3d::IDirect3DDevice9* device, int x, int y, d3d::DWORD flags);
    d3d::HRESULT onSetCursorProperties(d3d::IDirect3DDevice9* device, d3d::UINT x, d3d::UINT y,
                                       d3d::IDirect3DSurface9* bitmap);

    // Gives back the readback surfaces and the indicator's objects (each a reference on the
    // device they were made on).
    void InvalidateDeviceObjects();
    // Gives back the HUD's objects.
    void InvalidateHUDDeviceObjects();
    HudPanels& panels() { return *m_hud.panels; }
    // Whether the interactive HUD has the agent's mouse.
    bool interactiveHudActive() const { return m_mouse.active(); }
    const KRColorSprite9& dimmer() const { return m_dimmer; }
    const HudFonts& fonts() const { return m_hud.fonts; }

    d3d::IDirect3DDevice9* device() const { return m_pDevice; }
    int32_t ownReferences() const { return m_ownRefs; }
    // The count the last AddRef or Release of a device through the detours returned (0: none).
    uint32_t lastReferenceCount(const d3d::IDirect3DDevice9* device) const { return m_counts.last(device); }
    static bool tablePatched() { return s_table.patched(); }
    int readbackCounter() const { return m_readbackCounter; }
    int bytesPerPixel() const { return m_bytesPerPixel; }
    bool hasSecondImageSurface() const { return m_image[1] != nullptr; }
    int readbackSurfaces() const
    {
        return (m_image[0] != nullptr) + (m_image[1] != nullptr) + (m_target[0] != nullptr) + (m_target[1] != nullptr);
    }
    // Per-frame driver runs, counted for tests of the once-per-frame rule.
    int driverRuns() const { return m_driverRuns; }
    static const TrampolineHook& hook(Hook i) { return s_hooks[i]; }

private:
    void runDriver();
    void releaseSurfaces();
    // Records the pair of state blocks the HUD (or the indicator) draws between: the first
    // takes the game's values and gives them back, the second sets the HUD's.
    long recordStateBlocks(d3d::IDirect3DStateBlock9* (&pair)[2], bool hud);
    void releaseStateBlocks(d3d::IDirect3DStateBlock9* (&pair)[2]);
    // Runs paint with the back buffer as render target between the pair's states, in a scene
    // of its own; the game's render target, viewport and states are given back.
    template <class Paint> long drawBetween(d3d::IDirect3DStateBlock9* (&pair)[2], const char* what, Paint paint);
    void hookCursorImports();
    void unhookCursorImports();
    // The window the device takes its input from: the focus window, else the device window.
    d3d::HWND inputWindow(const d3d::D3DDEVICE_CREATION_PARAMETERS& creation);
    // The interactive panel over the dimmed game, and the agent's mouse taken or given back as
    // interactive mode is on or off.
    void drawInteractiveHud(const HudFrame& frame, const d3d::D3DSURFACE_DESC& backBuffer);
    void enterInteractiveHud(const d3d::D3DSURFACE_DESC& backBuffer);
    void leaveInteractiveHud();

    d3d::IDirect3DDevice9* m_pDevice = nullptr;
    int32_t m_readbackCounter = 0;
    int32_t m_bytesPerPixel = 0;
    d3d::D3DFORMAT m_format = d3d::D3DFMT_UNKNOWN;
    int32_t m_multiSample = 0;
    d3d::IDirect3DSurface9* m_image[2] = {nullptr, nullptr};
    d3d::IDirect3DSurface9* m_target[2] = {nullptr, nullptr};
    // The device the surfaces above were made on.
    d3d::IDirect3DDevice9* m_objectsDevice = nullptr;
    int32_t m_ownRefs = 0;
    ludocap::DeviceCounts m_counts;
    // The HUD: its device objects are made on the presenting device.
    LegacyHudSet<Dx9HudApi, KRSprite9> m_hud;
    // Over the whole back buffer while the HUD is interactive.
    KRColorSprite9 m_dimmer {m_hud.hudDevice};
    HudMouse m_mouse;
    d3d::IDirect3DStateBlock9* m_hudBlocks[2] = {nullptr, nullptr};
    d3d::IDirect3DStateBlock9* m_indicatorBlocks[2] = {nullptr, nullptr};
    d3d::IDirect3DDevice9* m_hudObjectsDevice = nullptr;
    // Process-wide: the trampolines are planted once and stay, and the interface table is
    // the library's, whichever back end object patched it.
    static TrampolineHook s_hooks[HookCount];
    static ludocap::DeviceTable s_table;
    bool m_devicePresentSeen = false;
    bool m_cursorImportsPatched = false;
    int m_driverRuns = 0;
};

// The back end of the agent library, made on first use and kept for the life of the process.
CKestruneDX9& dx9BackEnd();

// The detours, by name, with the signatures of the methods they replace (the interface first).
extern "C" {
d3d::HRESULT DX9_Present(d3d::IDirect3DDevice9* device, const d3d::RECT* source, const d3d::RECT* dest,
                         d3d::HWND window, const d3d::RGNDATA* dirty);
d3d::HRESULT DX9_SwapChainPresent(d3d::IDirect3DSwapChain9* chain, const d3d::RECT* source, const d3d::RECT* dest,
                                  d3d::HWND window, const d3d::RGNDATA* dirty, d3d::DWORD flags);
d3d::HRESULT DX9_Reset(d3d::IDirect3DDevice9* device, d3d::D3DPRESENT_PARAMETERS* parameters);
d3d::ULONG DX9_AddRef(d3d::IDirect3DDevice9* device);
d3d::ULONG DX9_Release(d3d::IDirect3DDevice9* device);
d3d::BOOL DX9_ShowCursor(d3d::IDirect3DDevice9* device, d3d::BOOL show);
void DX9_SetCursorPosition(d3d::IDirect3DDevice9* device, int x, int y, d3d::DWORD flags);
d3d::HRESULT DX9_SetCursorProperties(d3d::IDirect3DDevice9* device, d3d::UINT x, d3d::UINT y,
                                     d3d::IDirect3DSurface9* bitmap);
}
