#pragma once

#include <string>

// The hardware path of a USB audio device in the form the known-camera table matches:
// "\\?\usb#vid_046d&pid_0825&mi_02#<serial or bus path>", built from the udev properties of the
// device below sysfsPath (as the sound server reports it, with or without the "/sys" prefix).
// Empty when the device is not on USB or udev does not know it.
std::string usbDevicePathFromSysfs(const std::string& sysfsPath);
