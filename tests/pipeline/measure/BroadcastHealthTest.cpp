#include "pipeline/BroadcastHealth.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {
using B = BroadcastStatus;
using F = HealthFault;

// One fact broken in a window's facts.
using Break = std::function<void(HealthFacts&)>;

const Break lost = [](HealthFacts& f) { f.connectionLost = true; };
const Break silent = [](HealthFacts& f) { f.ingestSilent = true; };
const Break slow = [](HealthFacts& f) { f.backlogMs = BroadcastHealth::kSlowBacklogMs + 1.0; };
const Break dropped = [](HealthFacts& f) { f.mediaDropped = true; };
const Break longQueue = [](HealthFacts& f) { f.muxerQueueLong = true; };
const Break loaded = [](HealthFacts& f) { f.processorLoad = 81.0; };
const Break noSound = [](HealthFacts& f) { f.soundDelivers = false; };
const Break frozen = [](HealthFacts& f) { f.picturesFresh = false; };
const Break apart = [](HealthFacts& f) { f.audioVideoApartMs = f.frameMs + 1.0; };
const Break rateLow = [](HealthFacts& f) { f.ratesHeld = false; };

HealthFacts healthy()
{
    HealthFacts f;
    f.backlogMs = 200.0;
    f.processorLoad = 30.0;
    f.audioVideoApartMs = 20.0;
    return f;
}

struct Case {
    std::string name;
    std::vector<Break> broken;
    HealthVerdict shown; // once the fault has had time to show
    double showsAfterMs; // how long the fault must last first
};
std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

class EachFault : public ::testing::TestWithParam<Case> {};

// A healthy show, then windows of one second with the case's facts broken for 10 s, then healthy
// again: the status follows within 5 s both ways, and says which fact failed.
TEST_P(EachFault, ShowsWithinFiveSecondsAndClearsWithinFiveSeconds)
{
    const Case& c = GetParam();
    BroadcastHealth health;
    double t = 0.0;
    for (; t < 5000.0; t += 1000.0)
        ASSERT_EQ(health.update(healthy(), t), HealthVerdict{}) << t;
    const double brokenAt = t;
    double shownAt = -1.0;
    for (; t < brokenAt + 10000.0; t += 1000.0) {
        HealthFacts f = healthy();
        for (const Break& b : c.broken)
            b(f);
        const HealthVerdict v = health.update(f, t);
        if (t - brokenAt < c.showsAfterMs) {
            EXPECT_EQ(v, HealthVerdict{}) << "at " << t << ": a fault of the show's own must last first";
            continue;
        }
        EXPECT_EQ(v, c.shown) << "at " << t;
        if (shownAt < 0.0 && v == c.shown)
            shownAt = t;
    }
    ASSERT_GE(shownAt, 0.0);
    EXPECT_LE(shownAt - brokenAt, 5000.0 - 1000.0) << "a window's length to spare";
    const double healedAt = t;
    double perfectAt = -1.0;
    for (; t < healedAt + 10000.0; t += 1000.0) {
        const HealthVerdict v = health.update(healthy(), t);
        if (perfectAt < 0.0 && v == HealthVerdict{})
            perfectAt = t;
        if (perfectAt < 0.0)
            EXPECT_EQ(v, c.shown) << "at " << t << ": the status stays until PERFECT, it does not wander";
        else
            EXPECT_EQ(v, HealthVerdict{}) << "at " << t;
    }
    ASSERT_GE(perfectAt, 0.0);
    EXPECT_LE(perfectAt - healedAt, 5000.0 - 1000.0);
}

constexpr double kOwn = BroadcastHealth::kOnsetMs;

INSTANTIATE_TEST_SUITE_P(
    Facts, EachFault,
    ::testing::Values(
        Case{"ConnectionLost", {lost}, {B::Connection, F::ConnectionLost}, 0.0},
        Case{"IngestSilent", {silent}, {B::Connection, F::IngestSilent}, 0.0},
        Case{"SlowLink", {slow}, {B::Bandwidth, F::SlowLink}, 0.0},
        Case{"MediaDropped", {dropped}, {B::Bandwidth, F::MediaDropped}, 0.0},
        Case{"MuxerQueueLong", {longQueue}, {B::Bandwidth, F::MuxerQueueLong}, 0.0},
        Case{"ProcessorLoad", {loaded}, {B::Processor, F::ProcessorLoad}, 0.0},
        Case{"SoundSilent", {noSound}, {B::Processor, F::SoundSilent}, kOwn},
        Case{"PictureFrozen", {frozen}, {B::Processor, F::PictureFrozen}, kOwn},
        Case{"AudioVideoApart", {apart}, {B::Processor, F::AudioVideoApart}, kOwn},
        Case{"RateLow", {rateLow}, {B::Processor, F::RateLow}, kOwn},
        // Several at once: the worst shows.
        Case{"SlowLinkAndLoadedShowSlowLink", {loaded, slow}, {B::Bandwidth, F::SlowLink}, 0.0},
        Case{"LostAndSlowAndNoSoundShowLost", {noSound, slow, lost}, {B::Connection, F::ConnectionLost}, 0.0},
        Case{"SilentIngestOverDrops", {dropped, silent}, {B::Connection, F::IngestSilent}, 0.0},
        Case{"NoSoundOverFrozenPicture", {frozen, noSound}, {B::Processor, F::SoundSilent}, kOwn},
        Case{"LoadOverLowRate", {rateLow, loaded}, {B::Processor, F::ProcessorLoad}, 0.0}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// What is not a fault.
TEST(BroadcastHealth, BoundaryFactsHold)
{
    BroadcastHealth health;
    HealthFacts f = healthy();
    f.backlogMs = BroadcastHealth::kSlowBacklogMs; // at the bound, not past it
    f.processorLoad = BroadcastHealth::kProcessorLimit;
    f.audioVideoApartMs = f.frameMs; // a frame apart is within a frame
    for (double t = 0.0; t < 10000.0; t += 1000.0)
        EXPECT_EQ(health.update(f, t), HealthVerdict{}) << t;
    f.backlogMs = -1.0; // no writer can tell
    f.audioVideoApartMs = -1.0;
    EXPECT_EQ(health.update(f, 10000.0), HealthVerdict{});
}

// A fact of the show's own that fails now and then, never for the onset time, is no fault.
TEST(BroadcastHealth, AnOwnFactFailingInSingleWindowsNeverShows)
{
    BroadcastHealth health;
    for (double t = 0.0; t < 20000.0; t += 1000.0) {
        HealthFacts f = healthy();
        if (static_cast<int>(t / 1000.0) % 2 == 0)
            f.ratesHeld = false;
        EXPECT_EQ(health.update(f, t), HealthVerdict{}) << t;
    }
}

// A worse fault on top of a shown one shows at once; when it clears, the one that still fails
// shows at once too (the status steps down, never through PERFECT).
TEST(BroadcastHealth, WorseFaultsShowAtOnceAndStepDownToWhatStillFails)
{
    BroadcastHealth health;
    HealthFacts f = healthy();
    loaded(f);
    EXPECT_EQ(health.update(f, 0.0), (HealthVerdict{B::Processor, F::ProcessorLoad}));
    lost(f);
    EXPECT_EQ(health.update(f, 1000.0), (HealthVerdict{B::Connection, F::ConnectionLost}));
    f.connectionLost = false;
    EXPECT_EQ(health.update(f, 2000.0), (HealthVerdict{B::Processor, F::ProcessorLoad}));
    f.processorLoad = 10.0;
    EXPECT_EQ(health.update(f, 3000.0), (HealthVerdict{B::Processor, F::ProcessorLoad}));
    EXPECT_EQ(health.update(f, 5000.0), HealthVerdict{});
}

// A show without its sound is worse off than a loaded one: the load shows at once, and the
// silence decides once it has lasted.
TEST(BroadcastHealth, LostSoundOutranksTheLoadOnceItHasLasted)
{
    BroadcastHealth health;
    HealthFacts f = healthy();
    loaded(f);
    noSound(f);
    EXPECT_EQ(health.update(f, 0.0), (HealthVerdict{B::Processor, F::ProcessorLoad}));
    EXPECT_EQ(health.update(f, BroadcastHealth::kOnsetMs - 1.0), (HealthVerdict{B::Processor, F::ProcessorLoad}));
    EXPECT_EQ(health.update(f, BroadcastHealth::kOnsetMs), (HealthVerdict{B::Processor, F::SoundSilent}));
}

// A clock that jumps (a suspended machine) neither shows nor clears a fault early.
TEST(BroadcastHealth, RecoveryCountsFromTheFirstHealthyWindow)
{
    BroadcastHealth health;
    HealthFacts f = healthy();
    silent(f);
    EXPECT_EQ(health.update(f, 0.0).status, B::Connection);
    EXPECT_EQ(health.update(healthy(), 100000.0).status, B::Connection);
    EXPECT_EQ(health.update(healthy(), 100000.0 + BroadcastHealth::kRecoveryMs - 1.0).status, B::Connection);
    EXPECT_EQ(health.update(healthy(), 100000.0 + BroadcastHealth::kRecoveryMs).status, B::Perfect);
}

TEST(BroadcastHealth, ResetForgetsTheShownFault)
{
    BroadcastHealth health;
    HealthFacts f = healthy();
    lost(f);
    health.update(f, 0.0);
    health.reset();
    EXPECT_EQ(health.update(healthy(), 1000.0), HealthVerdict{});
}

// The processor's texts: the load itself starts at its first text; any other fault of the
// show's making keeps to the two pieces of advice.
TEST(BroadcastHealth, ShownTextSkipsTheLoadTextForOtherFaults)
{
    const HealthVerdict load{B::Processor, F::ProcessorLoad};
    const HealthVerdict sound{B::Processor, F::SoundSilent};
    const HealthVerdict slowLink{B::Bandwidth, F::SlowLink};
    std::vector<int> loadTexts, soundTexts, slowTexts;
    for (int n = 0; n < 5; ++n) {
        loadTexts.push_back(BroadcastHealth::shownText(load, n));
        soundTexts.push_back(BroadcastHealth::shownText(sound, n));
        slowTexts.push_back(BroadcastHealth::shownText(slowLink, n));
    }
    EXPECT_EQ(loadTexts, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(soundTexts, (std::vector<int>{1, 2, 1, 2, 1}));
    EXPECT_EQ(slowTexts, (std::vector<int>{0, 1, 2, 3, 4}));
}
} // namespace
