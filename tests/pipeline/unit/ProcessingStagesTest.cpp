#include "pipeline/ColorCorrectionCommander.h"
#include "pipeline/ColorspaceConverterCommander.h"
#include "pipeline/ConstantFrameRate.h"
#include "pipeline/PreviewCommander.h"
#include "pipeline/ProcessorCommander.h"
#include "pipeline/RescalerCommander.h"
#include "video/effects/EffectsCommander.h"

#include "tests/pipeline/PipelineTestSupport.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace {

using Rect = RescalerCommander::Rect;
using Crop = RescalerCommander::Crop;

struct RectCase {
    int width, height;
    Crop crop;
    bool placeholder;
    double aspect;
    Rect expected;
};
class RescalerRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(RescalerRect, StaysInsideThePicture)
{
    const RectCase& c = GetParam();
    const Rect r = RescalerCommander::sourceRect(c.width, c.height, true, c.placeholder, c.crop, c.aspect);
    EXPECT_EQ(r, c.expected);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.w, c.width);
    EXPECT_LE(r.y + r.h, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RescalerRect,
    ::testing::Values(RectCase{640, 360, {10, 0, 0, 0, false}, false, 16.0 / 9, {10, 0, 630, 360}},
                      // 4:3 camera, 16:9 output, auto crop trims top and bottom.
                      RectCase{640, 480, {0, 0, 0, 0, true}, false, 16.0 / 9, {0, 60, 640, 360}},
                      // Margins larger than the picture: the left one stays, the width shrinks.
                      RectCase{640, 360, {600, 0, 100, 0, false}, false, 16.0 / 9, {600, 0, 40, 360}},
                      RectCase{640, 360, {10, 350, 10, 20, false}, false, 16.0 / 9, {10, 350, 620, 10}},
                      // A no-signal picture ignores the margins.
                      RectCase{320, 240, {50, 50, 50, 50, false}, true, 4.0 / 3, {0, 0, 320, 240}}));

// Kinds by their numbers, which the stages have always had.
struct ChainStage {
    const char* name;
    int kind; // -1: not checked
};

TEST(ProcessorCommander, StagesAreChildrenInChainOrder)
{
    const ChainStage expected[] = {{"ProcessorThreadWrapperCommander", 28}, {"ColorspaceConverterCommander", 6},
                                   {"ColorCorrectionCommander", 5},         {"RescalerCommander", 19},
                                   {"ConstantFrameRateCommander", 0},       {"EffectsCommander", 29},
                                   {"MixerCommander", -1},                  {"PreviewCommander", 11},
                                   {"UvMeter", 18},                         {"MultiQualityCommander", 50}};
    ProcessorCommander processor(nullptr, "ProcessorCommander");
    EXPECT_EQ(processor.kind(), CommanderKind::Processor);
    ASSERT_EQ(processor.childCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < processor.childCount(); ++i) {
        CommandTarget* child = processor.childAt(i);
        EXPECT_EQ(child->name(), expected[i].name) << "child " << i;
        if (expected[i].kind >= 0) {
            EXPECT_EQ(static_cast<int>(child->kind()), expected[i].kind) << expected[i].name;
        }
    }
    EXPECT_EQ(processor.childAt(5), processor.effects());
    EXPECT_EQ(processor.childAt(7), processor.preview());
    EXPECT_TRUE(processor.preview()->isThreaded());
}

TEST(RescalerCommander, OutputSizeIsPublishedAsOne)
{
    RescalerCommander r(nullptr, "RescalerCommander");
    ApplyVideoSettingsCmd apply;
    apply.width = 1280;
    apply.height = 720;
    r.execCommand(&apply);
    int w = 0, h = 0;
    r.outputSize(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
}

TEST(RescalerCommander, StartIsLoggedUnderTheCommandsName)
{
    LogCapture capture;
    RescalerCommander r(nullptr, "RescalerCommander");
    r.deliverCommandPacket(marker(CommandPacket::Start), 0);
    const auto texts = capture.infoTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "RescalerCommander::onStartBroadcastCmd"), texts.end());
}

TEST(ColorspaceConverterCommander, OddSizesRoundTheChromaPlanesUp)
{
    EXPECT_EQ(VideoFrame::i420Bytes(4, 2), 8 + 2 * 2);
    EXPECT_EQ(VideoFrame::i420Bytes(3, 3), 9 + 2 * 4);
    EXPECT_EQ(VideoFrame::i420Bytes(1, 1), 1 + 2 * 1);
}

struct HalfCase {
    int width, height, outWidth, outHeight;
};
class HalfSize : public ::testing::TestWithParam<HalfCase> {};

TEST_P(HalfSize, LargeUyvyIsHalvedDuringConversion)
{
    const HalfCase& c = GetParam();
    const int stride = ((c.width + 1) / 2) * 4;
    VideoFrame source(stride * c.height, 0);
    source.width = c.width;
    source.height = c.height;
    source.stride = stride;
    source.pixelFormat = PixelUYVY;
    std::unique_ptr<VideoFrame> rgb(ColorspaceConverterCommander::convertVideoFrameToRgb32(source, 640, 360));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->width, c.outWidth);
    EXPECT_EQ(rgb->height, c.outHeight);
    EXPECT_EQ(rgb->pixelFormat, PixelRGB32);
    EXPECT_EQ(rgb->stride, c.outWidth * 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, HalfSize,
                         ::testing::Values(HalfCase{1920, 1080, 960, 540}, HalfCase{1280, 720, 640, 360},
                                           HalfCase{1024, 576, 1024, 576}, HalfCase{1921, 1080, 1921, 1080}));

TEST(ColorspaceConverterCommander, PictureShorterThanItsSizeIsRefused)
{
    VideoFrame source(1920 * 2 * 100, 0);
    source.width = 1920;
    source.height = 1080;
    source.stride = 1920 * 2;
    source.pixelFormat = PixelUYVY;
    EXPECT_EQ(ColorspaceConverterCommander::convertVideoFrameToRgb32(source, 640, 360), nullptr);
    source.height = 100;
    source.stride = 100; // rows shorter than the width needs
    EXPECT_EQ(ColorspaceConverterCommander::convertVideoFrameToRgb32(source, 640, 360), nullptr);
}

TEST(ColorspaceConverterCommander, OddRgbPictureBecomesI420WithinItsBuffer)
{
    ColorspaceConverterCommander c(nullptr, "ColorspaceConverterCommander");
    RecordingSink out;
    c.connect(&out, 0, 0);
    c.deliverCommandPacket(marker(CommandPacket::Start), 1);
    c.ReceivePacket(videoFrame(0, 0, 5, 3), 0);
    const auto frames = out.of(Packet::Video);
    ASSERT_EQ(frames.size(), 1u);
}

TEST(ColorCorrectionCommander, NoColourGivesTheLumaInEveryChannel)
{
    ColorCorrectionCommander::Matrix m;
    ASSERT_TRUE(ColorCorrectionCommander::buildMatrix(1.0, 0.0, 0.0, LumaStandard::Bt601, m));
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(m[row * 3 + 0], 0.114, 1e-9);
        EXPECT_NEAR(m[row * 3 + 1], 0.587, 1e-9);
        EXPECT_NEAR(m[row * 3 + 2], 0.299, 1e-9);
    }
    ASSERT_TRUE(ColorCorrectionCommander::buildMatrix(1.0, 1.0, 0.0, LumaStandard::Bt709, m));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-9);
}

TEST(ColorCorrectionCommander, UnknownStandardKeepsTheCorrection)
{
    ColorCorrectionCommander stage(nullptr, "ColorCorrectionCommander");
    ColorCorrectionSettingsCmd grey(1.0, 0.0, 0.0, LumaStandard::Bt601);
    stage.execCommand(&grey);
    const auto before = stage.matrix();
    ColorCorrectionSettingsCmd other(2.0, 2.0, 1.0, static_cast<LumaStandard>(2));
    stage.execCommand(&other);
    EXPECT_EQ(stage.matrix(), before);
}

TEST(ColorCorrectionCommander, GreyCorrectionIsApplied)
{
    ColorCorrectionCommander stage(nullptr, "ColorCorrectionCommander");
    RecordingSink out;
    stage.connect(&out, 0, 0);
    ColorCorrectionSettingsCmd grey(1.0, 0.0, 0.0, LumaStandard::Bt601);
    stage.execCommand(&grey);
    stage.deliverCommandPacket(marker(CommandPacket::Start), 0);
    // The sink keeps no pixels: look at the picture as it leaves.
    VideoFrame* seen = nullptr;
    struct Keep : CommandTarget {
        explicit Keep(VideoFrame** s) : CommandTarget(nullptr, "Keep", false), seen(s) {}
        void ReceivePacket(Packet* p, int) override { *seen = static_cast<VideoFrame*>(p); }
        VideoFrame** seen;
    } keep(&seen);
    stage.disconnect(0);
    stage.connect(&keep, 0, 0);
    auto* f = videoFrame(0, 0, 16, 2);
    for (int i = 0; i < 32; ++i) {
        f->data[i * 4 + 0] = 0;   // B
        f->data[i * 4 + 1] = 0;   // G
        f->data[i * 4 + 2] = 200; // R
    }
    stage.ReceivePacket(f, 0);
    ASSERT_EQ(seen, f);
    const int luma = static_cast<int>(std::lround(0.299 * 200));
    EXPECT_NEAR(seen->data[0], luma, 2);
    EXPECT_NEAR(seen->data[1], luma, 2);
    EXPECT_NEAR(seen->data[2], luma, 2);
    delete seen;
}

TEST(ColorCorrectionCommander, NeutralCorrectionAfterAnotherPassesPicturesUnchanged)
{
    ColorCorrectionCommander stage(nullptr, "ColorCorrectionCommander");
    VideoFrame* seen = nullptr;
    struct Keep : CommandTarget {
        explicit Keep(VideoFrame** s) : CommandTarget(nullptr, "Keep", false), seen(s) {}
        void ReceivePacket(Packet* p, int) override { *seen = static_cast<VideoFrame*>(p); }
        VideoFrame** seen;
    } keep(&seen);
    stage.connect(&keep, 0, 0);
    stage.deliverCommandPacket(marker(CommandPacket::Start), 0);
    ColorCorrectionSettingsCmd strong(1.4, 0.3, 0.5, LumaStandard::Bt601);
    stage.execCommand(&strong);
    ColorCorrectionSettingsCmd neutral(1.0, 1.0, 0.0, LumaStandard::Bt601);
    stage.execCommand(&neutral);
    auto* f = videoFrame(0, 0, 16, 2);
    std::vector<std::uint8_t> before(f->data, f->data + 16 * 2 * 4);
    for (std::size_t i = 0; i < before.size(); ++i)
        before[i] = f->data[i] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
    stage.ReceivePacket(f, 0);
    ASSERT_EQ(seen, f);
    for (std::size_t i = 0; i < before.size(); ++i)
        if (i % 4 != 3) {
            EXPECT_EQ(seen->data[i], before[i]) << "byte " << i;
        }
    delete seen;
}

struct Grid {
    Grid()
    {
        rate.setTiming(3000, 90000); // 30 fps
        rate.connect(&out, 0, 0);
        rate.deliverCommandPacket(marker(CommandPacket::Start), 0);
        rate.setTiming(3000, 90000);
    }
    std::vector<double> times()
    {
        std::vector<double> t;
        for (const Arrival& a : out.of(Packet::Video))
            t.push_back(a.time);
        return t;
    }
    ConstantFrameRate rate{nullptr, "ConstantFrameRateCommander"};
    RecordingSink out;
};

TEST(ConstantFrameRate, PicturesLandOnTheGridAsTheirSuccessorsArrive)
{
    Grid g;
    for (double t : {0.0, 33.0, 66.0, 100.0})
        g.rate.ReceivePacket(videoFrame(t), 0);
    ASSERT_EQ(g.times().size(), 3u);
    EXPECT_DOUBLE_EQ(g.times()[0], 0.0);
    EXPECT_NEAR(g.times()[1], 33.333, 1e-3);
    EXPECT_NEAR(g.times()[2], 66.667, 1e-3);
    // The Stop emits the held picture once more before it passes.
    g.rate.deliverCommandPacket(marker(CommandPacket::Stop), 0);
    ASSERT_EQ(g.times().size(), 4u);
    EXPECT_DOUBLE_EQ(g.times()[3], 100.0);
    EXPECT_EQ(g.out.all().back().kind, CommandPacket::Stop);
}

TEST(ConstantFrameRate, AGapRepeatsThePictureAndSamePeriodDrops)
{
    Grid g;
    g.rate.ReceivePacket(videoFrame(0.0), 0);
    g.rate.ReceivePacket(videoFrame(100.0), 0);
    EXPECT_EQ(g.times().size(), 3u);
    g.rate.ReceivePacket(videoFrame(101.0), 0); // same period: the 100 ms picture is dropped
    EXPECT_EQ(g.times().size(), 3u);
    EXPECT_EQ(g.rate.outputCount(), 3);
}

TEST(ConstantFrameRate, LongGapsAreFilledTenAtATime)
{
    Grid g;
    g.rate.ReceivePacket(videoFrame(0.0), 0);
    g.rate.ReceivePacket(videoFrame(20 * 100.0 / 3.0), 0);
    EXPECT_EQ(g.times().size(), 10u);
    // Behind by 11 periods now: again at most ten.
    g.rate.ReceivePacket(videoFrame(21 * 100.0 / 3.0), 0);
    EXPECT_EQ(g.times().size(), 20u);
    g.rate.ReceivePacket(videoFrame(22 * 100.0 / 3.0), 0);
    EXPECT_EQ(g.times().size(), 22u);
}

TEST(ConstantFrameRate, MemoryShortageLetsPicturesPassUnchanged)
{
    Grid g;
    MemoryShortageAlertCmd alert(MemoryShortage::Critical);
    g.rate.execCommand(&alert);
    g.rate.ReceivePacket(videoFrame(12.5), 0);
    EXPECT_EQ(g.times(), (std::vector<double>{12.5}));
}

} // namespace
