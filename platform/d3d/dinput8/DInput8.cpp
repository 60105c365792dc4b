#include "platform/d3d/dinput8/DInput8.h"

#include "platform/d3d/common/Faults.h"

#include <algorithm>
#include <cstring>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

namespace d3d {

const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), DIDF_RELAXIS, sizeof(DIMOUSESTATE)};
const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {

constexpr DWORD kStandardAppData = 0xFFFFFFFFu;

std::mutex g_lock; // the source and the list of mice
PointerSource g_source;

DWORD milliseconds()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class Mouse final : public RefCounted<IDirectInputDevice8> {
public:
    Mouse();
    ~Mouse() override;

    HRESULT GetDeviceState(DWORD size, void* data) override { return DIDevice_GetDeviceState(this, size, data); }
    HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) override
    {
        return DIDevice_GetDeviceData(this, recordSize, records, count, flags);
    }
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override
    {
        if (!format || format->dwDataSize != sizeof(DIMOUSESTATE))
            return DIERR_INVALIDPARAM;
        std::lock_guard lock(m_lock);
        m_formatSet = true;
        m_absolute = (format->dwFlags & DIDF_ABSAXIS) != 0;
        return DI_OK;
    }
    HRESULT SetCooperativeLevel(unsigned long, DWORD flags) override
    {
        const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0, shared = (flags & DISCL_NONEXCLUSIVE) != 0;
        const bool front = (flags & DISCL_FOREGROUND) != 0, back = (flags & DISCL_BACKGROUND) != 0;
        return exclusive != shared && front != back ? DI_OK : DIERR_INVALIDPARAM;
    }
    HRESULT SetProperty(DIPROP property, const DIPROPHEADER* header) override
    {
        if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        std::lock_guard lock(m_lock);
        if (property == DIPROP_BUFFERSIZE)
            m_bufferSize = value;
        else if (property == DIPROP_AXISMODE)
            m_absolute = value == DIPROPAXISMODE_ABS;
        else
            return DIERR_INVALIDPARAM;
        return DI_OK;
    }
    HRESULT GetProperty(DIPROP property, DIPROPHEADER* header) override
    {
        if (HRESULT f = injectedFault("IDirectInputDevice8::GetProperty"); FAILED(f))
            return f;
        if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER))
            return DIERR_INVALIDPARAM;
        std::lock_guard lock(m_lock);
        DWORD& value = reinterpret_cast<DIPROPDWORD*>(header)->dwData;
        if (property == DIPROP_BUFFERSIZE)
            value = m_bufferSize;
        else if (property == DIPROP_AXISMODE)
            value = m_absolute ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL;
        else
            return DIERR_INVALIDPARAM;
        return DI_OK;
    }
    HRESULT Acquire() override
    {
        if (HRESULT f = injectedFault("IDirectInputDevice8::Acquire"); FAILED(f))
            return f;
        std::lock_guard lock(m_lock);
        if (!m_formatSet)
            return DIERR_INVALIDPARAM;
        const bool again = m_acquired && !m_lost;
        m_acquired = true;
        m_lost = false;
        if (!again)
            m_baseline = false; // movement counts from here
        return again ? S_FALSE : DI_OK;
    }
    HRESULT Unacquire() override
    {
        std::lock_guard lock(m_lock);
        const bool was = m_acquired;
        m_acquired = false;
        return was ? DI_OK : S_FALSE;
    }

    HRESULT readData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags);
    HRESULT readState(DWORD size, void* data);
    void lose()
    {
        std::lock_guard lock(m_lock);
        if (m_acquired)
            m_lost = true;
    }

private:
    // The checks every read makes, then the poll (m_lock held).
    HRESULT beginRead(const char* step, bool argumentsValid);
    // Turns what the source says now into records and the accumulated state.
    void poll();
    void push(DWORD offset, DWORD data, DWORD time);

    std::mutex m_lock;
    bool m_formatSet = false;
    bool m_absolute = false;
    bool m_acquired = false;
    bool m_lost = false;
    bool m_overflow = false;
    bool m_baseline = false;
    DWORD m_bufferSize = 0;
    DWORD m_sequence = 0;
    PointerState m_last;
    DIMOUSESTATE m_state {};
    std::deque<DIDEVICEOBJECTDATA> m_records;
};

std::vector<Mouse*>& mice()
{
    static auto& list = *new std::vector<Mouse*>; // kept until the process ends
    return list;
}

Mouse::Mouse()
{
    std::lock_guard lock(g_lock);
    mice().push_back(this);
}

Mouse::~Mouse()
{
    std::lock_guard lock(g_lock);
    mice().erase(std::remove(mice().begin(), mice().end(), this), mice().end());
}

void Mouse::push(DWORD offset, DWORD data, DWORD time)
{
    if (m_records.size() >= m_bufferSize) {
        m_overflow = true;
        return;
    }
    m_records.push_back({offset, data, time, ++m_sequence, kStandardAppData});
}

void Mouse::poll()
{
    PointerState now;
    {
        std::lock_guard lock(g_lock);
        if (!g_source || !g_source(now))
            return;
    }
    if (!m_baseline) {
        m_last = now;
        m_baseline = true;
        return;
    }
    const DWORD time = milliseconds();
    const int dx = now.x - m_last.x, dy = now.y - m_last.y;
    if (dx != 0)
        push(DIMOFS_X, static_cast<DWORD>(dx), time);
    if (dy != 0)
        push(DIMOFS_Y, static_cast<DWORD>(dy), time);
    m_state.lX += dx;
    m_state.lY += dy;
    if (now.changeCount > 0) {
        // The source's own order of changes; the state follows from them.
        for (int i = 0; i < now.changeCount && i < PointerState::kMaxChanges; ++i) {
            const unsigned b = now.changes[i] >> 1;
            if (b < 4)
                push(DIMOFS_BUTTON0 + b, (now.changes[i] & 1u) ? 0x80u : 0u, time);
        }
    } else {
        const unsigned changed = now.buttons ^ m_last.buttons;
        for (unsigned b = 0; b < 4; ++b)
            if (changed & (1u << b))
                push(DIMOFS_BUTTON0 + b, (now.buttons & (1u << b)) ? 0x80u : 0u, time);
    }
    for (unsigned b = 0; b < 4; ++b)
        m_state.rgbButtons[b] = (now.buttons & (1u << b)) ? 0x80 : 0;
    m_last = now;
}

HRESULT Mouse::beginRead(const char* step, bool argumentsValid)
{
    if (HRESULT f = injectedFault(step); FAILED(f))
        return f;
    if (!argumentsValid)
        return DIERR_INVALIDPARAM;
    if (m_lost)
        return DIERR_INPUTLOST;
    if (!m_acquired)
        return DIERR_NOTACQUIRED;
    poll();
    return DI_OK;
}

HRESULT Mouse::readData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags)
{
    std::lock_guard lock(m_lock);
    if (HRESULT r = beginRead("IDirectInputDevice8::GetDeviceData", count && recordSize == sizeof(DIDEVICEOBJECTDATA));
        FAILED(r))
        return r;
    constexpr DWORD kPeek = 1;
    const DWORD n = std::min<DWORD>(*count, static_cast<DWORD>(m_records.size()));
    for (DWORD i = 0; i < n; ++i)
        if (records)
            records[i] = m_records[i];
    if (!(flags & kPeek))
        m_records.erase(m_records.begin(), m_records.begin() + n);
    *count = n;
    const bool overflowed = m_overflow;
    m_overflow = false;
    return overflowed ? DI_BUFFEROVERFLOW : DI_OK;
}

HRESULT Mouse::readState(DWORD size, void* data)
{
    std::lock_guard lock(m_lock);
    if (HRESULT r = beginRead("IDirectInputDevice8::GetDeviceState", data && size == sizeof(DIMOUSESTATE)); FAILED(r))
        return r;
    std::memcpy(data, &m_state, sizeof m_state);
    m_state.lX = m_state.lY = m_state.lZ = 0;
    return DI_OK;
}

class DirectInput final : public RefCounted<IDirectInput8> {
public:
    HRESULT CreateDevice(const GUID& device, IDirectInputDevice8** out, IUnknown*) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (HRESULT f = injectedFault("IDirectInput8::CreateDevice"); FAILED(f))
            return f;
        if (!(device == GUID_SysMouse))
            return E_NOINTERFACE;
        *out = new Mouse;
        return DI_OK;
    }
};

} // namespace

HRESULT DirectInput8Create(void*, DWORD version, REFIID iid, void** out, IUnknown*)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (HRESULT f = injectedFault("DirectInput8Create"); FAILED(f))
        return f;
    if (version != DIRECTINPUT_VERSION || !(iid == IID_IDirectInput8A))
        return E_NOINTERFACE;
    *out = static_cast<IDirectInput8*>(new DirectInput);
    return DI_OK;
}

void setPointerSource(PointerSource source)
{
    std::lock_guard lock(g_lock);
    g_source = std::move(source);
}

void loseMice()
{
    std::vector<Mouse*> list;
    {
        std::lock_guard lock(g_lock);
        list = mice();
    }
    for (Mouse* m : list)
        m->lose();
}

} // namespace d3d

extern "C" {
// The bodies behind the two hookable entries below.
__attribute__((visibility("hidden"))) d3d::HRESULT diGetDeviceDataBody(d3d::IDirectInputDevice8* device,
                                                                       d3d::DWORD recordSize,
                                                                       d3d::DIDEVICEOBJECTDATA* records,
                                                                       d3d::DWORD* count, d3d::DWORD flags)
{
    auto* mouse = dynamic_cast<d3d::Mouse*>(device);
    return mouse ? mouse->readData(recordSize, records, count, flags) : d3d::E_POINTER;
}

__attribute__((visibility("hidden"))) d3d::HRESULT diGetDeviceStateBody(d3d::IDirectInputDevice8* device,
                                                                        d3d::DWORD size, void* data)
{
    auto* mouse = dynamic_cast<d3d::Mouse*>(device);
    return mouse ? mouse->readState(size, data) : d3d::E_POINTER;
}
}

#if defined(__x86_64__)
// Each entry opens with five bytes of whole, position-independent instructions (a frame set up
// and taken down again) before it jumps to its body, so a trampoline can take their place.
asm(R"(
    .text
    .p2align 4
    .globl DIDevice_GetDeviceData
    .type DIDevice_GetDeviceData, @function
DIDevice_GetDeviceData:
    push %rbp
    mov %rsp, %rbp
    pop %rbp
    jmp diGetDeviceDataBody
    .size DIDevice_GetDeviceData, . - DIDevice_GetDeviceData

    .p2align 4
    .globl DIDevice_GetDeviceState
    .type DIDevice_GetDeviceState, @function
DIDevice_GetDeviceState:
    push %rbp
    mov %rsp, %rbp
    pop %rbp
    jmp diGetDeviceStateBody
    .size DIDevice_GetDeviceState, . - DIDevice_GetDeviceState
)");
#else
extern "C" d3d::HRESULT DIDevice_GetDeviceData(d3d::IDirectInputDevice8* device, d3d::DWORD recordSize,
                                               d3d::DIDEVICEOBJECTDATA* records, d3d::DWORD* count, d3d::DWORD flags)
{
    return diGetDeviceDataBody(device, recordSize, records, count, flags);
}
extern "C" d3d::HRESULT DIDevice_GetDeviceState(d3d::IDirectInputDevice8* device, d3d::DWORD size, void* data)
{
    return diGetDeviceStateBody(device, size, data);
}
#endif
