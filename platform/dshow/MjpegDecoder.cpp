#include "platform/dshow/MjpegDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>

MjpegDecoder::MjpegDecoder() : VideoTransformFilter(CLSID_MjpegDec) {}
MjpegDecoder::~MjpegDecoder() { release(); }

void MjpegDecoder::release()
{
    sws_freeContext(m_sws);
    m_sws = nullptr;
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
}

HRESULT MjpegDecoder::checkInputType(const Pin&, const AM_MEDIA_TYPE& mt) const
{
    return mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_MJPG && bitmapHeaderOf(mt)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

bool MjpegDecoder::prepare(const AM_MEDIA_TYPE&)
{
    release();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return false;
    m_codec = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_codec || !m_frame || !m_packet || avcodec_open2(m_codec, codec, nullptr) < 0) {
        release();
        return false;
    }
    return true;
}

bool MjpegDecoder::transform(const std::uint8_t* data, std::size_t length, std::uint8_t* out, int stride)
{
    if (!m_codec || length == 0)
        return false;
    if (m_padded.size() < length + AV_INPUT_BUFFER_PADDING_SIZE)
        m_padded.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_padded.data(), data, length);
    std::memset(m_padded.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->data = m_padded.data();
    m_packet->size = int(length);
    if (avcodec_send_packet(m_codec, m_packet) < 0)
        return false;
    if (avcodec_receive_frame(m_codec, m_frame) < 0)
        return false;
    bool ok = false;
    if (m_frame->width == m_width && m_frame->height == m_height) {
        m_sws = sws_getCachedContext(m_sws, m_width, m_height, AVPixelFormat(m_frame->format), m_width, m_height,
                                     AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (m_sws) {
            // Bottom-up rows: start at the last row and walk backwards.
            std::uint8_t* dst[4] = {out + std::size_t(stride) * std::size_t(m_height - 1), nullptr, nullptr, nullptr};
            int dstStride[4] = {-stride, 0, 0, 0};
            sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_height, dst, dstStride);
            ++m_decoded;
            ok = true;
        }
    }
    av_frame_unref(m_frame);
    return ok;
}
