#pragma once
// The watch on the DirectShow video device list: when a source reports that a device came or
// went, the shared list is enumerated again, its version raised, and each change announced to
// the commander tree as a DeviceStateEventCmd. The sources are udev's video4linux monitor
// (its descriptor is watched by the GUI loop, which calls onReadable) and the device
// registry's own plug and unplug events; tests add their own.
#include "capture/CaptureDeviceInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

class HotPlugSource {
public:
    virtual ~HotPlugSource() = default;
    // Registers the change handler; false when the source cannot report anything.
    virtual bool start(std::function<void()> changed) = 0;
    virtual void stop() = 0;
    // A descriptor for the GUI loop to watch (-1: the source calls the handler itself).
    virtual int fd() const { return -1; }
    virtual void onReadable() {}
};

class VideoDeviceNotifier {
public:
    VideoDeviceNotifier();
    ~VideoDeviceNotifier();
    // Starts the sources; when one started, rescans once. False when none could start.
    bool registerNotifications();
    void unregisterNotifications();
    void addSource(std::unique_ptr<HotPlugSource> source);
    const std::vector<std::unique_ptr<HotPlugSource>>& sources() const { return m_sources; }
    void rescanVideoDevices();

    // Shared list (GUI thread only).
    static const CaptureDeviceInfoList& sharedList();
    static std::uint64_t sharedVersion();
    // The notifier of the live managers (null when none lives).
    static VideoDeviceNotifier* current();
    // Has the Qt event loop of the calling thread watch the sources' descriptors of the
    // current notifier (none when no manager lives); the watches belong to `owner`.
    static void watchFromEventLoop(QObject* owner);
    static void acquire();
    static void release();

private:
    std::vector<std::unique_ptr<HotPlugSource>> m_sources;
    bool m_registered = false;
};
