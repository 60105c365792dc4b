#include <gtest/gtest.h>

#include "audio/AudioRecorderWAS.h"
#include "audio/CaptureTimeline.h"

namespace {

constexpr double kBytesPerSecond = 48000.0 * 4; // 48 kHz stereo 16-bit

TEST(CaptureTimeline, FirstFrameSitsTwiceItsDurationBeforeTheClockThenFramesFollowOn)
{
    CaptureTimeline t(kBytesPerSecond);
    int correction = 0;
    const int bytes = 6400; // 1/30 s
    const double dur = bytes * 1000.0 / kBytesPerSecond;
    const double first = t.stamp(bytes, bytes, 1000.0, correction);
    EXPECT_DOUBLE_EQ(first, 1000.0 - 2 * dur);
    double prev = first;
    for (int i = 2; i <= 10; ++i) {
        const double s = t.stamp(bytes, static_cast<uint64_t>(bytes) * i, 1000.0 + (i - 1) * dur, correction);
        EXPECT_NEAR(s, prev + dur, 1e-9);
        prev = s;
    }
    EXPECT_EQ(correction, 0);
}

TEST(CaptureTimeline, SteadyDriftBeyondFifteenMillisecondsAsksForCorrection)
{
    for (double lateBy : {-40.0, 40.0}) {
        CaptureTimeline t(kBytesPerSecond);
        int correction = 0;
        const int bytes = 6400;
        const double dur = bytes * 1000.0 / kBytesPerSecond;
        // the clock runs ahead of (or behind) the samples by a steady amount per frame
        for (int i = 1; i <= 300; ++i)
            t.stamp(bytes, static_cast<uint64_t>(bytes) * i, 1000.0 + (i - 1) * (dur + lateBy / 100.0), correction);
        ASSERT_GT(std::abs(t.smoothedDrift()), 15.0);
        if (t.smoothedDrift() > 0)
            EXPECT_LT(correction, 0) << "samples are repeated";
        else
            EXPECT_GT(correction, 0) << "samples are dropped";
        EXPECT_EQ(correction, static_cast<int>(-100.0 * t.smoothedDrift()));
    }
}

TEST(CaptureTimeline, PeriodSizeAtThirtyFramesPerSecond)
{
    EXPECT_EQ(AudioRecorderWAS::bytesPerPeriod(48000, 2, 30.0), 6400);
    EXPECT_EQ(AudioRecorderWAS::bytesPerPeriod(44100, 2, 10.0), 17640);
}

} // namespace
