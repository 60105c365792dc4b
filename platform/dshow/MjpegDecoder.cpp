#include "platform/dshow/MjpegDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

MjpegDecoder::MjpegDecoder() : LibavVideoDecoder(CLSID_MjpegDec, AV_CODEC_ID_MJPEG, false) {}

HRESULT MjpegDecoder::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_MJPG && bitmapHeaderOf(mt)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}
