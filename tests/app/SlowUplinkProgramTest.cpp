// A slow uplink under a show of the real program: a relay in front of a real nginx carries the
// studio's bytes at half the show's rate, and later at a quarter of it. The bar must leave
// PERFECT STREAMING within 5 s of the cap and come back to it within 5 s of its end; what airs
// at the ingest stays a bounded time behind the show (the muxer's drop rule), the capped link
// never stands still, and a link that still carries bytes, however slowly, is never called lost.
#include "tests/app/RelayedShowProgram.h"
#include "tools/rtmp/FlvFile.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace programtest;

namespace {

// The relay's receive buffer is small, so that what it carries is acknowledged in small steps.
class SlowUplinkProgram : public RelayedShowProgram {
protected:
    SlowUplinkProgram() : RelayedShowProgram("slow-uplink-program", 2048) {}

    // The media time nginx has recorded so far (ms), -1 before any picture.
    double recordedMediaTime() const
    {
        const std::vector<rtmptest::FlvTag> tags = rtmptest::readFlv(nginx.recording("demo"));
        for (auto it = tags.rbegin(); it != tags.rend(); ++it)
            if (it->isVideoFrame())
                return it->time;
        return -1.0;
    }

    // How far behind the show the ingest is (ms), against the moment the baseline was taken.
    double ingestDelay()
    {
        const double recorded = recordedMediaTime();
        if (recorded < 0.0)
            return -1.0;
        return static_cast<double>(show.elapsed()) - recorded - baseline;
    }

    // The bar's status lines logged since the log was that long.
    QStringList statusesSince(qsizetype from) const
    {
        QStringList shown;
        const QString text = log().mid(from);
        const QString key = "BroadcastDialogCommander: the status shows \"";
        for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
            const qsizetype start = at + key.size();
            shown << text.mid(start, text.indexOf('"', start) - start);
        }
        return shown;
    }

    // Waits up to limitMs for the show to be well again after `from` (PERFECT, or only the
    // machine's own load); the time it took (ms), -1 when it was not.
    qint64 timeToHealthy(qsizetype from, int limitMs)
    {
        QElapsedTimer clock;
        clock.start();
        return waitFor([&] { return healthyOrLoadedSince(from); }, limitMs) ? clock.elapsed() : -1;
    }

    // Waits up to limitMs for a status line since `from` for which `wanted` holds; the time it
    // took (ms), -1 when none came.
    qint64 timeToStatus(qsizetype from, const std::function<bool(const QString&)>& wanted, int limitMs)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 at = -1;
        waitFor(
            [&] {
                const QStringList shown = statusesSince(from);
                if (std::any_of(shown.begin(), shown.end(), wanted))
                    at = clock.elapsed();
                return at >= 0;
            },
            limitMs);
        return at;
    }

    // Keeps the cap for holdMs and returns the largest delay seen at the ingest; stillMs is the
    // longest time the relay carried nothing meanwhile.
    double holdCap(int holdMs, qint64& stillMs)
    {
        QElapsedTimer clock;
        clock.start();
        double worst = 0.0;
        int64_t carried = proxy.carried();
        qint64 movedAt = 0;
        stillMs = 0;
        waitFor(
            [&] {
                worst = std::max(worst, ingestDelay());
                const qint64 now = clock.elapsed();
                if (proxy.carried() != carried) {
                    carried = proxy.carried();
                    movedAt = now;
                }
                stillMs = std::max(stillMs, now - movedAt);
                return now >= holdMs;
            },
            holdMs + 1000);
        return worst;
    }

    QElapsedTimer show;
    double baseline = 0.0;
};

const QString kSlow = "INTERNET TO SLOW FOR QUALITY";
const QString kLinkLost = "link lost";
// The show's delay at the ingest must stay below this: the muxer's queue limit (300 pictures,
// 10 s at 30 a second), the second the system's send queue may hold, the wait for the key frame
// after a drop, with room for a loaded machine. Unbounded, a minute at half the rate or 40 s at
// a quarter would leave the ingest 30 s behind.
constexpr double kDelayBoundMs = 20000.0;
// A capped link carries the show's bytes all along: the writer always has some waiting for it.
// One that stands still this long waits for something that does not come (an Acknowledgement the
// ingest does not owe yet, once), and the ingest falls behind by all of it.
constexpr qint64 kStillBoundMs = 5000;

TEST_F(SlowUplinkProgram, TheBarFollowsTheCapBothWaysTheDelayStaysBoundedAndASlowLinkIsNotLost)
{
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return recordedMediaTime() > 3000.0; }, 60000))
        << "nothing reached the ingest\n" << log().toStdString();
    show.start();
    baseline = static_cast<double>(show.elapsed()) - recordedMediaTime();

    // The show's own rate, measured at the relay over 10 s of an uncapped show.
    const int64_t carriedBefore = proxy.carried();
    QElapsedTimer measuring;
    measuring.start();
    waitFor([&] { return measuring.elapsed() >= 10000; }, 11000);
    const double rate = static_cast<double>(proxy.carried() - carriedBefore) * 1000.0 / measuring.elapsed();
    ASSERT_GT(rate, 10000.0) << "the show carries too little to be capped";
    ASSERT_TRUE(statusesSince(0).filter(kSlow).isEmpty()) << log().toStdString();
    baseline = static_cast<double>(show.elapsed()) - recordedMediaTime();
    std::printf("the show carries %.0f bytes a second\n", rate);

    // Half the show's rate.
    qsizetype from = log().size();
    proxy.capRate(static_cast<int64_t>(rate / 2));
    const qint64 slowAfter = timeToStatus(from, [](const QString& s) { return s == kSlow; }, 15000);
    ASSERT_GE(slowAfter, 0) << "the bar never told the slow link\n" << log().toStdString();
    qint64 stillAtHalf = 0;
    const double worstAtHalf = holdCap(60000, stillAtHalf);
    from = log().size();
    proxy.capRate(0);
    const qint64 perfectAfter = timeToHealthy(from, 30000);
    std::printf("half rate: slow shown after %lld ms, ingest at most %.0f ms behind, the link still for at most %lld ms, "
                "PERFECT %lld ms after the cap\n",
                static_cast<long long>(slowAfter), worstAtHalf, static_cast<long long>(stillAtHalf),
                static_cast<long long>(perfectAfter));
    EXPECT_LE(slowAfter, 5000);
    ASSERT_GE(perfectAfter, 0) << "never PERFECT again\n" << log().toStdString();
    EXPECT_LE(perfectAfter, 5000);
    EXPECT_LT(worstAtHalf, kDelayBoundMs) << log().toStdString();
    EXPECT_LT(stillAtHalf, kStillBoundMs) << log().toStdString();
    EXPECT_TRUE(log().contains("ThreadWrapperCommander: Muxer[")) << "the muxer never dropped for the link";
    EXPECT_FALSE(log().contains(kLinkLost)) << log().toStdString();

    // A quarter of the show's rate, for longer than the transport's time-out (20 s): bytes still
    // arrive, so the link is slow, not lost.
    ASSERT_TRUE(waitFor([&] { return ingestDelay() < 3000.0; }, 30000)) << "the ingest did not catch up\n"
                                                                           << log().toStdString();
    from = log().size();
    proxy.capRate(static_cast<int64_t>(rate / 4));
    qint64 stillAtQuarter = 0;
    const double worstAtQuarter = holdCap(40000, stillAtQuarter);
    proxy.capRate(0);
    const qint64 backAfter = timeToHealthy(from, 30000);
    std::printf("quarter rate: ingest at most %.0f ms behind, the link still for at most %lld ms, PERFECT %lld ms "
                "after the cap\n",
                worstAtQuarter, static_cast<long long>(stillAtQuarter), static_cast<long long>(backAfter));
    EXPECT_FALSE(log().contains(kLinkLost)) << log().toStdString();
    EXPECT_FALSE(log().contains("acknowledged nothing")) << log().toStdString();
    EXPECT_EQ(log().count("RTMPWriterCommander::Connect successful"), 1) << "the link was repaired: it was called lost";
    EXPECT_GE(backAfter, 0) << log().toStdString();
    EXPECT_LT(worstAtQuarter, kDelayBoundMs) << log().toStdString();
    EXPECT_LT(stillAtQuarter, kStillBoundMs) << log().toStdString();
    keepScreenshot("slow_uplink_back_to_perfect");
    expectCleanExitOnTerm();
}

} // namespace
