#pragma once
// The descriptor of one capture device, passed between the device layer, the pipeline and
// the dialogs.
// The descriptor itself lives in core, where the device queries carry it.
#include "core/CaptureDeviceInfo.h"

namespace capture_type {
extern const char* const DvCam;
extern const char* const HdCam;
extern const char* const CaptureCard;
extern const char* const WebCam;
extern const char* const AudioIn;
} // namespace capture_type
