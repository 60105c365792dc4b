// The per-profile copies of a multi-stream level, through the second colour-space pass as in
// the processor chain: sizes, layouts, tags and the picture at sampled points.
#include "core/settings/QualityLevels.h"
#include "core/tables/RtmpVideoCodec.h"
#include "pipeline/ColorspaceConverterCommander.h"
#include "pipeline/MultiQualityCommander.h"
#include "video/kernels/ColorConvert.h"

#include "tests/core/support/CollectingSink.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tests/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Rgb = std::array<int, 3>;
// One flat colour per quadrant: red, green / blue, white (top row first, as seen).
const Rgb kQuadrants[4] = {{{220, 30, 30}}, {{30, 200, 40}}, {{40, 50, 210}}, {{235, 235, 235}}};

int quadrantOf(int x, int y, int w, int h) { return (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1); }

// An RGB picture of the four quadrants (bytes in B, G, R order), stored bottom row first when
// bottomUp; rows padded to 4 bytes.
VideoFrame* quadrantPicture(int w, int h, int bits, bool bottomUp, PacketMemoryAllocator* allocator)
{
    const int bpp = bits / 8, stride = (w * bpp + 3) & ~3;
    auto* f = new VideoFrame(stride * h, 1, allocator);
    f->width = w;
    f->height = h;
    f->stride = stride;
    f->pixelFormat = bits == 32 ? PixelRGB32 : PixelRGB24;
    f->bottomUp = bottomUp ? 1 : 0;
    f->sourceKind = VideoFrame::SourceCaptureDevice;
    f->timeStamp = 40.0;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = f->data + static_cast<long>(bottomUp ? h - 1 - y : y) * stride;
        for (int x = 0; x < w; ++x) {
            const Rgb& c = kQuadrants[quadrantOf(x, y, w, h)];
            row[x * bpp] = static_cast<uint8_t>(c[2]);
            row[x * bpp + 1] = static_cast<uint8_t>(c[1]);
            row[x * bpp + 2] = static_cast<uint8_t>(c[0]);
            if (bpp == 4)
                row[x * bpp + 3] = 255;
        }
    }
    return f;
}

// Video-range BT.601 of a colour.
std::array<int, 3> yuvOf(const Rgb& c)
{
    const double r = c[0], g = c[1], b = c[2];
    return {int(16.5 + 0.257 * r + 0.504 * g + 0.098 * b), int(128.5 - 0.148 * r - 0.291 * g + 0.439 * b),
            int(128.5 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

// Every quadrant's centre of a top-down I420 picture holds its colour.
void expectQuadrantsI420(const VideoFrame& f)
{
    const int w = f.width, h = f.height;
    ASSERT_EQ(f.pixelFormat, PixelYUV12);
    ASSERT_EQ(f.stride, w);
    ASSERT_GE(f.length, VideoFrame::i420Bytes(w, h));
    const uint8_t* u = f.data + w * h;
    const uint8_t* v = u + (w / 2) * (h / 2);
    for (int q = 0; q < 4; ++q) {
        const int x = (q % 2) * w / 2 + w / 4, y = (q / 2) * h / 2 + h / 4;
        const auto yuv = yuvOf(kQuadrants[q]);
        const int c = (y / 2) * (w / 2) + x / 2;
        EXPECT_NEAR(f.data[y * w + x], yuv[0], 3) << w << "x" << h << " quadrant " << q;
        EXPECT_NEAR(u[c], yuv[1], 3) << w << "x" << h << " quadrant " << q;
        EXPECT_NEAR(v[c], yuv[2], 3) << w << "x" << h << " quadrant " << q;
    }
}

struct Chain {
    // rates: the levels' frames a second, HD first; every level at 30 when not given.
    explicit Chain(const std::vector<std::pair<int, int>>& sizes, RtmpVideoCodec codec = RtmpVideoCodec::H264,
                   const std::vector<double>& rates = {})
    {
        const int levels[] = {settings::LevelHd, settings::LevelMedium, settings::LevelMobile};
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            auto g = s.root.getGeneralSettings(levels[i]);
            g->setWidgetWidth(sizes[i].first);
            g->setWidgetHeight(sizes[i].second);
            g->setFramesPerSecond(i < rates.size() ? rates[i] : 30.0);
        }
        s.streams(settings::LevelHdMediumMobile, {"HD Quality", "Medium Quality", "Mobile Quality"});
        s.root.setCurrentLevel(settings::LevelHdMediumMobile);
        s.root.getCurrentGeneralSettings()->setRtmpVideoCodec(static_cast<int>(codec));
        copies.connect(&colour, 0, 0);
        colour.connect(&sink, 0, 0);
        for (CommandTarget* stage : {static_cast<CommandTarget*>(&colour), static_cast<CommandTarget*>(&copies)}) {
            auto* start = new CommandPacket();
            start->kind = CommandPacket::Start;
            stage->deliverCommandPacket(start, 0);
        }
        sink.clear();
    }
    PipelineSettings s;
    MultiQualityCommander copies{nullptr, "MultiQualityCommander"};
    ColorspaceConverterCommander colour{nullptr, "ColorspaceConverterCommander"};
    CollectingSink sink{nullptr, "PictureSink"};
};

struct CopyCase {
    const char* label;
    int bits;
    bool bottomUp;
};
class ProfileCopies : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ProfileCopies, EveryProfileGetsItsSizeInI420WithThePictureInPlace)
{
    Chain chain({{1280, 720}, {640, 360}, {320, 180}});
    ASSERT_TRUE(chain.copies.copying());
    chain.copies.ReceivePacket(quadrantPicture(1280, 720, GetParam().bits, GetParam().bottomUp, &chain.s.allocator), 0);
    ASSERT_EQ(chain.sink.of<VideoFrame>().size(), 3u);
    const std::pair<int, int> sizes[] = {{640, 360}, {320, 180}, {1280, 720}};
    const int profiles[] = {settings::LevelMedium, settings::LevelMobile, settings::LevelHd};
    for (int i = 0; i < 3; ++i) {
        const VideoFrame& f = *chain.sink.of<VideoFrame>()[std::size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(f.width, sizes[i].first);
        EXPECT_EQ(f.height, sizes[i].second);
        EXPECT_EQ(f.profileIndex, profiles[i]);
        EXPECT_EQ(f.lastFlag, i == 2 ? 1 : 0);
        EXPECT_EQ(f.bottomUp, 0);
        EXPECT_DOUBLE_EQ(f.timeStamp, 40.0);
        expectQuadrantsI420(f);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ProfileCopies,
                         ::testing::Values(CopyCase{"Rgb32TopDown", 32, false}, CopyCase{"Rgb24BottomUp", 24, true},
                                           CopyCase{"Rgb32BottomUp", 32, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The copies stay in RGB when the encoders take RGB; each keeps its quadrants.
TEST(MultiQualityCommander, RgbLevelsGetRgbCopies)
{
    Chain chain({{1280, 720}, {640, 360}, {320, 180}}, RtmpVideoCodec::H264FromRgb);
    chain.copies.ReceivePacket(quadrantPicture(1280, 720, 32, false, &chain.s.allocator), 0);
    ASSERT_EQ(chain.sink.of<VideoFrame>().size(), 3u);
    for (const auto& f : chain.sink.of<VideoFrame>()) {
        EXPECT_EQ(f->pixelFormat, PixelRGB32);
        EXPECT_EQ(f->stride, f->width * 4);
        for (int q = 0; q < 4; ++q) {
            const int x = (q % 2) * f->width / 2 + f->width / 4, y = (q / 2) * f->height / 2 + f->height / 4;
            const uint8_t* px = f->data + y * f->stride + x * 4;
            EXPECT_NEAR(px[2], kQuadrants[q][0], 2) << f->width << " quadrant " << q;
            EXPECT_NEAR(px[1], kQuadrants[q][1], 2) << f->width << " quadrant " << q;
            EXPECT_NEAR(px[0], kQuadrants[q][2], 2) << f->width << " quadrant " << q;
        }
    }
}

// A profile of another shape gets black bars and still reaches the encoders as I420.
TEST(MultiQualityCommander, AProfileOfAnotherShapeKeepsItsBars)
{
    Chain chain({{1280, 720}, {640, 480}, {320, 180}});
    chain.copies.ReceivePacket(quadrantPicture(1280, 720, 32, false, &chain.s.allocator), 0);
    ASSERT_EQ(chain.sink.of<VideoFrame>().size(), 3u);
    const VideoFrame& boxed = *chain.sink.of<VideoFrame>()[0];
    ASSERT_EQ(boxed.width, 640);
    ASSERT_EQ(boxed.height, 480);
    ASSERT_EQ(boxed.pixelFormat, PixelYUV12);
    // 640x360 of picture in the middle, 60 rows of black above and below.
    for (int x : {10, 320, 630}) {
        EXPECT_NEAR(boxed.data[5 * 640 + x], 16, 2) << x;
        EXPECT_NEAR(boxed.data[475 * 640 + x], 16, 2) << x;
    }
    EXPECT_NEAR(boxed.data[(60 + 90) * 640 + 160], yuvOf(kQuadrants[0])[0], 3);
    EXPECT_NEAR(boxed.data[(60 + 270) * 640 + 480], yuvOf(kQuadrants[3])[0], 3);
    for (std::size_t i = 1; i < 3; ++i)
        expectQuadrantsI420(*chain.sink.of<VideoFrame>()[i]);
}

// Rows padded to four bytes are read with their stride: every copy keeps its quadrants.
TEST(MultiQualityCommander, PaddedRgb24RowsAreReadWithTheirStride)
{
    Chain chain({{1278, 720}, {640, 360}, {320, 180}});
    VideoFrame* picture = quadrantPicture(1278, 720, 24, false, &chain.s.allocator);
    ASSERT_NE(picture->stride, 1278 * 3);
    chain.copies.ReceivePacket(picture, 0);
    ASSERT_EQ(chain.sink.of<VideoFrame>().size(), 3u);
    for (std::size_t i = 0; i < 2; ++i)
        expectQuadrantsI420(*chain.sink.of<VideoFrame>()[i]);
}

// A 4:2:0 picture's copies are 4:2:0 of their own size: luma rows of the width, planes back to
// back, the picture in place.
TEST(MultiQualityCommander, PlanarPictureGetsPlanarCopies)
{
    Chain chain({{1280, 720}, {640, 360}, {320, 180}});
    std::unique_ptr<VideoFrame> rgb(quadrantPicture(1280, 720, 32, false, nullptr));
    auto* yuv = new VideoFrame(rgb.get(), VideoFrame::i420Bytes(1280, 720), &chain.s.allocator);
    kernels::convertRgbToI420Flip(rgb->data, yuv->data, 1280, 720, 32, false);
    yuv->pixelFormat = PixelYUV12;
    yuv->stride = 1280;
    chain.copies.ReceivePacket(yuv, 0);
    ASSERT_EQ(chain.sink.of<VideoFrame>().size(), 3u);
    for (const auto& f : chain.sink.of<VideoFrame>()) {
        EXPECT_EQ(f->length, VideoFrame::i420Bytes(f->width, f->height));
        expectQuadrantsI420(*f);
    }
}

// A 4:3 picture in 4:2:0 gets its 16:9 copies in 4:2:0 with the bars where the RGB road puts
// them, in YUV black, and the picture's quadrants between them (the filters differ only at the
// quadrants' edges).
TEST(MultiQualityCommander, PlanarCopiesKeepTheShapeAsTheRgbRoadDoes)
{
    const std::vector<std::pair<int, int>> sizes{{1280, 720}, {640, 360}, {320, 180}};
    std::unique_ptr<VideoFrame> rgb(quadrantPicture(960, 720, 32, false, nullptr));
    Chain chain(sizes);
    auto* yuv = new VideoFrame(rgb.get(), VideoFrame::i420Bytes(960, 720), &chain.s.allocator);
    kernels::convertRgbToI420Flip(rgb->data, yuv->data, 960, 720, 32, false);
    yuv->pixelFormat = PixelYUV12;
    yuv->stride = 960;
    chain.copies.ReceivePacket(yuv, 0);
    chain.copies.ReceivePacket(quadrantPicture(960, 720, 32, false, &chain.s.allocator), 0);
    // Three copies, then the picture itself, for each of the two pictures.
    const auto frames = chain.sink.of<VideoFrame>();
    ASSERT_EQ(frames.size(), 8u);
    const std::vector<VideoFrame*> planar(frames.begin(), frames.begin() + 4), packed(frames.begin() + 4, frames.end());
    for (std::size_t i = 0; i < 3; ++i) {
        const VideoFrame& p = *planar[i];
        const VideoFrame& r = *packed[i];
        SCOPED_TRACE(p.width);
        ASSERT_EQ(p.pixelFormat, PixelYUV12);
        ASSERT_EQ(p.width, r.width);
        ASSERT_EQ(p.height, r.height);
        ASSERT_EQ(p.stride, p.width);
        EXPECT_EQ(p.profileIndex, r.profileIndex);
        // The pillarbox bars: a quarter of the picture's height on each side at 4:3 in 16:9.
        const int bar = (p.width - p.height * 4 / 3) / 2;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int at = y * p.width + x;
                ASSERT_EQ(p.data[at] == 16, r.data[at] == 16) << x << "," << y;
                if (x < bar || x >= p.width - bar) {
                    ASSERT_EQ(p.data[at], 16) << x << "," << y;
                }
            }
        for (int q = 0; q < 4; ++q) {
            const int x = bar + (q % 2) * (p.width - 2 * bar) / 2 + (p.width - 2 * bar) / 4;
            const int y = (q / 2) * p.height / 2 + p.height / 4;
            EXPECT_NEAR(p.data[y * p.width + x], yuvOf(kQuadrants[q])[0], 3) << "quadrant " << q;
        }
        const uint8_t* u = p.data + p.width * p.height;
        EXPECT_EQ(u[0], 128);
        EXPECT_EQ(u[p.width / 2 - 1], 128);
    }
}

// Of the pictures of a show at 30 a second, the ones a slower grid keeps ('1') and leaves ('0').
struct GridCase {
    const char* label;
    double rate;      // of the slower grid; 0 keeps all
    double showRate;  // of the pictures' time stamps
    const char* kept; // one character per picture from the show's start
};
class SlowerRate : public ::testing::TestWithParam<GridCase> {};

TEST_P(SlowerRate, KeepsThePicturesOpeningItsPeriods)
{
    SlowerRateGrid grid(GetParam().rate);
    std::string kept;
    for (std::size_t n = 0; n < std::strlen(GetParam().kept); ++n)
        kept += grid.keep(double(n) * 1000.0 / GetParam().showRate) ? '1' : '0';
    EXPECT_EQ(kept, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, SlowerRate,
    ::testing::Values(GridCase{"HalfTheShow", 15, 30, "101010101010101010101010"},
                      GridCase{"FiveOfSix", 25, 30, "101111101111101111101111"},
                      GridCase{"OneOfThree", 10, 30, "100100100100100100100100"},
                      GridCase{"HalfOfAnNtscShow", 15, 29.97, "101010101010101010101010"},
                      GridCase{"SameRateKeepsAll", 30, 30, "111111111111111111111111"},
                      GridCase{"NoRateKeepsAll", 0, 30, "111111111111"}),
    [](const auto& info) { return std::string(info.param.label); });

// A level slower than the show gets its own rate's share of the pictures, spread evenly, each
// with the time stamp it had; the levels at the show's rate get every one.
TEST(MultiQualityCommander, SlowerLevelsGetThePicturesOfTheirOwnRate)
{
    Chain chain({{1280, 720}, {640, 360}, {320, 180}}, RtmpVideoCodec::H264, {30, 25, 15});
    const int pictures = 60;
    for (int n = 0; n < pictures; ++n) {
        VideoFrame* f = quadrantPicture(1280, 720, 32, false, &chain.s.allocator);
        // On the show's grid, as the constant-rate stage stamps them.
        f->timeStamp = double(n) * 3000 * 1000 / 90000;
        chain.copies.ReceivePacket(f, 0);
    }
    struct Want {
        int level;
        double rate;
    };
    for (const Want& w : {Want{settings::LevelHd, 30}, Want{settings::LevelMedium, 25}, Want{settings::LevelMobile, 15}}) {
        SCOPED_TRACE(w.level);
        std::vector<double> times;
        for (const VideoFrame* f : chain.sink.of<VideoFrame>())
            if (f->profileIndex == w.level)
                times.push_back(f->timeStamp);
        ASSERT_EQ(times.size(), std::size_t(pictures * w.rate / 30)) << "two seconds at the level's rate";
        EXPECT_DOUBLE_EQ(times.front(), 0.0);
        for (std::size_t i = 1; i < times.size(); ++i) {
            // Never two pictures in one period of the level, never a gap of two.
            const double gap = times[i] - times[i - 1];
            EXPECT_GT(gap, 1000.0 / w.rate - 1000.0 / 30 + 0.5) << "at " << times[i];
            EXPECT_LT(gap, 1000.0 / w.rate + 1000.0 / 30 - 0.5) << "at " << times[i];
        }
    }
}

} // namespace
