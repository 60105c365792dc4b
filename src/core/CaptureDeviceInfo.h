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
