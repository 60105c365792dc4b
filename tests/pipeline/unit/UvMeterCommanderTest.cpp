#include "pipeline/UvMeterCommander.h"

#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/SampleFormat.h"
#include "os/Clock.h"

#include "tests/pipeline/PipelineSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class Keep : public CommandTarget {
public:
    Keep() : CommandTarget(nullptr, "Keep", false) {}
    ~Keep() override
    {
        for (Packet* p : packets)
            delete p;
    }
    void ReceivePacket(Packet* p, int) override { packets.push_back(p); }
    std::vector<Packet*> packets;
};

struct Report {
    int source, channels;
    double peakLeft, peakRight, levelLeft, levelRight;
    bool muted, overLeft, overRight;
};

class UvMeter : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.global().setUvmeterMinimum(-90);
        s.global().setUvmeterFall(140);
        s.global().setUvmeterCalibration(0);
        s.global().setUvmeterOvrTreshold(1);
        s.global().setUvmeterMinimumUpdateInterval(100);
        posted.handler = [this](Command& c) {
            if (c.id() == AudioMixerUvMeterValueCmd::kId) {
                auto& v = static_cast<AudioMixerUvMeterValueCmd&>(c);
                reports.push_back({v.sourceId, v.channels, v.peakLeft, v.peakRight, v.levelLeft, v.levelRight,
                                   v.muted, v.overloadLeft, v.overloadRight});
            }
        };
        clock.reset(0.0);
        meter.setClock(&clock);
        meter.connect(&sink, 0, 0);
        start();
    }

    void start()
    {
        CommandPacket marker;
        marker.kind = CommandPacket::Start;
        meter.OnStartCommandPacket(&marker);
    }

    // 441 stereo frames (10 ms at 44100) of a full-period square wave of the given amplitude.
    AudioFrame* tone(int source, int16_t amplitude, int rate = 44100, int channels = 2, bool mute = false)
    {
        const int frames = rate / 100;
        auto* f = new AudioFrame(frames * channels * 2, 0);
        auto* d = reinterpret_cast<int16_t*>(f->data);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                d[i * channels + c] = (i / 10) % 2 ? amplitude : static_cast<int16_t>(-amplitude);
        f->channels = channels;
        f->sampleRate = rate;
        f->sampleFormat = SampleS16Le;
        f->sampleCount = frames;
        f->sourceId = source;
        f->mute = mute ? 1 : 0;
        return f;
    }

    PipelineSettings s;
    Clock clock;
    Keep sink;
    UvMeterCommander meter{nullptr, "UvMeter"};
    PostedCommands posted;
    std::vector<Report> reports;
};

TEST_F(UvMeter, StartReadsTheGlobalMeterSettings)
{
    s.global().setUvmeterMinimum(-60);
    s.global().setUvmeterFall(200);
    s.global().setUvmeterCalibration(18);
    s.global().setUvmeterOvrTreshold(7);
    s.global().setUvmeterMinimumUpdateInterval(66);
    start();
    EXPECT_DOUBLE_EQ(meter.settings().floor, -60.0);
    EXPECT_DOUBLE_EQ(meter.settings().fall, 0.2);
    EXPECT_DOUBLE_EQ(meter.settings().calibration, 18.0);
    EXPECT_EQ(meter.settings().overloadThreshold, 7);
    EXPECT_DOUBLE_EQ(meter.settings().reportInterval, 66.0);
    EXPECT_EQ(meter.kind(), CommanderKind::UvMeter);
}

TEST_F(UvMeter, FirstFrameReportsAtOnceThenOncePerInterval)
{
    // half scale: about -6 dBFS on both channels
    meter.ReceivePacket(tone(3, 16384), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].source, 3);
    EXPECT_EQ(reports[0].channels, 2);
    EXPECT_NEAR(reports[0].peakLeft, -6.0, 1.0);
    EXPECT_NEAR(reports[0].peakRight, -6.0, 1.0);
    EXPECT_FALSE(reports[0].muted);
    EXPECT_FALSE(reports[0].overLeft);
    ASSERT_EQ(sink.packets.size(), 1u) << "the measured frame goes on out 0";

    clock.setTime(99.0);
    meter.ReceivePacket(tone(3, 16384), 0);
    EXPECT_EQ(reports.size(), 1u) << "inside the report interval";
    meter.ReceivePacket(tone(4, 1000), 0);
    EXPECT_EQ(reports.size(), 2u) << "every source has an interval of its own";
    clock.setTime(100.0);
    meter.ReceivePacket(tone(3, 16384), 0);
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_EQ(sink.packets.size(), 4u);
}

TEST_F(UvMeter, QuietAndMutedFramesAreReportedAsSuch)
{
    meter.ReceivePacket(tone(0, 0, 44100, 2, true), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].muted);
    EXPECT_LE(reports[0].peakLeft, -89.0);
}

TEST_F(UvMeter, FullScaleSetsTheOverloadFlags)
{
    meter.ReceivePacket(tone(1, 32767), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].overLeft);
    EXPECT_TRUE(reports[0].overRight);
}

TEST_F(UvMeter, ChangedFormatMakesANewMeter)
{
    meter.ReceivePacket(tone(2, 16384, 44100, 2), 0);
    ASSERT_TRUE(meter.hasMeter(2));
    meter.ReceivePacket(tone(2, 16384, 48000, 1), 0);
    ASSERT_EQ(reports.size(), 2u) << "a new meter reports its first frame at once";
    EXPECT_EQ(reports[1].channels, 1);
    ASSERT_EQ(sink.packets.size(), 2u);
    EXPECT_EQ(static_cast<AudioFrame*>(sink.packets[1])->sampleRate, 48000);
}

TEST_F(UvMeter, OtherPacketsAndSourcesOutsideTheMeters)
{
    // ids 32 and up (the mix is 65536) pass unmeasured
    meter.ReceivePacket(tone(32, 16384), 0);
    meter.ReceivePacket(tone(65536, 16384), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(sink.packets.size(), 2u);
    // a sync packet passes, anything else that is not audio is freed
    auto* sync = new Packet(0, 0, "Sync Packet", Packet::Sync);
    meter.ReceivePacket(sync, 0);
    EXPECT_EQ(sink.packets.size(), 3u);
    auto* other = new Packet(16, 0, "Video", Packet::Video);
    meter.ReceivePacket(other, 0); // ASan reports it when it is neither passed nor freed
    EXPECT_EQ(sink.packets.size(), 3u);
    meter.ReceivePacket(nullptr, 0);
}

TEST_F(UvMeter, StartAndStopDeleteTheMeters)
{
    meter.ReceivePacket(tone(5, 100), 0);
    ASSERT_TRUE(meter.hasMeter(5));
    meter.OnStopCommandPacket();
    EXPECT_FALSE(meter.hasMeter(5));
    meter.ReceivePacket(tone(5, 100), 0);
    start();
    EXPECT_FALSE(meter.hasMeter(5));
    meter.ReceivePacket(tone(5, 100), 0);
    EXPECT_EQ(reports.size(), 3u) << "each new meter reports its first frame";
}

} // namespace
