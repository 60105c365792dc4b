#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioPlayBase.h"
#include "audio/PreviewAudioCommander.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "tests/audio/grabber/GrabberTestSupport.h"

namespace {

struct PlayerLog {
    int made = 0;
    int created = 0;
    int createRate = 0;
    int createChannels = 0;
    int createBits = 0;
    int stopped = 0;
    int bytes = 0;
    bool createFails = false;
};

class FakePlayer : public AudioPlayBase {
public:
    explicit FakePlayer(PlayerLog& log) : m_log(log) { ++m_log.made; }
    bool Create(int rate, int channels, int bits) override
    {
        ++m_log.created;
        m_log.createRate = rate;
        m_log.createChannels = channels;
        m_log.createBits = bits;
        return !m_log.createFails;
    }
    void Stop() override { ++m_log.stopped; }
    void Write(const void*, int length, double) override { m_log.bytes += length; }

private:
    PlayerLog& m_log;
};

AudioFrame* pcm(int channels, int rate, int format = SampleS16Le)
{
    auto* f = new AudioFrame(400, 0);
    f->channels = channels;
    f->sampleRate = rate;
    f->sampleFormat = format;
    return f;
}

struct PreviewCase {
    const char* name;
    bool monitor;     // the monitor switch after the Start
    bool createFails; // the player cannot be opened
    int channels;     // of the frames sent
    int format;
    int made;         // players made over two frames
    int bytes;        // bytes played
};

class PreviewAudio : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewAudio, PlaysWhatFitsAndPassesEverythingOn)
{
    const PreviewCase& c = GetParam();
    PlayerLog log;
    log.createFails = c.createFails;
    PreviewAudioCommander stage(nullptr);
    SharedCollectingSink out;
    stage.connect(&out, 0, 0);
    stage.connect(&out, 3, 3);
    stage.setFallbackFormat(44100, 2);
    stage.setPlayerFactory([&log] { return new FakePlayer(log); });
    auto* start = new CommandPacket;
    start->kind = CommandPacket::Start;
    stage.deliverCommandPacket(start, 0);
    AudioPreviewSetCmd monitor(c.monitor);
    stage.execCommand(&monitor);

    stage.ReceivePacket(pcm(c.channels, 44100, c.format), 0);
    stage.ReceivePacket(pcm(c.channels, 44100, c.format), 3);
    EXPECT_EQ(log.made, c.made);
    EXPECT_EQ(log.bytes, c.bytes);
    if (log.created > 0) {
        EXPECT_EQ(log.createRate, 44100);
        EXPECT_EQ(log.createChannels, 2);
        EXPECT_EQ(log.createBits, 16);
    }
    std::lock_guard<std::mutex> lock(out.mutex);
    EXPECT_EQ(out.markerPins, std::vector<int>{0}) << "the Start on its own pin";
    EXPECT_EQ(out.pins, (std::vector<int>{0, 3})) << "both frames, each on its own pin";
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewAudio,
                         ::testing::Values(PreviewCase{"Plays", true, false, 2, SampleS16Le, 1, 800},
                                           PreviewCase{"MonitorOff", false, false, 2, SampleS16Le, 0, 0},
                                           PreviewCase{"OpenFailsOnce", true, true, 2, SampleS16Le, 1, 0},
                                           PreviewCase{"OtherChannelCount", true, false, 1, SampleS16Le, 1, 0},
                                           PreviewCase{"OtherSampleFormat", true, false, 2, SampleF32Le, 1, 0}),
                         [](const ::testing::TestParamInfo<PreviewCase>& info) { return info.param.name; });

TEST(PreviewAudioPlayer, SwitchingOffAndStoppingCloseThePlayer)
{
    PlayerLog log;
    PreviewAudioCommander stage(nullptr);
    SharedCollectingSink out;
    stage.connect(&out, 0, 0);
    stage.setFallbackFormat(48000, 2);
    stage.setPlayerFactory([&log] { return new FakePlayer(log); });
    auto* start = new CommandPacket;
    start->kind = CommandPacket::Start;
    stage.deliverCommandPacket(start, 0);
    stage.ReceivePacket(pcm(2, 48000), 0);
    EXPECT_TRUE(stage.hasPlayer());
    AudioPreviewSetCmd off(false);
    stage.execCommand(&off);
    stage.ReceivePacket(pcm(2, 48000), 0);
    EXPECT_FALSE(stage.hasPlayer());
    EXPECT_EQ(log.stopped, 1);
    AudioPreviewSetCmd on(true);
    stage.execCommand(&on);
    stage.ReceivePacket(pcm(2, 48000), 0);
    EXPECT_EQ(log.made, 2);
    auto* stop = new CommandPacket;
    stop->kind = CommandPacket::Stop;
    stage.deliverCommandPacket(stop, 0);
    EXPECT_FALSE(stage.hasPlayer());
    EXPECT_EQ(log.stopped, 2);
    EXPECT_EQ(log.bytes, 800);
}

} // namespace
