#include "capture/screencast/PipeWireScreenStream.h"

#include <spa/param/video/raw.h>

#include <gtest/gtest.h>

#include <array>

namespace {

struct RowCase {
    spa_video_format format;
    std::array<std::uint8_t, 4> pixel; // the pixel of blue 0x11, green 0x22, red 0x33 in that format
};

class ScreenRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(ScreenRow, EveryRgbOrderBecomesBlueGreenRed)
{
    const RowCase& c = GetParam();
    std::array<std::uint8_t, 8> source{}, out{};
    for (int i = 0; i < 4; ++i)
        source[i] = source[4 + i] = c.pixel[i];
    ASSERT_TRUE(screenRowToBgrx(c.format, source.data(), out.data(), 2));
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(out[x * 4 + 0], 0x11);
        EXPECT_EQ(out[x * 4 + 1], 0x22);
        EXPECT_EQ(out[x * 4 + 2], 0x33);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ScreenRow,
                         ::testing::Values(RowCase{SPA_VIDEO_FORMAT_BGRx, {0x11, 0x22, 0x33, 0x00}},
                                           RowCase{SPA_VIDEO_FORMAT_BGRA, {0x11, 0x22, 0x33, 0x80}},
                                           RowCase{SPA_VIDEO_FORMAT_RGBx, {0x33, 0x22, 0x11, 0x00}},
                                           RowCase{SPA_VIDEO_FORMAT_RGBA, {0x33, 0x22, 0x11, 0x80}},
                                           RowCase{SPA_VIDEO_FORMAT_xRGB, {0x00, 0x33, 0x22, 0x11}},
                                           RowCase{SPA_VIDEO_FORMAT_ARGB, {0x80, 0x33, 0x22, 0x11}},
                                           RowCase{SPA_VIDEO_FORMAT_xBGR, {0x00, 0x11, 0x22, 0x33}},
                                           RowCase{SPA_VIDEO_FORMAT_ABGR, {0x80, 0x11, 0x22, 0x33}}));

TEST(ScreenRowFormats, AFormatThatIsNotRgb32IsRefused)
{
    std::array<std::uint8_t, 8> source{}, out{};
    EXPECT_FALSE(screenRowToBgrx(SPA_VIDEO_FORMAT_NV12, source.data(), out.data(), 2));
    EXPECT_FALSE(screenRowToBgrx(SPA_VIDEO_FORMAT_RGB, source.data(), out.data(), 2));
}

} // namespace
