#include "tests/pipeline/measure/MeasureMonitor.h"

#include <gtest/gtest.h>

#include "tests/core/support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
using namespace measure_test;
using B = BroadcastStatus;

TEST(MeasureCommander, FrameRateIsRawForSevenSecondsThenSmoothed)
{
    Monitor m;
    m.start();
    m.video(0.0);
    const int perSecond[] = {30, 30, 30, 15, 30, 30, 30, 15, 15};
    for (int s = 0; s < 9; ++s)
        m.second(s, perSecond[s]);
    const std::vector<int> rates = m.reportedRates();
    ASSERT_EQ(rates.size(), 9u);
    // The first window also holds the picture at 0 s; the dip at 4 s shows as it is.
    const int expected[] = {31000, 30000, 30000, 15000, 30000, 30000, 30000, 27000, 24600};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rates[i], expected[i], 1) << "window " << i + 1;
    EXPECT_EQ(m.totalFrames(), 1 + 30 * 6 + 15 * 3);
}

// The frame-count question has one answer, the monitor's: the camera's frame interval comes with
// the frames, read when the question is asked.
TEST(MeasureCommander, TheFrameCountQuestionCarriesTheCameraInterval)
{
    Monitor m;
    m.start();
    m.video(0.0);
    m.second(0, 30);
    for (double interval : {0.0, 33.4, 125.0}) {
        m.cameraFrameIntervalMs = interval;
        GetTotalFramesCmd query;
        m.measure->execCommand(&query);
        EXPECT_TRUE(query.answered());
        EXPECT_EQ(query.totalFrames, 31);
        EXPECT_DOUBLE_EQ(query.frameIntervalMs, interval);
    }
}

TEST(MeasureCommander, RtmpBitrateAndLoadReachTheBroadcastBar)
{
    Monitor m;
    m.start();
    m.loadPercent = 42.0;
    m.root.bitrate = 1000.0;
    m.video(0.0);
    for (int s = 0; s < 7; ++s)
        m.second(s, 30);
    m.root.bitrate = 2000.0;
    m.second(7, 30);
    const auto bars = m.posted.of<ControlBarSetInfoCmd>();
    ASSERT_EQ(bars.size(), 8u);
    EXPECT_DOUBLE_EQ(bars[0]->extraValue, -1.0);
    EXPECT_EQ(bars[0]->bitrate, 1000);
    EXPECT_EQ(bars[0]->cpuLoad, 0); // no earlier reading to measure against yet
    EXPECT_EQ(bars[1]->cpuLoad, 0); // the load shows one window after it is measured
    EXPECT_EQ(bars[2]->cpuLoad, 42);
    EXPECT_EQ(bars[7]->bitrate, 1200); // 0.8 x 1000 + 0.2 x 2000 once past 7 s
}

// On air the screen saver is held back from the start, kept away at every window, and let go
// at the stop.
TEST(MeasureCommander, ScreenSaverIsKeptAwayWhileOnAir)
{
    Monitor m;
    m.start();
    EXPECT_EQ(m.screenSaver->calls, "b");
    m.video(0.0);
    for (int s = 0; s < 3; ++s)
        m.second(s, 30);
    m.stop();
    EXPECT_EQ(m.screenSaver->calls, "bkkke");
}

struct ElapsedCase {
    double windowAfterMs;
    int hours, minutes, seconds;
};
class ElapsedTime : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTime, CountsAheadBeforeItIsSplit)
{
    Monitor m;
    m.start();
    m.video(0.0);
    m.clock = kClockBase + GetParam().windowAfterMs;
    m.measure->ReceivePacket(videoFrame(1000.0), 0);
    const auto bars = m.posted.of<ControlBarSetInfoCmd>();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->hours, GetParam().hours);
    EXPECT_EQ(bars[0]->minutes, GetParam().minutes);
    EXPECT_EQ(bars[0]->seconds, GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, ElapsedTime,
                         ::testing::Values(ElapsedCase{445.0, 0, 0, 1}, ElapsedCase{1445.0, 0, 0, 2},
                                           ElapsedCase{444.0, 0, 0, 0}, ElapsedCase{3660445.0, 1, 1, 1}));

// The overload is repeated every 3 s while it lasts; once the load is down, two healthy seconds
// bring PERFECT back.
TEST(MeasureCommander, OverloadIsRepeatedAndClearsTwoSecondsAfterTheLastProblem)
{
    Monitor m;
    m.start();
    m.loadPercent = 85.0;
    m.video(0.0);
    for (int s = 0; s < 11; ++s)
        m.second(s, 30);
    m.loadPercent = 10.0; // measured at the window of 12 s
    for (int s = 11; s < 30; ++s)
        m.second(s, 30);
    const std::vector<Status> expected{{B::Perfect, 0, 0.0},      {B::Processor, 0, 2000.0},  {B::Processor, 0, 5000.0},
                                       {B::Processor, 1, 8000.0}, {B::Processor, 2, 11000.0}, {B::Perfect, 0, 14000.0}};
    EXPECT_EQ(m.statuses, expected);
}

TEST(MeasureCommander, LostConnectionWinsAndAsksForOneReconnectPerLoss)
{
    Monitor m;
    m.start();
    m.loadPercent = 90.0;
    m.video(0.0);
    m.clock = kClockBase + 500.0;
    m.exec(NotifyConnectionLostCmd(settings::LevelHigh));
    for (int s = 0; s < 20; ++s)
        m.second(s, 30);
    ASSERT_GE(m.statuses.size(), 2u);
    EXPECT_EQ(m.statuses[1], (Status{B::Connection, 0, 1000.0}));
    for (const Status& s : m.statuses)
        EXPECT_NE(s.code, B::Processor) << s;
    // The first picture more than 10 s after the loss (10 s 500 ms itself is not past it).
    ASSERT_EQ(m.reconnects.size(), 1u);
    EXPECT_NEAR(m.reconnects[0], 10500.0 + 1000.0 / 30, 1e-6);

    m.exec(NotifyConnectionLostCmd(settings::LevelHigh)); // lost again at 20 s
    for (int s = 20; s < 32; ++s)
        m.second(s, 30);
    ASSERT_EQ(m.reconnects.size(), 2u);
    EXPECT_GT(m.reconnects[1], 30000.0);
    EXPECT_LT(m.reconnects[1], 30100.0);

    // Once the writer is back, the overload shows instead.
    m.exec(NotifyConnectionLostReconnectSuccessfullCmd(settings::LevelHigh));
    m.second(32, 30);
    EXPECT_EQ(m.statuses.back(), (Status{B::Processor, 0, 33000.0}));
}

// A writer still connected whose ingest acknowledges nothing: the bar leaves the perfect status
// at the next window, and is back to it only once the ingest has acknowledged again for the
// recovery time.
TEST(MeasureCommander, AnIngestThatAcknowledgesNothingIsAConnectionProblemAtTheNextWindow)
{
    Monitor m;
    m.start();
    for (int s = 0; s < 3; ++s)
        m.second(s, 30);
    ASSERT_EQ(m.statuses.size(), 1u);
    EXPECT_EQ(m.statuses[0].code, B::Perfect);
    {
        std::lock_guard<std::mutex> lock(m.root.mutex);
        m.root.peerSilent = true;
    }
    m.second(3, 30);
    ASSERT_EQ(m.statuses.size(), 2u);
    EXPECT_EQ(m.statuses[1], (Status{B::Connection, 0, 4000.0}));
    EXPECT_TRUE(m.reconnects.empty()) << "a silent link is not lost: no repair is asked for";
    {
        std::lock_guard<std::mutex> lock(m.root.mutex);
        m.root.peerSilent = false;
    }
    for (int s = 4; s < 25; ++s)
        m.second(s, 30);
    EXPECT_EQ(m.statuses.back().code, B::Perfect);
    EXPECT_GT(m.statuses.back().at, 4000.0 + BroadcastHealth::kRecoveryMs);
}

// Each request for a repair in place shows the attempt to reconnect on the bar at once; the
// connection texts go on from there.
TEST(MeasureCommander, EveryRepairRequestShowsTheAttemptToReconnectAtOnce)
{
    Monitor m;
    m.start();
    m.video(0.0);
    m.clock = kClockBase + 500.0;
    m.exec(NotifyConnectionLostCmd(settings::LevelHigh));
    for (int round = 0; round < 3; ++round) {
        const double lostAt = m.clock - kClockBase;
        const int from = static_cast<int>(lostAt / 1000.0) + 1;
        for (int s = from; s < from + 11; ++s)
            m.second(s, 30);
        ASSERT_EQ(m.reconnects.size(), static_cast<size_t>(round + 1));
        const double askedAt = m.reconnects.back();
        const auto shown = std::find_if(m.statuses.begin(), m.statuses.end(), [&](const Status& s) {
            return s.at == askedAt && s.code == B::Connection && s.repeat == MeasureCommander::kReconnectingText;
        });
        EXPECT_NE(shown, m.statuses.end()) << "round " << round;
        m.exec(NotifyConnectionLostCmd(settings::LevelHigh)); // the repair failed
    }
}

class LostProfileOutOfRange : public ::testing::TestWithParam<int> {};

TEST_P(LostProfileOutOfRange, IsIgnored)
{
    Monitor m;
    m.start();
    m.video(0.0);
    m.exec(NotifyConnectionLostCmd(settings::qualityLevelNumber(GetParam())));
    m.exec(NotifyConnectionLostReconnectSuccessfullCmd(settings::qualityLevelNumber(GetParam())));
    m.exec(NotifyConnectionLostCmd(settings::qualityLevelNumber(GetParam())));
    for (int s = 0; s < 12; ++s)
        m.second(s, 30);
    EXPECT_TRUE(m.reconnects.empty());
    EXPECT_EQ(m.statuses, (std::vector<Status>{{B::Perfect, 0, 0.0}}));
}

INSTANTIATE_TEST_SUITE_P(Indices, LostProfileOutOfRange, ::testing::Values(-1, 11, 1000));

TEST(MeasureCommander, MuxerDropsAndALongMuxerQueueShowAsFallingBehind)
{
    Monitor m;
    m.s.global().setAntilagUse(false);
    m.s.global().setMuxerQueueSizeMax(50);
    m.start();
    m.video(0.0);
    m.second(0, 30);
    m.exec(NotifyMuxerInternetDropCmd(0, 0, 250.0, 0.0));
    m.second(1, 30);
    EXPECT_EQ(m.statuses.back(), (Status{B::Bandwidth, 0, 2000.0}));
    // The dropped time no longer rises; two healthy seconds later the status clears.
    for (int s = 2; s < 4; ++s)
        m.second(s, 30);
    EXPECT_EQ(m.statuses.back().code, B::Bandwidth);
    m.second(4, 30);
    EXPECT_EQ(m.statuses.back(), (Status{B::Perfect, 0, 5000.0}));
    m.exec(NotifyAudioVideoMuxerQueueSizeCmd(51, 0, settings::LevelMobile));
    m.second(5, 30);
    EXPECT_EQ(m.statuses.back(), (Status{B::Bandwidth, 0, 6000.0}));
}

// The show's facts as the monitor gathers them, one at a time: each fault shows within 5 s of
// its start and PERFECT is back within 5 s of its end.
struct FactCase {
    const char* name;
    std::function<void(Monitor&, int second)> healthy; // a second of a healthy show
    std::function<void(Monitor&, int second)> faulty;  // the same second with the fact failing
    Status shown;                                      // the message the fault shows first (time: any)
};

// A second of pictures at 30 a second and sound every 25 ms.
void showSecond(Monitor& m, int s, int pictures = 30, bool sound = true)
{
    for (int j = 1; j <= 40; ++j) {
        const double t = s * 1000.0 + j * 25.0;
        if (sound)
            m.audio(t);
        if (pictures * j % 40 < pictures) // evenly spread, the window's last one last
            m.video(s * 1000.0 + std::ceil(j * pictures / 40.0) * 1000.0 / pictures, j == 40 ? 0 : 1);
    }
}

void confirmUpTo(Monitor& m, double mediaTime)
{
    std::lock_guard<std::mutex> lock(m.root.mutex);
    m.root.confirmedMediaTime = mediaTime;
}

class Facts : public ::testing::TestWithParam<FactCase> {};

TEST_P(Facts, EachFaultShowsWithinFiveSecondsAndClearsWithinFiveSeconds)
{
    const FactCase& c = GetParam();
    Monitor m;
    m.s.root.getBroadcastGeneralSettings()->setFramesPerSecond(30.0);
    m.start();
    for (int s = 0; s < 10; ++s)
        c.healthy(m, s);
    ASSERT_EQ(m.statuses, (std::vector<Status>{{B::Perfect, 0, 0.0}})) << "a healthy show is PERFECT";
    for (int s = 10; s < 20; ++s)
        c.faulty(m, s);
    ASSERT_GE(m.statuses.size(), 2u);
    EXPECT_EQ(m.statuses[1].code, c.shown.code);
    EXPECT_EQ(m.statuses[1].repeat, c.shown.repeat);
    EXPECT_LE(m.statuses[1].at, 15000.0);
    for (const Status& s : m.statuses)
        if (s.at > m.statuses[1].at)
            EXPECT_EQ(s.code, c.shown.code) << s;
    for (int s = 20; s < 30; ++s)
        c.healthy(m, s);
    EXPECT_EQ(m.statuses.back().code, B::Perfect);
    EXPECT_LE(m.statuses.back().at, 25000.0);
}

// At a show of two pictures a second a source's gap between pictures is no standstill; three
// frames without one are.
TEST(MeasureCommanderPictures, ASlowShowsGapBetweenPicturesIsNoStandstill)
{
    Monitor m;
    m.s.root.getBroadcastGeneralSettings()->setFramesPerSecond(2.0);
    m.start();
    for (int s = 0; s < 10; ++s) {
        m.pictureStaleMs = 1200.0;
        showSecond(m, s, 2);
    }
    EXPECT_EQ(m.statuses, (std::vector<Status>{{B::Perfect, 0, 0.0}}));
    for (int s = 10; s < 20; ++s) {
        m.pictureStaleMs = 1600.0 + (s - 10) * 1000.0;
        showSecond(m, s, 2);
    }
    ASSERT_GE(m.statuses.size(), 2u);
    EXPECT_EQ(m.statuses[1].code, B::Processor);
}

INSTANTIATE_TEST_SUITE_P(
    MeasureCommander, Facts,
    ::testing::Values(
        // The ingest confirms the show a moment behind; on a slow link it falls behind by half a
        // second each second.
        FactCase{"SlowLink",
                 [](Monitor& m, int s) {
                     confirmUpTo(m, s * 1000.0 + 800.0);
                     showSecond(m, s);
                 },
                 [](Monitor& m, int s) {
                     confirmUpTo(m, 10000.0 + (s - 10) * 500.0);
                     showSecond(m, s);
                 },
                 {B::Bandwidth, 0, 0.0}},
        // The sound stops while the pictures go on: the advice, not the processor's load.
        FactCase{"SoundStops", [](Monitor& m, int s) { showSecond(m, s); },
                 [](Monitor& m, int s) { showSecond(m, s, 30, false); }, {B::Processor, 1, 0.0}},
        // A selected sound device gives no samples, while the mix goes on without it.
        FactCase{"ADeviceGivesNoSamples",
                 [](Monitor& m, int s) {
                     m.soundSilenceMs = 0.0;
                     showSecond(m, s);
                 },
                 [](Monitor& m, int s) {
                     m.soundSilenceMs = (s - 9) * 1000.0;
                     showSecond(m, s);
                 },
                 {B::Processor, 1, 0.0}},
        // A picture source stands still while its last picture goes on air at the show's rate
        // (a screen cast whose stream stopped, a camera lost behind its placeholder).
        FactCase{"APictureSourceStandsStill",
                 [](Monitor& m, int s) {
                     m.pictureStaleMs = 40.0;
                     showSecond(m, s);
                 },
                 [](Monitor& m, int s) {
                     m.pictureStaleMs = (s - 9) * 1000.0;
                     showSecond(m, s);
                 },
                 {B::Processor, 1, 0.0}},
        // The sent sound and pictures 100 s apart (a suspended machine).
        FactCase{"SoundAndPicturesApart",
                 [](Monitor& m, int s) {
                     {
                         std::lock_guard<std::mutex> lock(m.root.mutex);
                         m.root.audioVideoApartMs = 10.0;
                     }
                     showSecond(m, s);
                 },
                 [](Monitor& m, int s) {
                     {
                         std::lock_guard<std::mutex> lock(m.root.mutex);
                         m.root.audioVideoApartMs = 100000.0;
                     }
                     showSecond(m, s);
                 },
                 {B::Processor, 1, 0.0}},
        // 12 pictures a second of a show of 30.
        FactCase{"RateBelowTheLevels", [](Monitor& m, int s) { showSecond(m, s); },
                 [](Monitor& m, int s) { showSecond(m, s, 12); }, {B::Processor, 1, 0.0}},
        // The repair of a lost link: PERFECT again once it is repaired.
        FactCase{"LostAndRepaired",
                 [](Monitor& m, int s) {
                     if (s == 20)
                         m.exec(NotifyConnectionLostReconnectSuccessfullCmd(settings::LevelHigh));
                     showSecond(m, s);
                 },
                 [](Monitor& m, int s) {
                     if (s == 10)
                         m.exec(NotifyConnectionLostCmd(settings::LevelHigh));
                     showSecond(m, s);
                 },
                 {B::Connection, 0, 0.0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each change of the fact that decides the status is logged once, with the fact.
TEST(MeasureCommander, EachChangeOfTheStatusIsLoggedOnceWithItsFact)
{
    LogCapture capture;
    Monitor m;
    m.start();
    for (int s = 0; s < 5; ++s)
        showSecond(m, s);
    for (int s = 5; s < 15; ++s)
        showSecond(m, s, 30, false);
    for (int s = 15; s < 25; ++s)
        showSecond(m, s);
    const auto lines = capture.infoTexts();
    const auto count = [&](const std::string& text) {
        return std::count(lines.begin(), lines.end(), text);
    };
    EXPECT_EQ(count("MeasureCommander: the status is 2: a sound device gives no samples"), 1);
    EXPECT_EQ(count("MeasureCommander: the status is 0: every fact holds"), 1);
}

// No writer that can tell how far the ingest is, and a show without sound: neither is a fault.
TEST(MeasureCommander, FactsNobodyCanTellAreNoFaults)
{
    Monitor m;
    m.s.root.getBroadcastGeneralSettings()->setFramesPerSecond(30.0);
    m.start();
    for (int s = 0; s < 15; ++s)
        showSecond(m, s, 30, false);
    EXPECT_EQ(m.statuses, (std::vector<Status>{{B::Perfect, 0, 0.0}}));
}

// A Medium + Mobile show: Mobile's 15 pictures a second are its level's rate, not a fault; 8 are.
TEST(MeasureCommander, EachStreamIsJudgedAtItsOwnLevelsRate)
{
    for (const int mobile : {15, 8}) {
        Monitor m;
        m.s.streams(settings::LevelMediumMobile, {"Medium Quality", "Mobile Quality"});
        m.s.root.setCurrentLevel(settings::LevelMediumMobile);
        m.s.root.getGeneralSettings(settings::LevelMedium)->setFramesPerSecond(30.0);
        m.s.root.getGeneralSettings(settings::LevelMobile)->setFramesPerSecond(15.0);
        m.start();
        for (int s = 0; s < 10; ++s)
            for (int j = 1; j <= 30; ++j) {
                const double t = s * 1000.0 + j * 1000.0 / 30;
                if (j * mobile % 30 < mobile)
                    m.video(t, 1, settings::LevelMobile);
                m.video(t, j == 30 ? 0 : 1, settings::LevelMedium);
            }
        if (mobile == 15)
            EXPECT_EQ(m.statuses, (std::vector<Status>{{B::Perfect, 0, 0.0}}));
        else
            EXPECT_EQ(m.statuses.back().code, B::Processor) << mobile;
    }
}

TEST(MeasureCommander, AudioAloneNeverEvaluates)
{
    Monitor m;
    m.start();
    for (int i = 0; i < 250; ++i)
        m.audio(i * 20.0);
    EXPECT_TRUE(m.posted.of<OutPutInfoCmd>().empty());
    EXPECT_TRUE(m.posted.of<ControlBarSetInfoCmd>().empty());
    EXPECT_EQ(m.statuses.size(), 1u);
    EXPECT_EQ(m.out.of(Packet::Audio, 1).size(), 250u);
}

TEST(MeasureCommander, EveryPacketLeavesOnItsOwnPin)
{
    Monitor m;
    m.start();
    std::vector<std::pair<int, double>> sent;
    for (int i = 0; i < 90; ++i) {
        m.video(i * 33.0, i);
        sent.push_back({0, i * 33.0});
        if (i % 2 == 0) {
            m.audio(i * 33.0 + 1.0);
            sent.push_back({1, i * 33.0 + 1.0});
        }
    }
    // A stray input pin has nothing behind it: its packet is refused, not passed on.
    m.measure->ReceivePacket(videoFrame(5000.0), 2);
    m.stop();
    std::vector<std::pair<int, double>> arrived;
    for (const Arrival& a : m.out.all())
        if (a.type != Packet::Command)
            arrived.push_back({a.pin, a.time});
    EXPECT_EQ(arrived, sent);
    for (const Arrival& a : m.out.of(Packet::Video))
        EXPECT_EQ(a.pin, 0);
    EXPECT_EQ(m.out.markers(CommandPacket::Stop).size(), 1u);
}

struct SizeCase {
    int pixelFormat;
    int expectedBytes; // of the picture below, plus 50 bytes of sound
};
class CountedBytes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CountedBytes, DependOnTheEncodedForm)
{
    Monitor m;
    m.start();
    VideoFrame* f = videoFrame(0.0, 0, 10, 10); // 400 bytes long
    f->tag = 1;
    f->pixelFormat = GetParam().pixelFormat;
    f->qtPayloadSize = 111;
    f->ippPayloadSize = 222;
    m.measure->ReceivePacket(f, 0);
    m.audio(10.0, 50);
    m.clock = kClockBase + 1000.0;
    VideoFrame* closing = videoFrame(1000.0); // counts nothing: raw, no IPP payload
    closing->tag = 7;
    m.measure->ReceivePacket(closing, 0);
    const auto infos = m.posted.of<OutPutInfoCmd>();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->bytes, GetParam().expectedBytes + 50);
    EXPECT_EQ(infos[0]->frames, 2);
    EXPECT_EQ(infos[0]->outputTime, 1000);
}

INSTANTIATE_TEST_SUITE_P(Formats, CountedBytes,
                         ::testing::Values(SizeCase{PixelH264QT, 111}, SizeCase{PixelON2, 400},
                                           SizeCase{PixelH264VSOFTS, 400}, SizeCase{PixelH264IPP, 222},
                                           SizeCase{PixelYUV12, 222}));

struct MultiProfile : ::testing::Test {
    void SetUp() override
    {
        m.s.streams(7, {"HD Quality", "Medium Quality", "Mobile Quality"});
        m.s.root.setCurrentLevel(7);
        levels = m.s.root.getStreamLevels(7);
        ASSERT_EQ(levels.size(), 3u);
        ASSERT_TRUE(std::find(levels.begin(), levels.end(), Packet::defaultProfileIndex) == levels.end());
        m.start();
    }
    Monitor m;
    std::vector<int> levels;
};

TEST_F(MultiProfile, TotalFramesIsTheSmallestProfileEachStreamsOwnIsGivenAndStrangersPassUncounted)
{
    const int counts[] = {3, 5, 5};
    int tag = 1;
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < counts[p]; ++i)
            m.video(i * 10.0, tag++, levels[p]);
    m.video(60.0, tag++, Packet::defaultProfileIndex); // a profile without a counter
    m.video(70.0, tag++, Packet::defaultProfileIndex);
    EXPECT_EQ(m.totalFrames(), 3);
    EXPECT_EQ(m.out.of(Packet::Video, 0).size(), 15u);
    // Each stream's own count, for what judges a stream against its own level's rate.
    GetTotalFramesCmd query;
    m.measure->execCommand(&query);
    ASSERT_EQ(query.streams.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(query.streams[p].level, levels[p]);
        EXPECT_EQ(query.streams[p].totalFrames, counts[p]);
    }
}

TEST_F(MultiProfile, OutputReportsCarryTheFiguresOfTheLevelsOwnStream)
{
    // HD, the level's own stream, airs 25 pictures a second, Medium 30 and Mobile 15: the
    // read-outs show HD's.
    int hd = 0;
    for (int s = 0; s < 3; ++s)
        for (int j = 1; j <= 150; ++j) {
            const double t = s * 1000.0 + j * 1000.0 / 150;
            if (j % 6 == 0) {
                m.video(t, j == 150 ? 0 : 1, settings::LevelHd); // the last closes the window and reports
                ++hd;
            }
            if (j % 5 == 0)
                m.video(t, 1, settings::LevelMedium);
            if (j % 10 == 0)
                m.video(t, 1, settings::LevelMobile);
        }
    const auto infos = m.posted.of<OutPutInfoCmd>();
    ASSERT_FALSE(infos.empty());
    EXPECT_NEAR(infos.back()->frameRateMilli, 25000, 500);
    EXPECT_EQ(infos.back()->frames, hd);
    EXPECT_EQ(m.totalFrames(), 45) << "the smallest profile total";
}

TEST(MeasureCommander, AStartResetsTheMeasurements)
{
    Monitor m;
    m.start();
    m.loadPercent = 90.0;
    m.video(0.0);
    m.exec(NotifyConnectionLostCmd(settings::LevelHd));
    for (int s = 0; s < 4; ++s)
        m.second(s, 30);
    m.stop();
    ASSERT_EQ(m.statuses.back().code, B::Connection);

    m.statuses.clear();
    m.loadPercent = 10.0;
    m.start();
    EXPECT_EQ(m.statuses, (std::vector<Status>{{B::Perfect, 0, 4000.0}}));
    EXPECT_EQ(m.totalFrames(), 0);
    // The new broadcast's media time starts again at 0: its windows and clock with it.
    const double restart = 20000.0;
    m.clock = kClockBase + restart;
    for (int i = 0; i <= 60; ++i) {
        m.clock = kClockBase + restart + i * 1000.0 / 30;
        VideoFrame* f = videoFrame(i * 1000.0 / 30);
        f->tag = i % 30 == 0 ? 0 : 1;
        m.measure->ReceivePacket(f, 0);
    }
    EXPECT_EQ(m.statuses.size(), 1u); // neither the old loss nor the old load
    EXPECT_TRUE(m.reconnects.empty());
    const auto bars = m.posted.of<ControlBarSetInfoCmd>();
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.back()->seconds, 2); // elapsed from the new first picture
    EXPECT_EQ(m.totalFrames(), 61);
}

TEST(MeasureCommander, FrameRateRuleWaitsForFiveSecondsOfMediaTime)
{
    Monitor m;
    m.s.root.getCurrentGeneralSettings()->setFramesPerSecond(30.0);
    m.start();
    m.video(0.0);
    for (int s = 0; s < 4; ++s)
        m.second(s, 30);
    m.exec(NotifyVideoEncoderQueueSizeCmd(45));
    EXPECT_TRUE(m.root.rates.empty());
    m.second(4, 30);
    m.exec(NotifyVideoEncoderQueueSizeCmd(45));
    ASSERT_EQ(m.root.rates.size(), 1u);
    EXPECT_DOUBLE_EQ(m.root.rates[0], 28.0); // 20 above the threshold x 0.1 below 30
    m.exec(NotifyVideoEncoderQueueSizeCmd(0));
    ASSERT_EQ(m.root.rates.size(), 2u);
    EXPECT_DOUBLE_EQ(m.root.rates[1], 30.0);
}

TEST(MeasureCommander, RestartIsDueAfterTheIntervalOfClockTime)
{
    Monitor m;
    m.s.global().setRestartStream(true);
    m.s.global().setRestartStreamInterval(1);
    m.start();
    auto restarts = [&m] {
        int n = 0;
        for (BroadcastErrorNotifyCmd* e : m.posted.of<BroadcastErrorNotifyCmd>())
            n += e->code == BroadcastError::AutomaticRestart;
        return n;
    };
    m.video(0.0);
    m.clock = kClockBase + 3600000.0;
    m.measure->ReceivePacket(videoFrame(1000.0), 0);
    EXPECT_EQ(restarts(), 0);
    m.clock = kClockBase + 3600001.0;
    m.measure->ReceivePacket(videoFrame(2000.0), 0);
    EXPECT_EQ(restarts(), 1);
}

TEST(MeasureCommander, MemoryFiguresComeFromTheSourceAtStartAndEachWindow)
{
    Monitor m;
    m.usedKb = 850;
    m.totalKb = 1000;
    m.start();
    auto alerts = m.posted.of<MemoryShortageAlertCmd>();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->level, MemoryShortage::Critical);
    auto infos = m.posted.of<NotifyMemoryInfoCmd>();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_DOUBLE_EQ(infos[0]->memoryUsed, 850.0);
    EXPECT_DOUBLE_EQ(infos[0]->memoryTotal, 1000.0);

    m.usedKb = 100;
    m.video(0.0);
    m.second(0, 30);
    EXPECT_EQ(m.posted.of<NotifyMemoryInfoCmd>().size(), 2u);
    EXPECT_EQ(m.posted.of<MemoryShortageAlertCmd>().size(), 1u);
}

TEST(MeasureCommander, DebugTextsShowRateAndEncoderQueueWhenTheyChange)
{
    Monitor m;
    m.start();
    m.exec(NotifyVideoEncoderQueueSizeCmd(settings::LevelHd)); // debug texts off
    m.exec(DisplayDebugInfoCmd(true));
    m.exec(NotifyVideoEncoderQueueSizeCmd(5));
    m.exec(NotifyVideoEncoderQueueSizeCmd(5));
    m.exec(NotifyVideoEncoderQueueSizeCmd(6));
    m.video(0.0, 0); // rate still 0
    m.second(0, 30);
    m.second(1, 30);
    m.second(2, 30);
    using Text = std::pair<std::string, int>;
    EXPECT_EQ(m.root.texts, (std::vector<Text>{{"H264 encoder queue: 5", 2},
                                               {"H264 encoder queue: 6", 2},
                                               {"OutPut fps: 0.00", 6},
                                               {"OutPut fps: 31.00", 6},
                                               {"OutPut fps: 30.00", 6}}));
}

TEST(MeasureCommander, BandwidthAnswerAndStatisticsCommandsAreAccepted)
{
    Monitor m;
    m.start();
    GetAverageBandWidthCmd bandwidth;
    bandwidth.bandwidth = 77.0;
    m.measure->execCommand(&bandwidth);
    EXPECT_DOUBLE_EQ(bandwidth.bandwidth, 0.0);
    SendStatsCmd stats;
    m.measure->execCommand(&stats);
    WriteStatsToLogCmd write;
    m.measure->execCommand(&write);
    m.stop();
    EXPECT_FALSE(m.measure->isStarted());
}

} // namespace
