#pragma once
// DirectInput in the game while the HUD is interactive: the two reading calls of every device
// are detoured, so the game gets no input, and the movements and clicks of the agent's own mouse
// device (pumped once a frame) become the HUD cursor and HUD clicks. One per process.
#include "ludocap/agent/KestruneGraphX.h"
#include "ludocap/hook/TrampolineHook.h"
#include "platform/d3d/dinput8/DInput8.h"

#include <cstdint>
#include <functional>
#include <vector>

class DIWrapper : public CDllFile {
public:
    // Acquisitions tried per frame while the device is lost: the game's thread is never held
    // long for a device that does not come back.
    static constexpr int kAcquireAttempts = 3;
    static constexpr int kReadRecords = 64;

    // Who receives the clicks, and the call that gives them to it.
    using Click = std::function<bool(int x, int y)>;
    struct Listener {
        const void* owner;
        Click click;
    };
    // Whether the game's window is in front (the game's reads get nothing else).
    using GameInFront = std::function<bool(unsigned long window)>;

    ~DIWrapper() override;

    void FreeDll() override;
    // True when the simulated DirectInput is in this process; never loads it.
    bool FindDll(const char* name) override;
    virtual bool HookFunctions();
    virtual void UnhookFunctions();
    virtual const char* GetDllName() const { return "dinput8.dll"; }

    void InstallDI(void* instance, unsigned long window);
    void UninstallDI();
    void ReadMouseInfo();
    const Listener& AddListener(const void* owner, Click click);

    void setGameInFront(GameInFront inFront) { m_inFront = std::move(inFront); }
    bool hooked() const { return m_hooked; }
    bool installed() const { return m_mouse != nullptr; }
    int mouseX() const { return m_mouseX; }
    int mouseY() const { return m_mouseY; }
    // Puts the HUD cursor at (x, y) (not below 0): where the HUD takes the mouse.
    void setMousePosition(int x, int y);
    std::size_t listenerCount() const { return m_listeners.size(); }
    // Forgets the cursor and the sequences, as a new process would start (tests).
    void resetCursor();

    // The detours' work.
    d3d::HRESULT getData(d3d::IDirectInputDevice8* device, d3d::DWORD recordSize, d3d::DIDEVICEOBJECTDATA* records,
                         d3d::DWORD* count, d3d::DWORD flags);
    d3d::HRESULT getState(d3d::IDirectInputDevice8* device, d3d::DWORD size, void* data);

private:
    // The targets in the module, checked against the offsets the studio wrote; false refuses.
    bool targets(void*& data, void*& state) const;
    d3d::HRESULT acquireBounded();

    bool m_hooked = false;
    d3d::IDirectInput8* m_input = nullptr;
    TrampolineHook m_getDataHook;
    TrampolineHook m_getStateHook;
    void* m_getData = nullptr;
    void* m_getState = nullptr;
    uint32_t m_lastXSequence = 0;
    uint32_t m_lastYSequence = 0;
    uint32_t m_lastButtonSequence = 0;
    int32_t m_mouseX = 0;
    int32_t m_mouseY = 0;
    unsigned long m_window = 0;
    d3d::IDirectInputDevice8* m_mouse = nullptr;
    std::vector<Listener> m_listeners;
    GameInFront m_inFront;
};

DIWrapper& diWrapper();

extern "C" {
d3d::HRESULT HookedGetData(d3d::IDirectInputDevice8* device, d3d::DWORD recordSize, d3d::DIDEVICEOBJECTDATA* records,
                           d3d::DWORD* count, d3d::DWORD flags);
d3d::HRESULT HookedGetState(d3d::IDirectInputDevice8* device, d3d::DWORD size, void* data);
}
