#pragma once
// "MJPG Decompressor": Motion-JPEG frames to I420, YUY2 or 24-bit RGB (offered in that order),
// over libavcodec; libswscale makes the layouts other than I420 of a 4:2:0 or 4:2:2 picture.
#include "platform/dshow/LibavVideoDecoder.h"

class MjpegDecoder : public LibavVideoDecoder {
public:
    MjpegDecoder();
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
};
