#include "capture/DShowCaptureManager.h"

#include "CaptureTestSupport.h"
#include "capture/DShowMediaType.h"
#include "capture/VideoDeviceNotifier.h"
#include "core/VideoFrame.h"
#include "platform/dshow/FaultInjection.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>
#include <string>
#include <thread>
#include <chrono>

namespace {

class Manager : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceRegistry::instance().unplugAll();
        DeviceRegistry::instance().plug(testCameraEntry("cam-a", "Camera A"));
        DeviceRegistry::instance().plug(testCameraEntry("cam-b", "Camera B"));
    }
    std::vector<std::pair<std::string, DeviceState>> events()
    {
        std::lock_guard<std::mutex> lock(env.root.mutex);
        return env.root.deviceEvents;
    }
    CaptureEnvironmentGuard env;
};

TEST_F(Manager, FirstManagerFindsEveryDeviceNewAndChangesRaiseTheVersionOnce)
{
    const std::uint64_t before = VideoDeviceNotifier::sharedVersion();
    DShowCaptureManager m;
    EXPECT_EQ(VideoDeviceNotifier::sharedVersion(), before + 1);
    const auto first = events();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], std::make_pair(std::string("cam-a"), DeviceState::Arrived));
    EXPECT_EQ(first[1], std::make_pair(std::string("cam-b"), DeviceState::Arrived));

    DeviceRegistry::instance().plug(testCameraEntry("cam-c", "Camera C"));
    EXPECT_EQ(VideoDeviceNotifier::sharedVersion(), before + 2);
    ASSERT_EQ(events().size(), 3u);
    EXPECT_EQ(events()[2], std::make_pair(std::string("cam-c"), DeviceState::Arrived));

    DeviceRegistry::instance().unplug("cam-a");
    EXPECT_EQ(VideoDeviceNotifier::sharedVersion(), before + 3);
    EXPECT_EQ(events().back(), std::make_pair(std::string("cam-a"), DeviceState::Removed));

    VideoDeviceNotifier::current()->rescanVideoDevices();
    EXPECT_EQ(VideoDeviceNotifier::sharedVersion(), before + 3) << "no change, no new version";
    EXPECT_EQ(events().size(), 4u);
}

TEST_F(Manager, SelectedDeviceSurvivesOthersAndStopsWhenUnplugged)
{
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice("cam-b"));
    RecordingTarget target;
    m.SetVideoCallbackTarget(&target, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    ASSERT_TRUE(target.waitPackets(1, 5000));

    DeviceRegistry::instance().unplug("cam-a"); // its index changes
    m.RefreshDeviceList();
    EXPECT_TRUE(m.IsRunning());
    CaptureDeviceInfo info;
    ASSERT_TRUE(m.GetDeviceInfo(info));
    EXPECT_EQ(info.deviceId, "cam-b");
    EXPECT_TRUE(m.SelectDevice("cam-b")) << "selecting the selected device does not stop it";
    EXPECT_TRUE(m.IsRunning());

    DeviceRegistry::instance().unplug("cam-b");
    m.RefreshDeviceList();
    EXPECT_FALSE(m.IsRunning());
    EXPECT_FALSE(m.GetDeviceInfo(info));
}

TEST_F(Manager, FormatTextRoundTripAndDefaults)
{
    DShowCaptureManager m;
    int w = -1, h = -1, f = 0, s = 0;
    m.GetResolution(w, h);
    m.GetFrameRate(f, s);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(f, 1000);
    EXPECT_EQ(s, 30000);
    EXPECT_TRUE(m.LoadConfig("", 0));
    EXPECT_FALSE(m.LoadConfig("x", 1));

    ASSERT_TRUE(m.SelectDevice("cam-a"));
    std::vector<MediaTypePtr> types;
    ASSERT_EQ(m.GetMediaTypes(types), S_OK);
    ASSERT_FALSE(types.empty());
    m.SetMediaType(types[1]);
    const std::string saved = m.SaveConfig();
    DShowCaptureManager other;
    ASSERT_TRUE(other.SelectDevice("cam-a"));
    ASSERT_TRUE(other.LoadConfig(saved.data(), int(saved.size())));
    EXPECT_EQ(other.GetCurrentMediaType()->GetName(), types[1]->GetName());
    EXPECT_FALSE(other.LoadConfig("DShowMediaType:MajorType=x", 26));
    EXPECT_EQ(other.GetCurrentMediaType()->GetName(), types[1]->GetName()) << "a bad text changes nothing";
}

// One camera's format is no other camera's: after a change of camera the manager has none
// until the saved one is loaded or one is asked for, and selects the same way whatever came
// before.
TEST_F(Manager, AnotherCameraDoesNotKeepThePreviousCamerasFormat)
{
    DShowCaptureManager fresh;
    ASSERT_TRUE(fresh.SelectDevice("cam-b"));
    const std::string nothingChosen = fresh.SaveConfig();

    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice("cam-a"));
    std::vector<MediaTypePtr> types;
    ASSERT_EQ(m.GetMediaTypes(types), S_OK);
    ASSERT_GT(types.size(), 1u);
    m.SetMediaType(types[1]);
    const std::string savedA = m.SaveConfig();
    ASSERT_NE(savedA, nothingChosen);

    ASSERT_TRUE(m.SelectDevice("cam-b"));
    EXPECT_EQ(m.GetCurrentMediaType(), nullptr);
    int w = -1, h = -1;
    m.GetResolution(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(m.SaveConfig(), nothingChosen);

    ASSERT_TRUE(m.SelectDevice("cam-a"));
    EXPECT_EQ(m.GetCurrentMediaType(), nullptr);
    ASSERT_TRUE(m.LoadConfig(savedA.data(), int(savedA.size())));
    EXPECT_EQ(m.GetCurrentMediaType()->GetName(), types[1]->GetName());
}

TEST_F(Manager, FailedStartLeavesItStoppedAndStopWithoutGraphIsHarmless)
{
    DShowCaptureManager m;
    m.StopMonitoring();
    EXPECT_FALSE(m.IsRunning());
    m.StartMonitoring(0, false);
    EXPECT_FALSE(m.IsRunning()) << "no device selected";
    ASSERT_TRUE(m.SelectDevice("cam-a"));
    dshow::injectFault("MediaControl::Run", E_FAIL);
    m.StartMonitoring(0, false);
    dshow::clearFaults();
    EXPECT_FALSE(m.IsRunning());
    EXPECT_FALSE(env.settings.isCrashedCamera("cam-a"));
    m.StartMonitoring(0, false);
    EXPECT_TRUE(m.IsRunning());
    m.StopMonitoring();
    EXPECT_FALSE(m.IsRunning());
}

// The graph's code is logged as an error only when it is one.
TEST_F(Manager, OnlyAFailedGraphStartLogsAnErrorCode)
{
    struct Case {
        const char* what;
        HRESULT injected; // S_OK: none
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"started", S_OK, {"StartMonitoring: monitoring_started = 1"}},
        {"failed", E_FAIL, {"StartMonitoring: Graph error code = 0x80004005", "StartMonitoring: monitoring_started = 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        DShowCaptureManager m;
        ASSERT_TRUE(m.SelectDevice("cam-a"));
        if (c.injected != S_OK)
            dshow::injectFault("MediaControl::Run", c.injected);
        m.StartMonitoring(0, false);
        std::vector<std::string> lines;
        const auto monitoringLines = [&] {
            lines.clear();
            bool ended = false;
            for (const std::string& line : capture.infoTexts()) {
                if (line.rfind("StartMonitoring: ", 0) == 0 && line.find("already") == std::string::npos)
                    lines.push_back(line);
                ended = ended || line == "Exit StartMonitoring thread...";
            }
            return ended;
        };
        for (int i = 0; i < 1000 && !monitoringLines(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        dshow::clearFaults();
        EXPECT_EQ(lines, c.expected);
        m.StopMonitoring();
    }
}

TEST_F(Manager, ControlsKeepTheirValuesAndAudioProbeBuildsOnce)
{
    DShowCaptureManager m;
    EXPECT_FALSE(m.IsInterlaced());
    int l = -1, r = -1;
    m.GetAudioChannelPair(l, r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
    m.SetDeinterlace(true);
    EXPECT_TRUE(m.IsInterlaced());
    m.SetAudioChannelPair(3, 4);
    m.GetAudioChannelPair(l, r);
    EXPECT_EQ(l, 3);
    EXPECT_EQ(r, 4);
    ASSERT_TRUE(m.SelectDevice("cam-a"));
    EXPECT_FALSE(m.HasAudioInput()) << "the test camera has no sound";
    EXPECT_FALSE(m.IsRunning());
    m.SetCardAudioRenderMode(true);
    EXPECT_EQ(m.grabber().cardAudioRenderMode(), 1);
}

TEST_F(Manager, TargetChangeAppliesFromTheNextSample)
{
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice("cam-a"));
    RecordingTarget first, second;
    m.SetVideoCallbackTarget(&first, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(first.waitPackets(1, 5000));
    m.SetVideoCallbackTarget(&second, 7);
    ASSERT_TRUE(second.waitPackets(1, 5000));
    m.StopMonitoring();
    std::lock_guard<std::mutex> lock(second.mutex);
    EXPECT_EQ(dynamic_cast<VideoFrame*>(second.packets[0])->sourceId, 7);
}

} // namespace

namespace {

// A camera whose stream start blocks until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool open = false;
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cond.notify_all();
    }
};

class GatedCamera : public TestPatternFilter {
public:
    explicit GatedCamera(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}

protected:
    bool openStream(const AM_MEDIA_TYPE& mt) override
    {
        std::unique_lock<std::mutex> lock(m_gate->mutex);
        m_gate->cond.wait_for(lock, std::chrono::seconds(10), [&] { return m_gate->open; });
        return TestPatternFilter::openStream(mt);
    }

private:
    std::shared_ptr<Gate> m_gate;
};

TEST_F(Manager, StartThatHangsDoesNotHoldTheCallerPastTheDeadline)
{
    auto gate = std::make_shared<Gate>();
    DeviceEntry e = testCameraEntry("cam-slow", "Slow Camera");
    e.create = [gate] { return std::make_shared<GatedCamera>(gate); };
    DeviceRegistry::instance().plug(e);
    DShowCaptureManager m;
    m.setWaitDeadlineMs(50);
    ASSERT_TRUE(m.SelectDevice("cam-slow"));
    m.StartMonitoring(0, false); // returns while the graph start still waits
    EXPECT_FALSE(m.IsRunning());
    gate->release();
    m.setWaitDeadlineMs(20000);
    m.StopMonitoring(); // waits for the start thread first, then stops
    EXPECT_FALSE(m.IsRunning());
    m.StartMonitoring(0, false);
    EXPECT_TRUE(m.IsRunning());
}

} // namespace
