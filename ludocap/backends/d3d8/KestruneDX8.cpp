#include "ludocap/backends/d3d8/KestruneDX8.h"

#include "ludocap/backends/d3d9/KestruneDX9.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/KestruneProcess.h"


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

CKestruneDX8::CKestruneDX8()
{
    registerBackEnd(GRAPHX_DX8, this);
}

CKestruneDX8::~CKestruneDX8()
{
    if (current() == this)
        registerBackEnd(GRAPHX_DX8, nullptr);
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
    const uintptr_t base = ludocap::moduleBase(m_module);
    if (base == 0)
        return false;
    s_presentTarget = reinterpret_cast<void*>(base + present);
    s_resetTarget = reinterpret_cast<void*>(base + reset);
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
    s_present.RemoveHook(s_presentTarget);
    const HRESULT result = reinterpret_cast<Fn>(s_presentTarget)(device, source, dest, window, dirty);
    if (s_planted)
        s_present.InstallHook(s_presentTarget, reinterpret_cast<void*>(&DX8_Present));
    return result;
}

HRESULT CKestruneDX8::callReset(IDirect3DDevice8* device, D3DPRESENT_PARAMETERS8* parameters)
{
    using Fn = HRESULT (*)(IDirect3DDevice8*, D3DPRESENT_PARAMETERS8*);
    s_reset.RemoveHook(s_resetTarget);
    const HRESULT result = reinterpret_cast<Fn>(s_resetTarget)(device, parameters);
    if (s_planted)
        s_reset.InstallHook(s_resetTarget, reinterpret_cast<void*>(&DX8_Reset));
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
    const int32_t own = device == m_imageDevice ? m_ownRefs : 0;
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
    if (m_image) {
        release(m_image);
        --m_ownRefs;
    }
    m_imageDevice = nullptr;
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
