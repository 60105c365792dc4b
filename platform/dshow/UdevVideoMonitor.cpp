#include "platform/dshow/UdevVideoMonitor.h"

#include "platform/dshow/V4l2CaptureFilter.h"

#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

UdevVideoMonitor::UdevVideoMonitor()
{
    if (const char* folder = V4l2CaptureFilter::deviceFolder()) {
        // The cameras are the nodes of a folder: they come and go as its files do.
        m_folderWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_folderWatch >= 0 &&
            inotify_add_watch(m_folderWatch, folder, IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE) < 0) {
            close(m_folderWatch);
            m_folderWatch = -1;
        }
        return;
    }
    m_udev = udev_new();
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
}

UdevVideoMonitor::~UdevVideoMonitor()
{
    if (m_folderWatch >= 0)
        close(m_folderWatch);
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

int UdevVideoMonitor::fd() const
{
    if (m_folderWatch >= 0)
        return m_folderWatch;
    return m_monitor ? udev_monitor_get_fd(m_monitor) : -1;
}

bool UdevVideoMonitor::drain()
{
    if (m_folderWatch >= 0) {
        bool changed = false;
        alignas(inotify_event) char events[4096];
        ssize_t n;
        while ((n = read(m_folderWatch, events, sizeof events)) > 0)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                if (e->len && std::strncmp(e->name, "video", 5) == 0)
                    changed = true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        return changed;
    }
    if (!m_monitor)
        return false;
    bool changed = false;
    // The monitor's socket is non-blocking: receive returns null when nothing is left.
    for (int i = 0; i < 256; ++i) {
        udev_device* d = udev_monitor_receive_device(m_monitor);
        if (!d)
            break;
        const char* action = udev_device_get_action(d);
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            changed = true;
        udev_device_unref(d);
    }
    return changed;
}
