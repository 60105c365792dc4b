#pragma once
// udev's video4linux monitor: a descriptor that becomes readable when a V4L2 device arrives or
// leaves. The owner watches the descriptor on its own thread and calls drain() when it is
// readable. With a camera folder set (V4l2CaptureFilter::deviceFolder) the descriptor watches
// that folder's nodes instead.
class UdevVideoMonitor {
public:
    UdevVideoMonitor();
    ~UdevVideoMonitor();
    UdevVideoMonitor(const UdevVideoMonitor&) = delete;
    UdevVideoMonitor& operator=(const UdevVideoMonitor&) = delete;
    // -1 when udev is not available.
    int fd() const;
    // Reads the pending events; true when a device was added or removed.
    bool drain();

private:
    struct udev* m_udev = nullptr;
    struct udev_monitor* m_monitor = nullptr;
    int m_folderWatch = -1;
};
