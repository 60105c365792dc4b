// The sound clock of a paced capture, driven pass by pass as the capture thread drives it: what
// the server delivers is read (unless a gap is to be filled first), a gap or a lost device is
// filled with silence, and one frame goes out per pass.
#include "audio/SoundClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace sound_clock_test {

constexpr double kBytesPerSecond = 48000.0 * 4; // 48 kHz stereo 16-bit
constexpr int kBlockAlign = 4;
constexpr double kPeriodMs = 1000.0 / 30.0;
constexpr size_t kPerPeriod = 6400;
constexpr size_t kSecond = 192000;
constexpr uint64_t kPiece = 1920; // the server's 10 ms fragments
constexpr double kGapMs = 1000.0;
constexpr double kKeptMs = 5000.0;

// The capture thread's side: a server that holds sound in fragments, a clock in ms.
struct Capture {
    SoundClock clock{kBytesPerSecond, kBlockAlign, kPeriodMs, kPerPeriod, kGapMs, kKeptMs};
    std::deque<uint64_t> server; // fragments waiting to be read
    double now = 1000.0;
    double owed = 0.0; // ms of sound the device made that is not yet a whole fragment
    bool lost = false;

    std::vector<size_t> frames; // sizes of the frames sent, sound and silence
    uint64_t silence = 0;
    uint64_t late = 0;        // bytes the clock left out
    double lateTold = 0.0;    // ms of late sound the clock reported
    int fillingsTold = 0;

    // ms pass, the device delivering all along (delivering) or not; a pass at the end unless the
    // thread stands still (passes false).
    void advance(double ms, bool delivering, bool passes = true)
    {
        now += ms;
        if (delivering) {
            owed += ms;
            while (owed >= 10.0) {
                server.push_back(kPiece);
                owed -= 10.0;
            }
        }
        if (passes)
            pass();
    }
    void run(double ms, bool delivering)
    {
        for (double t = 0.0; t + kPeriodMs <= ms + 1e-9; t += kPeriodMs)
            advance(kPeriodMs, delivering);
    }

    void sendFrame(size_t bytes)
    {
        frames.push_back(bytes);
        clock.stamp(static_cast<int>(bytes), now);
    }
    void pass()
    {
        const auto sendSilence = [this](uint64_t bytes) {
            silence += bytes;
            sendFrame(bytes);
        };
        if (lost) {
            server.clear();
            clock.fillSilence(now, 0.0, sendSilence);
            return;
        }
        uint64_t pending = 0;
        for (uint64_t piece : server)
            pending += piece;
        const double pendingMs = clock.msOf(pending);
        const double gapMs = clock.gapMs(now, pendingMs);
        size_t gathered = 0;
        while (!clock.isGap(gapMs) && !server.empty()) {
            const uint64_t piece = server.front();
            server.pop_front();
            if (clock.take(piece, now))
                gathered += piece;
            else
                late += piece;
            if (clock.frameFull(gathered))
                break;
        }
        if (gathered > 0)
            lateTold += clock.soundKept();
        if (clock.isGap(gapMs)) {
            fillingsTold += clock.startFilling() ? 1 : 0;
            clock.fillGap(now, pendingMs, sendSilence);
            return;
        }
        if (gathered > 0)
            sendFrame(gathered);
    }

    // How far the sound sent lies behind the clock, less what waits at the server (ms).
    double behindMs() const
    {
        uint64_t pending = 0;
        for (uint64_t piece : server)
            pending += piece;
        return clock.gapMs(now, clock.msOf(pending));
    }
    size_t largestFrame() const
    {
        size_t most = 0;
        for (size_t f : frames)
            most = std::max(most, f);
        return most;
    }
};

struct Case {
    const char* what;
    std::function<void(Capture&)> script;
    double silenceMs;  // sent as silence, to within a period
    double lateMs;     // left out as late, to within two periods
    int fillingsTold;  // gaps told (once per filling)
    size_t largestFrame;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class SoundClockCases : public testing::TestWithParam<Case> {};

TEST_P(SoundClockCases, KeepsTheSoundOnTheClock)
{
    const Case& c = GetParam();
    Capture capture;
    c.script(capture);
    EXPECT_NEAR(capture.clock.msOf(capture.silence), c.silenceMs, kPeriodMs + 1.0);
    EXPECT_NEAR(capture.clock.msOf(capture.late), c.lateMs, 2 * kPeriodMs);
    EXPECT_NEAR(capture.lateTold, capture.clock.msOf(capture.late), 1e-9) << "every late byte is told, once";
    EXPECT_EQ(capture.fillingsTold, c.fillingsTold);
    EXPECT_EQ(capture.largestFrame(), c.largestFrame);
    // Whatever happened, the stream ends on the clock: nothing owed, nothing ahead.
    EXPECT_LT(std::fabs(capture.behindMs()), 2 * kPeriodMs) << capture.behindMs();
    for (size_t f : capture.frames)
        EXPECT_EQ(f % kBlockAlign, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, SoundClockCases,
    testing::Values(
        // One period of sound a pass: the frames follow the device, nothing is filled or left out.
        Case{"SteadyDelivery", [](Capture& c) { c.run(10000.0, true); }, 0.0, 0.0, 0, 7680},
        // The thread was held up 1.5 s while the device went on: everything waiting is taken at
        // once, a second's worth a frame at most, and none of it is silence or late.
        Case{"LateThreadCatchesUpASecondAFrame",
             [](Capture& c) {
                 c.run(2000.0, true);
                 c.advance(1500.0, true, false);
                 c.run(2000.0, true);
             },
             0.0, 0.0, 0, kSecond},
        // The device gave nothing for 3 s, twice in a row: silence takes its place, told once for
        // the filling; once sound comes again a later gap is told anew.
        Case{"PauseFilledWithSilence",
             [](Capture& c) {
                 c.run(1000.0, true);
                 c.advance(3000.0, false);
                 c.advance(2000.0, false);
                 c.run(1000.0, true);
                 c.advance(1500.0, false);
                 c.run(1000.0, true);
             },
             6500.0, 0.0, 2, kSecond},
        // The process stood still 3 s; the server, which kept nothing of it at first, hands over
        // 2 s it kept once the gap is filled: that sound would run ahead of the clock and is left
        // out, all but what still fits a period and a half ahead.
        Case{"SoundKeptAcrossAStopComesLateAndIsDropped",
             [](Capture& c) {
                 c.run(1000.0, true);
                 c.advance(3000.0, false);
                 for (int i = 0; i < 200; ++i)
                     c.server.push_back(kPiece);
                 c.run(2000.0, true);
             },
             3000.0, 2000.0 - 2.5 * kPeriodMs, 1, kSecond},
        // The device is lost for 2 s from the start and opened again: silence on the clock while
        // it is away (a period of it before the first frame), its sound after, nothing told as a gap.
        Case{"Reconnect",
             [](Capture& c) {
                 c.lost = true;
                 c.run(2000.0, true);
                 c.lost = false;
                 c.run(2000.0, true);
             },
             2000.0, 0.0, 0, 7680}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

// Sound ahead of the clock is late only while the server may still hand over what it kept
// through a filled gap; later the same sound is kept.
TEST(SoundClock, SoundAheadOfTheClockIsLateOnlyWhileKeptSoundMayStillCome)
{
    Capture capture;
    capture.run(1000.0, true);
    capture.advance(3000.0, false);
    const double ahead = capture.now;
    EXPECT_FALSE(capture.clock.take(static_cast<uint64_t>(kBytesPerSecond), ahead));
    EXPECT_TRUE(capture.clock.take(static_cast<uint64_t>(kBytesPerSecond), ahead + kKeptMs));
}

} // namespace sound_clock_test
