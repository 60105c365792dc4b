// Broadcasts from an H.264 recorder box: the program's own commander tree takes the box's
// decoded pictures and sound (mixed with the tone from the speakers) to an nginx ingest; the
// recording is judged with ffprobe and ffmpeg. In the second show the box is unplugged halfway
// and plugged in again, and the show goes on.
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/LiveStreamCheck.h" // Expected, expectedOfLevel
#include "tests/broadcast/RecordingProbe.h"

#include "platform/h264pro/SimulatedBox.h"

#include <gtest/gtest.h>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

const std::string kBoxId = "BMStreaming://H.264 Pro Recorder [0]";

class H264ProBroadcast : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(studio.pulseReady) << "the sound server or its tone did not start";
        ASSERT_TRUE(studio.keyringReady) << "the private Secret Service did not start";
        ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
        h264pro::BoxOptions options;
        options.inputMode = h264pro::fourcc("Hp30");
        box = h264pro::SimulatedBox::create(options);
        h264pro::BoxBus::instance().plugIn(box);
    }
    void TearDown() override { h264pro::BoxBus::instance().unplugAll(); }

    // Opens the studio with the box as its camera, at level 1; the level's expectations.
    Expected openWithBox(const std::string& channel)
    {
        GlobalCommander* root = studio.open(true);
        studio.pick(nginx.url("live"), channel, 1, true);
        auto& g = studio.global();
        g.setCaptureDevice(kBoxId);
        g.setBmh264Width(640);
        g.setBmh264Height(360);
        EXPECT_TRUE(studio.loopbackPicked) << "the sound server offers no loopback";
        return expectedOfLevel(root->settingsRoot(), 1);
    }

    // Stop; the seconds on air since `onAir`.
    double stopShow(WallClock::time_point onAir)
    {
        bool idle = false;
        const auto off = studio.stop(idle);
        EXPECT_TRUE(idle) << "state " << studio.stateName();
        EXPECT_FALSE(box->isCapturing());
        std::lock_guard<std::mutex> lock(studio.seen.mutex);
        EXPECT_TRUE(studio.seen.errors.empty()) << broadcastErrorName(studio.seen.errors.front());
        return std::chrono::duration<double>(off - onAir).count();
    }

    // One stream of pictures at the level's size and rate for the whole show, one AAC stream
    // beside it, decoding cleanly. (The box's own tone is mixed with the speakers', so the
    // recording carries no single tone to measure.)
    void expectShow(const std::string& file, const Expected& e, double onAirSeconds)
    {
        SCOPED_TRACE(file);
        const Recording r = probeRecording(file, studio.home.path().toStdString());
        ASSERT_EQ(r.count("video"), 1);
        ASSERT_EQ(r.count("audio"), 1);
        EXPECT_EQ(r.stream("video")->codec, "h264");
        EXPECT_EQ(r.stream("audio")->codec, "aac");
        EXPECT_EQ(r.stream("video")->width, e.width);
        EXPECT_EQ(r.stream("video")->height, e.height);
        ASSERT_GT(r.video.size(), 10u);
        ASSERT_GT(r.audio.size(), 10u);
        const double span = r.video.back().time - r.video.front().time;
        EXPECT_NEAR(double(r.video.size() - 1) / span, e.frameRate, e.frameRate * 0.05);
        EXPECT_NEAR(r.span(r.video), onAirSeconds, 1.0);
        EXPECT_NEAR(r.span(r.audio), onAirSeconds, 1.0);
        EXPECT_TRUE(r.decodes) << r.decodeErrors;
    }

    std::shared_ptr<h264pro::SimulatedBox> box;
    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
};

TEST_F(H264ProBroadcast, TheBoxsPicturesAndSoundReachTheIngestAsOneStream)
{
    Expected e = openWithBox("box");
    const auto onAir = studio.goLive();
    ASSERT_NE(onAir, WallClock::time_point{}) << "not on air";
    EXPECT_TRUE(runUntil([&] { return box->isCapturing(); }, 10000)) << "the broadcast did not start the box";
    runFor(7000);
    EXPECT_GT(box->videoFramesSent(), 150);
    const double seconds = stopShow(onAir);
    studio.close();
    nginx.stopServer();
    expectShow(nginx.recording("box"), e, seconds);
}

TEST_F(H264ProBroadcast, AnUnpluggedBoxIsPickedUpAgainAndTheShowGoesOn)
{
    Expected e = openWithBox("replug");
    const auto onAir = studio.goLive();
    ASSERT_NE(onAir, WallClock::time_point{}) << "not on air";
    runUntil([&] { return box->videoFramesSent() > 60; }, 10000);
    EXPECT_TRUE(box->isCapturing()) << "the broadcast did not start the box";

    h264pro::BoxBus::instance().unplug(box);
    runFor(1500); // the placeholder picture fills in
    EXPECT_EQ(studio.state(), GlobalCommander::OnAir);
    EXPECT_FALSE(box->isCapturing());
    const std::int64_t before = box->videoFramesSent();
    h264pro::BoxBus::instance().plugIn(box);
    EXPECT_TRUE(runUntil([&] { return box->isCapturing() && box->videoFramesSent() > before + 60; }, 10000))
        << "the box was not started again";
    EXPECT_EQ(studio.state(), GlobalCommander::OnAir);
    const double seconds = stopShow(onAir);
    studio.close();
    nginx.stopServer();

    expectShow(nginx.recording("replug"), e, seconds); // the gap filled with the placeholder
}

} // namespace
