// Our kernels against libyuv and libswscale on the generated test card, with BT.601 (BT.709 for
// the high-definition layouts) limited-range matrices pinned on both sides.
#include "video/kernels/ColorConvert.h"
#include "video/kernels/Scale.h"
#include "video/kernels/ScalePlanar.h"

#include "KernelTestSupport.h"
#include "TestCard.h"

#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>

namespace kernels::test {
namespace {

constexpr int kW = 640, kH = 360;

// Largest per-channel difference over bytes 0..2 of every 4-byte pixel.
int maxDiff32(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

int maxDiff(const uint8_t* a, const uint8_t* b, size_t n)
{
    int worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// libswscale with a limited-range matrix (BT.601 unless told) on the YUV side.
void swsConvert(const uint8_t* const src[], const int srcStride[], AVPixelFormat from, uint8_t* const dst[],
                const int dstStride[], AVPixelFormat to, int w, int h, int colourspace = SWS_CS_ITU601)
{
    SwsContext* ctx = sws_getContext(w, h, from, w, h, to, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    const int* coeffs = sws_getCoefficients(colourspace);
    const bool toRgb = to == AV_PIX_FMT_BGRA;
    sws_setColorspaceDetails(ctx, coeffs, toRgb ? 0 : 1, coeffs, toRgb ? 1 : 0, 0, 1 << 16, 1 << 16);
    sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(ctx);
}

class CrossCheck : public testing::TestWithParam<Form> {};

TEST_P(CrossCheck, PackedYuvToRgb32MatchesLibyuvAndSwscale)
{
    ScopedForm scoped(GetParam());
    for (bool uyvy : {true, false}) {
        const std::vector<uint8_t> src = makePacked422Card(kW, kH, uyvy);
        std::vector<uint8_t> ours(static_cast<size_t>(kW) * kH * 4), theirs(ours.size()), sws(ours.size());
        if (uyvy) {
            convertUyvyToRgb32(src.data(), kW, kH, kW * 2, ours.data(), 32, kW * 4);
            libyuv::UYVYToARGB(src.data(), kW * 2, theirs.data(), kW * 4, kW, kH);
        } else {
            convertYuy2ToRgb32(src.data(), kW, kH, kW * 2, ours.data(), 32, kW * 4);
            libyuv::YUY2ToARGB(src.data(), kW * 2, theirs.data(), kW * 4, kW, kH);
        }
        EXPECT_LE(maxDiff32(ours, theirs), 2) << (uyvy ? "UYVY" : "YUY2") << " vs libyuv";
        const uint8_t* s[1] = {src.data()};
        const int ss[1] = {kW * 2};
        uint8_t* d[1] = {sws.data()};
        const int ds[1] = {kW * 4};
        swsConvert(s, ss, uyvy ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUYV422, d, ds, AV_PIX_FMT_BGRA, kW, kH);
        EXPECT_LE(maxDiff32(ours, sws), 2) << (uyvy ? "UYVY" : "YUY2") << " vs swscale";
    }
}

// libyuv's BT.709 constants clamp the blue coefficient in this version; swscale holds the
// full matrix.
TEST_P(CrossCheck, HdycToRgb32MatchesSwscaleBt709)
{
    ScopedForm scoped(GetParam());
    const std::vector<uint8_t> src = makePacked422Card(kW, kH, true);
    std::vector<uint8_t> ours(static_cast<size_t>(kW) * kH * 4), sws(ours.size());
    convertHdycToRgb32(src.data(), kW, kH, kW * 2, ours.data(), 32, kW * 4);
    const uint8_t* s[1] = {src.data()};
    const int ss[1] = {kW * 2};
    uint8_t* d[1] = {sws.data()};
    const int ds[1] = {kW * 4};
    swsConvert(s, ss, AV_PIX_FMT_UYVY422, d, ds, AV_PIX_FMT_BGRA, kW, kH, SWS_CS_ITU709);
    EXPECT_LE(maxDiff32(ours, sws), 2);
}

TEST_P(CrossCheck, I420ToRgb32MatchesLibyuvAndSwscale)
{
    ScopedForm scoped(GetParam());
    std::vector<uint8_t> src = makeI420Card(kW, kH);
    uint8_t* y = src.data();
    uint8_t* u = y + kW * kH;
    uint8_t* v = u + kW * kH / 4;
    std::vector<uint8_t> ours(static_cast<size_t>(kW) * kH * 4), theirs(ours.size()), sws(ours.size());
    convertI420ToRgb32(y, u, v, kW, kW / 2, kW / 2, ours.data(), kW, kH, kW * 4, 32);
    libyuv::I420ToARGB(y, kW, u, kW / 2, v, kW / 2, theirs.data(), kW * 4, kW, kH);
    EXPECT_LE(maxDiff32(ours, theirs), 2);
    const uint8_t* s[3] = {y, u, v};
    const int ss[3] = {kW, kW / 2, kW / 2};
    uint8_t* d[1] = {sws.data()};
    const int ds[1] = {kW * 4};
    swsConvert(s, ss, AV_PIX_FMT_YUV420P, d, ds, AV_PIX_FMT_BGRA, kW, kH);
    EXPECT_LE(maxDiff32(ours, sws), 2);
}

TEST_P(CrossCheck, Rgb32ToI420MatchesLibyuvAndSwscale)
{
    ScopedForm scoped(GetParam());
    const std::vector<uint8_t> src = makeRgbCard(kW, kH, 4);
    const size_t area = static_cast<size_t>(kW) * kH;
    std::vector<uint8_t> ours(area * 3 / 2), theirs(ours.size()), sws(ours.size());
    convertRgbToI420Flip(src.data(), ours.data(), kW, kH, 32, false);
    libyuv::ARGBToI420(src.data(), kW * 4, theirs.data(), kW, theirs.data() + area, kW / 2,
                       theirs.data() + area * 5 / 4, kW / 2, kW, kH);
    EXPECT_LE(maxDiff(ours.data(), theirs.data(), area), 2) << "luma";
    EXPECT_LE(maxDiff(ours.data() + area, theirs.data() + area, area / 2), 2) << "chroma";
    const uint8_t* s[1] = {src.data()};
    const int ss[1] = {kW * 4};
    uint8_t* d[3] = {sws.data(), sws.data() + area, sws.data() + area * 5 / 4};
    const int ds[3] = {kW, kW / 2, kW / 2};
    swsConvert(s, ss, AV_PIX_FMT_BGRA, d, ds, AV_PIX_FMT_YUV420P, kW, kH);
    EXPECT_LE(maxDiff(ours.data(), sws.data(), area), 2) << "luma";
    EXPECT_LE(maxDiff(ours.data() + area, sws.data() + area, area / 2), 2) << "chroma";
}

// The direct packed 4:2:2 -> I420 conversion does libyuv's arithmetic: the same bytes.
TEST_P(CrossCheck, PackedYuvToI420EqualsLibyuv)
{
    ScopedForm scoped(GetParam());
    for (bool uyvy : {true, false}) {
        const std::vector<uint8_t> src = makePacked422Card(kW, kH, uyvy);
        const size_t area = static_cast<size_t>(kW) * kH;
        std::vector<uint8_t> ours(area * 3 / 2, 1), theirs(ours.size(), 2);
        auto planes = [&](std::vector<uint8_t>& b) { return std::make_tuple(b.data(), b.data() + area, b.data() + area * 5 / 4); };
        const auto [oy, ou, ov] = planes(ours);
        const auto [ty, tu, tv] = planes(theirs);
        (uyvy ? convertUyvyToI420 : convertYuy2ToI420)(src.data(), kW * 2, oy, kW, ou, kW / 2, ov, kW / 2, kW, kH);
        (uyvy ? libyuv::UYVYToI420 : libyuv::YUY2ToI420)(src.data(), kW * 2, ty, kW, tu, kW / 2, tv, kW / 2, kW, kH);
        EXPECT_EQ(ours, theirs) << (uyvy ? "UYVY" : "YUY2");
    }
}

struct ScaleCross {
    const char* name;
    int sw, sh, dw, dh;
};

void PrintTo(const ScaleCross& c, std::ostream* os) { *os << c.name; }

class ScaleCrossCheck : public testing::TestWithParam<std::tuple<ScaleCross, Form>> {};

TEST_P(ScaleCrossCheck, Rgb32AndI420ScalingMatchLibyuvOnTheCard)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    const std::vector<uint8_t> src = makeRgbCard(c.sw, c.sh, 4);
    std::vector<uint8_t> ours(static_cast<size_t>(c.dw) * c.dh * 4), theirs(ours.size());
    scaleRect(src.data(), c.sw, c.sh, c.sw * 4, 0, 0, c.sw, c.sh, ours.data(), c.dw, c.dh, c.dw * 4, 32, 3);
    libyuv::ARGBScale(src.data(), c.sw * 4, c.sw, c.sh, theirs.data(), c.dw * 4, c.dw, c.dh, libyuv::kFilterBox);
    // Our filters start at the rectangle's top-left pixel without half-pixel centring, and
    // libyuv's box/bilinear path comes out one step low on flat areas: a step more is allowed.
    EXPECT_LE(maxDiff32(ours, theirs), 3) << "RGB32";

    const std::vector<uint8_t> yuv = makeI420Card(c.sw, c.sh);
    const size_t sa = static_cast<size_t>(c.sw) * c.sh, da = static_cast<size_t>(c.dw) * c.dh;
    std::vector<uint8_t> oy(da * 3 / 2), ty(oy.size());
    scaleRect(yuv.data(), c.sw, c.sh, c.sw, 0, 0, c.sw, c.sh, oy.data(), c.dw, c.dh, c.dw, 12, 3);
    libyuv::I420Scale(yuv.data(), c.sw, yuv.data() + sa, c.sw / 2, yuv.data() + sa * 5 / 4, c.sw / 2, c.sw, c.sh,
                      ty.data(), c.dw, ty.data() + da, c.dw / 2, ty.data() + da * 5 / 4, c.dw / 2, c.dw, c.dh,
                      libyuv::kFilterBox);
    // The chroma planes carry the card's waves at half resolution, so the centring differs by
    // twice the slope there.
    EXPECT_LE(maxDiff(oy.data(), ty.data(), oy.size()), 4) << "I420";
}

// scaleI420 takes the filter libyuv's I420Scale takes in its box mode. The 2x2 box is its very
// arithmetic; its area mean truncates where ours rounds (a step); its bilinear blends columns with
// a finer fraction, and when growing filters columns before rows where ours filters rows first, so
// the two rounded passes may part by two steps.
class PlanarScaleCrossCheck : public testing::TestWithParam<std::tuple<ScaleCross, Form>> {};

TEST_P(PlanarScaleCrossCheck, I420ScaleMatchesLibyuvsBoxMode)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    const std::vector<uint8_t> yuv = makeI420Card(c.sw, c.sh);
    const size_t sa = static_cast<size_t>(c.sw) * c.sh, da = static_cast<size_t>(c.dw) * c.dh;
    std::vector<uint8_t> ours(da * 3 / 2), theirs(ours.size());
    scaleI420(yuv.data(), c.sw, yuv.data() + sa, c.sw / 2, yuv.data() + sa * 5 / 4, c.sw / 2, c.sw, c.sh, ours.data(), c.dw,
              ours.data() + da, c.dw / 2, ours.data() + da * 5 / 4, c.dw / 2, c.dw, c.dh);
    libyuv::I420Scale(yuv.data(), c.sw, yuv.data() + sa, c.sw / 2, yuv.data() + sa * 5 / 4, c.sw / 2, c.sw, c.sh,
                      theirs.data(), c.dw, theirs.data() + da, c.dw / 2, theirs.data() + da * 5 / 4, c.dw / 2, c.dw, c.dh,
                      libyuv::kFilterBox);
    const PlaneFilter filter = choosePlaneFilter(c.sw, c.sh, c.dw, c.dh);
    const int tolerance = filter == PlaneFilter::Box2x2 ? 0 : filter == PlaneFilter::Box ? 1 : 2;
    EXPECT_LE(maxDiff(ours.data(), theirs.data(), ours.size()), tolerance);
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScaleCrossCheck,
                         testing::Combine(testing::Values(ScaleCross{"Down1080To720", 1920, 1080, 1280, 720},
                                                          ScaleCross{"Down720To360", 1280, 720, 640, 360},
                                                          ScaleCross{"Up360To720", 640, 360, 1280, 720}),
                                          testing::ValuesIn(bothForms())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Kernels, PlanarScaleCrossCheck,
                         testing::Combine(testing::Values(ScaleCross{"Down1080To720", 1920, 1080, 1280, 720},
                                                          ScaleCross{"Down1080To540", 1920, 1080, 960, 540},
                                                          ScaleCross{"Down720To360", 1280, 720, 640, 360},
                                                          ScaleCross{"Down1080To360", 1920, 1080, 640, 360},
                                                          ScaleCross{"Down720To480", 1280, 720, 854, 480},
                                                          ScaleCross{"Up360To720", 640, 360, 1280, 720}),
                                          testing::ValuesIn(bothForms())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Kernels, CrossCheck, testing::ValuesIn(bothForms()),
                         [](const auto& info) { return formName(info.param); });

}  // namespace
}  // namespace kernels::test
