#include "ludocap/agent/DIWrapper.h"

#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedSection.h"

#include <algorithm>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace d3d;

namespace {

int threadId()
{
    return static_cast<int>(::syscall(SYS_gettid));
}

} // namespace

DIWrapper& diWrapper()
{
    static auto& wrapper = *new DIWrapper; // its detours stay for the life of the process
    return wrapper;
}

DIWrapper::~DIWrapper()
{
    UninstallDI();
}

bool DIWrapper::FindDll(const char*)
{
    // The simulated DirectInput lives in a module of this process (the agent's own, or the
    // program's): the one that holds its entry points.
    Dl_info info {};
    if (!::dladdr(reinterpret_cast<void*>(&DIDevice_GetDeviceData), &info) || !info.dli_fbase)
        return false;
    m_module = info.dli_fbase;
    m_owns = false;
    return true;
}

void DIWrapper::FreeDll()
{
    Debug_Info("DIWrapper::FreeDll: enter.");
    if (m_module) {
        UnhookFunctions();
        Debug_Info("DIWrapper::FreeDll: done.");
    }
    CDllFile::FreeDll();
}

bool DIWrapper::targets(void*& data, void*& state) const
{
    auto* base = static_cast<uint8_t*>(m_module);
    const auto own = [base](void* entry) { return static_cast<uint32_t>(static_cast<uint8_t*>(entry) - base); };
    const uint32_t dataOffset = own(reinterpret_cast<void*>(&DIDevice_GetDeviceData));
    const uint32_t stateOffset = own(reinterpret_cast<void*>(&DIDevice_GetDeviceState));
    const uint32_t wantedData = sg_Dll->hookOffset(HookDInputGetDeviceData);
    const uint32_t wantedState = sg_Dll->hookOffset(HookDInputGetDeviceState);
    // Offsets from the block are only ever the entries themselves; unset ones mean the entries.
    if ((wantedData != 0 && wantedData != dataOffset) || (wantedState != 0 && wantedState != stateOffset)) {
        Debug_Error("DIWrapper::HookFunctions: the DirectInput offsets 0x%x 0x%x are not its entries", wantedData,
                    wantedState);
        return false;
    }
    data = base + dataOffset;
    state = base + stateOffset;
    return true;
}

bool DIWrapper::HookFunctions()
{
    if (m_hooked)
        return true;
    if (!FindDll(GetDllName()))
        return false;
    Debug_Info("DIWrapper::HookFunctions %i", threadId());
    if (!targets(m_getData, m_getState))
        return false;
    if (!m_getDataHook.Install(m_getData, reinterpret_cast<void*>(&HookedGetData)) ||
        !m_getStateHook.Install(m_getState, reinterpret_cast<void*>(&HookedGetState))) {
        Debug_Error("DIWrapper::HookFunctions: a trampoline could not be made");
        return false;
    }
    m_hooked = true;
    return true;
}

void DIWrapper::UnhookFunctions()
{
    // The trampolines stay: with interactive mode off they pass every call through.
    Debug_Info("DIWrapper::UnhookFunctions %i", threadId());
}

const DIWrapper::Listener& DIWrapper::AddListener(const void* owner, Click click)
{
    for (const Listener& l : m_listeners)
        if (l.owner == owner)
            return l;
    m_listeners.push_back({owner, std::move(click)});
    return m_listeners.back();
}

void DIWrapper::resetCursor()
{
    m_lastXSequence = m_lastYSequence = m_lastButtonSequence = 0;
    m_mouseX = m_mouseY = 0;
}

void DIWrapper::setMousePosition(int x, int y)
{
    m_mouseX = std::max(x, 0);
    m_mouseY = std::max(y, 0);
}

HRESULT DIWrapper::getState(IDirectInputDevice8* device, DWORD size, void* data)
{
    if (sg_Dll->GetInteractiveMode())
        return E_ACCESSDENIED;
    return m_getStateHook.original<HRESULT (*)(IDirectInputDevice8*, DWORD, void*)>()(device, size, data);
}

HRESULT DIWrapper::getData(IDirectInputDevice8* device, DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count,
                           DWORD flags)
{
    const auto read = m_getDataHook.original<HRESULT (*)(IDirectInputDevice8*, DWORD, DIDEVICEOBJECTDATA*, DWORD*, DWORD)>();
    if (!sg_Dll->GetInteractiveMode())
        return read(device, recordSize, records, count, flags);
    const HRESULT result = read(device, recordSize, records, count, flags);
    if (FAILED(result)) {
        if (count)
            *count = 0;
        return result;
    }
    if (m_inFront && !m_inFront(m_window)) {
        *count = 0;
        return result;
    }
    DIPROPDWORD mode {};
    mode.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
    const HRESULT asked = device->GetProperty(DIPROP_AXISMODE, &mode.diph);
    if (asked == DI_OK && mode.dwData != DIPROPAXISMODE_ABS && records && recordSize == sizeof(DIDEVICEOBJECTDATA)) {
        for (DWORD i = 0; i < *count; ++i) {
            const DIDEVICEOBJECTDATA& r = records[i];
            if (r.uAppData != 0xFFFFFFFFu)
                continue;
            if (r.dwOfs == DIMOFS_X && r.dwSequence > m_lastXSequence) {
                m_mouseX += static_cast<int32_t>(r.dwData);
                m_lastXSequence = r.dwSequence;
            } else if (r.dwOfs == DIMOFS_Y && r.dwSequence > m_lastYSequence) {
                m_mouseY += static_cast<int32_t>(r.dwData);
                m_lastYSequence = r.dwSequence;
            } else if (r.dwOfs == DIMOFS_BUTTON0 && !(r.dwData & 0x80) && r.dwSequence > m_lastButtonSequence) {
                m_mouseX = std::max(m_mouseX, 0);
                m_mouseY = std::max(m_mouseY, 0);
                for (const Listener& l : m_listeners)
                    l.click(m_mouseX, m_mouseY);
                m_lastButtonSequence = r.dwSequence;
            }
        }
    }
    m_mouseX = std::max(m_mouseX, 0);
    m_mouseY = std::max(m_mouseY, 0);
    *count = 0; // the game receives nothing
    // The read's own result: a failure of the axis-mode question is no failure of the read.
    return result;
}

void DIWrapper::InstallDI(void* instance, unsigned long window)
{
    Debug_Info("InstallDI start");
    m_window = window;
    if (!m_hooked)
        HookFunctions();
    void* input = nullptr;
    const HRESULT made = DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &input, nullptr);
    m_input = static_cast<IDirectInput8*>(input);
    if (FAILED(made) || !m_input) {
        Debug_Error("InstallDI: DirectInput8Create failed 0x%x", static_cast<unsigned>(made));
        m_input = nullptr;
        return;
    }
    const HRESULT created = m_input->CreateDevice(GUID_SysMouse, &m_mouse, nullptr);
    Debug_Info("My device = 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_mouse)));
    if (FAILED(created) || !m_mouse) {
        Debug_Error("InstallDI: CreateDevice failed 0x%x", static_cast<unsigned>(created));
        m_mouse = nullptr;
        release(m_input);
        return;
    }
    m_mouse->SetDataFormat(&c_dfDIMouse);
    m_mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    m_lastXSequence = m_lastYSequence = m_lastButtonSequence = 0;
    Debug_Info("InstallDI create with 0x%x", static_cast<unsigned>(window));
    DIPROPDWORD buffer {};
    buffer.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
    buffer.dwData = kReadRecords;
    m_mouse->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
    Debug_Info("InstallDI Acquire result 0x%x", static_cast<unsigned>(m_mouse->Acquire()));
    Debug_Info("InstallDI finish");
}

void DIWrapper::UninstallDI()
{
    Debug_Info("UninstallDI");
    if (m_mouse) {
        m_mouse->Unacquire();
        release(m_mouse);
    }
    release(m_input);
}

HRESULT DIWrapper::acquireBounded()
{
    HRESULT result = m_mouse->Acquire();
    for (int attempt = 1; result == DIERR_INPUTLOST && attempt < kAcquireAttempts; ++attempt)
        result = m_mouse->Acquire();
    return result;
}

void DIWrapper::ReadMouseInfo()
{
    if (!m_mouse) {
        Debug_Info("ReadMouseInfo: m_pMouse is NULL");
        return;
    }
    acquireBounded();
    DIDEVICEOBJECTDATA records[kReadRecords];
    DWORD count = kReadRecords;
    // The read passes through the detour, which turns the records into the cursor and clicks.
    if (SUCCEEDED(m_mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0)))
        return;
    acquireBounded();
}

extern "C" {
HRESULT HookedGetData(IDirectInputDevice8* device, DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count,
                      DWORD flags)
{
    return diWrapper().getData(device, recordSize, records, count, flags);
}

HRESULT HookedGetState(IDirectInputDevice8* device, DWORD size, void* data)
{
    return diWrapper().getState(device, size, data);
}
}
