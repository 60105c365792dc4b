#include "publish/h264/H264vSoftsDecoder.h"
#include "publish/h264/H264vSoftsDecoderCommander.h"

#include "publish/h264/AvcBitstream.h"
#include "publish/h264/CallbackReceivers.h"
#include "publish/h264/CodecEnvironment.h"

#include "platform/codeckit/v4d.h"

#include "core/CommandTarget.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"

#include <cstdio>
#include <cstring>

namespace {
const uint8_t kStartCode[4] = {0, 0, 0, 1};
}

H264vSoftsDecoder::H264vSoftsDecoder() = default;

H264vSoftsDecoder::~H264vSoftsDecoder()
{
    log("H264vSoftsDecoder::~H264vSoftsDecoder()");
    Destroy();
}

bool H264vSoftsDecoder::Initialize()
{
    if (m_initialized)
        return true;
    log("H264vSoftsDecoder::Initialize enter");
    m_frameNumber = -1;
    v4d_settings_t settings{};
    settings.size = V4D_SETTINGS_SIZE;
    v4d_default_settings(&settings);
    m_extractor = v4d_nal_extractor_create_ex(8192, 1);
    if (!m_extractor) {
        std::fprintf(stderr, "H264vSoftsDecoder:: v4d_nal_extractor_create_ex() failed\n");
        return false;
    }
    const int rc = v4d_open_ex(&settings, &m_decoder);
    if (rc != V4D_OK) {
        logf2("H264vSoftsDecoder:: v4d_open_ex() failed (%d): %s", rc, v4d_error_text(rc));
        v4d_nal_extractor_destroy(m_extractor);
        m_extractor = nullptr;
        m_decoder = nullptr;
        return false;
    }
    for (ParameterSets& p : m_parameterSets)
        p.fed = false;
    m_decodeCount = 0;
    m_initialized = true;
    log("H264vSoftsDecoder::Initialize leave");
    return true;
}

void H264vSoftsDecoder::Destroy()
{
    if (!m_initialized)
        return;
    m_initialized = false;
    log("H264vSoftsDecoder::Destroy()");
    v4d_close(m_decoder);
    m_decoder = nullptr;
    v4d_nal_extractor_destroy(m_extractor);
    m_extractor = nullptr;
}

void H264vSoftsDecoder::setParameterSets(int profileIndex, const uint8_t* sps, int spsLength, const uint8_t* pps,
                                         int ppsLength)
{
    if (!sps || !pps || spsLength <= 0 || ppsLength <= 0)
        return;
    ParameterSets* entry = nullptr;
    for (ParameterSets& p : m_parameterSets)
        if (p.profileIndex == profileIndex)
            entry = &p;
    if (!entry) {
        m_parameterSets.push_back({profileIndex, {}, {}, false});
        entry = &m_parameterSets.back();
    }
    entry->sps.assign(sps, sps + spsLength);
    entry->pps.assign(pps, pps + ppsLength);
    entry->fed = false;
}

size_t H264vSoftsDecoder::copyPicture(const v4d_picture_t& p, uint8_t* out, size_t capacity)
{
    if (p.chroma_format != 1 || p.width <= 0 || p.height <= 0 || !p.planes[0] || !p.planes[1] || !p.planes[2])
        return 0;
    const size_t w = static_cast<size_t>(p.width), h = static_cast<size_t>(p.height);
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    if (w * h + 2 * cw * ch > capacity)
        return 0;
    uint8_t* d = out;
    for (size_t r = 0; r < h; ++r, d += w)
        std::memcpy(d, p.planes[0] + r * static_cast<size_t>(p.pitches[0]), w);
    for (int plane = 1; plane <= 2; ++plane)
        for (size_t r = 0; r < ch; ++r, d += cw)
            std::memcpy(d, p.planes[plane] + r * static_cast<size_t>(p.pitches[plane]), cw);
    return static_cast<size_t>(d - out);
}

void H264vSoftsDecoder::decodeExtracted()
{
    v4d_nal_t nal;
    while (v4d_nal_extractor_next(m_extractor, &nal) == V4D_OK) {
        v4d_decode_nal(m_decoder, &nal);
        v4d_nal_extractor_release(m_extractor, &nal);
        v4d_picture_t pic;
        while (v4d_get_picture(m_decoder, &pic) == V4D_OK) {
            const int w = pic.width, h = pic.height;
            const int size = w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
            auto* frame = new VideoFrame(m_coded, size, codec_env::allocator());
            const size_t copied = frame->data ? copyPicture(pic, frame->data, static_cast<size_t>(frame->length)) : 0;
            v4d_release_picture(m_decoder);
            if (copied == 0) {
                logf3("H264vSoftsDecoder:: picture %dx%d (chroma format %d) not delivered", w, h, pic.chroma_format);
                delete frame;
                continue;
            }
            frame->length = static_cast<int>(copied);
            frame->tag = m_frameNumber++;
            frame->pixelFormat = PixelYUV12;
            frame->width = w;
            frame->height = h;
            frame->stride = w;
            frame->keyFrame = 0;
            m_sink->sendPacket(frame, H264vSoftsDecoderCommander::DecodedOut);
        }
    }
}

bool H264vSoftsDecoder::Decode(VideoFrame* coded, CommandTarget* sink)
{
    if (!m_initialized || !coded || !sink || !coded->data || coded->length <= 0 ||
        (coded->pixelFormat != PixelH264VSOFTS && coded->pixelFormat != PixelH264IPP))
        return false;
    if (m_frameNumber < 0)
        m_frameNumber = coded->tag;
    m_annexB.clear();
    for (ParameterSets& p : m_parameterSets)
        if (p.profileIndex == coded->profileIndex && !p.fed) {
            m_annexB.insert(m_annexB.end(), kStartCode, kStartCode + 4);
            m_annexB.insert(m_annexB.end(), p.sps.begin(), p.sps.end());
            m_annexB.insert(m_annexB.end(), kStartCode, kStartCode + 4);
            m_annexB.insert(m_annexB.end(), p.pps.begin(), p.pps.end());
            for (ParameterSets& other : m_parameterSets)
                other.fed = false; // one decoder: a set of another profile replaces these
            p.fed = true;
        }
    const auto size = static_cast<size_t>(coded->length);
    if (size >= 4 && std::memcmp(coded->data, kStartCode, 4) == 0) {
        m_annexB.insert(m_annexB.end(), coded->data, coded->data + size); // already a byte stream
    } else if (!appendAnnexB(coded->data, size, m_annexB)) {
        logf1("H264vSoftsDecoder:: broken NAL length in picture %d; decoding what precedes it", coded->tag);
    }
    const int rc = v4d_nal_extractor_feed_data(m_extractor, m_annexB.data(), static_cast<int32_t>(m_annexB.size()), 0, 0);
    if (rc != V4D_OK)
        logf2("H264vSoftsDecoder:: v4d_nal_extractor_feed_data() failed (%d): %s", rc, v4d_error_text(rc));
    ++m_decodeCount;
    m_sink = sink;
    m_coded = coded;
    decodeExtracted();
    m_coded = nullptr;
    return true;
}

void H264vSoftsDecoder::DecodeFrame(const uint8_t* bytes, int size, int64_t time, VideoCallbackReceive* receiver)
{
    if (!m_initialized)
        return;
    const int rc = v4d_nal_extractor_feed_data(m_extractor, bytes, size > 0 ? size : 0, V4D_FEED_TIME, time);
    if (rc != V4D_OK)
        logf2("H264vSoftsDecoder:: v4d_nal_extractor_feed_data() failed (%d): %s", rc, v4d_error_text(rc));
    for (;;) {
        v4d_nal_t nal;
        const bool last = v4d_nal_extractor_next(m_extractor, &nal) != V4D_OK;
        if (!last) {
            v4d_decode_nal(m_decoder, &nal);
            v4d_nal_extractor_release(m_extractor, &nal);
        } else if (size < 1) {
            v4d_end_of_stream(m_decoder);
        }
        // One picture per NAL unit; the last pass hands over all that are left.
        v4d_picture_t pic;
        while (v4d_get_picture(m_decoder, &pic) == V4D_OK) {
            const size_t need = static_cast<size_t>(pic.width) * pic.height * 3 / 2;
            if (need > 0 && pic.chroma_format == 1) {
                if (m_pictureBuffer.size() < need)
                    m_pictureBuffer.assign(need, 0);
                const size_t copied = copyPicture(pic, m_pictureBuffer.data(), m_pictureBuffer.size());
                if (copied > 0 && receiver) {
                    const double ms = m_timeScale > 0 ? double(pic.time) * 1000.0 / m_timeScale : double(pic.time);
                    receiver->receiveVideo(ms, static_cast<int>(copied), m_pictureBuffer.data(), pic.width,
                                           pic.height, PixelYUV12, pic.width, 0);
                }
            }
            v4d_release_picture(m_decoder);
            if (!last)
                break;
        }
        if (last)
            break;
    }
}
