#include "publish/h264/H264vSoftsEncoder.h"

#include "publish/h264/AvcBitstream.h"
#include "publish/h264/CodecEnvironment.h"
#include "publish/h264/ConfigCommands.h"
#include "publish/h264/H264EncoderConfig.h"

#include "platform/codeckit/v4e.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies one plane of w x h (pitch srcPitch) into a plane of dw x dh, repeating the last column
// and row into the padding.
void padPlane(const uint8_t* src, int w, int h, int srcPitch, uint8_t* dst, int dw, int dh)
{
    for (int r = 0; r < dh; ++r) {
        const uint8_t* s = src + static_cast<size_t>(std::min(r, h - 1)) * srcPitch;
        uint8_t* d = dst + static_cast<size_t>(r) * dw;
        std::memcpy(d, s, static_cast<size_t>(w));
        std::memset(d + w, s[w - 1], static_cast<size_t>(dw - w));
    }
}

unsigned identityOf(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

} // namespace

H264vSoftsEncoder::H264vSoftsEncoder() = default;

H264vSoftsEncoder::~H264vSoftsEncoder()
{
    log("H264vSoftsEncoder::~H264vSoftsEncoder()");
    Destroy();
}

void H264vSoftsEncoder::SetVideoSettings(int width, int height, double frameRate, double bitrate,
                                         double maxBitrate, int qualityOrCpu, int keyFrameInterval, int threads,
                                         bool displayDebug, bool timeScaleDetection)
{
    m_width = width;
    m_height = height;
    m_frameRate = frameRate;
    m_bitrate = bitrate;
    m_maxBitrate = maxBitrate;
    m_qualityOrCpu = qualityOrCpu;
    m_keyFrameInterval = keyFrameInterval;
    m_threads = threads;
    m_displayDebug = displayDebug;
    m_timeScaleDetection = timeScaleDetection;
}

void H264vSoftsEncoder::setFrameLimits(int maxFrameIn, int maxFrameOut)
{
    m_maxFrameIn = maxFrameIn;
    m_maxFrameOut = maxFrameOut;
}

int H264vSoftsEncoder::mainStreamIndex() const { return mainLayerIndex(m_layers); }

bool H264vSoftsEncoder::Initialize()
{
    log("H264vSoftsEncoder::Initialize enter");
    logf1("H264vSoftsEncoder:: build version encoder: %i", v4e_build_number());
    m_framesIn = 0;
    m_framesOut = 0;
    if (m_kit) {
        v4e_close(m_kit);
        m_kit = nullptr;
    }
    if (m_layers.empty()) {
        StreamRecord layer;
        layer.bitrate = static_cast<int>(m_bitrate);
        layer.maxBitrate = static_cast<int>(m_maxBitrate);
        layer.width = m_width;
        layer.height = m_height;
        layer.levelIdc = layerLevelIdc(m_width, m_height);
        layer.main = true;
        m_layers.push_back(layer);
    }

    v4e_settings_t record{};
    EncoderKitInput input;
    input.width = m_width;
    input.height = m_height;
    input.frameRate = m_frameRate;
    input.keyFrameInterval = m_keyFrameInterval;
    input.threads = m_threads;
    input.timeScaleDetection = m_timeScaleDetection;
    input.allowSkipping = m_allowSkipping;
    assembleKitSettings(record, m_layers, input, m_configFolder);

    const int rc = v4e_open_ex(&record, &m_kit);
    if (rc != V4E_OK) {
        m_kit = nullptr;
        logf2("H264vSoftsEncoder:: v4e_open_ex() failed (%d): %s    Actual config file don't created!", rc,
              v4e_error_text(rc));
        return false;
    }
    m_lastNoticeTime = 0.0;
    m_bytesSinceNotice = 0;
    m_maxFrameIn = 0;
    m_maxFrameOut = 0;
    m_stopRequested = false;
    m_template.reset();
    m_refusedPictures = 0;
    m_pictureUsed = 0;
    if (m_pictureBuffer.size() < (256u << 10))
        m_pictureBuffer.resize(256u << 10);
    for (StreamRecord& layer : m_layers) {
        layer.avccSent = false;
        layer.sps.clear();
        layer.pps.clear();
        layer.inputTimeValid = false;
        layer.lastOutputTimeValid = false;
    }
    log("H264vSoftsEncoder::Initialize leave");
    return true;
}

const uint8_t* H264vSoftsEncoder::preparePicture(const VideoFrame& p)
{
    const int pw = p.width;
    const int ph = p.height;
    const int pitch = p.stride >= pw ? p.stride : pw;
    const int cw = (pw + 1) / 2;
    const int ch = (ph + 1) / 2;
    const int cpitch = (pitch + 1) / 2;
    // A picture may be up to the size adjustment smaller than the encoder (1366 x 768 in a
    // 1368 x 770 encoder): it is padded, never stretched, and never read past its length.
    const bool fits = p.pixelFormat == PixelYUV12 && p.data && pw > 0 && ph > 0 && pw <= m_width &&
                      ph <= m_height && m_width - pw <= 3 && m_height - ph <= 4;
    const size_t need = static_cast<size_t>(pitch) * ph + 2 * static_cast<size_t>(cpitch) * ch;
    if (!fits || p.length < 0 || static_cast<size_t>(p.length) < need) {
        if (m_refusedPictures++ % 300 == 0)
            logf7("H264vSoftsEncoder:: picture %dx%d (pixel type %d, %d bytes) does not fit the encoder's %dx%d; "
                  "dropped (%d so far)",
                  pw, ph, p.pixelFormat, p.length, m_width, m_height, static_cast<int>(m_refusedPictures));
        return nullptr;
    }
    if (pw == m_width && ph == m_height && pitch == m_width)
        return p.data;
    const size_t lumaSize = static_cast<size_t>(m_width) * m_height;
    m_padded.resize(lumaSize * 3 / 2);
    const uint8_t* srcU = p.data + static_cast<size_t>(pitch) * ph;
    const uint8_t* srcV = srcU + static_cast<size_t>(cpitch) * ch;
    padPlane(p.data, pw, ph, pitch, m_padded.data(), m_width, m_height);
    padPlane(srcU, cw, ch, cpitch, m_padded.data() + lumaSize, m_width / 2, m_height / 2);
    padPlane(srcV, cw, ch, cpitch, m_padded.data() + lumaSize * 5 / 4, m_width / 2, m_height / 2);
    return m_padded.data();
}

bool H264vSoftsEncoder::Encode(VideoFrame* picture, CommandTarget* sink)
{
    if (!m_kit || !picture)
        return false;
    if (m_maxFrameIn > 0 && m_framesIn > m_maxFrameIn) {
        picture->length = 0;
        if (!m_stopRequested) {
            m_stopRequested = true;
            CommandTarget::post(new StopBroadcastRequestCmd());
        }
        return false;
    }
    const int64_t kitTime = static_cast<int64_t>(picture->timeStamp * 10000.0);
    const uint8_t* data = preparePicture(*picture);
    if (!data)
        return false;
    const size_t size = data == picture->data ? static_cast<size_t>(picture->length) : m_padded.size();
    const v4e_frame_control_t forceIdr{1};
    const int rc = v4e_set_frame(m_kit, kitTime, data, size, m_width, static_cast<uint32_t>(m_framesIn),
                                 picture->keyFrame ? &forceIdr : nullptr);
    if (rc != V4E_OK) {
        logf2("H264vSoftsEncoder:: v4e_set_frame() failed (%d): %s", rc, v4e_error_text(rc));
        return false;
    }
    m_sink = sink;
    if (!m_template) {
        // The header source of the pictures the flush at Destroy collects. It is made from the
        // first accepted picture, so the pictures still inside the kit's pipeline are not lost
        // when none has come out before the stop.
        m_template.reset(new VideoFrame(picture, 1, codec_env::allocator()));
        m_template->profileIndex = m_layers[0].profileIndex;
        m_template->lastFlag = m_layers[0].main ? 1 : 0;
    }
    const int bytes = collectOutput(picture);

    const double elapsed = picture->timeStamp - m_lastNoticeTime;
    if (elapsed > 3000.0) {
        NotifyVideoBitrateCmd notice(static_cast<int>(m_bytesSinceNotice * 8.0 / elapsed));
        if (sink)
            sink->root()->execCommand(&notice);
        m_lastNoticeTime = picture->timeStamp;
        m_bytesSinceNotice = 0;
    } else {
        m_bytesSinceNotice += bytes;
    }
    picture->length = 0;
    ++m_framesIn;
    return true;
}

void H264vSoftsEncoder::appendToPicture(const uint8_t* nal, int size)
{
    const size_t need = m_pictureUsed + 4 + static_cast<size_t>(size);
    if (need > m_pictureBuffer.size())
        m_pictureBuffer.resize(need * 2);
    uint8_t* d = m_pictureBuffer.data() + m_pictureUsed;
    d[0] = static_cast<uint8_t>(size >> 24);
    d[1] = static_cast<uint8_t>(size >> 16);
    d[2] = static_cast<uint8_t>(size >> 8);
    d[3] = static_cast<uint8_t>(size);
    std::memcpy(d + 4, nal, static_cast<size_t>(size));
    m_pictureUsed = need;
}

int H264vSoftsEncoder::collectOutput(VideoFrame* source)
{
    if (!m_sink || !source || !m_kit)
        return 0;
    int bytes = 0;
    for (;;) {
        if (m_maxFrameOut > 0 && m_framesOut > m_maxFrameOut) {
            if (!m_stopRequested) {
                m_stopRequested = true;
                CommandTarget::post(new StopBroadcastRequestCmd());
            }
            return bytes;
        }
        v4e_nal_t nal;
        if (v4e_get_nal(m_kit, &nal) != V4E_OK)
            return bytes;
        if (nal.size <= 0 || nal.layer < 0 || static_cast<size_t>(nal.layer) >= m_layers.size()) {
            v4e_release_nal(m_kit, &nal);
            continue;
        }
        const int type = nal.data[0] & 0x1F;
        StreamRecord& layer = m_layers[static_cast<size_t>(nal.layer)];
        if (!layer.inputTimeValid) {
            layer.inputTime = static_cast<int64_t>(source->timeStamp * 10000.0);
            layer.inputTimeValid = true;
        }
        if (type == 7 || type == 8) {
            std::vector<uint8_t>& set = type == 7 ? layer.sps : layer.pps;
            if (set.empty())
                set.assign(nal.data, nal.data + nal.size);
            if (!layer.avccSent && !layer.sps.empty() && !layer.pps.empty()) {
                logf1("Encoder: SendAvcc for stream #%u", static_cast<unsigned>(nal.layer));
                SendAvcc(layer);
            }
            v4e_release_nal(m_kit, &nal);
            continue;
        }
        if (!nal.end_of_picture) {
            appendToPicture(nal.data, nal.size);
            v4e_release_nal(m_kit, &nal);
            continue;
        }

        const int payload = static_cast<int>(m_pictureUsed) + 4 + nal.size;
        auto* frame = new VideoFrame(source, payload, codec_env::allocator());
        if (!frame->data || frame->length < payload) {
            logf1("H264vSoftsEncoder:: no buffer for a coded picture of %d bytes; dropped", payload);
            delete frame;
            m_pictureUsed = 0;
            v4e_release_nal(m_kit, &nal);
            continue;
        }
        std::memcpy(frame->data, m_pictureBuffer.data(), m_pictureUsed);
        uint8_t* tail = frame->data + m_pictureUsed;
        tail[0] = static_cast<uint8_t>(nal.size >> 24);
        tail[1] = static_cast<uint8_t>(nal.size >> 16);
        tail[2] = static_cast<uint8_t>(nal.size >> 8);
        tail[3] = static_cast<uint8_t>(nal.size);
        std::memcpy(tail + 4, nal.data, static_cast<size_t>(nal.size));
        m_pictureUsed = 0;
        frame->length = payload;
        frame->pixelFormat = PixelH264VSOFTS;
        frame->keyFrame = nal.key_picture ? 1 : 0;
        frame->timeStamp = static_cast<double>(nal.time) * 0.0001;
        frame->tag = m_framesOut;
        frame->profileIndex = layer.profileIndex;
        frame->lastFlag = layer.main ? 1 : 0;
        frame->width = layer.width;
        frame->height = layer.height;

        // The times are logged whole (100-ns units pass 32 bits after 214 s on air). The pictures
        // the flush at the stop collects were all given before: none came in to be dropped.
        const bool draining = source == m_template.get();
        if (!draining && layer.inputTimeValid && layer.inputTime < nal.time)
            logf6("VIDEO Encode(%x) DROP frame(%i)(%i)(%i) (old_video_time(%lld) < timestamp(%lld))", identityOf(this),
                  static_cast<int>(m_framesIn), m_framesOut, source->tag, static_cast<long long>(layer.inputTime),
                  static_cast<long long>(nal.time));
        layer.inputTimeValid = false;
        if (layer.lastOutputTimeValid && layer.lastOutputTime >= nal.time)
            logf6("VIDEO Encode(%x) DUBLE frame(%i)(%i)(%i) (old_video_time(%lld) < timestamp(%lld))",
                  identityOf(this), static_cast<int>(m_framesIn), m_framesOut, source->tag,
                  static_cast<long long>(layer.lastOutputTime), static_cast<long long>(nal.time));
        layer.lastOutputTime = nal.time;
        layer.lastOutputTimeValid = true;

        bytes += payload;
        v4e_release_nal(m_kit, &nal);
        m_sink->sendPacket(frame, VideoPin);
        ++m_framesOut;
    }
}

bool H264vSoftsEncoder::SendAvcc(StreamRecord& layer)
{
    if (layer.sps.empty() || layer.pps.empty())
        return false;
    CommandTarget* root = m_sink ? m_sink->root() : nullptr;
    SendSpsPpsCmd spsPps(layer.sps.data(), static_cast<int>(layer.sps.size()), layer.pps.data(),
                         static_cast<int>(layer.pps.size()), settings::qualityLevelNumber(layer.profileIndex),
                         layer.main);
    if (root)
        root->execCommand(&spsPps);
    const std::vector<uint8_t> avcc = buildAvcc(layer.sps, layer.pps);
    const std::vector<char> hex = hexBytes(avcc.data(), avcc.size(), 1023);
    logf2(" Mp4VSoft send avcc: %i [%s]", static_cast<int>(avcc.size()), hex.data());
    executeInitRtmpWriter(root, avcc.data(), static_cast<int>(avcc.size()), layer.profileIndex, layer.main);
    layer.avccSent = true;
    return true;
}

void H264vSoftsEncoder::Destroy()
{
    log("H264vSoftsEncoder::Destroy()");
    if (m_kit) {
        v4e_end_of_input(m_kit);
        if (m_template)
            collectOutput(m_template.get());
        v4e_close(m_kit);
        m_kit = nullptr;
    }
    std::vector<uint8_t>().swap(m_pictureBuffer);
    std::vector<uint8_t>().swap(m_padded);
    m_pictureUsed = 0;
    m_template.reset();
}
