#pragma once
// "MJPG Decompressor": Motion-JPEG frames to 24-bit RGB, over libavcodec and libswscale.
#include "platform/dshow/LibavVideoDecoder.h"

class MjpegDecoder : public LibavVideoDecoder {
public:
    MjpegDecoder();
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
};
