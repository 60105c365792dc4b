#include <vector>

#include <gtest/gtest.h>

#include "audio/samples/SampleConverter.h"
#include "audio/samples/SampleKernels.h"

namespace {

struct RemapCase {
    const char* what;
    int srcChannels;
    int dstChannels;
    int monoKind; // used for a one-channel target
    std::vector<int16_t> in;  // one frame
    std::vector<int16_t> out; // one frame
};

class Remap : public ::testing::TestWithParam<RemapCase> {};

TEST_P(Remap, OneFrameRepeated)
{
    const RemapCase& c = GetParam();
    const int frames = 21;
    std::vector<int16_t> in, expect;
    for (int f = 0; f < frames; ++f) {
        in.insert(in.end(), c.in.begin(), c.in.end());
        expect.insert(expect.end(), c.out.begin(), c.out.end());
    }
    std::vector<int16_t> out(expect.size() + 4, 0x5555);
    const int dstLayout = c.dstChannels == 1 ? c.monoKind : channelLayoutCode(c.dstChannels);
    remapChannels(channelLayoutCode(c.srcChannels), c.srcChannels, in.data(), 2, frames, dstLayout, c.dstChannels,
                  out.data());
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + expect.size()), expect) << c.what;
    EXPECT_EQ(out[expect.size()], 0x5555) << c.what << ": wrote past the end";
}

INSTANTIATE_TEST_SUITE_P(Decisions, Remap, ::testing::Values(
    RemapCase{"equal counts copy", 2, 2, 0, {1, -2}, {1, -2}},
    RemapCase{"mono to six", 1, 6, 0, {7}, {7, 7, 7, 7, 7, 7}},
    RemapCase{"stereo to mono sum saturates", 2, 1, MonoSum, {30000, 10000}, {32767}},
    RemapCase{"stereo to mono average", 2, 1, MonoAverage, {1000, -3000}, {-1000}},
    RemapCase{"stereo to mono left", 2, 1, MonoLeft, {-123, 456}, {-123}},
    RemapCase{"stereo to mono right", 2, 1, MonoRight, {-123, 456}, {456}},
    RemapCase{"stereo to four", 2, 4, 0, {5, 6}, {5, 6, 5, 6}},
    RemapCase{"stereo to six", 2, 6, 0, {5, 6}, {5, 6, 5, 6, 5, 6}},
    RemapCase{"six to two sums", 6, 2, 0, {1, 2, 10, 100, 1000, 10000}, {1111, 10112}},
    RemapCase{"six to two saturates", 6, 2, 0, {-30000, 0, -30000, 0, 0, 0}, {-32768, -30000}},
    RemapCase{"four to two", 4, 2, 0, {1, 2, 30, 40}, {31, 42}},
    RemapCase{"three to two by side masks", 3, 2, 0, {1, 2, 30}, {31, 32}},
    RemapCase{"eight to two by side masks", 8, 2, 0, {1, 2, 4, 8, 16, 32, 64, 128}, {1 + 4 + 8 + 16 + 64, 2 + 4 + 8 + 32 + 128}},
    RemapCase{"three to mono takes the left side", 3, 1, MonoSum, {1, 2, 30}, {1}},
    RemapCase{"six to four by side", 6, 4, 0, {1, 2, 10, 100, 1000, 10000}, {1001, 10002, 110, 110}},
    RemapCase{"three to five up-mix", 3, 5, 0, {1, 2, 3}, {1, 2, 3, 2, 1}}));

TEST(RemapPlayback, DecidesByCounts)
{
    struct { int s, d; std::vector<int16_t> in, out; } cases[] = {
        {2, 1, {20000, 20000}, {32767}},
        {1, 2, {9}, {9, 9}},
        {6, 2, {1, 2, 10, 100, 1000, 10000}, {1111, 10112}},
        {4, 2, {1, 2, 30, 40}, {71, 72}}, // side masks here, not the four-to-two sums
        {2, 4, {5, 6}, {5, 6, 5, 6}},
    };
    for (auto& c : cases) {
        std::vector<int16_t> out(c.out.size());
        remapChannelsForPlayback(c.s, c.in.data(), 2, 1, c.d, out.data());
        EXPECT_EQ(out, c.out) << c.s << "->" << c.d;
    }
}

TEST(RemapKernels, VectorAverageIsHalvesSummed)
{
    std::vector<int16_t> src;
    for (int i = 0; i < 37; ++i) {
        src.push_back(static_cast<int16_t>(i * 1771 - 30000));
        src.push_back(static_cast<int16_t>(29000 - i * 1313));
    }
    src[0] = 3, src[1] = 3; // (3 + 3) >> 1 = 3, but 1 + 1 = 2
    std::vector<int16_t> scalar(37), vec(37);
    samplekernels::stereoToMonoAverageScalar(src.data(), scalar.data(), 37);
    samplekernels::stereoToMonoAverageSse2(src.data(), vec.data(), 37);
    EXPECT_EQ(scalar[0], 3);
    EXPECT_EQ(vec[0], 2);
    for (int i = 0; i < 37; ++i) {
        EXPECT_EQ(vec[i], (src[2 * i] >> 1) + (src[2 * i + 1] >> 1));
        EXPECT_EQ(scalar[i], (src[2 * i] + src[2 * i + 1]) >> 1);
    }
}

} // namespace
