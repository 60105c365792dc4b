#pragma once
// Shared pieces of the capture tests: a root that records the commands and packets it
// receives, a manual clock, and fixture devices plugged into the device registry.
#include "capture/CaptureEnvironment.h"
#include "core/Commands.h"
#include "core/Packet.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/TestPatternFilter.h"
#include "tests/core/support/CommandRootFake.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The capture layer's command root and the target of its devices' packets: keeps the device
// events and the captured packets (the devices hand them over on their own threads).
class RecordingTarget : public CommandRootFake {
public:
    RecordingTarget() : CommandRootFake("RecordingTarget", Routing::None)
    {
        answer<DeviceStateEventCmd>([this](DeviceStateEventCmd& event) {
            std::lock_guard<std::mutex> lock(mutex);
            deviceEvents.emplace_back(event.device, event.state);
        });
    }
    ~RecordingTarget() override { clearPackets(); }
    void AddPacket(Packet* packet) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        packets.push_back(packet);
        cond.notify_all();
    }
    // Waits (at most `ms`) until `n` packets arrived.
    bool waitPackets(std::size_t n, int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return packets.size() >= n; });
    }
    void clearPackets()
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Packet* p : packets)
            delete p;
        packets.clear();
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Packet*> packets;
    std::vector<std::pair<std::string, DeviceState>> deviceEvents;
};

// Installs a recording root and plain settings; puts the registry back to the test camera.
struct CaptureEnvironmentGuard {
    RecordingTarget root;
    CaptureSettings settings;
    CaptureEnvironmentGuard()
    {
        capture_env::setCommandRoot(&root);
        capture_env::setSettings(&settings);
        DeviceRegistry::instance().setSystemDevicesEnabled(false);
    }
    ~CaptureEnvironmentGuard()
    {
        capture_env::setCommandRoot(nullptr);
        capture_env::setSettings(nullptr);
        capture_env::setTimeSource(nullptr);
        DeviceRegistry::instance().unplugAll();
        DeviceRegistry::instance().plugTestCamera();
    }
};

inline DeviceEntry testCameraEntry(const std::string& path, const std::string& name,
                                   std::shared_ptr<TestPatternControl> control = nullptr,
                                   std::vector<CaptureFormat> formats = {})
{
    DeviceEntry e;
    e.category = CLSID_VideoInputDeviceCategory;
    e.friendlyName = name;
    e.devicePath = path;
    e.description = "fixture";
    e.create = [control, formats] { return std::make_shared<TestPatternFilter>(control, formats); };
    return e;
}
