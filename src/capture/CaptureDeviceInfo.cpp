#include "capture/CaptureDeviceInfo.h"

namespace capture_type {
const char* const DvCam = "DV CAM";
const char* const HdCam = "HD CAM";
const char* const CaptureCard = "Capture card";
const char* const WebCam = "WEB CAM";
const char* const AudioIn = "Audioin";
} // namespace capture_type
