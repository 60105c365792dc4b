// The first broadcast: the program's own commander tree, from the built-in test camera (or the
// desktop of an X server) and a tone played into the sound server, to an nginx ingest that
// records what it receives; the recording is then judged as a viewer's player would judge it.
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/RecordingProbe.h"
#include "tests/capture/desktop/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

struct Expected {
    int width = 0, height = 0;
    double frameRate = 0.0;
    int keyFramesEvery = 0;
    double onAirSeconds = 0.0;
};

Expected levelOf(GlobalCommander& root, int level)
{
    auto general = root.settingsRoot().getGeneralSettings(level);
    Expected e;
    e.width = general->getWidgetWidth();
    e.height = general->getWidgetHeight();
    e.frameRate = general->getFramesPerSecond();
    e.keyFramesEvery = general->getKeyFramesEvery();
    return e;
}

std::string joined(const std::vector<QString>& texts)
{
    std::string out;
    for (const QString& t : texts)
        out += "[" + t.toStdString() + "] ";
    return out;
}

// One H.264 and one AAC stream at the level's size and rate, key frames on the encoder's grid,
// sound and pictures side by side for as long as the broadcast was on air, decoding cleanly,
// carrying the tone.
// fromStart: the recording holds a whole broadcast, not the part after a reconnection.
void expectLiveStream(const std::string& file, const std::string& work, const Expected& e, bool fromStart = true)
{
    SCOPED_TRACE(file);
    const Recording r = probeRecording(file, work);
    ASSERT_EQ(r.count("video"), 1);
    ASSERT_EQ(r.count("audio"), 1);
    const StreamInfo& video = *r.stream("video");
    const StreamInfo& audio = *r.stream("audio");
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(video.width, e.width);
    EXPECT_EQ(video.height, e.height);
    ASSERT_GT(r.video.size(), 10u);
    ASSERT_GT(r.audio.size(), 10u);

    const double frame = 1.0 / e.frameRate;
    const double videoSpan = r.video.back().time - r.video.front().time;
    const double measuredRate = double(r.video.size() - 1) / videoSpan;
    EXPECT_NEAR(measuredRate, e.frameRate, e.frameRate * 0.05);

    // Key frames: the first picture, then every keyFramesEvery pictures.
    ASSERT_TRUE(r.video.front().key);
    size_t lastKey = 0;
    for (size_t i = 1; i < r.video.size(); ++i)
        if (r.video[i].key) {
            EXPECT_EQ(i - lastKey, size_t(e.keyFramesEvery)) << "key frame at picture " << i;
            lastKey = i;
        }
    EXPECT_GT(lastKey, 0u) << "one key frame only";

    std::printf("%s: %zu pictures at %.2f/s over %.2f s, sound from %.3f s over %.2f s, %.2f s on air\n",
                file.c_str(), r.video.size(), measuredRate, r.span(r.video), r.audio.front().time, r.span(r.audio),
                e.onAirSeconds);
    // Sound and pictures start together (after a reconnection the pictures wait for a key
    // frame); at the end each stream stops at its own last frame.
    EXPECT_LE(std::abs(r.audio.front().time - r.video.front().time),
              fromStart ? frame : e.keyFramesEvery / e.frameRate);
    const double audioEnd = r.audio.back().time + r.audio.back().duration;
    const double videoEnd = r.video.back().time + frame;
    EXPECT_LE(std::abs(audioEnd - videoEnd), 0.3);
    if (fromStart) {
        EXPECT_NEAR(r.span(r.video), e.onAirSeconds, 1.0);
    }

    EXPECT_TRUE(r.decodes) << r.decodeErrors;

    const int rate = 48000;
    const std::vector<int16_t> sound = decodeSound(file, work, rate);
    const Pitch pitch = measurePitch(sound, rate);
    std::printf("%s: the tone sounds from %.2f s at %.1f Hz\n", file.c_str(), pitch.soundFrom, pitch.frequency);
    EXPECT_NEAR(pitch.frequency, 1000.0, 10.0);
    EXPECT_GT(pitch.rms, 1000.0);
    // The tone is there from the first moments of the recording on.
    EXPECT_GE(pitch.soundFrom, 0.0);
    EXPECT_LE(pitch.soundFrom, 0.2);
    EXPECT_GT(double(sound.size()) / rate - pitch.soundFrom, 0.9 * r.span(r.audio));
}

double seconds(WallClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

class FirstBroadcast : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(studio.pulseReady) << "the sound server or its tone did not start";
        ASSERT_TRUE(studio.keyringReady) << "the private Secret Service did not start";
        ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    }

    // Go Live, some seconds on air, Stop; the time on air.
    double broadcast(int channelSeconds)
    {
        EXPECT_TRUE(studio.loopbackPicked) << "the sound server offers no loopback";
        EXPECT_TRUE(studio.passwordKept) << "the account password did not reach the keyring";
        const auto onAir = studio.goLive();
        EXPECT_NE(onAir, WallClock::time_point{}) << "not on air; messages: " << joined(studio.seen.messages)
                                              << " progress: " << joined(studio.seen.progress);
        if (onAir == WallClock::time_point{})
            return 0.0;
        runFor(channelSeconds * 1000);
        EXPECT_EQ(studio.state(), GlobalCommander::OnAir);
        bool idle = false;
        const auto off = studio.stop(idle);
        EXPECT_TRUE(idle) << "state " << studio.state();
        return seconds(off - onAir);
    }

    // What a user sees of a broadcast that went well.
    void expectQuietRun()
    {
        std::lock_guard<std::mutex> lock(studio.seen.mutex);
        EXPECT_TRUE(studio.seen.messages.empty()) << joined(studio.seen.messages);
        EXPECT_TRUE(studio.seen.errors.empty()) << studio.seen.errors.front();
        ASSERT_FALSE(studio.seen.stopCodes.empty());
        EXPECT_EQ(studio.seen.stopCodes.back(), 0);
    }

    std::string work() const { return studio.home.path().toStdString(); }

    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
};

TEST_F(FirstBroadcast, TestCameraAndToneReachTheIngestAsOneLiveStream)
{
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "first", 1, true);
    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(8);
    expectQuietRun();
    for (const char* text : {"Starting.....", "Get Audio Device List", "Starting Pin Graph", "Stopping....."})
        EXPECT_TRUE(studio.seen.sawProgress(text)) << text << " not among " << joined(studio.seen.progress);
    studio.close();
    nginx.stopServer();
    expectLiveStream(nginx.recording("first"), work(), e);
}

TEST_F(FirstBroadcast, DesktopOfAnXServerReachesTheIngest)
{
    XvfbServer x("800x600x24");
    ASSERT_TRUE(x.ready());
    qputenv("DISPLAY", QByteArray::fromStdString(x.name()));
    GlobalCommander* root = studio.open(false);
    studio.pick(nginx.url("live"), "desk", 1, false);
    // The area the user marked on the screen: all of it.
    CaptureAreaCmd area;
    area.width = 800;
    area.height = 600;
    root->execCommand(&area);
    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(6);
    expectQuietRun();
    studio.close();
    nginx.stopServer();
    expectLiveStream(nginx.recording("desk"), work(), e);
}

TEST_F(FirstBroadcast, MultiStreamLevelSendsEveryProfileAsItsOwnStream)
{
    GlobalCommander* root = studio.open(true);
    const int level = 5; // "Medium + Mobile"
    studio.pick(nginx.url("live"), "multi", level, true);
    const std::vector<int> streams = root->settingsRoot().getStreamLevels(level);
    ASSERT_EQ(streams.size(), 2u);
    // Every profile runs at the rate of the level as a whole, with its own size and key frames.
    const double rate = root->settingsRoot().getGeneralSettings(level)->getFramesPerSecond();
    std::vector<Expected> expected;
    for (int single : streams) {
        expected.push_back(levelOf(*root, single));
        expected.back().frameRate = rate;
    }
    const double onAir = broadcast(8);
    expectQuietRun();
    studio.close();
    nginx.stopServer();
    for (size_t i = 0; i < streams.size(); ++i) {
        expected[i].onAirSeconds = onAir;
        expectLiveStream(nginx.recording(std::string("multi") + settings::levelSuffix(streams[i])), work(), expected[i]);
    }
}

TEST_F(FirstBroadcast, IngestThatGoesAwayAndComesBackGetsTheRestOfTheShow)
{
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "again", 1, true);
    const Expected e = levelOf(*root, 1);
    const auto onAir = studio.goLive();
    ASSERT_NE(onAir, WallClock::time_point{}) << joined(studio.seen.messages);
    runFor(6000);

    // The ingest goes away for a few seconds; what it recorded so far is kept aside.
    nginx.stopServer();
    const std::string first = work() + "/again-first.flv";
    ASSERT_EQ(std::rename(nginx.recording("again").c_str(), first.c_str()), 0);
    runFor(4000);
    ASSERT_TRUE(nginx.startServer());

    // The broadcast finds the ingest again, in place or through a restart, and goes on.
    const std::string second = nginx.recording("again");
    const bool back = runUntil(
        [&] {
            return studio.state() == GlobalCommander::OnAir && rtmptest::readFile(second).size() > 200000;
        },
        60000);
    EXPECT_TRUE(back) << "state " << studio.state() << " messages " << joined(studio.seen.messages);
    runFor(3000);
    bool idle = false;
    studio.stop(idle);
    EXPECT_TRUE(idle);
    {
        std::lock_guard<std::mutex> lock(studio.seen.mutex);
        EXPECT_TRUE(studio.seen.messages.empty()) << joined(studio.seen.messages);
        // The broadcast bar showed the lost connection while the ingest was away.
        const auto& codes = studio.seen.statusCodes;
        EXPECT_NE(std::find(codes.begin(), codes.end(), 3), codes.end());
    }
    studio.close();
    nginx.stopServer();
    expectLiveStream(first, work(), e, false);
    expectLiveStream(second, work(), e, false);
}

TEST_F(FirstBroadcast, IngestThatCannotBeReachedIsToldToTheUser)
{
    studio.open(true);
    // Nothing listens on this port.
    studio.pick("rtmp://127.0.0.1:" + std::to_string(rtmptest::freeLoopbackPort()) + "/live", "nowhere", 1, true);
    studio.post(new StartBroadcastRequestCmd());
    const bool told = runUntil(
        [&] {
            std::lock_guard<std::mutex> lock(studio.seen.mutex);
            return !studio.seen.messages.empty();
        },
        60000);
    ASSERT_TRUE(told) << "state " << studio.state() << " progress " << joined(studio.seen.progress);
    EXPECT_TRUE(runUntil([&] { return studio.state() == GlobalCommander::Idle; }, 10000));
    std::lock_guard<std::mutex> lock(studio.seen.mutex);
    EXPECT_EQ(studio.seen.messages.front(), "Error connecting to server");
    ASSERT_FALSE(studio.seen.stopCodes.empty());
    EXPECT_EQ(studio.seen.stopCodes.back(), 1);
}

} // namespace
