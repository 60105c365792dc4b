// Anaglyph composition over a picture's own buffer, by its 3D layout, and the first colour
// pass that applies it.
#include "pipeline/AnaglyphInPlace.h"
#include "pipeline/ColorspaceConverterCommander.h"

#include "core/CommandPacket.h"
#include "core/VideoFrame.h"
#include "tests/core/support/CollectingSink.h"
#include "video/kernels/ImageAnaglyph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Two views of w x h pixels with their own patterns.
struct Views {
    int w, h, bpp;
    std::vector<uint8_t> left, right;
    Views(int width, int height, int bytes) : w(width), h(height), bpp(bytes)
    {
        left.resize(static_cast<std::size_t>(w * h * bpp));
        right.resize(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = static_cast<uint8_t>((i * 37 + 11) % 251);
            right[i] = static_cast<uint8_t>((i * 91 + 3) % 253);
        }
    }
    // The anaglyph composed from separate buffers.
    std::vector<uint8_t> expected() const
    {
        std::vector<uint8_t> out(left.size());
        EXPECT_TRUE(kernels::makeAnaglyph(out.data(), bpp - 3, w * bpp, left.data(), bpp - 3, w * bpp, right.data(),
                                          bpp - 3, w * bpp, w, h));
        return out;
    }
    const uint8_t* row(bool ofLeft, int r) const { return (ofLeft ? left : right).data() + r * w * bpp; }
};

// The colour bytes of n pixels (the fourth byte of a 32-bit pixel is not the anaglyph's).
bool sameColours(const uint8_t* a, const uint8_t* b, int n, int bpp)
{
    for (int i = 0; i < n; ++i)
        if (std::memcmp(a + i * bpp, b + i * bpp, 3) != 0)
            return false;
    return true;
}

// A frame holding both views in the layout, rows padded to stride.
VideoFrame* stereoFrame(const Views& v, int layout, int stride, bool bottomUp = false)
{
    const bool sideBySide = layout == 1 || layout == 3;
    const int fw = sideBySide ? 2 * v.w : v.w, fh = sideBySide ? v.h : 2 * v.h;
    auto* f = new VideoFrame(stride * fh, 0);
    std::memset(f->data, 0xEE, static_cast<std::size_t>(stride * fh));
    f->width = fw;
    f->height = fh;
    f->stride = stride;
    f->pixelFormat = v.bpp == 4 ? PixelRGB32 : PixelRGB24;
    f->layout3D = layout;
    f->bottomUp = bottomUp ? 1 : 0;
    const bool leftFirst = layout == 1 || layout == 2;
    const int rowBytes = v.w * v.bpp;
    for (int r = 0; r < v.h; ++r) {
        if (sideBySide) {
            std::memcpy(f->data + r * stride, v.row(leftFirst, r), static_cast<std::size_t>(rowBytes));
            std::memcpy(f->data + r * stride + rowBytes, v.row(!leftFirst, r), static_cast<std::size_t>(rowBytes));
        } else {
            // The first view in the picture's order: in memory first unless bottom-up.
            const int firstRow = bottomUp ? v.h + r : r, secondRow = bottomUp ? r : v.h + r;
            std::memcpy(f->data + firstRow * stride, v.row(leftFirst, r), static_cast<std::size_t>(rowBytes));
            std::memcpy(f->data + secondRow * stride, v.row(!leftFirst, r), static_cast<std::size_t>(rowBytes));
        }
    }
    return f;
}

struct LayoutCase {
    const char* name;
    int layout, viewWidth, viewHeight, bpp, stridePad;
    bool bottomUp;
    int width, height, stride; // after
};

class AnaglyphLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AnaglyphLayout, ComposesBothViewsInThePicturesOwnBuffer)
{
    const LayoutCase& c = GetParam();
    const Views v(c.viewWidth, c.viewHeight, c.bpp);
    const bool sideBySide = c.layout == 1 || c.layout == 3;
    const int stride = (sideBySide ? 2 : 1) * c.viewWidth * c.bpp + c.stridePad;
    std::unique_ptr<VideoFrame> f(stereoFrame(v, c.layout, stride, c.bottomUp));
    ASSERT_TRUE(makeAnaglyphInPlace(*f));
    EXPECT_EQ(f->width, c.width);
    EXPECT_EQ(f->height, c.height);
    EXPECT_EQ(f->stride, c.stride);
    const std::vector<uint8_t> want = v.expected();
    const int rowBytes = c.viewWidth * c.bpp;
    for (int r = 0; r < c.viewHeight; ++r) {
        // A stacked bottom-up picture keeps its row order: its first rows are the bottom.
        ASSERT_TRUE(sameColours(f->data + r * f->stride, want.data() + r * rowBytes, c.viewWidth, c.bpp)) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AnaglyphLayout,
    ::testing::Values(LayoutCase{"SideBySide720p", 1, 640, 480, 4, 0, false, 640, 480, 2560},
                      LayoutCase{"SideBySideRightFirstPadded", 3, 33, 7, 3, 5, false, 33, 7, 99},
                      LayoutCase{"Stacked", 2, 640, 480, 4, 0, false, 640, 480, 2560},
                      LayoutCase{"StackedRightOnTopRgb24", 4, 21, 6, 3, 3, false, 21, 6, 66},
                      LayoutCase{"StackedBottomUp", 2, 16, 5, 4, 0, true, 16, 5, 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnaglyphInPlace, LeavesOtherPicturesAlone)
{
    const Views v(8, 4, 4);
    struct Case {
        const char* name;
        void (*spoil)(VideoFrame&);
    };
    const Case cases[] = {
        {"NoLayout", [](VideoFrame& f) { f.layout3D = 0; }},
        {"UnknownLayout", [](VideoFrame& f) { f.layout3D = 5; }},
        {"PlanarPicture", [](VideoFrame& f) { f.pixelFormat = PixelYUV12; }},
        {"RowsLongerThanTheBuffer", [](VideoFrame& f) { f.height += 1; }},
        {"StrideShorterThanARow", [](VideoFrame& f) { f.stride -= 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VideoFrame> f(stereoFrame(v, 1, 64));
        c.spoil(*f);
        const std::vector<uint8_t> before(f->data, f->data + f->length);
        const int width = f->width, stride = f->stride;
        EXPECT_FALSE(makeAnaglyphInPlace(*f));
        EXPECT_EQ(std::vector<uint8_t>(f->data, f->data + f->length), before);
        EXPECT_EQ(f->width, width);
        EXPECT_EQ(f->stride, stride);
    }
}

// An odd width leaves the last column out; the views are the first two halves of w / 2.
TEST(AnaglyphInPlace, OddWidthUsesTheWholeHalves)
{
    auto f = std::make_unique<VideoFrame>(5 * 3 * 2, 0);
    for (int i = 0; i < f->length; ++i)
        f->data[i] = static_cast<uint8_t>(i * 13);
    f->width = 5;
    f->height = 2;
    f->stride = 15;
    f->pixelFormat = PixelRGB24;
    f->layout3D = 1;
    std::vector<uint8_t> want(2 * 2 * 3);
    ASSERT_TRUE(kernels::makeAnaglyph(want.data(), 0, 6, f->data, 0, 15, f->data + 6, 0, 15, 2, 2));
    ASSERT_TRUE(makeAnaglyphInPlace(*f));
    EXPECT_EQ(f->width, 2);
    EXPECT_EQ(f->stride, 6);
    EXPECT_EQ(std::vector<uint8_t>(f->data, f->data + 12), want);
}

TEST(ColorspaceConverterCommander, FirstPassTurnsStereoPicturesIntoAnaglyphs)
{
    ColorspaceConverterCommander stage(nullptr, "ColorspaceConverterCommander");
    CollectingSink sink;
    stage.connect(&sink, 1, 0);
    auto* start = new CommandPacket();
    start->kind = CommandPacket::Start;
    stage.deliverCommandPacket(start, 1);
    const Views v(16, 4, 4);
    stage.ReceivePacket(stereoFrame(v, 1, 16 * 2 * 4), 1);
    std::unique_ptr<VideoFrame> flat(stereoFrame(v, 1, 16 * 2 * 4));
    flat->layout3D = 0;
    stage.ReceivePacket(flat.release(), 1);
    std::vector<VideoFrame*> out;
    for (const auto& p : sink.packets)
        if (p->type == Packet::Video)
            out.push_back(static_cast<VideoFrame*>(p.get()));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->width, 16);
    EXPECT_TRUE(sameColours(out[0]->data, v.expected().data(), 16, 4));
    EXPECT_EQ(out[1]->width, 32); // no layout: as it came
}

} // namespace
