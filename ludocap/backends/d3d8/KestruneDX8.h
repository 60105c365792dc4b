#pragma once
// The Direct3D 8 back end: five-byte jump implants on the device's Present and Reset in
// "d3d8.dll" (lifted while the game's own function runs and planted again after), the
// device's AddRef and Release entries replaced in its interface table, and each delivered
// frame copied from the back buffer into a system-memory image surface and converted.
// References are counted per device, as on Direct3D 9. The HUD is the main panel with the
// recent chat and the status panel, without interactive parts; the indicator is the button
// with one line of text.
#include "ludocap/agent/KestruneGraphX.h"
#include "ludocap/backends/d3d8/Dx8Hud.h"
#include "ludocap/backends/d3d9/DeviceTable.h"
#include "ludocap/hook/HookJump.h"
#include "ludocap/hud/HudPanels.h"
#include "platform/d3d/d3d8/D3d8.h"

class CKestruneDX8 : public CKestruneGraphX {
public:
    static constexpr long kFormatNotSupported = static_cast<long>(static_cast<int32_t>(0x80071B71u));

    // The detours reach the back end registered for Direct3D 8; without one they only pass
    // the calls on.
    static CKestruneDX8* current();

    CKestruneDX8();
    ~CKestruneDX8() override;

    void FreeDll() override;
    long GetFrame(ludocap::SharedFrameBuffer& buffer, int flags) override;
    long GetFrameRing(ludocap::SharedFrameBuffer& buffer, int flags) override { return GetFrame(buffer, flags); }
    bool HookFunctions() override;
    void UnhookFunctions() override;
    uint32_t GetFrameInfo(FrameSize& size) override;
    void InitCaps() override;
    const char* GetDllName() const override { return "d3d8.dll"; }
    bool InitFonts() override;
    bool ReleaseFonts() override;
    long DrawIndicator(int state) override;
    long DrawHUD(int state) override;
    void ShowStatusPanel(bool show) override;
    void UpdateHotKeyPanel() override;

    // The detours' work.
    d3d::HRESULT onPresent(d3d::IDirect3DDevice8* device, const d3d::RECT* source, const d3d::RECT* dest,
                           d3d::HWND window, const d3d::RGNDATA* dirty);
    d3d::HRESULT onReset(d3d::IDirect3DDevice8* device, d3d::D3DPRESENT_PARAMETERS8* parameters);
    d3d::ULONG onAddRef(d3d::IDirect3DDevice8* device);
    d3d::ULONG onRelease(d3d::IDirect3DDevice8* device);
    static d3d::ULONG passOrTrack(d3d::IDirect3DDevice8* device, bool addRef);
    // The game's own Present and Reset with the implant lifted, planted again after.
    static d3d::HRESULT callPresent(d3d::IDirect3DDevice8* device, const d3d::RECT* source, const d3d::RECT* dest,
                                    d3d::HWND window, const d3d::RGNDATA* dirty);
    static d3d::HRESULT callReset(d3d::IDirect3DDevice8* device, d3d::D3DPRESENT_PARAMETERS8* parameters);

    // Gives back the image surface and the indicator's objects (each a reference on the device
    // they were made on) and the indicator's state blocks.
    void InvalidateDeviceObjects();
    // Gives back the HUD's objects, state blocks and fonts.
    void InvalidateHUDDeviceObjects();
    const KRTextBlock& indicatorText() const { return *m_hud.indicatorText; }
    bool hasImageSurface() const { return m_image != nullptr; }

    d3d::IDirect3DDevice8* device() const { return m_device; }
    int32_t ownReferences() const { return m_ownRefs; }
    uint32_t lastReferenceCount(const d3d::IDirect3DDevice8* device) const { return m_counts.last(device); }
    static bool tablePatched() { return s_table.patched(); }
    static void* presentTarget() { return s_presentTarget; }
    static void* resetTarget() { return s_resetTarget; }

private:
    long recordStateBlocks(d3d::DWORD (&pair)[2], bool hud);
    void deleteStateBlocks(d3d::DWORD (&pair)[2]);
    template <class Paint> long drawBetween(d3d::DWORD (&pair)[2], Paint paint);

    d3d::IDirect3DDevice8* m_device = nullptr;
    int32_t m_ownRefs = 0;
    d3d::D3DFORMAT m_format = d3d::D3DFMT_UNKNOWN;
    d3d::IDirect3DSurface8* m_image = nullptr;
    d3d::IDirect3DDevice8* m_imageDevice = nullptr;
    // Where the game's pictures go when it names no focus window: the window its Present
    // names, else the device window of its last Reset.
    d3d::HWND m_presentWindow = 0;
    d3d::HWND m_resetWindow = 0;
    ludocap::DeviceCounts m_counts;
    LegacyHudSet<Dx8HudApi, KRSprite8> m_hud;
    d3d::DWORD m_hudBlocks[2] = {0, 0};
    d3d::DWORD m_indicatorBlocks[2] = {0, 0};
    d3d::IDirect3DDevice8* m_hudObjectsDevice = nullptr;
    // Process-wide, as the library's code and interface table are.
    static CHookJump s_present;
    static CHookJump s_reset;
    static void* s_presentTarget;
    static void* s_resetTarget;
    static bool s_planted;
    static ludocap::DeviceTable s_table;
};

CKestruneDX8& dx8BackEnd();

extern "C" {
d3d::HRESULT DX8_Present(d3d::IDirect3DDevice8* device, const d3d::RECT* source, const d3d::RECT* dest,
                         d3d::HWND window, const d3d::RGNDATA* dirty);
d3d::HRESULT DX8_Reset(d3d::IDirect3DDevice8* device, d3d::D3DPRESENT_PARAMETERS8* parameters);
d3d::ULONG DX8_AddRef(d3d::IDirect3DDevice8* device);
d3d::ULONG DX8_Release(d3d::IDirect3DDevice8* device);
}
