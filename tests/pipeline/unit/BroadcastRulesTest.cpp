#include "pipeline/BroadcastRules.h"

#include "core/Commands.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <vector>

namespace {

struct Rules {
    Rules()
        : rules([this] {
              BroadcastRules::Actions a;
              a.changeSourceFps = [this](double maximum, double rate) { changes.push_back({maximum, rate}); };
              a.post = [this](Command* c) { posted.emplace_back(c); };
              a.now = [this] { return clock; };
              a.freeUnusedMemory = [this] { ++freed; };
              return a;
          }())
    {
        rules.start(BroadcastRuleSettings{}, 30.0);
    }
    std::vector<BroadcastError> errors()
    {
        std::vector<BroadcastError> codes;
        for (auto& c : posted)
            if (c->id() == BroadcastErrorNotifyCmd::kId)
                codes.push_back(static_cast<BroadcastErrorNotifyCmd*>(c.get())->code);
        return codes;
    }
    int count(int id)
    {
        int n = 0;
        for (auto& c : posted)
            n += c->id() == id;
        return n;
    }
    std::vector<std::pair<double, double>> changes;
    std::vector<std::unique_ptr<Command>> posted;
    double clock = 10000.0;
    int freed = 0;
    BroadcastRules rules;
};

struct RateCase {
    int ve, p;
    double rate;
};
class FrameRateRule : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameRateRule, QueuesAboveTheThresholdLowerTheRate)
{
    Rules r;
    r.rules.adjustSourceFrameRate(0, 0, GetParam().ve, GetParam().p, 6000.0);
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_DOUBLE_EQ(r.changes[0].first, 30.0);
    EXPECT_NEAR(r.changes[0].second, GetParam().rate, 1e-9);
    EXPECT_NEAR(r.rules.currentRate(), GetParam().rate, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameRateRule,
                         ::testing::Values(RateCase{45, 10, 28.0}, RateCase{300, 300, 3.0}, RateCase{10, 55, 27.0}));

TEST(BroadcastRules, NothingHappensInTheFirstFiveSeconds)
{
    Rules r;
    r.rules.adjustSourceFrameRate(40000, 0, 2000, 2000, 4999.0);
    EXPECT_TRUE(r.changes.empty());
    EXPECT_TRUE(r.posted.empty());
}

TEST(BroadcastRules, SameIntegerPartKeepsTheRateAndDrainingRestoresIt)
{
    Rules r;
    r.rules.adjustSourceFrameRate(0, 0, 41, 0, 6000.0); // 28.4
    ASSERT_EQ(r.changes.size(), 1u);
    r.rules.adjustSourceFrameRate(0, 0, 36, 0, 6000.0); // 28.9: same integer part
    EXPECT_EQ(r.changes.size(), 1u);
    EXPECT_NEAR(r.rules.currentRate(), 28.4, 1e-9);
    r.rules.adjustSourceFrameRate(0, 0, 25, 25, 6000.0);
    ASSERT_EQ(r.changes.size(), 2u);
    EXPECT_EQ(r.changes[1], std::make_pair(30.0, 30.0));
}

TEST(BroadcastRules, RunawayQueueStopsTheBroadcast)
{
    Rules r;
    r.rules.adjustSourceFrameRate(30001, 0, 0, 0, 6000.0);
    EXPECT_EQ(r.errors(), (std::vector<BroadcastError>{BroadcastError::InternetConnection}));
    EXPECT_TRUE(r.changes.empty());
}

TEST(BroadcastRules, DeviceDropFactorAboveItsThresholdStops)
{
    Rules r;
    r.rules.checkDeviceDropFactor(0);
    r.clock += 1000.0;
    r.rules.checkDeviceDropFactor(3);
    EXPECT_NEAR(r.rules.deviceFactor(), 1.2, 1e-9);
    EXPECT_EQ(r.errors(), (std::vector<BroadcastError>{BroadcastError::EncoderTooSlow}));

    Rules calm;
    calm.rules.checkDeviceDropFactor(0);
    calm.clock += 1000.0;
    calm.rules.checkDeviceDropFactor(2);
    EXPECT_NEAR(calm.rules.deviceFactor(), 0.8, 1e-9);
    EXPECT_TRUE(calm.errors().empty());
}

TEST(BroadcastRules, BackToBackDeviceReportsAreNotMeasured)
{
    Rules r;
    r.rules.checkDeviceDropFactor(0);
    r.clock += 1000.0;
    r.rules.checkDeviceDropFactor(1);
    r.rules.checkDeviceDropFactor(2); // same instant: no rate
    EXPECT_TRUE(std::isfinite(r.rules.deviceFactor()));
    EXPECT_NEAR(r.rules.deviceFactor(), 0.4, 1e-9);
    r.clock += 1000.0;
    r.rules.checkDeviceDropFactor(2); // the skipped count is measured over the whole second
    EXPECT_NEAR(r.rules.deviceFactor(), 0.6 * 0.4 + 0.4 * 1.0, 1e-9);
}

// A device plugged in again gets a new record: its count is -1 until first read, then starts
// from nothing. Neither is a dropped frame, however soon the reports come; and drops of the new
// device are measured from where its count started.
TEST(BroadcastRules, ACountNotReadYetIsNoDrop)
{
    Rules r;
    r.rules.checkDeviceDropFactor(0);
    r.clock += 3000.0;
    r.rules.checkDeviceDropFactor(-1);
    r.clock += 300.0;
    r.rules.checkDeviceDropFactor(0);
    EXPECT_EQ(r.rules.deviceFactor(), 0.0);
    EXPECT_TRUE(r.errors().empty());
}

TEST(BroadcastRules, ACountThatStartedAgainIsMeasuredFromItsNewStart)
{
    Rules r;
    r.rules.checkDeviceDropFactor(0);
    r.clock += 1000.0;
    r.rules.checkDeviceDropFactor(1);
    r.clock += 60000.0;
    r.rules.checkDeviceDropFactor(40);
    r.clock += 3000.0;
    r.rules.checkDeviceDropFactor(0); // the device came back
    EXPECT_TRUE(r.errors().empty());
    r.clock += 1000.0;
    r.rules.checkDeviceDropFactor(5); // and drops 5 a second
    EXPECT_EQ(r.errors(), (std::vector<BroadcastError>{BroadcastError::EncoderTooSlow}));
}

struct MemoryCase {
    double percent;
    MemoryShortage level;
    bool suggestion;
};
class MemoryRule : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryRule, ShortageAlertsByShareOfPhysicalMemory)
{
    Rules r;
    EXPECT_EQ(r.rules.checkMemory(GetParam().percent * 1000.0, 100000.0, 4096), GetParam().level);
    const int alerted = GetParam().level != MemoryShortage::None ? 1 : 0;
    EXPECT_EQ(r.count(MemoryShortageAlertCmd::kId), alerted);
    EXPECT_EQ(r.freed, alerted);
    EXPECT_EQ(r.count(MemorySuggestionCmd::kId), GetParam().suggestion ? 1 : 0);
    EXPECT_EQ(r.count(NotifyMemoryInfoCmd::kId), 1);
    EXPECT_EQ(r.count(WriteStatsToLogCmd::kId), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryRule,
                         ::testing::Values(MemoryCase{50, MemoryShortage::None, false},
                                           MemoryCase{71, MemoryShortage::Low, false},
                                           MemoryCase{76, MemoryShortage::High, false},
                                           MemoryCase{81, MemoryShortage::Critical, true}));

TEST(BroadcastRules, AutomaticRestartAfterItsInterval)
{
    Rules r;
    BroadcastRuleSettings s;
    s.restartStream = true;
    s.restartHours = 1;
    r.rules.start(s, 30.0);
    r.rules.checkAutoRestart(3600.0 * 1000.0, 0.0);
    EXPECT_TRUE(r.errors().empty());
    r.rules.checkAutoRestart(3601.0 * 1000.0, 0.0);
    EXPECT_EQ(r.errors(), (std::vector<BroadcastError>{BroadcastError::AutomaticRestart}));

    Rules off;
    s.restartHours = 0;
    off.rules.start(s, 30.0);
    EXPECT_LT(off.rules.restartIntervalSeconds(), 0.0);
}

} // namespace
