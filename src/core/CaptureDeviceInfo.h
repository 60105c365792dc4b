#pragma once
// The descriptor of one capture device, passed between the device layer, the pipeline and
// the dialogs (the device queries of the command catalogue carry it).
#include <string>
#include <vector>

struct CaptureDeviceInfo {
    std::string name;        // friendly name
    std::string secondName;  // always empty
    std::string description;
    std::string deviceId;    // device path, or the friendly name when there is none
    bool cardFlag = false;
    bool secondFlag = false; // known device
    std::string typeText;    // "HD CAM", "DV CAM", "WEB CAM", "Capture card", "Audioin"
    bool audioPresent = false;
};

using CaptureDeviceInfoList = std::vector<CaptureDeviceInfo>;

// What happened to a capture device (DeviceStateEventCmd), as its device layer announces it.
enum class DeviceState : int {
    Arrived = 0,
    Removed = 1,
    ModeChanged = 2, // its signal or its media changed (the camera stops as if unplugged)
};
