#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "tests/core/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

struct AspectCase {
    double ratio;
    int code;
};
void PrintTo(const AspectCase& c, std::ostream* os)
{
    *os << c.ratio;
}

class VideoFrameAspect : public testing::TestWithParam<AspectCase> {};
TEST_P(VideoFrameAspect, CodeFromRatio)
{
    VideoFrame frame(0, 0);
    frame.setAspectRatio(GetParam().ratio);
    EXPECT_EQ(frame.aspect, GetParam().code);
}
INSTANTIATE_TEST_SUITE_P(Table, VideoFrameAspect,
                         testing::Values(AspectCase { 1.34, 1 }, AspectCase { 1.3434, 0 },
                                         AspectCase { 4.0 / 3.0, 1 }, AspectCase { 1.7778, 2 },
                                         AspectCase { 1.6, 0 }, AspectCase { 0.0, 0 }));

struct PixelCase {
    int format;
    const char* name;
    int bits;
};
void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << c.format;
}

class PixelFormats : public testing::TestWithParam<PixelCase> {};
TEST_P(PixelFormats, NameAndBits)
{
    EXPECT_STREQ(pixelFormatName(GetParam().format), GetParam().name);
    VideoFrame frame(0, 0);
    frame.pixelFormat = GetParam().format;
    EXPECT_EQ(frame.formatName(), GetParam().name);
    EXPECT_EQ(frame.bitsPerPixel(), GetParam().bits);
}
INSTANTIATE_TEST_SUITE_P(
    Table, PixelFormats,
    testing::Values(PixelCase { 0, "None", 0 }, PixelCase { 1, "RGB24", 24 }, PixelCase { 2, "RGB32", 32 },
                    PixelCase { 3, "ARGB32", 0 }, PixelCase { 4, "BGR32", 32 }, PixelCase { 5, "YUV12", 12 },
                    PixelCase { 6, "UYVY", 16 }, PixelCase { 7, "Unknown", 0 }, PixelCase { 8, "HDYC", 16 },
                    PixelCase { 9, "YUVS422", 16 }, PixelCase { 10, "V210", 20 }, PixelCase { 11, "R210", 32 },
                    PixelCase { 12, "H264IPP", 0 }, PixelCase { 13, "H264QT", 0 }, PixelCase { 14, "ON2", 0 },
                    PixelCase { 15, "H264VSOFTS", 0 }, PixelCase { 16, "Unknown", 0 },
                    PixelCase { -1, "Unknown", 0 }));

TEST(VideoFrame, InitialHeaderIsZero)
{
    VideoFrame frame(16, 2);
    EXPECT_STREQ(frame.name, "VideoFrame");
    EXPECT_EQ(frame.type, Packet::Video);
    EXPECT_EQ(frame.pixelFormat, 0);
    EXPECT_EQ(frame.width, 0);
    EXPECT_EQ(frame.bottomUp, 0);
    EXPECT_EQ(frame.ippFrameType, 0);
    EXPECT_EQ(frame.qtPayloadSize, 0);
    EXPECT_FALSE(frame.isEncodedKeyFrame());
}

TEST(VideoFrame, KeyFrameRuleByFormat)
{
    VideoFrame frame(0, 0);
    frame.pixelFormat = PixelH264IPP;
    frame.ippFrameType = 1;
    frame.ippCodedFrameType = 1;
    EXPECT_FALSE(frame.isEncodedKeyFrame());
    frame.ippCodedFrameType = 2;
    EXPECT_TRUE(frame.isEncodedKeyFrame());

    frame.pixelFormat = PixelH264VSOFTS;
    frame.keyFrame = 0;
    EXPECT_FALSE(frame.isEncodedKeyFrame());
    frame.keyFrame = 1;
    EXPECT_TRUE(frame.isEncodedKeyFrame());

    frame.pixelFormat = PixelON2;
    EXPECT_FALSE(frame.isEncodedKeyFrame());
}

namespace {

void fillHeader(VideoFrame& f)
{
    f.ippPayloadSize = 1;
    f.ippFrameType = 2;
    f.ippCodedFrameType = 3;
    f.qtPayloadSize = 4;
    f.qtFields[2] = 5;
    f.keyFrame = 1;
    f.pixelFormat = PixelUYVY;
    f.sourceKind = VideoFrame::SourceCaptureDevice;
    f.layout3D = 2;
    f.width = 4;
    f.height = 2;
    f.stride = 8;
    f.bottomUp = 1;
    f.furtherInt = 6;
    f.sourceId = 31;
    f.placeholder = 1;
    f.aspect = 2;
}

void expectSameHeader(const VideoFrame& a, const VideoFrame& b)
{
    EXPECT_EQ(a.ippPayloadSize, b.ippPayloadSize);
    EXPECT_EQ(a.ippFrameType, b.ippFrameType);
    EXPECT_EQ(a.ippCodedFrameType, b.ippCodedFrameType);
    EXPECT_EQ(a.qtPayloadSize, b.qtPayloadSize);
    EXPECT_EQ(a.qtFields[2], b.qtFields[2]);
    EXPECT_EQ(a.keyFrame, b.keyFrame);
    EXPECT_EQ(a.pixelFormat, b.pixelFormat);
    EXPECT_EQ(a.sourceKind, b.sourceKind);
    EXPECT_EQ(a.layout3D, b.layout3D);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.stride, b.stride);
    EXPECT_EQ(a.bottomUp, b.bottomUp);
    EXPECT_EQ(a.furtherInt, b.furtherInt);
    EXPECT_EQ(a.sourceId, b.sourceId);
    EXPECT_EQ(a.placeholder, b.placeholder);
    EXPECT_EQ(a.aspect, b.aspect);
}

} // namespace

TEST(VideoFrame, CopyWithoutLengthCopiesPictureAndHeader)
{
    CountingAllocator allocator;
    VideoFrame source(16, 1, &allocator);
    fillHeader(source);
    std::memset(source.data, 0xab, 16);
    {
        VideoFrame copy(&source, 0, &allocator);
        ASSERT_EQ(copy.length, 16);
        EXPECT_EQ(copy.data[15], 0xab);
        expectSameHeader(copy, source);
    }
    {
        VideoFrame copy(&source, 64, &allocator);
        EXPECT_EQ(copy.length, 64);
        expectSameHeader(copy, source);
    }
    EXPECT_EQ(allocator.live.load(), 1);
}

TEST(VideoFrame, CopyOfNullSourceIsAnEmptyVideoFrame)
{
    VideoFrame copy(nullptr, 8, nullptr);
    EXPECT_STREQ(copy.name, "VideoFrame");
    EXPECT_EQ(copy.type, Packet::Video);
    EXPECT_EQ(copy.width, 0);
    EXPECT_EQ(copy.length, 8);
}
