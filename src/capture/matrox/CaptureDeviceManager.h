#pragma once
// Finds the Matrox boards through the engine, keeps one device per board and looks again every
// 4 seconds, reporting boards that appear or disappear to its observer.
#include "capture/matrox/MMediaInterfaces.h"
#include "capture/matrox/MatroxEngine.h"
#include "os/TaskPool.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace mmedia {

// Starts the next rescan at a due time; the program's runs on the timer pool, tests step their own.
class IRescanTimer {
public:
    virtual ~IRescanTimer() = default;
    virtual void schedule(void (*job)(void*), void* argument, win32::DueTime due) = 0;
    // Drops a pending job and waits for a running one.
    virtual void cancelAll() = 0;
};

struct DeviceManagerSeams {
    std::function<win32::DueTime()> now; // currentTimeViaTimer when empty
    IRescanTimer* timer = nullptr;       // the timer pool when null (not owned)
};

class CCaptureDeviceManager {
public:
    static constexpr win32::DueTime kRescanInterval = 40000000; // 4 s in 100-ns units

    class IObserver {
    public:
        virtual ~IObserver() = default;
        // The device is in the map; the observer keeps it by AddRef.
        virtual void OnDeviceArrived(ICaptureDevice* device) = 0;
        // The device left the map; it lives at least until the call returns.
        virtual void OnDeviceRemoved(ICaptureDevice* device) = 0;
    };

    using Seams = DeviceManagerSeams;

    // Runs the first rescan before it returns.
    explicit CCaptureDeviceManager(IObserver* observer) : CCaptureDeviceManager(observer, Seams()) {}
    CCaptureDeviceManager(IObserver* observer, Seams seams);
    // Stops the rescans (a running one is waited for), then drops the devices; no removal is
    // reported.
    ~CCaptureDeviceManager();
    CCaptureDeviceManager(const CCaptureDeviceManager&) = delete;
    CCaptureDeviceManager& operator=(const CCaptureDeviceManager&) = delete;

    // One pass; exceptions are swallowed and the next pass is always scheduled.
    void Rescan();
    std::size_t deviceCountForTests() const { return m_devices.size(); }

private:
    static void rescanJob(void* self);
    void scanOnce();

    IObserver* m_observer;
    std::map<std::string, matrox::Ref<ICaptureDevice>> m_devices;
    std::function<win32::DueTime()> m_now;
    std::unique_ptr<IRescanTimer> m_ownTimer;
    IRescanTimer* m_timer;
};

// Profile kinds whose boards the manager opens.
bool isCaptureProfileKind(std::uint32_t kind);

} // namespace mmedia
