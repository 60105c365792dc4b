#include "ludocap/backends/d3d8/KestruneDX8.h"

#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/d3d9/KestruneDX9.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/hook/ModuleCode.h"
#include "ludocap/hud/HudImages.h"


using namespace d3d;

CHookJump CKestruneDX8::s_present;
CHookJump CKestruneDX8::s_reset;
void* CKestruneDX8::s_presentTarget = nullptr;
void* CKestruneDX8::s_resetTarget = nullptr;
bool CKestruneDX8::s_planted = false;
ludocap::DeviceTable CKestruneDX8::s_table(reinterpret_cast<void*>(&DX8_AddRef), reinterpret_cast<void*>(&DX8_Release));

CKestruneDX8& dx8BackEnd()
{
    static auto& backEnd = *new CKestruneDX8; // kept until the process ends: detours call it
    return backEnd;
}

CKestruneDX8* CKestruneDX8::current()
{
    return static_cast<CKestruneDX8*>(backEnd(GRAPHX_DX8));
}

CKestruneDX8::CKestruneDX8() : m_hud([this] { return m_device; }, &m_ownRefs, m_channel)
{
    registerBackEnd(GRAPHX_DX8, this);
}

CKestruneDX8::~CKestruneDX8()
{
    if (current() == this)
        registerBackEnd(GRAPHX_DX8, nullptr);
    m_device = nullptr;
}

void CKestruneDX8::InitCaps()
{
    sg_Dll->SetBPP(24);
}

bool CKestruneDX8::HookFunctions()
{
    const uint32_t present = sg_Dll->hookOffset(HookD3D8Present), reset = sg_Dll->hookOffset(HookD3D8Reset);
    if (present == 0 || reset == 0) {
        Debug_Warn("CKestruneDX8::HookFunctions: No info on 'Present' and/or 'Reset'.");
        return false;
    }
    // Offsets measured on another build of the library would plant jumps into its middle.
    void* presentTarget = ludocap::checkedCodeTarget(m_module, present, "CKestruneDX8::HookFunctions 'Present'");
    void* resetTarget = ludocap::checkedCodeTarget(m_module, reset, "CKestruneDX8::HookFunctions 'Reset'");
    if (!presentTarget || !resetTarget)
        return false;
    s_presentTarget = presentTarget;
    s_resetTarget = resetTarget;
    const bool planted = s_present.InstallHook(s_presentTarget, reinterpret_cast<void*>(&DX8_Present)) &&
                         s_reset.InstallHook(s_resetTarget, reinterpret_cast<void*>(&DX8_Reset));
    s_planted = planted;
    if (!planted) {
        // Without both implants nothing would ever be captured: none is left behind.
        s_present.RemoveHook(s_presentTarget);
        s_reset.RemoveHook(s_resetTarget);
        Debug_Warn("CKestruneDX8::HookFunctions: the implants could not be planted.");
        return false;
    }
    m_implantsPlanted = true;
    Debug_Info("CKestruneGraphX::HookFunctions done.");
    return true;
}

HRESULT CKestruneDX8::callPresent(IDirect3DDevice8* device, const RECT* source, const RECT* dest, HWND window,
                                  const RGNDATA* dirty)
{
    using Fn = HRESULT (*)(IDirect3DDevice8*, const RECT*, const RECT*, HWND, const RGNDATA*);
    // Lifted and planted again without a word: these run on every frame, and the log would grow
    // by two lines a frame.
    s_present.Lift(s_presentTarget);
    const HRESULT result = reinterpret_cast<Fn>(s_presentTarget)(device, source, dest, window, dirty);
    if (s_planted)
        s_present.Replant(s_presentTarget);
    return result;
}

HRESULT CKestruneDX8::callReset(IDirect3DDevice8* device, D3DPRESENT_PARAMETERS8* parameters)
{
    using Fn = HRESULT (*)(IDirect3DDevice8*, D3DPRESENT_PARAMETERS8*);
    s_reset.Lift(s_resetTarget);
    const HRESULT result = reinterpret_cast<Fn>(s_resetTarget)(device, parameters);
    if (s_planted)
        s_reset.Replant(s_resetTarget);
    return result;
}

HRESULT CKestruneDX8::onPresent(IDirect3DDevice8* device, const RECT* source, const RECT* dest, HWND window,
                                const RGNDATA* dirty)
{
    m_device = device;
    if (window != 0)
        m_presentWindow = window;
    s_table.patch(device);
    PresentFrameBegin();
    return callPresent(device, source, dest, window, dirty);
}

HRESULT CKestruneDX8::onReset(IDirect3DDevice8* device, D3DPRESENT_PARAMETERS8* parameters)
{
    m_device = device;
    CKestruneGraphX::Reset();
    InvalidateDeviceObjects();
    InvalidateHUDDeviceObjects();
    if (parameters && parameters->hDeviceWindow != 0)
        m_resetWindow = parameters->hDeviceWindow;
    return callReset(device, parameters);
}

ULONG CKestruneDX8::onAddRef(IDirect3DDevice8* device)
{
    return s_table.known() ? ludocap::addRefThrough(s_table, m_counts, device) : device->AddRef();
}

ULONG CKestruneDX8::onRelease(IDirect3DDevice8* device)
{
    if (!s_table.known())
        return device->Release();
    const int32_t own = device == m_imageDevice || device == m_hudObjectsDevice ? m_ownRefs : 0;
    // The game's last reference but the agent's own: everything of the agent goes first.
    const ULONG left = ludocap::releaseThrough(s_table, m_counts, device, own, [this] {
        CKestruneGraphX::Reset();
        UnhookFunctions();
        InvalidateDeviceObjects();
        s_table.forgetEntries();
    });
    if (left == 0 && m_device == device)
        m_device = nullptr;
    return left;
}

ULONG CKestruneDX8::passOrTrack(IDirect3DDevice8* device, bool addRef)
{
    if (CKestruneDX8* backEnd = current())
        return addRef ? backEnd->onAddRef(device) : backEnd->onRelease(device);
    if (!s_table.known())
        return 0;
    return addRef ? s_table.addRef(device) : s_table.release(device);
}

void CKestruneDX8::InvalidateDeviceObjects()
{
    deleteStateBlocks(m_indicatorBlocks);
    if (m_image) {
        release(m_image);
        --m_ownRefs;
    }
    m_imageDevice = nullptr;
    m_hud.releaseIndicator();
}

void CKestruneDX8::InvalidateHUDDeviceObjects()
{
    deleteStateBlocks(m_hudBlocks);
    m_hud.panels->ReleaseAll();
    ReleaseFonts();
    m_hudObjectsDevice = nullptr;
}

bool CKestruneDX8::InitFonts()
{
    const bool made = !m_hud.text->IsCreated();
    if (!m_hud.initFonts(m_device, "CKestruneDX8::InitFonts"))
        return false;
    if (made)
        m_hudObjectsDevice = m_device;
    return true;
}

bool CKestruneDX8::ReleaseFonts()
{
    m_hud.releaseFonts();
    return true;
}

void CKestruneDX8::ShowStatusPanel(bool show)
{
    m_hud.panels->ShowStatusPanel(show, m_channel.statusText(), m_channel.statusCode());
}

void CKestruneDX8::UpdateHotKeyPanel()
{
    m_hud.panels->UpdateHotKeyPanel(sg_Dll->GetTextColorCode(), sg_Dll->GetTextColor());
}

void CKestruneDX8::deleteStateBlocks(DWORD (&pair)[2])
{
    for (DWORD& block : pair)
        if (block) {
            if (m_device)
                m_device->DeleteStateBlock(block);
            block = 0;
        }
}

long CKestruneDX8::recordStateBlocks(DWORD (&pair)[2], bool hud)
{
    deleteStateBlocks(pair);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (DWORD& block : pair) {
        m_device->BeginStateBlock();
        m_device->SetStreamSource(0, nullptr, sizeof(LegacyHudVertex));
        m_device->SetTexture(0, nullptr);
        m_device->SetRenderState(D3DRS_LIGHTING, 0);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        if (hud)
            m_device->SetRenderState(D3DRS_STENCILENABLE, 0);
        const DWORD filter = hud ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, hud ? D3DTEXF_NONE : D3DTEXF_LINEAR);
        m_device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        m_device->SetVertexShader(hud ? (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) : LegacyHudVertex::kFvf);
        m_device->SetPixelShader(0);
        for (DWORD which : {256u, 2u, 3u}) // world, view, projection
            m_device->SetTransform(which, identity);
        const HRESULT result = m_device->EndStateBlock(&block);
        if (FAILED(result))
            return result;
    }
    return 0;
}

template <class Paint> long CKestruneDX8::drawBetween(DWORD (&pair)[2], Paint paint)
{
    m_device->CaptureStateBlock(pair[0]);
    m_device->ApplyStateBlock(pair[1]);
    const bool scene = SUCCEEDED(m_device->BeginScene());
    D3DVIEWPORT viewport {};
    m_device->GetViewport(&viewport);
    IDirect3DSurface8 *saved = nullptr, *backBuffer = nullptr;
    m_device->GetRenderTarget(&saved);
    if (scene && SUCCEEDED(m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
        D3DSURFACE_DESC8 desc {};
        backBuffer->GetDesc(&desc);
        m_device->SetRenderTarget(backBuffer, nullptr);
        paint(desc);
    }
    if (saved)
        m_device->SetRenderTarget(saved, nullptr);
    release(saved);
    release(backBuffer);
    m_device->SetViewport(&viewport);
    if (scene)
        m_device->EndScene();
    m_device->ApplyStateBlock(pair[0]);
    return 0;
}

long CKestruneDX8::DrawIndicator(int)
{
    if (m_positionCode == IconTopLeftNoInteractive)
        return E_FAIL; // position 8 shows no indicator
    if (!m_device)
        return E_FAIL;
    m_hud.buildIndicator(HudImage(HudGreenUpButton), HudImage(HudRedUpButton));
    m_hudObjectsDevice = m_device;
    if (!m_indicatorBlocks[0]) {
        const long recorded = recordStateBlocks(m_indicatorBlocks, false);
        if (KRFailed(recorded))
            return recorded;
    }
    return drawBetween(m_indicatorBlocks, [this](const D3DSURFACE_DESC8& desc) {
        const bool live = sg_Dll->GetRecordStateView();
        const int x = static_cast<int>(m_placement.indicator.x), y = static_cast<int>(m_placement.indicator.y);
        const int textY = y + 22 + 5;
        if (m_channel.statusShown()) {
            // The status in red, wrapped inside the screen; the text's own colour comes back after.
            m_hud.liveIcon->Draw(x, y);
            const uint32_t before = m_hud.indicatorText->line().colour;
            m_hud.text->EnableWrap(true);
            m_hud.text->SetClipRect(uint32_t(x), uint32_t(textY), desc.Width - uint32_t(x), desc.Height - uint32_t(textY));
            m_hud.indicatorText->AddText(m_channel.statusText().c_str(), 0, 0, m_hud.fonts.verdana, 10, 0xFFFF0000u);
            m_hud.indicatorText->SetColor(0xFFFF0000u);
            m_hud.indicatorText->Draw(x, textY);
            m_hud.indicatorText->SetColor(before);
            m_hud.text->EnableWrap(false);
            m_hud.text->SetClipRect(0, 0, 0, 0);
            return;
        }
        char hotKey[CKestruneDll::kHotKeyTextGrowth + 1] = {};
        std::string text = live ? "Show HUD: " : "Start: ";
        if (sg_Dll->HotKeyToString(live ? 2 : 0, hotKey))
            text += hotKey;
        m_hud.indicatorText->AddText(text.c_str(), 0, 0, m_hud.fonts.verdana, 10, 0xFFFF0000u);
        const uint32_t colour = sg_Dll->GetTextColorCode() == 0 && live ? sg_Dll->GetRecordStateColor() : sg_Dll->GetTextColor();
        m_hud.indicatorText->SetColor(colour);
        (live ? m_hud.liveIcon : m_hud.idleIcon)->Draw(x, y);
        m_hud.indicatorText->Draw(x, textY);
    });
}

long CKestruneDX8::DrawHUD(int)
{
    if (!m_device)
        return E_FAIL;
    if (m_hudObjectsDevice && m_hudObjectsDevice != m_device)
        InvalidateHUDDeviceObjects();
    const HudFrame frame = hudFrameOf(*this);
    m_hud.panels->RestoreHUDDeviceObjects(frame);
    m_hudObjectsDevice = m_device;
    if (m_positionCode == IconTopLeftNoInteractive)
        return 0;
    if (!m_hudBlocks[0]) {
        const long recorded = recordStateBlocks(m_hudBlocks, true);
        if (KRFailed(recorded))
            return recorded;
    }
    return drawBetween(m_hudBlocks, [this, &frame](const D3DSURFACE_DESC8&) {
        const int x = static_cast<int>(m_placement.hudPanel.x), y = static_cast<int>(m_placement.hudPanel.y);
        if (m_channel.statusShown())
            m_hud.panels->DrawWarningPanel(x, y);
        else
            m_hud.panels->DrawHUDPanels(frame, x, y);
    });
}

void CKestruneDX8::UnhookFunctions()
{
    if (!m_module)
        return;
    s_table.restore();
    s_planted = false;
    s_present.RemoveHook(s_presentTarget);
    s_reset.RemoveHook(s_resetTarget);
    InvalidateDeviceObjects();
    InvalidateHUDDeviceObjects();
    CKestruneGraphX::UnhookFunctions();
    m_implantsPlanted = false;
}

void CKestruneDX8::FreeDll()
{
    if (!m_module)
        return;
    InvalidateDeviceObjects();
    UnhookFunctions();
    CDllFile::FreeDll();
}

uint32_t CKestruneDX8::GetFrameInfo(FrameSize& size)
{
    if (!m_device)
        return 0;
    IDirect3DSurface8* backBuffer = nullptr;
    HRESULT result = m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (FAILED(result) || !backBuffer) {
        Debug_Error("CKestruneDX8::GetFrameInfo:m_pDevice->GetBackBuffer FAIL 0x%x", static_cast<unsigned>(result));
        return 0;
    }
    D3DSURFACE_DESC8 desc {};
    backBuffer->GetDesc(&desc);
    release(backBuffer);
    m_format = desc.Format;
    size.width = static_cast<int32_t>(desc.Width);
    size.height = static_cast<int32_t>(desc.Height);
    if (!CKestruneDX9::convertible(desc.Format))
        return 0;
    D3DDEVICE_CREATION_PARAMETERS8 creation {};
    result = m_device->GetCreationParameters(&creation);
    if (FAILED(result)) {
        Debug_Error("CKestruneDX8::GetFrameInfo:m_pDevice->GetCreationParameters FAIL 0x%x",
                    static_cast<unsigned>(result));
        return 0;
    }
    if (creation.hFocusWindow != 0)
        return creation.hFocusWindow;
    // A game may name no focus window: its pictures go to its device window.
    return m_presentWindow != 0 ? m_presentWindow : m_resetWindow;
}

long CKestruneDX8::GetFrame(ludocap::SharedFrameBuffer& buffer, int)
{
    if (!CKestruneDX9::convertible(m_format)) {
        Debug_Warn("GetFrame: surface s_bbFormat=0x%x not supported.", static_cast<unsigned>(m_format));
        return kFormatNotSupported;
    }
    if (!m_device)
        return E_FAIL;
    IDirect3DSurface8* backBuffer = nullptr;
    HRESULT result = m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (FAILED(result) || !backBuffer) {
        Debug_Warn("CKestruneDX8: GetFrame: FAILED to get back-pBackBuffer 0x%x", static_cast<unsigned>(result));
        return FAILED(result) ? result : E_FAIL;
    }
    D3DSURFACE_DESC8 desc {};
    backBuffer->GetDesc(&desc);
    const int w = static_cast<int>(desc.Width) / 4 * 4, h = static_cast<int>(desc.Height);
    auto fail = [&](long code) {
        release(backBuffer);
        return code;
    };
    if ((w != buffer.width || h != buffer.height) && w >= 4 && h >= 4) {
        sg_SharedFrame->m_bSizeChanged = 1;
        Debug_Info("CKestruneDX8:     Size Game Window is Change (%d)(%d) to (%d)(%d) ", buffer.width, buffer.height, w, h);
        return fail(-1);
    }
    const FrameSize frame = g_Proc.frameSize();
    // The image surface is the presenting device's, of the frame's size.
    if (m_image && m_imageDevice != m_device)
        InvalidateDeviceObjects();
    if (!m_image) {
        result = m_device->CreateImageSurface(UINT(frame.width), UINT(frame.height), m_format, &m_image);
        if (FAILED(result)) {
            Debug_Warn("CKestruneDX8: GetFrame: FAILED to create image surface. 0x%x", static_cast<unsigned>(result));
            return fail(result);
        }
        ++m_ownRefs;
        m_imageDevice = m_device;
    }
    D3DSURFACE_DESC8 imageDesc {};
    m_image->GetDesc(&imageDesc);
    const RECT rect {0, 0, std::min<LONG>(frame.width, LONG(imageDesc.Width)), std::min<LONG>(frame.height, LONG(imageDesc.Height))};
    const POINT origin {0, 0};
    result = m_device->CopyRects(backBuffer, &rect, 1, m_image, &origin);
    if (FAILED(result)) {
        Debug_Warn("CKestruneDX8: GetFrame: CopyRects() FAILED for image surface 0x%x.", static_cast<unsigned>(result));
        return fail(result);
    }
    D3DLOCKED_RECT locked {};
    result = m_image->LockRect(&locked, &rect, 0);
    if (FAILED(result)) {
        Debug_Warn("CKestruneDX8: GetFrame: FAILED to lock source rect. 0x%x", static_cast<unsigned>(result));
        return fail(result);
    }
    const long converted = CKestruneDX9::ConvertFrame(locked, rect.right, rect.bottom, m_format, buffer.frameView(),
                                                      buffer.width, buffer.height, buffer.stride);
    m_image->UnlockRect();
    return fail(converted);
}

extern "C" {

__attribute__((visibility("default"))) HRESULT DX8_Present(IDirect3DDevice8* device, const RECT* source,
                                                            const RECT* dest, HWND window, const RGNDATA* dirty)
{
    if (CKestruneDX8* backEnd = CKestruneDX8::current())
        return backEnd->onPresent(device, source, dest, window, dirty);
    return CKestruneDX8::callPresent(device, source, dest, window, dirty);
}

__attribute__((visibility("default"))) HRESULT DX8_Reset(IDirect3DDevice8* device, D3DPRESENT_PARAMETERS8* parameters)
{
    if (CKestruneDX8* backEnd = CKestruneDX8::current())
        return backEnd->onReset(device, parameters);
    return CKestruneDX8::callReset(device, parameters);
}

__attribute__((visibility("default"))) ULONG DX8_AddRef(IDirect3DDevice8* device)
{
    return CKestruneDX8::passOrTrack(device, true);
}

__attribute__((visibility("default"))) ULONG DX8_Release(IDirect3DDevice8* device)
{
    return CKestruneDX8::passOrTrack(device, false);
}
}
