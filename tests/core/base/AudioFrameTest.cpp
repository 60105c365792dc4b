#include "core/AudioFrame.h"
#include "core/SampleFormat.h"
#include "tests/core/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <memory>

TEST(AudioFrame, InitialValues)
{
    AudioFrame frame(64, 5);
    EXPECT_STREQ(frame.name, "AudioFrame");
    EXPECT_EQ(frame.type, Packet::Audio);
    EXPECT_EQ(frame.length, 64);
    EXPECT_EQ(frame.tag, 5);
    EXPECT_EQ(frame.deviceTime, 0);
    EXPECT_EQ(frame.sampleCount, 0);
    EXPECT_EQ(frame.samplePosition, 0);
    EXPECT_EQ(frame.channels, 0);
    EXPECT_EQ(frame.sampleRate, 0);
    EXPECT_EQ(frame.sampleFormat, SampleFormatMax);
    EXPECT_EQ(frame.gain, 1.0);
    EXPECT_EQ(frame.sourceId, 0);
    EXPECT_EQ(frame.sourceKind, 0);
    EXPECT_EQ(frame.fromGrabber, 0);
    EXPECT_EQ(frame.mute, 0);
    EXPECT_EQ(frame.codec, AudioFrame::Pcm);
}

TEST(AudioFrame, CreateLikeCopiesTheHeaderButNotTheSamplesOrTheGrabberMark)
{
    CountingAllocator allocator;
    AudioFrame frame(8, 11);
    frame.data[0] = 0x55;
    frame.deviceTime = 1000;
    frame.secondTime = 2000;
    frame.sampleCount = 480;
    frame.samplePosition = 96000;
    frame.channels = 2;
    frame.sampleRate = 48000;
    frame.sampleFormat = SampleS16Le;
    frame.gain = 0.5;
    frame.sourceId = 3;
    frame.sourceKind = 4;
    frame.codec = AudioFrame::Aac;
    frame.profileIndex = 2;
    frame.lastFlag = 0;
    frame.dropMark = 1;
    frame.mute = 1;
    frame.fromGrabber = 1;
    frame.timeStamp = 40.0;

    std::unique_ptr<AudioFrame> like(frame.createLike(32, &allocator));
    EXPECT_EQ(like->length, 32);
    EXPECT_EQ(like->tag, 11);
    EXPECT_EQ(like->allocator(), &allocator);
    EXPECT_EQ(like->deviceTime, 1000);
    EXPECT_EQ(like->secondTime, 2000);
    EXPECT_EQ(like->sampleCount, 480);
    EXPECT_EQ(like->samplePosition, 96000);
    EXPECT_EQ(like->channels, 2);
    EXPECT_EQ(like->sampleRate, 48000);
    EXPECT_EQ(like->sampleFormat, SampleS16Le);
    EXPECT_EQ(like->gain, 0.5);
    EXPECT_EQ(like->sourceId, 3);
    EXPECT_EQ(like->sourceKind, 4);
    EXPECT_EQ(like->codec, AudioFrame::Aac);
    EXPECT_EQ(like->profileIndex, 2);
    EXPECT_EQ(like->lastFlag, 0);
    EXPECT_EQ(like->dropMark, 1);
    EXPECT_EQ(like->mute, 1);
    EXPECT_EQ(like->timeStamp, 40.0);
    EXPECT_EQ(like->fromGrabber, 0);
    like.reset();
    EXPECT_EQ(allocator.live.load(), 0);
}

struct SampleFormatCase {
    int format;
    int bits;
    const char* name;
};
void PrintTo(const SampleFormatCase& c, std::ostream* os)
{
    *os << c.format;
}

class SampleFormats : public testing::TestWithParam<SampleFormatCase> {};
TEST_P(SampleFormats, BitsAndName)
{
    EXPECT_EQ(sampleFormatBits(GetParam().format), GetParam().bits);
    EXPECT_STREQ(sampleFormatName(GetParam().format), GetParam().name);
}
INSTANTIATE_TEST_SUITE_P(
    Table, SampleFormats,
    testing::Values(SampleFormatCase { 0, 8, "8bit Unsigned" }, SampleFormatCase { 1, 8, "8bit Signed" },
                    SampleFormatCase { 2, 16, "16bit Le" }, SampleFormatCase { 3, 16, "16bit Be" },
                    SampleFormatCase { 4, 24, "24bit Le" }, SampleFormatCase { 5, 24, "24bit Be" },
                    SampleFormatCase { 6, 32, "32bit Le" }, SampleFormatCase { 7, 32, "32bit Be" },
                    SampleFormatCase { 8, 32, "32bit Float Le" }, SampleFormatCase { 9, 32, "32bit Float Be" },
                    SampleFormatCase { 10, 32, "Invalid (Max)" }, SampleFormatCase { 11, 0, "Invalid" },
                    SampleFormatCase { -1, 0, "Invalid" }));
