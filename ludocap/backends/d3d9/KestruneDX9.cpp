#include "ludocap/backends/d3d9/KestruneDX9.h"

#include "ludocap/agent/DIWrapper.h"
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/hook/CodeMemory.h"
#include "ludocap/hook/ModuleCode.h"
#include "ludocap/hud/HudImages.h"

#include <algorithm>
#include <cstring>

using namespace d3d;

namespace {

// True while the device's own Present runs: the swap-chain Present it makes inside is the
// same frame.
thread_local bool t_inDevicePresent = false;

} // namespace

CKestruneDX9& dx9BackEnd()
{
    static auto& backEnd = *new CKestruneDX9; // kept until the process ends: detours call it
    return backEnd;
}

TrampolineHook CKestruneDX9::s_hooks[CKestruneDX9::HookCount];
ludocap::DeviceTable CKestruneDX9::s_table(reinterpret_cast<void*>(&DX9_AddRef), reinterpret_cast<void*>(&DX9_Release));

CKestruneDX9* CKestruneDX9::current()
{
    return static_cast<CKestruneDX9*>(backEnd(GRAPHX_DX9));
}

CKestruneDX9::CKestruneDX9()
    : m_hud([this] { return m_pDevice; }, &m_ownRefs, m_channel, interactiveHudSeams("CKestruneDX9::OnSendChatMsg()"))
{
    registerBackEnd(GRAPHX_DX9, this);
}

CKestruneDX9::~CKestruneDX9()
{
    if (current() == this)
        registerBackEnd(GRAPHX_DX9, nullptr);
    // The game's device may be gone by now: nothing of it is touched.
    m_pDevice = nullptr;
}

ULONG CKestruneDX9::passOrTrack(IDirect3DDevice9* device, bool addRef)
{
    if (CKestruneDX9* backEnd = current())
        return addRef ? backEnd->onAddRef(device) : backEnd->onRelease(device);
    if (!s_table.known())
        return 0;
    return addRef ? s_table.addRef(device) : s_table.release(device);
}

CKestruneDX9::Placement CKestruneDX9::FitRect(int32_t A, int32_t B, int32_t C, int32_t D)
{
    auto quotient = [](int32_t a, int32_t b) {
        return b == 0 ? 0 : static_cast<int32_t>(static_cast<double>(a) / static_cast<double>(b));
    };
    if (C == A && D == B)
        return {0, 0, C, D};
    if (D >= B) {
        Placement p {0, 0, quotient(B * C, D), B};
        p.x = (A - p.width) >> 1;
        if (C >= A && p.width > A) {
            p.height = quotient(B * A, p.width);
            p.width = A;
            p.x = 0;
            p.y = (B - p.height) >> 1;
        }
        return p;
    }
    if (C >= A) {
        const int32_t height = quotient(A * D, C);
        return {0, (B - height) >> 1, A, height};
    }
    return {(A - C) >> 1, (B - D) >> 1, C, D};
}

long CKestruneDX9::ConvertFrame(const D3DLOCKED_RECT& locked, int surfaceWidth, int surfaceHeight, D3DFORMAT format,
                                uint8_t* view, int width, int height, int stride)
{
    if (!CKestruneDX9::convertible(format))
        return kConvertFormatNotSupported;
    if (!view || !locked.pBits)
        return E_POINTER;
    // A buffer larger than the surface is filled as far as the surface reaches.
    const int w = std::min(width, surfaceWidth), h = std::min(height, surfaceHeight);
    const auto* bits = static_cast<const uint8_t*>(locked.pBits);
    for (int r = 0; r < h; ++r) {
        const uint8_t* s = bits + static_cast<std::ptrdiff_t>(locked.Pitch) * (h - 1 - r);
        uint8_t* d = view + static_cast<std::size_t>(r) * stride;
        switch (format) {
        case D3DFMT_R8G8B8:
            std::memcpy(d, s, static_cast<std::size_t>(w) * 3);
            break;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            // Whole-word stores, each overwritten by the next pixel; the last pixel bytewise.
            for (int x = 0; x + 1 < w; ++x)
                std::memcpy(d + 3 * x, s + 4 * x, 4);
            if (w > 0) {
                d[3 * (w - 1)] = s[4 * (w - 1)];
                d[3 * (w - 1) + 1] = s[4 * (w - 1) + 1];
                d[3 * (w - 1) + 2] = s[4 * (w - 1) + 2];
            }
            break;
        case D3DFMT_R5G6B5:
            for (int x = 0; x < w; ++x) {
                const uint8_t lo = s[2 * x], hi = s[2 * x + 1];
                d[3 * x] = static_cast<uint8_t>(lo << 3);
                d[3 * x + 1] = static_cast<uint8_t>(((lo >> 3) & 0x1C) | (hi << 5));
                d[3 * x + 2] = static_cast<uint8_t>(hi & 0xF8);
            }
            break;
        default: // D3DFMT_X1R5G5B5
            for (int x = 0; x < w; ++x) {
                const uint8_t lo = s[2 * x], hi = s[2 * x + 1];
                d[3 * x] = static_cast<uint8_t>(lo << 3);
                d[3 * x + 1] = static_cast<uint8_t>(((lo >> 2) & 0x38) | (hi << 6));
                d[3 * x + 2] = static_cast<uint8_t>((hi & 0xFC) << 1);
            }
            break;
        }
    }
    return 0;
}

void CKestruneDX9::InitCaps()
{
    sg_Dll->SetBPP(24);
}

void CKestruneDX9::CheckHookInfo()
{
    if (sg_Dll->hookOffset(HookD3D9Present) == 0 || sg_Dll->hookOffset(HookD3D9Reset) == 0)
        Debug_Warn("CKestruneDX9::HookFunctions: No info on 'Present' and/or 'Reset'.");
}

bool CKestruneDX9::HookFunctions()
{
    if (sg_Dll->hookOffset(HookD3D9Present) == 0 || sg_Dll->hookOffset(HookD3D9Reset) == 0 ||
        sg_Dll->hookOffset(HookD3D9SwapChainPresent) == 0) {
        Debug_Warn("CKestruneDX9::HookFunctions: No info on 'Present' and/or 'Reset'.");
        return false;
    }
    // Planted once per process and never removed: a later start (after a release or a stop)
    // takes the detours that are already there.
    // DirectInput's reads, and the HUD's clicks from the agent's own mouse, which reach the
    // back end drawing now.
    const auto listen = [] {
        diWrapper().HookFunctions();
        routeHudClicks(&s_table, [] {
            CKestruneDX9* backEnd = current();
            return backEnd ? backEnd->GetGuiManager() : nullptr;
        });
    };
    const uintptr_t base = ludocap::moduleBase(m_module);
    if (base == 0) {
        Debug_Warn("CKestruneDX9::HookFunctions: no module base of 'd3d9.dll'.");
        return false;
    }
    struct Plan {
        HookOffsetSlot slot;
        void* detour;
        const char* name;
    };
    const Plan plan[HookCount] = {
        {HookD3D9Present, reinterpret_cast<void*>(&DX9_Present), "CKestruneDX9::HookFunctions 'Present'"},
        {HookD3D9Reset, reinterpret_cast<void*>(&DX9_Reset), "CKestruneDX9::HookFunctions 'Reset'"},
        {HookD3D9SwapChainPresent, reinterpret_cast<void*>(&DX9_SwapChainPresent),
         "CKestruneDX9::HookFunctions swap chain 'Present'"},
        {HookD3D9ShowCursor, reinterpret_cast<void*>(&DX9_ShowCursor), "CKestruneDX9::HookFunctions 'ShowCursor'"},
        {HookD3D9SetCursorProperties, reinterpret_cast<void*>(&DX9_SetCursorProperties),
         "CKestruneDX9::HookFunctions 'SetCursorProperties'"},
        {HookD3D9SetCursorPosition, reinterpret_cast<void*>(&DX9_SetCursorPosition),
         "CKestruneDX9::HookFunctions 'SetCursorPosition'"},
    };
    // Every offset is checked against the library the game loaded before anything is planted:
    // offsets measured on another build of it would plant jumps into the middle of its code.
    void* targets[HookCount] = {};
    for (int i = 0; i < HookCount; ++i) {
        const uint32_t offset = sg_Dll->hookOffset(plan[i].slot);
        // A detour is never planted at the bare module base.
        if (offset != 0)
            targets[i] = ludocap::checkedCodeTarget(m_module, offset, plan[i].name);
    }
    if (!targets[PresentHook] || !targets[ResetHook] || !targets[SwapChainPresentHook])
        return false;
    if (s_hooks[PresentHook].installed() && s_hooks[ResetHook].installed() &&
        s_hooks[SwapChainPresentHook].installed()) {
        listen();
        m_implantsPlanted = true;
        return true;
    }
    for (int i = 0; i < HookCount; ++i) {
        if (targets[i] && !s_hooks[i].Install(targets[i], plan[i].detour))
            Debug_Warn("CKestruneDX9::HookFunctions: detour %d not planted at offset 0x%x.", i,
                       sg_Dll->hookOffset(plan[i].slot));
    }
    // Without the three presentation detours there is nothing to capture through.
    if (!s_hooks[PresentHook].installed() || !s_hooks[ResetHook].installed() ||
        !s_hooks[SwapChainPresentHook].installed())
        return false;
    hookCursorImports();
    listen();
    Debug_Info("CKestruneGraphX::HookFunctions done.");
    m_implantsPlanted = true;
    return true;
}

void CKestruneDX9::hookCursorImports()
{
    // The system cursor calls live in a window library this platform does not have; the
    // device's own cursor methods are detoured above.
    if (m_cursorImportsPatched)
        return;
    Debug_Info("SetCursorPos not hooked");
    Debug_Info("GetCursorPos not hooked");
    m_cursorImportsPatched = true;
}

void CKestruneDX9::unhookCursorImports()
{
    m_cursorImportsPatched = false;
}

void CKestruneDX9::runDriver()
{
    ++m_driverRuns;
    PresentFrameBegin();
}

HRESULT CKestruneDX9::onPresent(IDirect3DDevice9* device, const RECT* source, const RECT* dest, HWND window,
                                const RGNDATA* dirty)
{
    m_devicePresentSeen = true;
    m_pDevice = device;
    s_table.patch(device);
    runDriver();
    using Fn = HRESULT (*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND, const RGNDATA*);
    const bool outer = !t_inDevicePresent;
    t_inDevicePresent = true;
    const HRESULT result = s_hooks[PresentHook].original<Fn>()(device, source, dest, window, dirty);
    if (outer)
        t_inDevicePresent = false;
    s_table.repatch(device);
    return result;
}

HRESULT CKestruneDX9::onSwapChainPresent(IDirect3DSwapChain9* chain, const RECT* source, const RECT* dest,
                                         HWND window, const RGNDATA* dirty, DWORD flags)
{
    using Fn = HRESULT (*)(IDirect3DSwapChain9*, const RECT*, const RECT*, HWND, const RGNDATA*, DWORD);
    const Fn original = s_hooks[SwapChainPresentHook].original<Fn>();
    // The device's Present presents through its swap chain: that frame has been driven.
    if (t_inDevicePresent)
        return original(chain, source, dest, window, dirty, flags);
    IDirect3DDevice9* device = nullptr;
    if (FAILED(chain->GetDevice(&device)) || !device)
        return original(chain, source, dest, window, dirty, flags);
    // The temporary reference is the agent's while the frame is driven.
    const bool counted = s_table.patched();
    if (counted)
        ++m_ownRefs;
    m_pDevice = device;
    s_table.patch(device);
    runDriver();
    const HRESULT result = original(chain, source, dest, window, dirty, flags);
    s_table.repatch(device);
    if (counted)
        --m_ownRefs;
    // Given back past the detour: it is the agent's own and never the game's last.
    if (s_table.known())
        s_table.release(device);
    else
        device->Release();
    return result;
}

HRESULT CKestruneDX9::onReset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters)
{
    Debug_Info("DX9_Reset: called.");
    m_pDevice = device;
    CKestruneGraphX::Reset();
    // Everything of the agent in video memory goes before the game's Reset, which is refused
    // while any of it lives; the next frame makes it again.
    InvalidateDeviceObjects();
    InvalidateHUDDeviceObjects();
    m_replaceIcons = true;
    using Fn = HRESULT (*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
    const HRESULT result = s_hooks[ResetHook].original<Fn>()(device, parameters);
    s_table.repatch(device);
    sg_Dll->KeyboardHook_Uninstall();
    sg_Dll->KeyboardHook_Install();
    return result;
}

ULONG CKestruneDX9::onAddRef(IDirect3DDevice9* device)
{
    return s_table.known() ? ludocap::addRefThrough(s_table, m_counts, device) : device->AddRef();
}

ULONG CKestruneDX9::onRelease(IDirect3DDevice9* device)
{
    if (!s_table.known())
        return device->Release();
    const int32_t own = device == m_objectsDevice || device == m_hudObjectsDevice ? m_ownRefs : 0;
    const ULONG left = ludocap::releaseThrough(s_table, m_counts, device, own, [this] {
        Debug_Info("+++++++++++++++++++++++++++++++++++++");
        Debug_Info("DX9_Release: called.");
        if (g_Proc.isSpecialGame()) {
            sg_Dll->LogMessage("Try release ");
            return;
        }
        sg_Dll->LogMessage("Release ");
        CKestruneGraphX::Reset();
        UnhookFunctions();
        s_table.forgetEntries();
    });
    if (left == 0 && m_pDevice == device)
        m_pDevice = nullptr;
    return left;
}

BOOL CKestruneDX9::onShowCursor(IDirect3DDevice9* device, BOOL show)
{
    using Fn = BOOL (*)(IDirect3DDevice9*, BOOL);
    return s_hooks[ShowCursorHook].original<Fn>()(device, sg_Dll->GetInteractiveMode() ? 0 : show);
}

void CKestruneDX9::onSetCursorPosition(IDirect3DDevice9* device, int x, int y, DWORD flags)
{
    using Fn = void (*)(IDirect3DDevice9*, int, int, DWORD);
    // The game's cursor stands still while the HUD owns the mouse.
    if (sg_Dll->GetInteractiveMode())
        return;
    s_hooks[SetCursorPositionHook].original<Fn>()(device, x, y, flags);
}

HRESULT CKestruneDX9::onSetCursorProperties(IDirect3DDevice9* device, UINT x, UINT y, IDirect3DSurface9* bitmap)
{
    using Fn = HRESULT (*)(IDirect3DDevice9*, UINT, UINT, IDirect3DSurface9*);
    s_hooks[SetCursorPropertiesHook].original<Fn>()(device, x, y, bitmap);
    return S_OK;
}

void CKestruneDX9::releaseSurfaces()
{
    for (IDirect3DSurface9** s : {&m_image[1], &m_image[0], &m_target[0], &m_target[1]})
        if (*s) {
            release(*s);
            --m_ownRefs;
        }
    m_objectsDevice = nullptr;
}

void CKestruneDX9::InvalidateDeviceObjects()
{
    const int32_t before = m_ownRefs;
    releaseStateBlocks(m_indicatorBlocks);
    releaseSurfaces();
    m_hud.releaseIndicator();
    if (m_ownRefs != before)
        Debug_Info("CKestruneDX9:InvalidateDeviceObjects: done.");
}

void CKestruneDX9::InvalidateHUDDeviceObjects()
{
    const int32_t before = m_ownRefs;
    releaseStateBlocks(m_hudBlocks);
    m_hud.panels->ReleaseAll();
    m_dimmer.Release();
    ReleaseFonts();
    m_hudObjectsDevice = nullptr;
    if (m_ownRefs != before)
        Debug_Info("CKestruneDX9:InvalidateHUDDeviceObjects: done.");
}

bool CKestruneDX9::InitFonts()
{
    const bool made = !m_hud.text->IsCreated();
    if (!m_hud.initFonts(m_pDevice, "CKestruneDX9::InitFonts"))
        return false;
    if (made)
        m_hudObjectsDevice = m_pDevice;
    return true;
}

bool CKestruneDX9::ReleaseFonts()
{
    m_hud.releaseFonts();
    return true;
}

int CKestruneDX9::CountLines(const char* text, int font, int size, int left, int top, int width, int height)
{
    return m_hud.text->IsCreated() ? static_cast<int>(m_hud.text->CountLines(text, font, size, left, top, width, height)) : 0;
}

void CKestruneDX9::ShowStatusPanel(bool show)
{
    m_hud.panels->ShowStatusPanel(show, m_channel.statusText(), m_channel.statusCode());
}

void CKestruneDX9::UpdateHotKeyPanel()
{
    m_hud.panels->UpdateHotKeyPanel(sg_Dll->GetTextColorCode(), sg_Dll->GetTextColor());
}

void CKestruneDX9::releaseStateBlocks(IDirect3DStateBlock9* (&pair)[2])
{
    for (IDirect3DStateBlock9*& block : pair)
        if (block) {
            release(block);
            --m_ownRefs;
        }
}

long CKestruneDX9::recordStateBlocks(IDirect3DStateBlock9* (&pair)[2], bool hud)
{
    releaseStateBlocks(pair);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (IDirect3DStateBlock9*& block : pair) {
        m_pDevice->BeginStateBlock();
        m_pDevice->SetFVF(KRSprite9::kFvf);
        m_pDevice->SetStreamSource(0, nullptr, 0, sizeof(KRSprite9::Vertex));
        m_pDevice->SetIndices(nullptr);
        m_pDevice->SetTexture(0, nullptr);
        m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);
        m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_pDevice->SetRenderState(D3DRS_ZENABLE, 0);
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        if (hud) {
            m_pDevice->SetRenderState(D3DRS_STENCILENABLE, 0);
            m_pDevice->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        }
        m_pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        m_pDevice->SetVertexShader(nullptr);
        m_pDevice->SetPixelShader(nullptr);
        for (DWORD which : {256u, 2u, 3u}) // world, view, projection
            m_pDevice->SetTransform(which, identity);
        const HRESULT result = m_pDevice->EndStateBlock(&block);
        if (FAILED(result))
            return result;
        ++m_ownRefs;
    }
    return 0;
}

template <class Paint> long CKestruneDX9::drawBetween(IDirect3DStateBlock9* (&pair)[2], const char* what, Paint paint)
{
    HRESULT result = pair[0]->Capture();
    if (FAILED(result)) {
        Debug_Warn("Capture() FAILED 0x%x.", static_cast<unsigned>(result));
        return result;
    }
    pair[1]->Apply();
    if (FAILED(m_pDevice->BeginScene())) {
        Debug_Info("%s: BeginScene FAILED", what);
        return pair[0]->Apply();
    }
    D3DVIEWPORT viewport {};
    m_pDevice->GetViewport(&viewport);
    IDirect3DSurface9 *saved = nullptr, *backBuffer = nullptr;
    m_pDevice->GetRenderTarget(0, &saved);
    if (SUCCEEDED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
        D3DSURFACE_DESC desc {};
        backBuffer->GetDesc(&desc);
        m_pDevice->SetRenderTarget(0, backBuffer);
        paint(desc);
    }
    if (saved)
        m_pDevice->SetRenderTarget(0, saved);
    release(saved);
    release(backBuffer);
    m_pDevice->SetViewport(&viewport);
    m_pDevice->EndScene();
    return pair[0]->Apply();
}

long CKestruneDX9::DrawIndicator(int)
{
    if (m_positionCode == IconTopLeftNoInteractive)
        return E_FAIL; // position 8 shows no indicator
    if (!m_pDevice)
        return E_FAIL;
    m_hud.buildIndicator(HudImage(HudGreenUpButton), HudImage(HudRedUpButton));
    if (!m_indicatorBlocks[0]) {
        const long recorded = recordStateBlocks(m_indicatorBlocks, false);
        if (KRFailed(recorded)) {
            Debug_Info("DrawIndicator: RestoreDeviceObjects FAILED 0x%x", static_cast<unsigned>(recorded));
            return recorded;
        }
    }
    m_hudObjectsDevice = m_pDevice;
    if (g_Proc.isInteractiveAllowed()) {
        // The HUD was hidden while the player used it: the mouse goes back to the game. The
        // small logo panel with its hot-key line stands in for the round button.
        leaveInteractiveHud();
        const HudFrame frame = hudFrameOf(*this);
        m_hud.panels->RestoreIndicatorDeviceObjects(frame);
        return drawBetween(m_indicatorBlocks, "DrawIndicator", [this, &frame](const D3DSURFACE_DESC&) {
            m_hud.panels->DrawHudIcon(frame, static_cast<int>(m_placement.smallPanel.x),
                                      static_cast<int>(m_placement.smallPanel.y), m_channel.statusShown(),
                                      static_cast<int>(m_placement.hudPanel.x), static_cast<int>(m_placement.hudPanel.y));
        });
    }
    return drawBetween(m_indicatorBlocks, "DrawIndicator", [this](const D3DSURFACE_DESC&) {
        const bool live = sg_Dll->GetRecordStateView() || m_channel.statusShown();
        const int x = static_cast<int>(m_placement.indicator.x), y = static_cast<int>(m_placement.indicator.y);
        (live ? m_hud.liveIcon : m_hud.idleIcon)->Draw(x, y);
        char hotKey[CKestruneDll::kHotKeyTextGrowth + 1] = {};
        std::string text = m_channel.statusShown() ? m_channel.statusText()
                                                   : (live ? std::string("Show HUD: ") : std::string("Start: "));
        if (!m_channel.statusShown() && sg_Dll->HotKeyToString(live ? 2 : 0, hotKey))
            text += hotKey;
        m_hud.indicatorText->AddText(text.c_str(), 0, 0, m_hud.fonts.verdana, 10, 0xFFFF0000u);
        uint32_t colour = sg_Dll->GetTextColor();
        if (m_channel.statusShown() || (sg_Dll->GetTextColorCode() == 0 && live))
            colour = m_channel.statusShown() ? 0xFFFF0000u : sg_Dll->GetRecordStateColor();
        m_hud.indicatorText->SetColor(colour);
        m_hud.indicatorText->Draw(x, y + 22 + 5);
    });
}

long CKestruneDX9::DrawHUD(int)
{
    if (!m_pDevice) {
        Debug_Info("Draw HUD: m_pDevice = NULL");
        return E_FAIL;
    }
    if (m_hudObjectsDevice && m_hudObjectsDevice != m_pDevice)
        InvalidateHUDDeviceObjects();
    const HudFrame frame = hudFrameOf(*this);
    const bool interactiveGame = g_Proc.isInteractiveAllowed();
    long restored = m_hud.panels->RestoreHUDDeviceObjects(frame);
    // The interactive panel, its dimmer and its cursor only where the player may use them.
    if (!KRFailed(restored) && interactiveGame) {
        restored = m_hud.panels->RestoreChatPanelDeviceObjects(frame);
        if (!m_dimmer.IsCreated()) {
            m_dimmer.SetColor(0x88000000u);
            m_dimmer.Create(m_pDevice);
        }
    }
    m_hudObjectsDevice = m_pDevice;
    if (KRFailed(restored)) {
        Debug_Info("DrawHUD: RestoreHUDDeviceObjects FAILED 0x%x", static_cast<unsigned>(restored));
        return restored;
    }
    if (m_positionCode == IconTopLeftNoInteractive) {
        if (interactiveGame && !sg_Dll->GetInteractiveMode())
            leaveInteractiveHud();
        return restored;
    }
    if (!m_hudBlocks[0]) {
        const long recorded = recordStateBlocks(m_hudBlocks, true);
        if (KRFailed(recorded))
            return recorded;
    }
    return drawBetween(m_hudBlocks, "Draw HUD", [this, &frame, interactiveGame](const D3DSURFACE_DESC& desc) {
        if (interactiveGame) {
            drawInteractiveHud(frame, desc);
            return;
        }
        const int x = static_cast<int>(m_placement.hudPanel.x), y = static_cast<int>(m_placement.hudPanel.y);
        if (m_channel.statusShown())
            m_hud.panels->DrawWarningPanel(x, y);
        else
            m_hud.panels->DrawHUDPanels(frame, x, y);
    });
}

void CKestruneDX9::drawInteractiveHud(const HudFrame& frame, const D3DSURFACE_DESC& desc)
{
    const bool interactive = sg_Dll->GetInteractiveMode();
    if (interactive) {
        // The game behind the HUD, dimmed.
        m_pDevice->SetTexture(0, nullptr);
        m_dimmer.Draw(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    }
    if (m_channel.statusShown())
        m_hud.panels->DrawWarningPanel(static_cast<int>(m_placement.hudPanel.x), static_cast<int>(m_placement.hudPanel.y));
    else
        m_hud.panels->DrawInteractiveHUD(frame, static_cast<int>(m_placement.chatPanel.x),
                                         static_cast<int>(m_placement.chatPanel.y), m_hudMode);
    if (interactive && !m_mouse.active())
        enterInteractiveHud(desc);
    else if (!interactive)
        leaveInteractiveHud();
    if (interactive)
        m_mouse.readAndDraw(*m_hud.panels);
}

void CKestruneDX9::enterInteractiveHud(const D3DSURFACE_DESC& desc)
{
    // The system cursor stays as it is: no window library here has one to hide (the device's
    // own cursor is held by the cursor detours while interactive mode is on).
    D3DDEVICE_CREATION_PARAMETERS creation {};
    m_pDevice->GetCreationParameters(&creation);
    // The HUD cursor starts in the middle of the back buffer.
    m_mouse.enter(inputWindow(creation), static_cast<int>(desc.Width >> 1), static_cast<int>(desc.Height >> 1));
}

void CKestruneDX9::leaveInteractiveHud()
{
    m_mouse.leave(*m_hud.panels);
}

uint32_t CKestruneDX9::GetFrameInfo(FrameSize& size)
{
    if (!m_pDevice)
        return 0;
    IDirect3DSurface9* backBuffer = nullptr;
    HRESULT result = m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (FAILED(result) || !backBuffer) {
        Debug_Error("DX9:GetFrameInfo:m_pDevice->GetBackBuffer FAIL 0x%x", static_cast<unsigned>(result));
        return 0;
    }
    D3DSURFACE_DESC desc {};
    backBuffer->GetDesc(&desc);
    m_format = desc.Format;
    m_multiSample = desc.MultiSampleType;
    size.width = static_cast<int32_t>(desc.Width);
    size.height = static_cast<int32_t>(desc.Height);
    Debug_Info("DX9:GetFrameInfo:backBuffer->GetDesc format 0x%x cx=%d cy=%d MultiSampleQuality=%d, "
               "MultiSampleType=%d, Pool=%d, Type=%d, Usage=%d",
               static_cast<unsigned>(desc.Format), size.width, size.height, static_cast<int>(desc.MultiSampleQuality),
               static_cast<int>(desc.MultiSampleType), static_cast<int>(desc.Pool), static_cast<int>(desc.Type),
               static_cast<int>(desc.Usage));
    switch (desc.Format) {
    case D3DFMT_R8G8B8:
        m_bytesPerPixel = 3;
        break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        m_bytesPerPixel = 4;
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
        m_bytesPerPixel = 2;
        break;
    default:
        m_bytesPerPixel = 0;
        Debug_Warn("DX9:GetFrameInfo:backBuffer->GetDesc FAIL. format returned: 0x%x",
                   static_cast<unsigned>(desc.Format));
        release(backBuffer);
        return 0;
    }
    m_readbackCounter = 0;
    releaseSurfaces();
    FrameSize target = size;
    if (sg_Dll->GetGPUResize()) {
        Debug_Info("GPU resize enabled");
        target = {sg_Dll->GetBcastWidth(), sg_Dll->GetBcastHeight()};
    } else {
        Debug_Info("GPU resize disabled");
    }
    const UINT w = static_cast<UINT>(std::max(0, target.width)), h = static_cast<UINT>(std::max(0, target.height));
    auto failed = [&](const char* text, HRESULT hr) {
        Debug_Info(text, static_cast<unsigned>(hr));
        release(backBuffer);
        return 0u;
    };
    for (int i = 0; i < 2; ++i) {
        result = m_pDevice->CreateRenderTarget(w, h, desc.Format, D3DMULTISAMPLE_NONE, 0, 0, &m_target[i], nullptr);
        if (FAILED(result))
            return failed(i == 0 ? "GetFramePrep: FAILED to create render target1. 0x%x"
                                 : "GetFramePrep: FAILED to create render target2. 0x%x",
                          result);
        ++m_ownRefs;
        m_objectsDevice = m_pDevice;
    }
    result = m_pDevice->CreateOffscreenPlainSurface(w, h, desc.Format, D3DPOOL_SYSTEMMEM, &m_image[0], nullptr);
    if (FAILED(result))
        return failed("GetFramePrep: FAILED to create image surface1. 0x%x", result);
    ++m_ownRefs;
    if (desc.MultiSampleType == D3DMULTISAMPLE_NONE) {
        result = m_pDevice->CreateOffscreenPlainSurface(w, h, desc.Format, D3DPOOL_SYSTEMMEM, &m_image[1], nullptr);
        if (FAILED(result))
            Debug_Info("GetFramePrep: FAILED to create image surface2. 0x%x", static_cast<unsigned>(result));
        else
            ++m_ownRefs;
    }
    Debug_Info("CreateOffscreenPlainSurface: cx=%d cy=%d format=0x%x multisampletype=0x%x", size.width, size.height,
               static_cast<unsigned>(desc.Format), static_cast<unsigned>(desc.MultiSampleType));
    D3DDEVICE_CREATION_PARAMETERS creation {};
    result = m_pDevice->GetCreationParameters(&creation);
    if (FAILED(result)) {
        Debug_Info("DX9:GetFrameInfo:m_pDevice->GetCreationParameters FAIL 0x%x", static_cast<unsigned>(result));
        release(backBuffer);
        return 0;
    }
    release(backBuffer);
    return inputWindow(creation);
}

HWND CKestruneDX9::inputWindow(const D3DDEVICE_CREATION_PARAMETERS& creation)
{
    HWND window = creation.hFocusWindow;
    // A windowed game may name no focus window: its pictures go to the device window.
    if (window == 0) {
        IDirect3DSwapChain9* chain = nullptr;
        D3DPRESENT_PARAMETERS present {};
        if (SUCCEEDED(m_pDevice->GetSwapChain(0, &chain)) && chain) {
            if (SUCCEEDED(chain->GetPresentParameters(&present)))
                window = present.hDeviceWindow;
            release(chain);
        }
    }
    return window;
}

long CKestruneDX9::GetFrameRing(ludocap::SharedFrameBuffer& buffer, int)
{
    if (!CKestruneDX9::convertible(m_format)) {
        Debug_Warn("GetFrameRing: surface format=0x%x not supported.", static_cast<unsigned>(m_format));
        return kFormatNotSupported;
    }
    // Surfaces of another device than the one presenting now cannot take its frame.
    if (!m_pDevice || m_pDevice != m_objectsDevice || !m_image[0])
        return E_FAIL;
    IDirect3DSurface9* backBuffer = nullptr;
    HRESULT result = m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (FAILED(result) || !backBuffer) {
        Debug_Warn("GetFramePrep: FAILED to get back-buffer 0x%x", static_cast<unsigned>(result));
        return FAILED(result) ? result : E_FAIL;
    }
    D3DSURFACE_DESC desc {};
    backBuffer->GetDesc(&desc);
    const int W = static_cast<int>(desc.Width), H = static_cast<int>(desc.Height);
    const bool gpuResize = sg_Dll->GetGPUResize();
    if (!gpuResize) {
        const int W4 = W / 4 * 4;
        if ((W4 != buffer.width || H != buffer.height) && W4 >= 4 && H >= 4) {
            sg_SharedFrame->m_bSizeChanged = 1;
            Debug_Info("    Size Game Window is Change (%d)(%d) to (%d)(%d) ", buffer.width, buffer.height, W4, H);
            release(backBuffer);
            return -1;
        }
    }
    ++m_readbackCounter;
    if (!m_image[1])
        m_readbackCounter = 1;
    const bool odd = m_readbackCounter % 2 == 1;
    IDirect3DSurface9* filled = odd ? m_image[0] : m_image[1];
    if (!gpuResize && desc.MultiSampleType == D3DMULTISAMPLE_NONE) {
        result = m_pDevice->GetRenderTargetData(backBuffer, filled);
    } else {
        IDirect3DSurface9* target = odd ? m_target[0] : m_target[1];
        D3DSURFACE_DESC targetDesc {};
        target->GetDesc(&targetDesc);
        m_pDevice->ColorFill(target, nullptr, 0xFF000000u);
        const Placement p = FitRect(static_cast<int32_t>(targetDesc.Width), static_cast<int32_t>(targetDesc.Height), W, H);
        const RECT to {p.x, p.y, p.x + p.width, p.y + p.height};
        m_pDevice->StretchRect(backBuffer, nullptr, target, &to, D3DTEXF_LINEAR);
        result = m_pDevice->GetRenderTargetData(target, filled);
    }
    if (FAILED(result)) {
        Debug_Warn("GetFramePrep: GetRenderTargetData() FAILED for image surface.(0x%x), pass %% 2 = %d",
                   static_cast<unsigned>(result), m_readbackCounter);
        release(backBuffer);
        return result;
    }
    // From the second frame on, the surface filled one frame earlier is read.
    IDirect3DSurface9* read = (m_readbackCounter % 2 == 0 || m_readbackCounter == 1) ? m_image[0] : m_image[1];
    D3DSURFACE_DESC readDesc {};
    read->GetDesc(&readDesc);
    const FrameSize size = gpuResize ? FrameSize {sg_Dll->GetBcastWidth(), sg_Dll->GetBcastHeight()} : g_Proc.frameSize();
    const RECT rect {0, 0, std::min<LONG>(size.width, LONG(readDesc.Width)), std::min<LONG>(size.height, LONG(readDesc.Height))};
    D3DLOCKED_RECT locked {};
    result = read->LockRect(&locked, &rect, D3DLOCK_DONOTWAIT);
    if (FAILED(result)) {
        Debug_Warn("GetFramePrep: FAILED to lock source rect. (0x%x)", static_cast<unsigned>(result));
        release(backBuffer);
        return result;
    }
    const long converted =
        ConvertFrame(locked, rect.right, rect.bottom, m_format, buffer.frameView(), buffer.width, buffer.height, buffer.stride);
    read->UnlockRect();
    release(backBuffer);
    return converted;
}

void CKestruneDX9::RecordStart()
{
    if (!sg_Dll->GetGPUResize()) {
        CKestruneGraphX::RecordStart();
        return;
    }
    // With the GPU scaling, the frames have the broadcast's size.
    const FrameSize game = g_Proc.frameSize();
    g_Proc.frameSize() = {sg_Dll->GetBcastWidth(), sg_Dll->GetBcastHeight()};
    CKestruneGraphX::RecordStart();
    g_Proc.frameSize() = game;
}

void CKestruneDX9::UnhookFunctions()
{
    if (!m_module)
        return;
    s_table.restore();
    unhookCursorImports();
    leaveInteractiveHud();
    InvalidateDeviceObjects();
    InvalidateHUDDeviceObjects();
    // The trampolines stay for the life of the process; the next Present patches the table again.
    CKestruneGraphX::UnhookFunctions();
}

void CKestruneDX9::FreeDll()
{
    Debug_Info("CKestruneDX9::FreeDll: enter.");
    if (!m_module)
        return;
    Debug_Info("CKestruneDX9::FreeDll: done.");
    CDllFile::FreeDll();
}

extern "C" {

__attribute__((visibility("default"))) HRESULT DX9_Present(IDirect3DDevice9* device, const RECT* source,
                                                            const RECT* dest, HWND window, const RGNDATA* dirty)
{
    if (CKestruneDX9* backEnd = CKestruneDX9::current())
        return backEnd->onPresent(device, source, dest, window, dirty);
    using Fn = HRESULT (*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND, const RGNDATA*);
    return CKestruneDX9::hook(CKestruneDX9::PresentHook).original<Fn>()(device, source, dest, window, dirty);
}

__attribute__((visibility("default"))) HRESULT DX9_SwapChainPresent(IDirect3DSwapChain9* chain, const RECT* source,
                                                                     const RECT* dest, HWND window,
                                                                     const RGNDATA* dirty, DWORD flags)
{
    if (CKestruneDX9* backEnd = CKestruneDX9::current())
        return backEnd->onSwapChainPresent(chain, source, dest, window, dirty, flags);
    using Fn = HRESULT (*)(IDirect3DSwapChain9*, const RECT*, const RECT*, HWND, const RGNDATA*, DWORD);
    return CKestruneDX9::hook(CKestruneDX9::SwapChainPresentHook).original<Fn>()(chain, source, dest, window, dirty, flags);
}

__attribute__((visibility("default"))) HRESULT DX9_Reset(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters)
{
    if (CKestruneDX9* backEnd = CKestruneDX9::current())
        return backEnd->onReset(device, parameters);
    using Fn = HRESULT (*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
    return CKestruneDX9::hook(CKestruneDX9::ResetHook).original<Fn>()(device, parameters);
}

__attribute__((visibility("default"))) ULONG DX9_AddRef(IDirect3DDevice9* device)
{
    return CKestruneDX9::passOrTrack(device, true);
}

__attribute__((visibility("default"))) ULONG DX9_Release(IDirect3DDevice9* device)
{
    return CKestruneDX9::passOrTrack(device, false);
}

__attribute__((visibility("default"))) BOOL DX9_ShowCursor(IDirect3DDevice9* device, BOOL show)
{
    if (CKestruneDX9* backEnd = CKestruneDX9::current())
        return backEnd->onShowCursor(device, show);
    using Fn = BOOL (*)(IDirect3DDevice9*, BOOL);
    return CKestruneDX9::hook(CKestruneDX9::ShowCursorHook).original<Fn>()(device, show);
}

__attribute__((visibility("default"))) void DX9_SetCursorPosition(IDirect3DDevice9* device, int x, int y, DWORD flags)
{
    if (CKestruneDX9* backEnd = CKestruneDX9::current())
        return backEnd->onSetCursorPosition(device, x, y, flags);
    using Fn = void (*)(IDirect3DDevice9*, int, int, DWORD);
    CKestruneDX9::hook(CKestruneDX9::SetCursorPositionHook).original<Fn>()(device, x, y, flags);
}

__attribute__((visibility("default"))) HRESULT DX9_SetCursorProperties(IDirect3DDevice9* device, UINT x, UINT y,
                                                                        IDirect3DSurface9* bitmap)
{
    if (CKestruneDX9* backEnd = CKestruneDX9::current())
        return backEnd->onSetCursorProperties(device, x, y, bitmap);
    using Fn = HRESULT (*)(IDirect3DDevice9*, UINT, UINT, IDirect3DSurface9*);
    return CKestruneDX9::hook(CKestruneDX9::SetCursorPropertiesHook).original<Fn>()(device, x, y, bitmap);
}
}
