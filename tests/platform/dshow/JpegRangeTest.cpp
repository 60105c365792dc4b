#include "platform/dshow/JpegRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using jpegrange::Plane;

// The video-range value of a full-range sample, from the definition.
int videoRange(Plane plane, int full)
{
    return plane == Plane::Luma ? int(std::lround(16.0 + full * 219.0 / 255.0))
                                : int(std::lround(128.0 + (full - 128) * 224.0 / 255.0));
}

std::vector<std::uint8_t> noise(std::size_t n, unsigned seed)
{
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = std::uint8_t(seed >> 24);
    }
    return v;
}

struct Form {
    const char* name;
    bool simd;
};
const Form kForms[] = {{"Portable", false}, {"Sse2", true}};

class RangeRow : public ::testing::TestWithParam<Form> {};

// Every sample value, alone and as the mean of two rows, on row lengths that end inside and
// outside the 16-sample steps.
TEST_P(RangeRow, EverySampleMapsToItsRoundedVideoValue)
{
    const auto row = GetParam().simd ? jpegrange::rowSse2 : jpegrange::rowPortable;
    std::vector<std::uint8_t> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[std::size_t(i)] = std::uint8_t(i);
    for (Plane plane : {Plane::Luma, Plane::Chroma}) {
        std::vector<std::uint8_t> out(256);
        row(plane, ramp.data(), ramp.data(), out.data(), out.size());
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out[std::size_t(i)], videoRange(plane, i)) << "sample " << i;
        for (std::size_t n : {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(33)}) {
            const auto a = noise(n, 3), b = noise(n, 4);
            std::vector<std::uint8_t> mean(n + 1, 0xEE);
            row(plane, a.data(), b.data(), mean.data(), n);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(mean[i], videoRange(plane, (a[i] + b[i] + 1) / 2)) << n << " samples, sample " << i;
            EXPECT_EQ(mean[n], 0xEE) << "written past the row";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RangeRow, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

struct PictureCase {
    const char* name;
    int width, height;
    bool chroma422;
    bool simd;
};
class RangePicture : public ::testing::TestWithParam<PictureCase> {};

// A decoded picture with padded rows into packed I420: each plane where it belongs, 4:2:2
// chroma rows paired (an odd last row alone), nothing written past the picture.
TEST_P(RangePicture, PlanesLandPackedInVideoRange)
{
    const PictureCase& c = GetParam();
    const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
    const int sourceChromaRows = c.chroma422 ? c.height : ch;
    const int pitches[3] = {c.width + 13, cw + 7, cw + 9};
    const auto y = noise(std::size_t(pitches[0]) * c.height, 1);
    const auto u = noise(std::size_t(pitches[1]) * sourceChromaRows, 2);
    const auto v = noise(std::size_t(pitches[2]) * sourceChromaRows, 3);
    const jpegrange::Picture in{{y.data(), u.data(), v.data()}, {pitches[0], pitches[1], pitches[2]}, c.chroma422};
    const std::size_t size = std::size_t(c.width) * c.height + 2 * std::size_t(cw) * ch;
    std::vector<std::uint8_t> out(size + 8, 0xEE);
    jpegrange::toI420(in, c.width, c.height, out.data(), c.width, c.simd);
    for (int r = 0; r < c.height; ++r)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(out[std::size_t(r) * c.width + x], videoRange(Plane::Luma, y[std::size_t(r) * pitches[0] + x]))
                << "luma " << x << "," << r;
    const std::vector<std::uint8_t>* planes[2] = {&u, &v};
    for (int p = 0; p < 2; ++p) {
        const std::uint8_t* dst = out.data() + std::size_t(c.width) * c.height + std::size_t(p) * cw * ch;
        const std::vector<std::uint8_t>& src = *planes[p];
        const int pitch = pitches[p + 1];
        for (int r = 0; r < ch; ++r) {
            const int top = c.chroma422 ? 2 * r : r;
            const int bottom = c.chroma422 ? std::min(top + 1, c.height - 1) : r;
            for (int x = 0; x < cw; ++x) {
                const int mean = (src[std::size_t(top) * pitch + x] + src[std::size_t(bottom) * pitch + x] + 1) / 2;
                ASSERT_EQ(dst[std::size_t(r) * cw + x], videoRange(Plane::Chroma, mean))
                    << "plane " << p + 1 << " " << x << "," << r;
            }
        }
    }
    for (std::size_t i = size; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE) << "written past the picture";
}

INSTANTIATE_TEST_SUITE_P(Pictures, RangePicture,
                         ::testing::Values(PictureCase{"Jpeg420_64x32", 64, 32, false, true},
                                           PictureCase{"Jpeg420_64x32Portable", 64, 32, false, false},
                                           PictureCase{"Jpeg422_48x16", 48, 16, true, true},
                                           PictureCase{"Jpeg422_48x16Portable", 48, 16, true, false},
                                           PictureCase{"Jpeg422OddSize_37x9", 37, 9, true, true},
                                           PictureCase{"Jpeg420OddSize_17x7", 17, 7, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
