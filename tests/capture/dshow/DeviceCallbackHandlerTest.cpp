#include "capture/DeviceCallbackHandler.h"

#include "CaptureTestSupport.h"
#include "core/AudioFrame.h"
#include "core/VideoFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Settings that pin the time-stamp method and thresholds.
class MethodSettings : public CaptureSettings {
public:
    explicit MethodSettings(int method) : m_method(method) {}
    int deviceTimestampMethod() override { return m_method; }
    int deviceAsyncThresholdLevel2() override { return 5000; }

private:
    int m_method;
};

class Handlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        capture_env::setTimeSource([this] { return now; });
        capture_env::setSettings(&settings);
    }
    CaptureEnvironmentGuard env;
    MethodSettings settings{1};
    double now = 10000.0;
    PostedCommands posted;
    RecordingTarget target;
};

TEST_F(Handlers, MethodOneFallsBackToMixedAfterMoreThanAHundredExcesses)
{
    capture_env::setSettings(&settings);
    DeviceCallbackHandlerVideo h;
    h.Start(11);
    h.OnFirstSample(0.0); // offset = now
    // The device clock runs 3000 ms ahead of the program clock from here on.
    for (int i = 0; i < 100; ++i)
        h.ComputeTimestamp(3000.0);
    EXPECT_EQ(h.method(), 1);
    EXPECT_TRUE(posted.commands.empty());
    h.ComputeTimestamp(3000.0);
    EXPECT_EQ(h.method(), 2);
    ASSERT_EQ(posted.commands.size(), 1u);
    EXPECT_EQ(posted.commands[0]->id(), DeviceAsyncDetectNotifyCmd::kId);
    h.Stop();
}

TEST_F(Handlers, MixedMethodAbsorbsAConstantOffset)
{
    MethodSettings mixed(2);
    capture_env::setSettings(&mixed);
    DeviceCallbackHandlerVideo h;
    h.Start(12);
    h.OnFirstSample(0.0);
    double ts = h.ComputeTimestamp(200.0); // 200 ms ahead
    EXPECT_NEAR(h.driftTerm(), 20.0, 1e-9);
    EXPECT_NEAR(ts, now + 200.0 - 20.0, 1e-9);
    for (int i = 0; i < 200; ++i)
        ts = h.ComputeTimestamp(200.0);
    EXPECT_NEAR(ts, now, 0.01);
    h.Stop();
}

TEST_F(Handlers, NegativeTimeDoesNotCountAndStampsMinusOne)
{
    DeviceCallbackHandlerVideo h;
    h.Start(13);
    h.SetTarget(&target, 0);
    h.OnFirstSample(-5.0);
    EXPECT_EQ(h.sampleCount(), 0);
    std::vector<std::uint8_t> px(8 * 4 * 2);
    h.SampleCB(-5.0, int(px.size()), px.data(), 8, 2, 2, 32, false, nullptr);
    ASSERT_EQ(target.packets.size(), 1u);
    EXPECT_EQ(target.packets[0]->timeStamp, -1.0);
    h.Stop();
}

TEST_F(Handlers, TwinHandlersShareTheFirstOffset)
{
    DeviceCallbackHandlerVideo v;
    DeviceCallbackHandlerAudio a;
    v.Start(14);
    a.Start(14);
    EXPECT_EQ(DeviceCallbackHandler::StartedDeviceList::sourceCount(14), 2);
    v.OnFirstSample(100.0);
    now += 50.0;
    a.OnFirstSample(120.0);
    EXPECT_EQ(a.startOffset(), v.startOffset());
    v.Stop();
    a.Stop();
    EXPECT_EQ(DeviceCallbackHandler::StartedDeviceList::sourceCount(14), 0);
}

TEST_F(Handlers, FlipCopiesRowsBottomUpAndFramesToDropCount)
{
    DeviceCallbackHandlerVideo h;
    h.Start(15);
    h.SetTarget(&target, 2);
    h.setFramesToDrop(3);
    const std::uint8_t rows[3][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    for (int i = 0; i < 4; ++i) {
        h.OnFirstSample(double(i));
        h.SampleCB(double(i), 12, rows, 1, 3, 2, 4, true, nullptr);
    }
    ASSERT_EQ(target.packets.size(), 1u);
    auto* f = dynamic_cast<VideoFrame*>(target.packets[0]);
    EXPECT_EQ(f->data[0], 3);
    EXPECT_EQ(f->data[8], 1);
    EXPECT_EQ(f->tag, 4);
    EXPECT_EQ(f->sourceId, 2);
    h.Stop();
}

TEST_F(Handlers, MissingBufferGivesBlackOrNoSignalPicture)
{
    DeviceCallbackHandlerVideo h;
    h.Start(16);
    h.SetTarget(&target, 0);
    h.SampleCB(1.0, 0, nullptr, 4, 3, 9, 8, false, nullptr);
    std::vector<std::uint8_t> bits(6 * 3 * 2, 0x7f);
    NoSignalImage image{bits.data(), 6, 2, 18, 24};
    h.SetNoSignalImage(&image);
    h.SampleCB(2.0, 0, nullptr, 4, 3, 9, 8, false, nullptr);
    ASSERT_EQ(target.packets.size(), 2u);
    auto* black = dynamic_cast<VideoFrame*>(target.packets[0]);
    EXPECT_EQ(black->pixelFormat, 2);
    EXPECT_EQ(black->length, 4 * 4 * 3);
    EXPECT_EQ(black->data[5], 0);
    auto* sign = dynamic_cast<VideoFrame*>(target.packets[1]);
    EXPECT_EQ(sign->pixelFormat, 1);
    EXPECT_EQ(sign->placeholder, 1);
    EXPECT_EQ(sign->data[0], 0x7f);
    h.Stop();
}

TEST_F(Handlers, AudioOfUnknownFormatIsRefusedInsteadOfDividingByZero)
{
    DeviceCallbackHandlerAudio h;
    h.Start(17);
    h.SetTarget(&target, 5);
    std::vector<std::uint8_t> pcm(64);
    h.SampleCB(1.0, int(pcm.size()), pcm.data(), 2, 12, 48000);
    h.SampleCB(1.0, int(pcm.size()), pcm.data(), 0, 2, 48000);
    EXPECT_TRUE(target.packets.empty());
    h.SampleCB(1.0, int(pcm.size()), pcm.data(), 2, 2, 48000);
    ASSERT_EQ(target.packets.size(), 1u);
    auto* f = dynamic_cast<AudioFrame*>(target.packets[0]);
    EXPECT_EQ(f->sampleCount, 16);
    EXPECT_EQ(f->sourceId, 5);
    h.Stop();
}

TEST_F(Handlers, ChannelPairTakesTwoOfFourChannels)
{
    DeviceCallbackHandlerAudio h;
    h.Start(18);
    h.SetTarget(&target, 0);
    h.SetChannelPair(3, 4);
    h.SetChannelPairEnabled(true);
    h.SetVolume(500, true);
    const std::int16_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    h.SampleCB(0.0, sizeof in, in, 4, 2, 48000);
    ASSERT_EQ(target.packets.size(), 1u);
    auto* f = dynamic_cast<AudioFrame*>(target.packets[0]);
    ASSERT_EQ(f->length, 8);
    std::int16_t out[4];
    std::memcpy(out, f->data, 8);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 7);
    EXPECT_EQ(out[3], 8);
    EXPECT_EQ(f->channels, 2);
    EXPECT_DOUBLE_EQ(f->gain, 0.5);
    EXPECT_EQ(f->mute, 1);
    h.Stop();
}

TEST_F(Handlers, DvAudioWaitingForVideoIsHeldWithinABound)
{
    DeviceCallbackHandlerAudio h;
    h.Start(19);
    h.SetTarget(&target, 0);
    h.EnableDvAudioSync();
    std::vector<std::uint8_t> pcm(16);
    for (std::size_t i = 0; i < DeviceCallbackHandlerAudio::kMaxHeldFrames + 50; ++i)
        h.SampleCB(double(i), int(pcm.size()), pcm.data(), 2, 2, 48000);
    EXPECT_EQ(h.heldFrames(), DeviceCallbackHandlerAudio::kMaxHeldFrames);
    EXPECT_TRUE(target.packets.empty());
    // The first video sample publishes its offset; the next audio sample releases the hold.
    DeviceCallbackHandlerVideo v;
    v.Start(19);
    v.SetTarget(&target, 0);
    v.EnableDvAudioSync();
    std::vector<std::uint8_t> px(16);
    v.SampleCB(0.0, 16, px.data(), 2, 2, 2, 8, false, nullptr);
    h.SampleCB(500.0, int(pcm.size()), pcm.data(), 2, 2, 48000);
    EXPECT_EQ(h.heldFrames(), 1u);
    EXPECT_EQ(target.packets.size(), 1 + DeviceCallbackHandlerAudio::kMaxHeldFrames);
    v.Stop();
    h.Stop();
}

} // namespace
