// A camera that sends Motion-JPEG through the capture graph: its pictures reach the pool as
// I420, the same as libavcodec's decode of each JPEG put into video range by libswscale, and a
// picture that does not decode is left out with a log line.
#include "capture/CGrabBitmap.h"

#include "CaptureTestSupport.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "platform/dshow/CaptureFilter.h"
#include "platform/dshow/DshowLog.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240;

using Bytes = std::vector<std::uint8_t>;

// A picture with detail in every plane (a flat one hides a misplaced row or plane), coded by
// libavcodec's JPEG encoder in `layout` (full-range 4:2:0 or 4:2:2).
Bytes encodeJpeg(AVPixelFormat layout, unsigned seed)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    Bytes out;
    if (c && f && p) {
        c->width = kWidth;
        c->height = kHeight;
        c->pix_fmt = layout;
        c->time_base = AVRational{1, 30};
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 2;
        f->width = kWidth;
        f->height = kHeight;
        f->format = layout;
        if (avcodec_open2(c, codec, nullptr) == 0 && av_frame_get_buffer(f, 0) == 0) {
            const int chromaRows = layout == AV_PIX_FMT_YUVJ422P ? kHeight : kHeight / 2;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    f->data[0][y * f->linesize[0] + x] = std::uint8_t(x * 255 / kWidth / 2 + y / 2 + (seed >> 28));
                }
            for (int y = 0; y < chromaRows; ++y)
                for (int x = 0; x < kWidth / 2; ++x) {
                    f->data[1][y * f->linesize[1] + x] = std::uint8_t(20 + x * 215 / (kWidth / 2));
                    f->data[2][y * f->linesize[2] + x] = std::uint8_t(235 - y * 215 / chromaRows);
                }
            f->pts = 0;
            if (avcodec_send_frame(c, f) == 0 && avcodec_receive_packet(c, p) == 0)
                out.assign(p->data, p->data + p->size);
        }
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

// What the outside libraries make of a JPEG: libavcodec's decode, then libswscale into video
// range I420 (planes back to back). Empty when either refuses.
Bytes referenceI420(const Bytes& jpeg)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    Bytes padded(jpeg);
    padded.resize(jpeg.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    Bytes out;
    if (c && f && p && avcodec_open2(c, codec, nullptr) == 0) {
        p->data = padded.data();
        p->size = int(jpeg.size());
        if (avcodec_send_packet(c, p) == 0 && avcodec_receive_frame(c, f) == 0) {
            const bool is422 = f->format == AV_PIX_FMT_YUVJ422P;
            SwsContext* sws = sws_alloc_context();
            av_opt_set_int(sws, "srcw", f->width, 0);
            av_opt_set_int(sws, "srch", f->height, 0);
            av_opt_set_int(sws, "src_format", is422 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P, 0);
            av_opt_set_int(sws, "dstw", f->width, 0);
            av_opt_set_int(sws, "dsth", f->height, 0);
            av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
            av_opt_set_int(sws, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
            av_opt_set_int(sws, "src_range", 1, 0);
            av_opt_set_int(sws, "dst_range", 0, 0);
            if (sws_init_context(sws, nullptr, nullptr) == 0) {
                out.resize(std::size_t(kWidth) * kHeight * 3 / 2);
                std::uint8_t* dst[4] = {out.data(), out.data() + kWidth * kHeight,
                                        out.data() + kWidth * kHeight * 5 / 4, nullptr};
                int pitches[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
                sws_scale(sws, f->data, f->linesize, 0, f->height, dst, pitches);
            }
            sws_freeContext(sws);
        }
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return out;
}

// The JPEG headers alone, cut off where the picture data begins (as a camera's frame cut short
// on the bus): no picture decodes from it.
Bytes cutBeforePictureData(const Bytes& jpeg)
{
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            return Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(i));
    return {};
}

// A camera that sends the JPEG pictures it is given, one after the other and round again.
class JpegCamera : public CaptureFilter {
public:
    explicit JpegCamera(std::vector<Bytes> pictures)
        : CaptureFilter(GUID{0x5E1C7A10, 0x2B3D, 0x4C8E, {0x9A, 0x51, 0x70, 0x13, 0xE2, 0x44, 0x0C, 0x45}}),
          m_pictures(std::move(pictures))
    {
        CaptureFormat f;
        makeVideoInfoType(f.type.get(), MEDIASUBTYPE_MJPG, kWidth, kHeight, 24, 333333);
        f.type->bFixedSizeSamples = 0;
        f.minInterval = f.maxInterval = 333333;
        setCapabilities({f});
    }

protected:
    bool openStream(const AM_MEDIA_TYPE&) override
    {
        m_next = 0;
        return true;
    }
    void closeStream() override {}
    Capture captureFrame(MediaSample& sample, REFERENCE_TIME& time) override
    {
        if (!sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(5)))
            return Capture::None;
        const Bytes& picture = m_pictures[m_next % m_pictures.size()];
        std::memcpy(sample.reserve(picture.size()), picture.data(), picture.size());
        sample.SetActualDataLength(long(picture.size()));
        time = REFERENCE_TIME(m_next++) * 333333;
        return Capture::Frame;
    }

private:
    std::vector<Bytes> m_pictures;
    std::size_t m_next = 0;
};

std::mutex g_logMutex;
std::vector<std::string> g_logLines;
void keepLine(const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.emplace_back(text);
}

struct Difference {
    int largest = 0;
    double mean = 0;
};
Difference differenceOf(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    Difference d;
    long sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int e = std::abs(int(a[i]) - int(b[i]));
        d.largest = std::max(d.largest, e);
        sum += e;
    }
    d.mean = double(sum) / double(n);
    return d;
}

TEST(MjpegCapture, PicturesReachThePoolAsI420AndADamagedOneIsLeftOut)
{
    CaptureEnvironmentGuard env;
    const Bytes first = encodeJpeg(AV_PIX_FMT_YUVJ420P, 1), second = encodeJpeg(AV_PIX_FMT_YUVJ422P, 2);
    const Bytes damaged = cutBeforePictureData(first);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(damaged.empty());
    const Bytes expected[2] = {referenceI420(first), referenceI420(second)};
    ASSERT_FALSE(expected[0].empty());
    ASSERT_FALSE(expected[1].empty());
    ASSERT_TRUE(referenceI420(damaged).empty()) << "the cut picture still decodes";

    DeviceEntry e;
    e.category = CLSID_VideoInputDeviceCategory;
    e.friendlyName = "JPEG Camera";
    e.devicePath = "\\\\?\\usb#jpegcamera#0";
    e.create = [&] { return std::make_shared<JpegCamera>(std::vector<Bytes>{first, damaged, second}); };
    DeviceRegistry::instance().plug(e);
    CaptureDeviceInfo device;
    device.name = e.friendlyName;
    device.deviceId = e.devicePath;
    device.typeText = capture_type::WebCam;

    g_logLines.clear();
    dshow::setLogSink(keepLine);
    RecordingTarget target;
    CGrabBitmap grab;
    grab.SetVideoTarget(&target, 0);
    MediaType wanted;
    makeVideoInfoType(wanted.get(), MEDIASUBTYPE_MJPG, kWidth, kHeight, 24, 333333);
    ASSERT_EQ(grab.StartGrabbingWithPreview(device, &wanted.get()), S_OK);
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grab.context().pVideoGrabber->GetConnectedMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_I420);
    FreeMediaType(connected);
    const bool arrived = target.waitPackets(4, 10000);
    grab.StopGrabbing();
    dshow::setLogSink(nullptr);
    ASSERT_TRUE(arrived);

    // The pictures arrive in the camera's order with the damaged one left out: the first, the
    // second, the first again.
    std::lock_guard<std::mutex> lock(target.mutex);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        auto* frame = dynamic_cast<VideoFrame*>(target.packets[i]);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixelFormat, PixelYUV12);
        EXPECT_EQ(frame->width, kWidth);
        EXPECT_EQ(frame->height, kHeight);
        EXPECT_EQ(frame->stride, kWidth);
        const Bytes& want = expected[i % 2];
        ASSERT_EQ(std::size_t(frame->length), want.size());
        const std::size_t luma = std::size_t(kWidth) * kHeight;
        const Difference y = differenceOf(frame->data, want.data(), luma);
        const Difference uv = differenceOf(frame->data + luma, want.data() + luma, want.size() - luma);
        EXPECT_LE(y.largest, 1);
        EXPECT_LE(uv.largest, 2);
        EXPECT_LT(uv.mean, 0.5);
    }
    std::lock_guard<std::mutex> logLock(g_logMutex);
    EXPECT_TRUE(std::any_of(g_logLines.begin(), g_logLines.end(), [&](const std::string& line) {
        return line.find("a picture of " + std::to_string(damaged.size()) + " bytes does not decode, skipped") !=
               std::string::npos;
    })) << "no log line for the damaged picture";
}

} // namespace
