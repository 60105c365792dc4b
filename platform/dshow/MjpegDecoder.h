#pragma once
// "MJPG Decompressor": Motion-JPEG frames to I420, YUY2 or 24-bit RGB (offered in that order),
// over libavcodec and libswscale.
#include "platform/dshow/LibavVideoDecoder.h"

class MjpegDecoder : public LibavVideoDecoder {
public:
    MjpegDecoder();
    HRESULT checkInputType(const Pin& pin, const AM_MEDIA_TYPE& mt) const override;
};
