#include "platform/dshow/LibavVideoDecoder.h"

#include "platform/dshow/DshowLog.h"
#include "platform/dshow/JpegRange.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

void scaleToBottomUp(SwsContext* sws, const AVFrame* frame, std::vector<std::uint8_t>& scratch, int width, int height,
                     std::uint8_t* out, int stride)
{
    // The scaler may write a little past the end of a row, so it fills a padded picture of
    // its own, whose rows are then copied bottom-up.
    const int pitch = (width * 3 + 63) & ~31;
    scratch.resize(std::size_t(pitch) * std::size_t(height) + 64);
    std::uint8_t* dst[4] = {scratch.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {pitch, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    for (int y = 0; y < height; ++y)
        std::memcpy(out + std::size_t(stride) * std::size_t(height - 1 - y),
                    scratch.data() + std::size_t(pitch) * std::size_t(y), std::size_t(width) * 3);
}

void scaleToTopDown(SwsContext* sws, const AVFrame* frame, std::vector<std::uint8_t>& scratch, int format, int width,
                    int height, std::uint8_t* out, int stride)
{
    // As above: the scaler fills padded planes of its own, whose rows are then copied into
    // the packed-together planes of the output.
    const bool planar = format == AV_PIX_FMT_YUV420P;
    const int rowBytes = planar ? width : width * 2;
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    const int pitch = (rowBytes + 63) & ~31, chromaPitch = (chromaWidth + 63) & ~31;
    const std::size_t lumaBytes = std::size_t(pitch) * std::size_t(height) + 64;
    const std::size_t chromaBytes = planar ? std::size_t(chromaPitch) * std::size_t(chromaHeight) + 64 : 0;
    scratch.resize(lumaBytes + 2 * chromaBytes);
    std::uint8_t* dst[4] = {scratch.data(), planar ? scratch.data() + lumaBytes : nullptr,
                            planar ? scratch.data() + lumaBytes + chromaBytes : nullptr, nullptr};
    int dstStride[4] = {pitch, planar ? chromaPitch : 0, planar ? chromaPitch : 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    for (int y = 0; y < height; ++y)
        std::memcpy(out + std::size_t(stride) * std::size_t(y), dst[0] + std::size_t(pitch) * std::size_t(y),
                    std::size_t(rowBytes));
    if (!planar)
        return;
    std::uint8_t* u = out + std::size_t(stride) * std::size_t(height);
    std::uint8_t* v = u + std::size_t(chromaWidth) * std::size_t(chromaHeight);
    for (int y = 0; y < chromaHeight; ++y) {
        std::memcpy(u + std::size_t(chromaWidth) * std::size_t(y), dst[1] + std::size_t(chromaPitch) * std::size_t(y),
                    std::size_t(chromaWidth));
        std::memcpy(v + std::size_t(chromaWidth) * std::size_t(y), dst[2] + std::size_t(chromaPitch) * std::size_t(y),
                    std::size_t(chromaWidth));
    }
}

LibavVideoDecoder::LibavVideoDecoder(const GUID& classId, int codecId, bool scales)
    : VideoTransformFilter(classId), m_codecId(codecId), m_scales(scales)
{
}

LibavVideoDecoder::~LibavVideoDecoder() { release(); }

void LibavVideoDecoder::release()
{
    sws_freeContext(m_sws);
    m_sws = nullptr;
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
}

bool LibavVideoDecoder::prepare(const AM_MEDIA_TYPE&)
{
    release();
    const AVCodec* codec = avcodec_find_decoder(AVCodecID(m_codecId));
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

bool LibavVideoDecoder::transform(const std::uint8_t* data, std::size_t length, std::uint8_t* out, int stride)
{
    if (!m_codec || length == 0)
        return false;
    if (m_padded.size() < length + AV_INPUT_BUFFER_PADDING_SIZE)
        m_padded.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_padded.data(), data, length);
    std::memset(m_padded.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->data = m_padded.data();
    m_packet->size = int(length);
    if (avcodec_send_packet(m_codec, m_packet) < 0 || avcodec_receive_frame(m_codec, m_frame) < 0) {
        // A damaged picture (a camera's frame cut short on the bus) is skipped; the next one is
        // whole again. The first few are logged, then one in a hundred.
        const long undecodable = ++m_undecodable;
        if (undecodable <= 5 || undecodable % 100 == 0)
            dshow::logf("%s: a picture of %zu bytes does not decode, skipped (%ld so far)", m_codec->codec->name,
                        length, undecodable);
        return false;
    }
    const bool sameSize = m_frame->width == m_width && m_frame->height == m_height;
    bool ok = false;
    if (m_scales || sameSize) {
        const GUID& layout = outputSubtype();
        const int target = layout == MEDIASUBTYPE_I420   ? AV_PIX_FMT_YUV420P
                           : layout == MEDIASUBTYPE_YUY2 ? AV_PIX_FMT_YUYV422
                                                         : AV_PIX_FMT_BGR24;
        const AVPixelFormat coded = AVPixelFormat(m_frame->format);
        // The JPEG layouts of cameras, 4:2:0 and 4:2:2, go into I420 in one pass that also
        // brings the samples into video range, written straight into the output.
        if (target == AV_PIX_FMT_YUV420P && sameSize && (coded == AV_PIX_FMT_YUVJ420P || coded == AV_PIX_FMT_YUVJ422P)) {
            const jpegrange::Picture picture{{m_frame->data[0], m_frame->data[1], m_frame->data[2]},
                                             {m_frame->linesize[0], m_frame->linesize[1], m_frame->linesize[2]},
                                             coded == AV_PIX_FMT_YUVJ422P};
            jpegrange::toI420(picture, m_width, m_height, out, stride);
            ok = true;
        } else {
            ok = scale(target, out, stride);
        }
        if (ok)
            ++m_decoded;
    }
    av_frame_unref(m_frame);
    return ok;
}

bool LibavVideoDecoder::scale(int target, std::uint8_t* out, int stride)
{
    // A JPEG picture comes in the full-range layouts the scaler knows by their old names;
    // the scaler keeps the range apart from the layout, so a context asked for with the
    // old name never matched the cached one and was built again (with a warning) for every
    // picture. The context is built here, with the range given, once per source shape.
    const AVPixelFormat coded = AVPixelFormat(m_frame->format);
    const bool fullRange = coded == AV_PIX_FMT_YUVJ420P || coded == AV_PIX_FMT_YUVJ422P ||
                           coded == AV_PIX_FMT_YUVJ444P || coded == AV_PIX_FMT_YUVJ440P;
    const AVPixelFormat source = coded == AV_PIX_FMT_YUVJ420P   ? AV_PIX_FMT_YUV420P
                                 : coded == AV_PIX_FMT_YUVJ422P ? AV_PIX_FMT_YUV422P
                                 : coded == AV_PIX_FMT_YUVJ444P ? AV_PIX_FMT_YUV444P
                                 : coded == AV_PIX_FMT_YUVJ440P ? AV_PIX_FMT_YUV440P
                                                                : coded;
    const SwsShape shape{m_frame->width, m_frame->height, int(coded), target};
    if (!m_sws || !(shape == m_swsShape)) {
        sws_freeContext(m_sws);
        m_sws = sws_alloc_context();
        if (m_sws) {
            av_opt_set_int(m_sws, "srcw", m_frame->width, 0);
            av_opt_set_int(m_sws, "srch", m_frame->height, 0);
            av_opt_set_int(m_sws, "src_format", source, 0);
            av_opt_set_int(m_sws, "dstw", m_width, 0);
            av_opt_set_int(m_sws, "dsth", m_height, 0);
            av_opt_set_int(m_sws, "dst_format", target, 0);
            av_opt_set_int(m_sws, "sws_flags", m_scales ? SWS_BICUBIC : SWS_BILINEAR, 0);
            // Full-range source; studio range for YUV out, full range for RGB, as always.
            av_opt_set_int(m_sws, "src_range", fullRange ? 1 : 0, 0);
            av_opt_set_int(m_sws, "dst_range", target == AV_PIX_FMT_BGR24 ? 1 : 0, 0);
            if (sws_init_context(m_sws, nullptr, nullptr) < 0) {
                sws_freeContext(m_sws);
                m_sws = nullptr;
            }
        }
        m_swsShape = shape;
    }
    if (!m_sws)
        return false;
    if (target == AV_PIX_FMT_BGR24)
        scaleToBottomUp(m_sws, m_frame, m_scratch, m_width, m_height, out, stride);
    else
        scaleToTopDown(m_sws, m_frame, m_scratch, target, m_width, m_height, out, stride);
    return true;
}
