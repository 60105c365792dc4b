#include "audio/pulse/UsbDevicePath.h"

#include <libudev.h>

#include <cstdio>

namespace {

std::string attr(udev_device* d, const char* name)
{
    const char* v = d ? udev_device_get_sysattr_value(d, name) : nullptr;
    return v ? v : "";
}

} // namespace

std::string usbDevicePathFromSysfs(const std::string& sysfsPath)
{
    if (sysfsPath.empty() || sysfsPath.find("..") != std::string::npos)
        return {};
    const std::string full = sysfsPath.rfind("/sys", 0) == 0 ? sysfsPath : "/sys" + sysfsPath;
    udev* u = udev_new();
    if (!u)
        return {};
    std::string result;
    if (udev_device* dev = udev_device_new_from_syspath(u, full.c_str())) {
        udev_device* iface = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_interface");
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device");
        const std::string vid = attr(usb, "idVendor"), pid = attr(usb, "idProduct");
        if (!vid.empty() && !pid.empty()) {
            char head[64];
            std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%s&pid_%s", vid.c_str(), pid.c_str());
            result = head;
            const std::string mi = attr(iface, "bInterfaceNumber");
            if (!mi.empty())
                result += "&mi_" + mi;
            std::string serial = attr(usb, "serial");
            if (serial.empty()) {
                const char* sys = udev_device_get_sysname(usb);
                serial = sys ? sys : "";
            }
            result += "#" + serial;
            for (char& ch : result)
                if (ch >= 'A' && ch <= 'Z')
                    ch = static_cast<char>(ch - 'A' + 'a');
        }
        udev_device_unref(dev);
    }
    udev_unref(u);
    return result;
}
