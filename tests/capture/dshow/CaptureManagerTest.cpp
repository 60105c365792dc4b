#include "capture/CaptureManager.h"

#include "CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace {

class FixedType : public MediaTypeBase {
public:
    FixedType(int w, int h, int tpf, int tps) : m_w(w), m_h(h), m_tpf(tpf), m_tps(tps) {}
    std::string GetFormatName() const override { return "T"; }
    std::string GetName() const override { return std::to_string(m_w) + "x" + std::to_string(m_h); }
    int GetFormat() const override { return 9; }
    int GetWidth() const override { return m_w; }
    int GetHeight() const override { return m_h; }
    void GetFrameDuration(int& f, int& s) const override
    {
        f = m_tpf;
        s = m_tps;
    }
    bool IsInterlaced() const override { return false; }
    bool Has3D() const override { return false; }

private:
    int m_w, m_h, m_tpf, m_tps;
};

// One offered type: its size and rate.
struct Offer {
    int width, height;
    double fps;
};
struct BestCase {
    const char* label;
    std::vector<Offer> types;
    int width, height;
    double fps; // 0: the size alone
    int best;
};
class BestMediaType : public ::testing::TestWithParam<BestCase> {};

TEST_P(BestMediaType, Table)
{
    std::vector<MediaTypePtr> types;
    for (const Offer& t : GetParam().types)
        types.push_back(std::make_shared<FixedType>(t.width, t.height, 1000, int(t.fps * 1000 + 0.5)));
    EXPECT_EQ(CaptureManager::bestMediaType(types, GetParam().width, GetParam().height, GetParam().fps),
              GetParam().best);
}

// A camera's rate variants of one size, slowest first, as the device lists them.
const std::vector<Offer> kVgaVariants = {{640, 480, 5},  {640, 480, 10}, {640, 480, 15},
                                         {640, 480, 20}, {640, 480, 25}, {640, 480, 30}};

INSTANTIATE_TEST_SUITE_P(
    Requests, BestMediaType,
    ::testing::Values(BestCase{"SameAspectFastBeatsExactSlow", {{1920, 1080, 30}, {1280, 720, 10}, {960, 540, 30}}, 1280, 720, 30, 2},
                      BestCase{"TieGoesToTheFirst", {{1920, 1080, 30}, {640, 360, 30}}, 1280, 720, 30, 0},
                      BestCase{"FastWithoutSameAspect", {{720, 576, 25}, {720, 480, 30}}, 640, 480, 30, 1},
                      BestCase{"OnlySlowTypesTakeTheNearest", {{320, 240, 5}, {640, 480, 10}}, 600, 450, 30, 1},
                      BestCase{"ZeroSizeTakesTheFirst", {{320, 240, 5}, {640, 480, 30}}, 0, 480, 30, 0},
                      BestCase{"EmptyList", {}, 640, 480, 30, -1},
                      BestCase{"VariantAtTheLevelRate", kVgaVariants, 640, 480, 30, 5},
                      BestCase{"SlowerLevelTakesItsOwnRate", kVgaVariants, 640, 480, 15, 2},
                      BestCase{"RateOffOnTheGridTakesTheNextFaster", kVgaVariants, 640, 480, 12, 2},
                      BestCase{"NearestFasterWhenTheRateIsMissing", {{640, 480, 10}, {640, 480, 60}, {640, 480, 50}}, 640, 480, 30, 2},
                      BestCase{"FastestSlowerWhenNoneIsFaster", {{640, 480, 5}, {640, 480, 15}, {640, 480, 10}}, 640, 480, 30, 1},
                      BestCase{"NtscRateServesForItsRoundRate", {{640, 480, 60}, {640, 480, 29.97}}, 640, 480, 30, 1},
                      BestCase{"RoundRateServesForNtsc", {{640, 480, 60}, {640, 480, 30}}, 640, 480, 29.97, 1},
                      BestCase{"SameRateTieGoesToTheFirstFormat", {{640, 480, 30}, {320, 240, 30}, {640, 480, 30}}, 640, 480, 30, 0},
                      BestCase{"AnotherFormatOfTheSizeHasTheRate", {{640, 480, 15}, {320, 240, 30}, {640, 480, 30}}, 640, 480, 30, 2},
                      BestCase{"SizeComesBeforeRate", {{1280, 720, 30}, {640, 480, 15}}, 640, 480, 30, 1},
                      BestCase{"ZeroRateAsksForTheSizeAlone", {{640, 480, 15}, {640, 480, 30}}, 640, 480, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

class ScriptedCard : public CaptureDevBase {
public:
    std::string GetName() override { return "Card One"; }
    std::vector<CaptureInputInfo> GetVideoInputs() override { return {{1, "SDI", VideoSdi}}; }
    bool ActivateVideoInput(std::int64_t) override { return true; }
    std::int64_t GetActiveVideoInput() override { return 1; }
    std::vector<CaptureInputInfo> GetAudioInputs() override { return {}; }
    bool ActivateAudioInput(std::int64_t) override { return true; }
    std::int64_t GetActiveAudioInput() override { return -1; }
    void GetVideoInputMediaTypes(std::int64_t, std::vector<MediaTypePtr>& out) override { out = {current}; }
    bool SetMediaType(MediaTypePtr t) override
    {
        if (!std::dynamic_pointer_cast<FixedType>(t))
            return false;
        current = t;
        return true;
    }
    MediaTypePtr GetCurrentMediaType() override { return current; }
    std::string SaveConfig() override { return "CardConfig"; }
    bool LoadConfig(const char*, int) override { return true; }
    std::string GetDeviceId() override { return "card-1"; }
    bool Start() override { return started = startResult; }
    void Stop() override
    {
        started = false;
        ++stops;
    }
    bool IsStarted() override { return started; }
    MediaTypePtr current;
    bool started = false, startResult = true;
    int stops = 0;
};

class Facade : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceRegistry::instance().unplugAll();
        DeviceRegistry::instance().plug(testCameraEntry("cam-a", "Camera A"));
        card = std::make_shared<ScriptedCard>();
        manager.cardDevices().add(card);
    }
    CaptureEnvironmentGuard env;
    CaptureManager manager;
    std::shared_ptr<ScriptedCard> card;
};

TEST_F(Facade, ListsCardsFirstThenDirectShow)
{
    CaptureDeviceInfoList list;
    manager.EnumerateDevices(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].deviceId, "card-1");
    EXPECT_EQ(list[0].typeText, "Capture card");
    EXPECT_TRUE(list[0].cardFlag);
    EXPECT_EQ(list[1].deviceId, "cam-a");
}

TEST_F(Facade, RoutesToTheSelectedCardOrToDirectShow)
{
    ASSERT_TRUE(manager.SelectDevice("card-1"));
    int f = 0, s = 0;
    manager.GetFrameRate(f, s);
    EXPECT_EQ(f, 1000);
    EXPECT_EQ(s, 30000);
    int dropped = -1, passed = -1;
    EXPECT_TRUE(manager.GetDroppedFrameCounts(dropped, passed));
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(manager.SaveDeviceConfig(), "CardConfig");
    EXPECT_FALSE(manager.HasAudioInput());
    EXPECT_FALSE(manager.IsDeviceAvailable());
    EXPECT_TRUE(manager.SetMediaType(std::make_shared<FixedType>(1920, 1080, 1001, 30000)));
    EXPECT_TRUE(manager.IsDeviceAvailable());
    manager.StartMonitoring();
    EXPECT_TRUE(manager.IsRunning());
    EXPECT_EQ(manager.GetConfigurator().get(), card.get());

    ASSERT_TRUE(manager.SelectDevice("cam-a"));
    EXPECT_EQ(card->stops, 1) << "leaving the card stops it";
    CaptureDeviceInfo info;
    ASSERT_TRUE(manager.GetDeviceInfo(info));
    EXPECT_EQ(info.deviceId, "cam-a");
    EXPECT_EQ(manager.GetConfigurator(), nullptr);
    EXPECT_TRUE(manager.IsDeviceAvailable());
    EXPECT_FALSE(manager.SelectDevice("nothing"));
    EXPECT_FALSE(manager.GetDeviceInfo(info));
}

TEST_F(Facade, CardThatFailsToStartPostsTheCameraError)
{
    PostedCommands posted;
    card->startResult = false;
    ASSERT_TRUE(manager.SelectDevice("card-1"));
    manager.StartMonitoring();
    const auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::CameraOpen);
}

TEST_F(Facade, RequestedFormatPicksTheBestDirectShowType)
{
    ASSERT_TRUE(manager.SelectDevice("cam-a"));
    manager.SetRequestedFormat(1280, 720, 30.0);
    int w = 0, h = 0;
    manager.GetResolution(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    manager.SetRequestedFormat(1920, 1080, 30.0);
    manager.GetResolution(w, h);
    EXPECT_EQ(w, 1920);
}

// The test camera lists its sizes in steps of 5 frames a second: the level's rate opens the
// camera at that rate, not at the first fast step.
TEST_F(Facade, RequestedRateOpensTheCameraAtThatRate)
{
    ASSERT_TRUE(manager.SelectDevice("cam-a"));
    for (const int fps : {30, 15, 25}) {
        manager.SetRequestedFormat(640, 480, fps);
        int w = 0, h = 0, f = 0, s = 0;
        manager.GetResolution(w, h);
        manager.GetFrameRate(f, s);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        ASSERT_GT(f, 0);
        EXPECT_NEAR(double(s) / f, fps, 0.01) << "asked for " << fps;
    }
}

TEST_F(Facade, CallsFromTwoThreadsAreSerialised)
{
    ASSERT_TRUE(manager.SelectDevice("cam-a"));
    std::atomic<bool> stop{false};
    std::thread pipeline([&] {
        while (!stop) {
            int d, p, w, h;
            manager.GetDroppedFrameCounts(d, p);
            manager.GetResolution(w, h);
            manager.IsRunning();
        }
    });
    for (int i = 0; i < 20; ++i) {
        manager.SetRequestedFormat(i % 2 ? 640 : 320, i % 2 ? 480 : 240, 30);
        manager.SetDeinterlace(i % 2);
    }
    stop = true;
    pipeline.join();
    int w = 0, h = 0;
    manager.GetResolution(w, h);
    EXPECT_EQ(w, 640);
}

} // namespace
