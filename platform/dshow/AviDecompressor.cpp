#include "platform/dshow/AviDecompressor.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {
int pixelFormatOf(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_YUYV)
        return AV_PIX_FMT_YUYV422;
    if (subtype == MEDIASUBTYPE_UYVY || subtype == MEDIASUBTYPE_HDYC)
        return AV_PIX_FMT_UYVY422;
    if (subtype == MEDIASUBTYPE_NV12)
        return AV_PIX_FMT_NV12;
    if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_IYUV)
        return AV_PIX_FMT_YUV420P;
    if (subtype == MEDIASUBTYPE_RGB565)
        return AV_PIX_FMT_RGB565LE;
    if (subtype == MEDIASUBTYPE_RGB555)
        return AV_PIX_FMT_RGB555LE;
    if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32)
        return AV_PIX_FMT_BGRA;
    return AV_PIX_FMT_NONE;
}
} // namespace

AviDecompressor::AviDecompressor() : VideoTransformFilter(CLSID_AVIDec) {}
AviDecompressor::~AviDecompressor() { sws_freeContext(m_sws); }

HRESULT AviDecompressor::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_Video && pixelFormatOf(mt.subtype) != AV_PIX_FMT_NONE && bitmapHeaderOf(mt)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

bool AviDecompressor::prepare(const AM_MEDIA_TYPE& input)
{
    m_format = pixelFormatOf(input.subtype);
    sws_freeContext(m_sws);
    m_sws = sws_getContext(m_width, m_height, AVPixelFormat(m_format), m_width, m_height, AV_PIX_FMT_BGR24,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int size = av_image_get_buffer_size(AVPixelFormat(m_format), m_width, m_height, 1);
    m_inputSize = size > 0 ? std::size_t(size) : 0;
    // Only the RGB inputs can be bottom-up; YUV layouts are always top-down.
    if (m_format != AV_PIX_FMT_RGB565LE && m_format != AV_PIX_FMT_RGB555LE && m_format != AV_PIX_FMT_BGRA)
        m_inputBottomUp = false;
    return m_sws != nullptr && m_inputSize != 0;
}

bool AviDecompressor::transform(const std::uint8_t* data, std::size_t length, std::uint8_t* out, int stride)
{
    if (!m_sws || length < m_inputSize)
        return false;
    const std::uint8_t* src[4] = {};
    int srcStride[4] = {};
    av_image_fill_arrays(const_cast<std::uint8_t**>(src), srcStride, data, AVPixelFormat(m_format), m_width, m_height, 1);
    if (m_inputBottomUp) {
        src[0] += std::size_t(srcStride[0]) * std::size_t(m_height - 1);
        srcStride[0] = -srcStride[0];
    }
    // The output is bottom-up: start at its last row.
    std::uint8_t* dst[4] = {out + std::size_t(stride) * std::size_t(m_height - 1), nullptr, nullptr, nullptr};
    int dstStride[4] = {-stride, 0, 0, 0};
    sws_scale(m_sws, src, srcStride, 0, m_height, dst, dstStride);
    return true;
}
