// The form a captured picture takes on its way through the processor chain to the encoders:
// 4:2:0 kept from the first colour pass to the encoders while no stage needs RGB, one
// conversion to RGB where a stage does.
#include "core/Commands.h"
#include "core/ThreadWrapperCommander.h"
#include "core/VideoFrame.h"
#include "core/tables/RtmpVideoCodec.h"
#include "pipeline/ColorCorrectionCommander.h"
#include "pipeline/ColorspaceConverterCommander.h"
#include "pipeline/ProcessorCommander.h"
#include "video/kernels/ColorConvert.h"
#include "video/kernels/ImageColorCorrection.h"

#include "tests/core/support/SharedCollectingSink.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tests/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr int kWaitMs = 20000;

// Bars of (Y, U, V) at the corners of the studio range, most of them colours RGB cannot hold:
// a round trip through RGB clips them. Odd rows take the next bar, so the chroma of a row pair
// differs.
const std::array<std::array<uint8_t, 3>, 8> kBars{{{235, 16, 16},
                                                   {16, 240, 240},
                                                   {40, 240, 110},
                                                   {210, 16, 146},
                                                   {81, 90, 240},
                                                   {145, 54, 34},
                                                   {170, 166, 16},
                                                   {60, 200, 60}}};

// A packed 4:2:2 card: YUY2 (Y0 U Y1 V) or UYVY (U Y0 V Y1).
VideoFrame* saturatedCard(int format, PacketMemoryAllocator* allocator, double time = 0.0)
{
    const int stride = kWidth * 2;
    auto* f = new VideoFrame(stride * kHeight, 1, allocator);
    f->width = kWidth;
    f->height = kHeight;
    f->stride = stride;
    f->pixelFormat = format;
    f->sourceKind = VideoFrame::SourceCaptureDevice;
    f->sourceId = 0;
    f->timeStamp = time;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = f->data + y * stride;
        for (int x = 0; x < kWidth; x += 2) {
            const auto& c = kBars[static_cast<std::size_t>((x * 8 / kWidth + (y & 1)) % 8)];
            uint8_t* p = row + x * 2;
            if (format == PixelYUVS422) {
                p[0] = c[0], p[1] = c[1], p[2] = c[0], p[3] = c[2];
            } else {
                p[0] = c[1], p[1] = c[0], p[2] = c[2], p[3] = c[0];
            }
        }
    }
    return f;
}

// The card as the 4:2:0 kernels make it straight from its packed form.
std::vector<uint8_t> directI420(const VideoFrame& card)
{
    std::vector<uint8_t> out(static_cast<std::size_t>(VideoFrame::i420Bytes(kWidth, kHeight)));
    uint8_t* u = out.data() + kWidth * kHeight;
    uint8_t* v = u + (kWidth / 2) * (kHeight / 2);
    (card.pixelFormat == PixelYUVS422 ? kernels::convertYuy2ToI420 : kernels::convertUyvyToI420)(
        card.data, card.stride, out.data(), kWidth, u, kWidth / 2, v, kWidth / 2, kWidth, kHeight);
    return out;
}

double meanLumaError(const uint8_t* a, const uint8_t* b)
{
    long total = 0;
    for (int i = 0; i < kWidth * kHeight; ++i)
        total += std::abs(int(a[i]) - int(b[i]));
    return double(total) / (kWidth * kHeight);
}

// The processor chain on its own threads, from its in 0 to what the encoders receive on its out
// 1, for a camera-only show at the card's size.
struct Road {
    explicit Road(RtmpVideoCodec codec = RtmpVideoCodec::H264)
    {
        auto general = s.root.getCurrentGeneralSettings();
        general->setWidgetWidth(kWidth);
        general->setWidgetHeight(kHeight);
        general->setFramesPerSecond(25.0);
        general->setRtmpVideoCodec(static_cast<int>(codec));
        ThreadWrapperCommander::setGlobalSettings(&s.global());
        processor.connect(&encoders, ProcessorCommander::FinishedVideo, 0);
        processor.initialize();
        BroadcastingModeCmd camera;
        camera.mode = BroadcastingMode::Camera;
        processor.execCommand(&camera);
        processor.deliverCommandPacket(marker(CommandPacket::Start), ProcessorCommander::Video);
    }
    ~Road()
    {
        processor.deliverCommandPacket(marker(CommandPacket::Stop), ProcessorCommander::Video);
        encoders.waitFor([](const CollectingSink& sink) { return sink.markerCount(CommandPacket::Stop) > 0; },
                         kWaitMs);
        processor.stopThreads(true);
        encoders.clear();
        ThreadWrapperCommander::setGlobalSettings(nullptr);
    }
    // Sends the pictures 40 ms apart and returns the first that reaches the encoders (the frame
    // grid holds each picture until its successor comes).
    VideoFrame* firstAtEncoders(const std::vector<VideoFrame*>& pictures)
    {
        for (VideoFrame* p : pictures)
            processor.ReceivePacket(p, ProcessorCommander::Video);
        const bool arrived = encoders.waitFor(
            [](const CollectingSink& sink) { return !sink.of<VideoFrame>().empty(); }, kWaitMs);
        return arrived ? encoders.of<VideoFrame>().front() : nullptr;
    }
    std::vector<VideoFrame*> cards(int format, int count = 3)
    {
        std::vector<VideoFrame*> out;
        for (int i = 0; i < count; ++i)
            out.push_back(saturatedCard(format, &s.allocator, 40.0 * i));
        return out;
    }

    PipelineSettings s;
    ProcessorCommander processor{nullptr, "ProcessorCommander"};
    SharedCollectingSink encoders;
};

class PackedCard : public ::testing::TestWithParam<int> {};

// The encoders get the card's own 4:2:0 samples; the old road through RGB clipped them.
TEST_P(PackedCard, ReachesTheEncodersAsItsDirect420Form)
{
    Road road;
    std::unique_ptr<VideoFrame> reference(saturatedCard(GetParam(), nullptr));
    const std::vector<uint8_t> direct = directI420(*reference);
    VideoFrame* got = road.firstAtEncoders(road.cards(GetParam()));
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->pixelFormat, PixelYUV12);
    ASSERT_EQ(got->width, kWidth);
    ASSERT_EQ(got->height, kHeight);
    ASSERT_EQ(got->stride, kWidth);
    ASSERT_GE(got->length, int(direct.size()));
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), got->data));

    // What the road through RGB made of the same card.
    std::vector<uint8_t> rgb(std::size_t(kWidth) * kHeight * 4);
    (GetParam() == PixelYUVS422 ? kernels::convertYuy2ToRgb32 : kernels::convertUyvyToRgb32)(
        reference->data, kWidth, kHeight, reference->stride, rgb.data(), 32, kWidth * 4);
    std::vector<uint8_t> roundTrip(direct.size());
    kernels::convertRgbToI420Flip(rgb.data(), roundTrip.data(), kWidth, kHeight, 32, false);
    EXPECT_GT(meanLumaError(roundTrip.data(), direct.data()), 5.0);
    EXPECT_EQ(meanLumaError(got->data, direct.data()), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, PackedCard, ::testing::Values(int(PixelYUVS422), int(PixelUYVY)),
                         [](const auto& info) { return std::string(pixelFormatName(info.param)); });

// A 4:2:0 picture passes the chain untouched: the encoders get its very samples.
TEST(PictureRoad, I420PassesToTheEncodersUnchanged)
{
    Road road;
    std::unique_ptr<VideoFrame> card(saturatedCard(PixelYUVS422, nullptr));
    const std::vector<uint8_t> planar = directI420(*card);
    std::vector<VideoFrame*> pictures;
    for (int i = 0; i < 3; ++i) {
        auto* f = new VideoFrame(int(planar.size()), i, &road.s.allocator);
        std::copy(planar.begin(), planar.end(), f->data);
        f->width = kWidth;
        f->height = kHeight;
        f->stride = kWidth;
        f->pixelFormat = PixelYUV12;
        f->sourceKind = VideoFrame::SourceCaptureDevice;
        f->timeStamp = 40.0 * i;
        pictures.push_back(f);
    }
    VideoFrame* got = road.firstAtEncoders(pictures);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->pixelFormat, PixelYUV12);
    EXPECT_TRUE(std::equal(planar.begin(), planar.end(), got->data));
}

// With a colour correction on, the picture is turned into RGB once, from its 4:2:0 form, for the
// correction, and back into 4:2:0 at the end of the chain.
TEST(PictureRoad, ACorrectionConvertsTheYuvPictureOnce)
{
    Road road;
    ColorCorrectionSettingsCmd correction;
    correction.luminance = 0.8;
    correction.colour = 0.5;
    correction.hue = 0.3;
    correction.standard = LumaStandard::Bt601;
    road.processor.execCommand(&correction);
    ColorCorrectionCommander::Matrix matrix;
    ASSERT_TRUE(ColorCorrectionCommander::buildMatrix(0.8, 0.5, 0.3, LumaStandard::Bt601, matrix));

    std::unique_ptr<VideoFrame> card(saturatedCard(PixelYUVS422, nullptr));
    const std::vector<uint8_t> planar = directI420(*card);
    std::vector<uint8_t> rgb(std::size_t(kWidth) * kHeight * 4);
    const uint8_t* u = planar.data() + kWidth * kHeight;
    kernels::convertI420ToRgb32(planar.data(), u, u + kWidth * kHeight / 4, kWidth, kWidth / 2, kWidth / 2, rgb.data(),
                                kWidth, kHeight, kWidth * 4, 32);
    kernels::ImageColorCorrectionBgra32_SSE2 corrector;
    corrector.setMatrix(matrix.data());
    corrector.process(rgb.data(), kWidth, kHeight, kWidth * 4);
    std::vector<uint8_t> expected(planar.size());
    kernels::convertRgbToI420Flip(rgb.data(), expected.data(), kWidth, kHeight, 32, false);

    VideoFrame* got = road.firstAtEncoders(road.cards(PixelYUVS422));
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->pixelFormat, PixelYUV12);
    ASSERT_GE(got->length, int(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got->data));
}

// A level whose encoders take RGB gets RGB from the first pass on.
TEST(PictureRoad, EncodersThatTakeRgbGetRgb)
{
    Road road(RtmpVideoCodec::H264FromRgb);
    VideoFrame* got = road.firstAtEncoders(road.cards(PixelYUVS422));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->pixelFormat, PixelRGB32);
}

struct FirstPassCase {
    int format;
    int layout3D;
    RtmpVideoCodec codec;
    int expectedFormat;
    bool bottomUp = false;
};

class FirstPass : public ::testing::TestWithParam<FirstPassCase> {};

// What the first colour pass hands the rescaling stage.
TEST_P(FirstPass, KeepsYuvUnlessRgbIsNeeded)
{
    const FirstPassCase& c = GetParam();
    PipelineSettings s;
    s.root.getCurrentGeneralSettings()->setRtmpVideoCodec(static_cast<int>(c.codec));
    ColorspaceConverterCommander stage(nullptr, "ColorspaceConverterCommander");
    CollectingSink next;
    stage.connect(&next, ColorspaceConverterCommander::FirstPass, 0);
    stage.deliverCommandPacket(marker(CommandPacket::Start), ColorspaceConverterCommander::FirstPass);
    const int bytesPerPixel = c.format == PixelYUV12 ? 0 : pixelFormatBits(c.format) / 8;
    const int stride = c.format == PixelYUV12 ? kWidth : kWidth * bytesPerPixel;
    const int length = c.format == PixelYUV12 ? VideoFrame::i420Bytes(kWidth, kHeight) : stride * kHeight;
    auto* picture = new VideoFrame(length, 1);
    picture->width = kWidth;
    picture->height = kHeight;
    picture->stride = stride;
    picture->pixelFormat = c.format;
    picture->layout3D = c.layout3D;
    picture->bottomUp = c.bottomUp ? 1 : 0;
    stage.ReceivePacket(picture, ColorspaceConverterCommander::FirstPass);
    const auto out = next.of<VideoFrame>();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->pixelFormat, c.expectedFormat);
    if (c.expectedFormat == PixelYUV12) {
        VideoFrame::I420Planes planes;
        EXPECT_TRUE(out[0]->i420Planes(planes));
        EXPECT_EQ(out[0]->stride, kWidth);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPass,
    ::testing::Values(FirstPassCase{PixelYUV12, 0, RtmpVideoCodec::H264, PixelYUV12},
                      FirstPassCase{PixelYUVS422, 0, RtmpVideoCodec::H264, PixelYUV12},
                      FirstPassCase{PixelUYVY, 0, RtmpVideoCodec::H264, PixelYUV12},
                      FirstPassCase{PixelHDYC, 0, RtmpVideoCodec::H264, PixelRGB32},
                      FirstPassCase{PixelBGR32, 0, RtmpVideoCodec::H264, PixelRGB32},
                      FirstPassCase{PixelRGB24, 0, RtmpVideoCodec::H264, PixelRGB24},
                      FirstPassCase{PixelYUV12, 1, RtmpVideoCodec::H264, PixelRGB32},
                      FirstPassCase{PixelUYVY, 0, RtmpVideoCodec::H264FromRgb, PixelRGB32},
                      FirstPassCase{PixelYUV12, 0, RtmpVideoCodec::H264FromRgb, PixelRGB32},
                      FirstPassCase{PixelYUVS422, 0, RtmpVideoCodec::H264, PixelRGB32, true}));

// A 4:2:0 picture whose planes do not fit its buffer goes no further.
TEST(PictureRoad, ShortI420PictureIsDropped)
{
    PipelineSettings s;
    ColorspaceConverterCommander stage(nullptr, "ColorspaceConverterCommander");
    CollectingSink next;
    stage.connect(&next, ColorspaceConverterCommander::FirstPass, 0);
    stage.deliverCommandPacket(marker(CommandPacket::Start), ColorspaceConverterCommander::FirstPass);
    auto* picture = new VideoFrame(kWidth * kHeight, 1);
    picture->width = kWidth;
    picture->height = kHeight;
    picture->stride = kWidth;
    picture->pixelFormat = PixelYUV12;
    stage.ReceivePacket(picture, ColorspaceConverterCommander::FirstPass);
    EXPECT_TRUE(next.of<VideoFrame>().empty());
}

} // namespace
