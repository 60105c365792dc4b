#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "audio/MixerCommander.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "os/Clock.h"
#include "tests/core/support/CollectingSink.h"
#include "tests/core/support/CommandRootFake.h"

namespace {

// The collecting sink, and the mix it was sent as one run of samples.
class Collector : public CollectingSink {
public:
    std::vector<AudioFrame*> frames() const { return of<AudioFrame>(); }
    std::vector<int16_t> mixedSamples() const
    {
        std::vector<int16_t> s;
        for (AudioFrame* f : frames()) {
            const auto* d = reinterpret_cast<const int16_t*>(f->data);
            s.insert(s.end(), d, d + f->length / 2);
        }
        return s;
    }
};

class Mixer : public ::testing::Test {
protected:
    void SetUp() override { start(44100, 2); }

    void start(int rate, int channels)
    {
        make(rate, channels);
        sendStart();
    }
    // A mixer that runs at rate × channels from its start on, not started yet.
    void make(int rate, int channels)
    {
        mixer = std::make_unique<MixerCommander>(nullptr);
        clock.reset(0.0); // stopped: the time is what the test sets
        mixer->setClock(&clock);
        MixerCommander::Settings s;
        s.rate = rate;
        s.channels = channels;
        s.addNoise = false;
        mixer->setFallbackSettings(s);
        mixer->connect(&sink, 0, 0);
        mixer->connect(&sink, 1, 1);
    }
    void sendStart()
    {
        auto* marker = new CommandPacket;
        marker->kind = CommandPacket::Start;
        mixer->deliverCommandPacket(marker, 0);
        sink.clear();
    }

    // A frame of `frames` stereo frames, every sample `value`, stamped at ms.
    AudioFrame* frame(int source, double ms, int frames, int16_t value, int rate = 44100)
    {
        auto* f = new AudioFrame(frames * 4, 0);
        auto* d = reinterpret_cast<int16_t*>(f->data);
        for (int i = 0; i < frames * 2; ++i)
            d[i] = value;
        f->channels = 2;
        f->sampleRate = rate;
        f->sampleFormat = SampleS16Le;
        f->sampleCount = frames;
        f->sourceId = source;
        f->timeStamp = ms;
        return f;
    }

    Clock clock;
    Collector sink;
    std::unique_ptr<MixerCommander> mixer;
};

TEST_F(Mixer, TwoSourcesEmitOnceBothAreTwoLagsAhead)
{
    mixer->enableChannel(0);
    mixer->enableChannel(1);
    // 2940 frames = 5880 interleaved samples = two lags of 2940
    mixer->ReceivePacket(frame(0, 0.0, 2940, 100), 1);
    EXPECT_TRUE(sink.frames().empty());
    mixer->ReceivePacket(frame(1, 0.0, 2939, 200), 1);
    EXPECT_TRUE(sink.frames().empty()) << "one source is still short of two lags";
    mixer->ReceivePacket(frame(1, 2939 * 1000.0 / 44100, 1, 200), 1);
    ASSERT_EQ(sink.frames().size(), 1u);
    const AudioFrame* out = sink.frames()[0];
    EXPECT_EQ(out->length / 2, 5880 - 2940);
    EXPECT_EQ(out->sampleCount, (5880 - 2940) / 2);
    EXPECT_EQ(out->sourceId, 65536);
    EXPECT_EQ(out->sampleRate, 44100);
    EXPECT_DOUBLE_EQ(out->timeStamp, 0.0);
    EXPECT_EQ(out->tag, 0);
    for (int16_t v : sink.mixedSamples())
        ASSERT_EQ(v, 300);
    EXPECT_EQ(mixer->emittedSamples(), 2940);
}

TEST_F(Mixer, JitteredStampJoinsTheChannelEnd)
{
    mixer->enableChannel(0);
    mixer->ReceivePacket(frame(0, 0.0, 1000, 1), 1);
    EXPECT_EQ(mixer->channelPosition(0), 2000);
    // stamped 5 ms late (441 samples, below rate/40 = 1102): laid at the end exactly
    mixer->ReceivePacket(frame(0, 1000 * 1000.0 / 44100 + 5.0, 1000, 1), 1);
    EXPECT_EQ(mixer->channelPosition(0), 4000);
}

TEST_F(Mixer, FrameBeforeTheEmittedPointIsNotMixedTwice)
{
    const double block = 4410 * 1000.0 / 44100; // 100 ms
    mixer->enableChannel(0);
    mixer->ReceivePacket(frame(0, 0.0, 4410, 1000), 1); // 8820 samples: emits 5880
    ASSERT_EQ(mixer->emittedSamples(), 5880);
    // a second source joins late: its first block starts before the emitted point
    mixer->enableChannel(1);
    mixer->ReceivePacket(frame(1, 0.0, 4410, 500), 1);
    EXPECT_EQ(mixer->channelPosition(1), 8820);
    mixer->ReceivePacket(frame(1, block, 4410, 500), 1);
    for (int k = 1; k <= 3; ++k)
        mixer->ReceivePacket(frame(0, k * block, 4410, 1000), 1);
    const auto all = sink.mixedSamples();
    ASSERT_GE(all.size(), 14700u); // up to the end of the second source, less one lag
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], i < 5880 ? 1000 : 1500) << "sample " << i;
}

TEST_F(Mixer, NegativeStampLosesItsFirstSamples)
{
    mixer->enableChannel(0);
    // starts 10 ms before zero: 441 frames (882 samples) fall away
    mixer->ReceivePacket(frame(0, -10.0, 1441, 7), 1);
    EXPECT_EQ(mixer->channelPosition(0), 2000);
}

TEST_F(Mixer, SumsClipOnOutputOnly)
{
    mixer->enableChannel(0);
    mixer->enableChannel(1);
    mixer->enableChannel(2);
    mixer->ReceivePacket(frame(0, 0.0, 4000, 30000), 1);
    mixer->ReceivePacket(frame(1, 0.0, 4000, 30000), 1);
    mixer->ReceivePacket(frame(2, 0.0, 4000, -30000), 1); // 30000 + 30000 - 30000 stays exact
    auto all = sink.mixedSamples();
    ASSERT_FALSE(all.empty());
    for (int16_t v : all)
        ASSERT_EQ(v, 30000);
}

TEST_F(Mixer, LoudSumIsClipped)
{
    mixer->enableChannel(0);
    mixer->enableChannel(1);
    mixer->ReceivePacket(frame(0, 0.0, 4000, 30000), 1);
    mixer->ReceivePacket(frame(1, 0.0, 4000, -30000), 1);
    mixer->ReceivePacket(frame(1, 0.0, 0, 0), 1); // no data: refused
    for (int16_t v : sink.mixedSamples())
        ASSERT_EQ(v, 0);
    mixer->disableChannel(1);
    mixer->enableChannel(1);
    mixer->ReceivePacket(frame(0, 4000 * 1000.0 / 44100, 4000, 30000), 1);
    mixer->ReceivePacket(frame(1, 4000 * 1000.0 / 44100, 4000, 30000), 1);
    auto all = sink.mixedSamples();
    EXPECT_EQ(all.back(), 32767);
}

TEST_F(Mixer, ChannelBoundsAndUnknownChannelsAreRefused)
{
    mixer->enableChannel(32);
    mixer->enableChannel(-1);
    mixer->ReceivePacket(frame(32, 0.0, 5000, 1), 1);
    mixer->ReceivePacket(frame(3, 0.0, 5000, 1), 1); // never enabled
    EXPECT_TRUE(sink.frames().empty());
    EnableAudioDeviceMixerCmd on(31);
    mixer->execCommand(&on);
    mixer->ReceivePacket(frame(31, 0.0, 5000, 1), 1);
    EXPECT_FALSE(sink.frames().empty());
}

TEST_F(Mixer, AudioLastSendsTheRestAndDisablesEveryChannel)
{
    mixer->enableChannel(0);
    mixer->ReceivePacket(frame(0, 0.0, 50, 5), 1); // 100 samples: too little to send
    auto* last = new CommandPacket;
    last->kind = CommandPacket::AudioLast;
    mixer->ReceiveCommandPacket(last, 0);
    EXPECT_TRUE(sink.frames().empty());
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_TRUE(sink.markers.empty()) << "the end marker stops here";
    mixer->ReceivePacket(frame(0, 10.0, 5000, 5), 1);
    EXPECT_TRUE(sink.frames().empty()) << "channel 0 is disabled now";

    mixer->enableChannel(1);
    mixer->ReceivePacket(frame(1, 0.0, 1000, 5), 1);
    auto* last2 = new CommandPacket;
    last2->kind = CommandPacket::AudioLast;
    mixer->ReceiveCommandPacket(last2, 0);
    ASSERT_EQ(sink.frames().size(), 1u);
    EXPECT_EQ(sink.frames()[0]->length / 2, 2000);
}

TEST_F(Mixer, MasterVolumeAndMuteApplyToTheMix)
{
    SetVolAudioMixerCmd vol(0.5, 0);
    mixer->execCommand(&vol);
    mixer->enableChannel(0);
    mixer->ReceivePacket(frame(0, 0.0, 4410, 1000), 1);
    for (int16_t v : sink.mixedSamples())
        ASSERT_EQ(v, 500);
    SetVolAudioMixerCmd mute(1.0, 1);
    mixer->execCommand(&mute);
    sink.clear();
    mixer->ReceivePacket(frame(0, 100.0, 4410, 1000), 1);
    ASSERT_FALSE(sink.frames().empty());
    for (int16_t v : sink.mixedSamples())
        ASSERT_EQ(v, 0);
}

// The grabber announces its channels from the main thread while the start marker travels the
// stages on theirs, so the announcement may come first. The channel is mixed all the same, at
// the rate of the start (48 kHz here, where the stage idles at 44.1 kHz before it).
TEST_F(Mixer, AChannelAnnouncedBeforeTheStartIsMixedAtTheStartsRate)
{
    make(48000, 2);
    EnableAudioDeviceMixerCmd early(0);
    mixer->execCommand(&early);
    EnableAudioDeviceMixerCmd gone(1);
    mixer->execCommand(&gone);
    DisableAudioDeviceMixerCmd off(1);
    mixer->execCommand(&off);
    sendStart();
    ASSERT_EQ(mixer->rate(), 48000);
    mixer->ReceivePacket(frame(0, 0.0, 4800, 700, 48000), 1); // 100 ms
    EXPECT_EQ(mixer->channelPosition(0), 9600) << "laid at the start's rate, not converted to the idle one";
    ASSERT_FALSE(sink.frames().empty());
    EXPECT_EQ(sink.frames()[0]->sampleRate, 48000);
    for (int16_t v : sink.mixedSamples())
        ASSERT_EQ(v, 700);
    mixer->ReceivePacket(frame(1, 0.0, 4800, 700, 48000), 1);
    EXPECT_EQ(mixer->channelPosition(1), 0) << "a channel taken back before the start stays out";
}

class MixerOverflow : public Mixer {
protected:
    void SetUp() override { start(48000, 2); }
};

TEST_F(MixerOverflow, SourceFarAheadIsSkippedAndRestartIsAsked)
{
    PostedCommands posted;
    mixer->enableChannel(0);
    mixer->enableChannel(1);
    // channel 1 sits at 2; channel 0 runs 2 interleaved samples past 5 s plus one lag ahead
    mixer->ReceivePacket(frame(1, 0.0, 1, 0, 48000), 1);
    EXPECT_TRUE(sink.frames().empty());
    clock.setTime(20001.0);
    mixer->ReceivePacket(frame(0, 0.0, (240000 + 3200 + 2) / 2, 1, 48000), 1);
    // excess e = 2 * 2 = 4, below one lag: the slow channel moves up, nothing is emitted
    EXPECT_EQ(mixer->channelPosition(1), 4);
    EXPECT_TRUE(sink.frames().empty());
    EXPECT_EQ(posted.count(RestartAudioDevicesCmd::kId), 0);
    // seconds ahead: the skipped time passes 2000 ms by the next restart check
    mixer->ReceivePacket(frame(0, 5000.0, 48000 * 2, 1, 48000), 1);
    EXPECT_FALSE(sink.frames().empty()) << "a skip of at least one lag is emitted";
    clock.setTime(40002.0);
    mixer->ReceivePacket(frame(0, 7000.0, 48000 * 2, 1, 48000), 1);
    EXPECT_EQ(posted.count(RestartAudioDevicesCmd::kId), 1);
    EXPECT_EQ(posted.count(WriteStatsToLogCmd::kId), 1);
}

} // namespace

// How long the enabled channel that delivered last longest ago has been silent since its last
// frame; one that never delivered (nothing routed to it) and a disabled one do not count. Every
// mixer alive answers for the health monitor.
TEST_F(Mixer, TheLongestSilenceOfAnEnabledChannelIsKnown)
{
    EXPECT_EQ(mixer->longestSilenceMs(), 0.0) << "no channel enabled";
    clock.setTime(1000.0);
    mixer->enableChannel(0);
    mixer->enableChannel(1);
    mixer->enableChannel(2); // nothing is routed to it
    clock.setTime(1500.0);
    EXPECT_EQ(mixer->longestSilenceMs(), 0.0) << "no channel has delivered yet";
    mixer->ReceivePacket(frame(0, 0.0, 441, 100), 1);
    mixer->ReceivePacket(frame(1, 0.0, 441, 100), 1);
    clock.setTime(2000.0);
    mixer->ReceivePacket(frame(0, 10.0, 441, 100), 1); // channel 1 gives nothing more
    clock.setTime(4500.0);
    EXPECT_EQ(mixer->longestSilenceMs(), 3000.0);
    EXPECT_GE(MixerCommander::longestSilenceOfAllMs(), 3000.0);
    mixer->disableChannel(1);
    EXPECT_EQ(mixer->longestSilenceMs(), 2500.0);
    mixer.reset();
    EXPECT_EQ(MixerCommander::longestSilenceOfAllMs(), 0.0) << "a mixer gone answers no more";
}
