#include "platform/dshow/MjpegDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

MjpegDecoder::MjpegDecoder() : LibavVideoDecoder(CLSID_MjpegDec, AV_CODEC_ID_MJPEG, false)
{
    // A JPEG picture is YUV 4:2:0 or 4:2:2 inside: those layouts go first, so a graph that takes
    // YUV gets the picture without a trip through RGB.
    setOutputSubtypes({MEDIASUBTYPE_I420, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24});
}

HRESULT MjpegDecoder::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_MJPG && bitmapHeaderOf(mt)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}
