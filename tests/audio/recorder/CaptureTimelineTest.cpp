#include <algorithm>
#include <cstdlib>
#include <vector>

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

#include "audio/CaptureBuffer.h"

namespace {

class CaptureBufferChannels : public ::testing::TestWithParam<int> {};

// Endpoints with more than eight channels have sample frames wider than the old 16-byte
// margin; repeating one must stay inside the buffer (the sanitizer build checks the writes).
TEST_P(CaptureBufferChannels, RepeatedFrameStaysInsideTheBuffer)
{
    const int channels = GetParam();
    const int blockAlign = channels * 2;
    CaptureBuffer buffer(static_cast<size_t>(blockAlign) * 4, blockAlign);
    std::vector<uint8_t> packet(static_cast<size_t>(blockAlign) * 4);
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = static_cast<uint8_t>(i);
    int correction = -3;
    for (int k = 0; k < 3; ++k) {
        buffer.append(packet.data(), packet.size()); // fills the buffer exactly each time
        buffer.correct(correction);
        ASSERT_LE(buffer.fill(), buffer.capacity());
    }
    EXPECT_EQ(correction, 0);
    EXPECT_EQ(buffer.fill(), 3 * packet.size() + 3 * static_cast<size_t>(blockAlign));
    // the repeated frame is a copy of the last one
    const uint8_t* end = buffer.data() + buffer.fill();
    EXPECT_EQ(std::vector<uint8_t>(end - blockAlign, end), std::vector<uint8_t>(end - 2 * blockAlign, end - blockAlign));
}

INSTANTIATE_TEST_SUITE_P(Widths, CaptureBufferChannels, ::testing::Values(1, 2, 8, 9, 16, 32));

// A sound server may hand over a device period's data in many small pieces (on a loaded
// machine it does): the correction still takes one sample frame per period's worth of data, so
// the sound is not sped up or slowed down by more than that while a drift is corrected.
TEST(CaptureBuffer, OneCorrectionStepPerPacketOfDataHoweverItIsSplit)
{
    const int blockAlign = 4;            // 16-bit stereo
    const size_t packet = 480 * 4;        // 10 ms at 48 kHz
    struct Case {
        size_t piece;
        int correction;
    };
    for (const Case c : {Case{192, 1000}, Case{192, -1000}, Case{packet, 1000}, Case{4 * packet, 1000}}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << c.piece << " bytes, correction " << c.correction);
        CaptureBuffer buffer(packet, blockAlign, packet);
        std::vector<uint8_t> piece(c.piece, 7);
        int correction = c.correction;
        size_t appended = 0;
        while (appended < 100 * packet) { // one second
            buffer.append(piece.data(), piece.size());
            appended += piece.size();
            buffer.correct(correction);
        }
        const int steps = std::abs(c.correction - correction);
        // one step a packet, and never more than the pieces allow
        EXPECT_LE(steps, 100);
        EXPECT_GE(steps, static_cast<int>(std::min<size_t>(100, appended / c.piece)) - 1);
        const long long change = (c.correction < 0 ? 1LL : -1LL) * steps * blockAlign;
        EXPECT_EQ(static_cast<long long>(buffer.fill()), static_cast<long long>(appended) + change);
    }
}

TEST(CaptureBuffer, DropAndSilence)
{
    CaptureBuffer buffer(8, 4);
    buffer.append(nullptr, 12);
    EXPECT_EQ(buffer.fill(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(buffer.data()[i], 0);
    int correction = 2;
    buffer.correct(correction);
    EXPECT_EQ(buffer.fill(), 8u);
    EXPECT_EQ(correction, 1);
    buffer.clear();
    buffer.correct(correction); // nothing to drop
    EXPECT_EQ(correction, 1);
}

} // namespace

namespace {

TEST(CaptureTimeline, LagIsNoneWhileTheDeviceKeepsPaceAndGrowsWithTheClockWhileNothingComes)
{
    CaptureTimeline t(kBytesPerSecond);
    int correction = 0;
    const int bytes = 6400; // 1/30 s
    const double dur = bytes * 1000.0 / kBytesPerSecond;
    EXPECT_EQ(t.lagMs(0, 5000.0, dur), 0.0) << "no frame yet: nothing to lag behind";
    uint64_t total = 0;
    double last = 0.0;
    for (int i = 0; i < 30; ++i) {
        total += bytes;
        last = 1000.0 + i * dur;
        t.stamp(bytes, total, last, correction);
        EXPECT_NEAR(t.lagMs(total, last, dur), 0.0, 1e-6);
    }
    // Twenty seconds without a byte (a device gone, the process stopped).
    EXPECT_NEAR(t.lagMs(total, last + 20000.0, dur), 20000.0, 1e-6);
    // Silence of that length brings the sound up to the clock: the next frame follows on.
    const auto silence = static_cast<uint64_t>(20000.0 * kBytesPerSecond / 1000.0);
    EXPECT_NEAR(t.lagMs(total + silence, last + 20000.0, dur), 0.0, 1e-6);
}

} // namespace
