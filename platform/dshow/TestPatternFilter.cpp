#include "platform/dshow/TestPatternFilter.h"

#include "platform/dshow/DshowLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>

namespace {
const GUID CLSID_TestPatternCamera{0x5E1C7A10, 0x2B3D, 0x4C8E, {0x9A, 0x51, 0x70, 0x13, 0xE2, 0x44, 0x0C, 0x01}};

CaptureFormat format(const GUID& subtype, int w, int h, int bits, REFERENCE_TIME minI, REFERENCE_TIME maxI)
{
    CaptureFormat f;
    makeVideoInfoType(f.type.get(), subtype, w, h, bits, minI);
    if (subtype == MEDIASUBTYPE_MJPG) {
        f.type->bFixedSizeSamples = 0;
        f.type->bTemporalCompression = 0;
    }
    f.minInterval = minI;
    f.maxInterval = maxI;
    return f;
}
} // namespace

std::vector<CaptureFormat> TestPatternFilter::defaultFormats()
{
    std::vector<CaptureFormat> f;
    f.push_back(format(MEDIASUBTYPE_YUY2, 640, 480, 16, 333333, 10000000));
    f.push_back(format(MEDIASUBTYPE_YUY2, 320, 240, 16, 333333, 10000000));
    f.push_back(format(MEDIASUBTYPE_YUY2, 1280, 720, 16, 333333, 10000000));
    f.push_back(format(MEDIASUBTYPE_MJPG, 640, 480, 24, 333333, 333333));
    f.push_back(format(MEDIASUBTYPE_MJPG, 1280, 720, 24, 333333, 333333));
    f.push_back(format(MEDIASUBTYPE_MJPG, 1920, 1080, 24, 333333, 333333));
    f.push_back(format(MEDIASUBTYPE_NV12, 640, 480, 12, 333333, 10000000));
    return f;
}

TestPatternFilter::TestPatternFilter(std::shared_ptr<TestPatternControl> control, std::vector<CaptureFormat> formats)
    : TestPatternFilter(CLSID_TestPatternCamera, std::move(control), std::move(formats))
{
}

TestPatternFilter::TestPatternFilter(const GUID& classId, std::shared_ptr<TestPatternControl> control,
                                     std::vector<CaptureFormat> formats)
    : CaptureFilter(classId),
      m_control(control ? std::move(control) : std::make_shared<TestPatternControl>())
{
    setCapabilities(formats.empty() ? defaultFormats() : std::move(formats));
}

TestPatternFilter::~TestPatternFilter() { Stop(); }

void TestPatternFilter::addSound(ToneCapability format)
{
    if (m_tone || format.channels <= 0 || format.rate <= 0)
        return;
    m_soundFormat = format;
    m_tone = std::make_unique<ToneStream>(addPin(PINDIR_OUTPUT, "Audio", PIN_CATEGORY_CAPTURE));
}

void TestPatternFilter::outputTypes(const Pin& pin, std::vector<MediaType>& out) const
{
    if (isSoundPin(pin))
        out.push_back(ToneStream::typeOf(m_soundFormat));
    else
        CaptureFilter::outputTypes(pin, out);
}

HRESULT TestPatternFilter::Run()
{
    const bool wasRunning = state() == State_Running;
    const HRESULT hr = CaptureFilter::Run();
    if (SUCCEEDED(hr) && !wasRunning && m_tone)
        m_tone->start();
    return hr;
}

HRESULT TestPatternFilter::Stop()
{
    if (m_tone)
        m_tone->stop();
    return CaptureFilter::Stop();
}

bool TestPatternFilter::openStream(const AM_MEDIA_TYPE& mt)
{
    const BITMAPINFOHEADER* bih = bitmapHeaderOf(mt);
    if (!bih || bih->biWidth <= 0 || bih->biWidth > 8192 || std::abs(bih->biHeight) > 8192)
        return false;
    m_subtype = mt.subtype;
    m_width = bih->biWidth;
    m_height = std::abs(bih->biHeight);
    m_interval = frameTimeOf(mt) > 0 ? frameTimeOf(mt) : 333333;
    m_frame = 0;
    m_start = std::chrono::steady_clock::now();
    m_times = CaptureTimeLog::fromEnvironment();
    if (m_subtype == MEDIASUBTYPE_MJPG) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        if (!codec)
            return false;
        m_jpeg = avcodec_alloc_context3(codec);
        m_picture = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_jpeg || !m_picture || !m_packet) {
            closeStream();
            return false;
        }
        m_jpeg->width = m_width;
        m_jpeg->height = m_height;
        m_jpeg->pix_fmt = AV_PIX_FMT_YUVJ420P;
        m_jpeg->time_base = AVRational{1, 30};
        m_jpeg->flags |= AV_CODEC_FLAG_QSCALE;
        m_jpeg->global_quality = FF_QP2LAMBDA * 4;
        if (avcodec_open2(m_jpeg, codec, nullptr) < 0) {
            dshow::logf("TestPatternFilter: MJPEG encoder cannot be opened");
            closeStream();
            return false;
        }
    } else if (m_subtype != MEDIASUBTYPE_YUY2 && m_subtype != MEDIASUBTYPE_NV12 && m_subtype != MEDIASUBTYPE_I420) {
        return false;
    }
    return true;
}

void TestPatternFilter::closeStream()
{
    m_times = CaptureTimeLog();
    // A stream that never coded JPEG has nothing of the codec library's to free: the library is
    // not loaded for it.
    if (!m_packet && !m_picture && !m_jpeg)
        return;
    av_packet_free(&m_packet);
    av_frame_free(&m_picture);
    avcodec_free_context(&m_jpeg);
}

bool TestPatternFilter::encodeJpeg(MediaSample& sample)
{
    m_picture->width = m_width;
    m_picture->height = m_height;
    m_picture->format = AV_PIX_FMT_YUVJ420P;
    m_picture->data[0] = const_cast<std::uint8_t*>(m_pattern.y());
    m_picture->data[1] = const_cast<std::uint8_t*>(m_pattern.u());
    m_picture->data[2] = const_cast<std::uint8_t*>(m_pattern.v());
    m_picture->linesize[0] = m_width;
    m_picture->linesize[1] = m_picture->linesize[2] = m_width / 2;
    m_picture->pts = m_frame;
    if (avcodec_send_frame(m_jpeg, m_picture) < 0 || avcodec_receive_packet(m_jpeg, m_packet) < 0)
        return false;
    std::uint8_t* out = sample.reserve(std::size_t(m_packet->size));
    std::memcpy(out, m_packet->data, std::size_t(m_packet->size));
    sample.SetActualDataLength(m_packet->size);
    av_packet_unref(m_packet);
    return true;
}

CaptureFilter::Capture TestPatternFilter::captureFrame(MediaSample& sample, REFERENCE_TIME& time)
{
    const auto due = m_start + std::chrono::nanoseconds(std::int64_t(m_frame) * m_interval * 100);
    const auto now = std::chrono::steady_clock::now();
    // Do not wait longer than 100 ms at once, so a stop is seen quickly at any rate.
    if (due > now + std::chrono::milliseconds(100)) {
        sleepUntil(now + std::chrono::milliseconds(100));
        return Capture::None;
    }
    if (!sleepUntil(due))
        return Capture::None;
    if (m_control->stalled) {
        ++m_frame;
        return Capture::None;
    }
    time = REFERENCE_TIME(m_frame) * m_interval;
    m_times.stamp(m_frame, std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
    m_pattern.render(m_frame, m_width, m_height);
    ++m_frame;
    bool made = true;
    if (m_subtype == MEDIASUBTYPE_MJPG) {
        made = encodeJpeg(sample);
    } else {
        const std::size_t size = imageSizeOf(m_subtype, m_width, m_height);
        std::uint8_t* out = sample.reserve(size);
        if (m_subtype == MEDIASUBTYPE_YUY2)
            m_pattern.toYuy2(out);
        else if (m_subtype == MEDIASUBTYPE_NV12)
            m_pattern.toNv12(out);
        else
            m_pattern.toI420(out);
        sample.SetActualDataLength(long(size));
    }
    if (!made)
        return Capture::None;
    ++m_control->framesMade;
    return Capture::Frame;
}
