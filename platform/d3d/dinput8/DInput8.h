#pragma once
// The simulated DirectInput 8: the DirectInput object and the system mouse device, with the
// calls a game and the capture agent make on them. The mouse reads a pointer source (by default
// none: it stands still; the agent gives it the X pointer) and keeps its movements and button
// changes as buffered records, as the real library does for the standard mouse format.
//
// The two reading methods of every device end in the exported functions DIDevice_GetDeviceData
// and DIDevice_GetDeviceState, whose first five bytes are whole instructions that move: the
// capture agent plants its trampoline hooks there. Steps that can fail on demand (Faults.h):
// "DirectInput8Create", "IDirectInput8::CreateDevice", "IDirectInputDevice8::Acquire",
// "IDirectInputDevice8::GetDeviceData", "IDirectInputDevice8::GetDeviceState",
// "IDirectInputDevice8::GetProperty".
#include "platform/d3d/common/Com.h"

#include <cstdint>
#include <functional>

namespace d3d {

using DWORD = std::uint32_t;

constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DIERR_NOTACQUIRED = hr(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = hr(0x8007001Eu);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT E_ACCESSDENIED = hr(0x80070005u);
constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// One buffered record: 20 bytes, the application data a 32-bit value (0xFFFFFFFF for the
// standard formats).
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    DWORD uAppData;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 20);

// The standard mouse state: X, Y, wheel and four buttons (bit 7 of a button: pressed).
struct DIMOUSESTATE {
    std::int32_t lX, lY, lZ;
    std::uint8_t rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

// Offsets of the mouse's objects in its state, as records name them.
enum DIMouseOffset : DWORD { DIMOFS_X = 0, DIMOFS_Y = 4, DIMOFS_Z = 8, DIMOFS_BUTTON0 = 12, DIMOFS_BUTTON1 = 13 };

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
static_assert(sizeof(DIPROPHEADER) == 16 && sizeof(DIPROPDWORD) == 20);
constexpr DWORD DIPH_DEVICE = 0;
// Device properties.
enum DIPROP : int { DIPROP_BUFFERSIZE = 1, DIPROP_AXISMODE = 2 };
// Axis modes of DIPROP_AXISMODE.
enum DIPROPAXISMODE : DWORD { DIPROPAXISMODE_ABS = 0, DIPROPAXISMODE_REL = 1 };
// Cooperative levels.
enum DISCL : DWORD { DISCL_EXCLUSIVE = 1, DISCL_NONEXCLUSIVE = 2, DISCL_FOREGROUND = 4, DISCL_BACKGROUND = 8 };

// Data formats: the standard mouse (relative axes) and the standard keyboard.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwFlags; // DIDF_RELAXIS or DIDF_ABSAXIS
    DWORD dwDataSize;
};
constexpr DWORD DIDF_ABSAXIS = 1, DIDF_RELAXIS = 2;
extern const DIDATAFORMAT c_dfDIMouse;

extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysMouse;

class IDirectInputDevice8 : public IUnknown {
public:
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    virtual HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(unsigned long window, DWORD flags) = 0;
    virtual HRESULT SetProperty(DIPROP property, const DIPROPHEADER* header) = 0;
    virtual HRESULT GetProperty(DIPROP property, DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
};

class IDirectInput8 : public IUnknown {
public:
    virtual HRESULT CreateDevice(const GUID& device, IDirectInputDevice8** out, IUnknown* outer) = 0;
};

HRESULT DirectInput8Create(void* instance, DWORD version, REFIID iid, void** out, IUnknown* outer);

// Where the mouse is and which buttons are down (bit 0: button 0), in pixels of any fixed
// origin; and the button changes since the source was last asked, oldest first (each the button
// times 2, plus 1 for a press), so a click shorter than the time between two reads is not lost.
// False when the source cannot say (the mouse then reports no movement).
struct PointerState {
    static constexpr int kMaxChanges = 16;
    int x = 0;
    int y = 0;
    unsigned buttons = 0;
    int changeCount = 0;
    unsigned changes[kMaxChanges] = {};
};
using PointerSource = std::function<bool(PointerState&)>;
// The source every mouse device reads from now on (empty: none).
void setPointerSource(PointerSource source);

// The device a system mouse is lost by, as when another program takes it: the next read or
// acquire answers DIERR_INPUTLOST until it is acquired again (tests).
void loseMice();

} // namespace d3d

extern "C" {
// The two reading calls behind every device's methods.
d3d::HRESULT DIDevice_GetDeviceData(d3d::IDirectInputDevice8* device, d3d::DWORD recordSize,
                                    d3d::DIDEVICEOBJECTDATA* records, d3d::DWORD* count, d3d::DWORD flags);
d3d::HRESULT DIDevice_GetDeviceState(d3d::IDirectInputDevice8* device, d3d::DWORD size, void* data);
}
