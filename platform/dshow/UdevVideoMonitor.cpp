#include "platform/dshow/UdevVideoMonitor.h"

#include <libudev.h>

#include <cstring>

UdevVideoMonitor::UdevVideoMonitor()
{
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
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

int UdevVideoMonitor::fd() const { return m_monitor ? udev_monitor_get_fd(m_monitor) : -1; }

bool UdevVideoMonitor::drain()
{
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
