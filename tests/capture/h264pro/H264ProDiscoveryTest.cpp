// Boxes arriving, leaving and changing mode, seen through the enumerator and the facade.
#include "tests/capture/h264pro/H264ProTestSupport.h"

#include "capture/CaptureManager.h"

using namespace h264pro;

namespace {

using Events = std::vector<std::pair<std::string, DeviceState>>;
const std::string kId0 = "BMStreaming://H.264 Pro Recorder [0]";
const std::string kId1 = "BMStreaming://H.264 Pro Recorder [1]";

std::vector<std::string> idsOf(const BlackMagicH264DeviceEnumerator& e)
{
    std::vector<std::shared_ptr<CaptureDevBase>> list;
    e.GetDevices(list);
    std::vector<std::string> ids;
    for (auto& d : list)
        ids.push_back(d->GetDeviceId());
    return ids;
}

class H264ProDiscovery : public BoxFixture {};

TEST_F(H264ProDiscovery, BoxesConnectedAtStartAppearWithoutAnnouncementLaterOnesAreAnnounced)
{
    auto first = plug();
    BlackMagicH264DeviceEnumerator enumerator(seams());
    EXPECT_TRUE(enumerator.hasDiscovery());
    EXPECT_EQ(idsOf(enumerator), std::vector<std::string>{kId0});
    EXPECT_TRUE(events.take().empty());

    auto second = plug();
    EXPECT_EQ(idsOf(enumerator), (std::vector<std::string>{kId0, kId1}));
    EXPECT_EQ(events.take(), (Events{{kId1, DeviceState::Arrived}}));
    EXPECT_EQ(deviceOf(enumerator, 1)->GetName(), "H.264 Pro Recorder");

    unplug(first);
    EXPECT_EQ(idsOf(enumerator), std::vector<std::string>{kId1});
    EXPECT_EQ(events.take(), (Events{{kId0, DeviceState::Removed}}));

    h264pro::BoxBus::instance().plugIn(first);
    h264pro::BoxBus::instance().flush();
    EXPECT_EQ(idsOf(enumerator), (std::vector<std::string>{kId1, kId0}));
    EXPECT_EQ(events.take(), (Events{{kId0, DeviceState::Arrived}}));
}

TEST_F(H264ProDiscovery, ABoxPluggedBackKeepsItsIdAndOtherModelsCountApart)
{
    BlackMagicH264DeviceEnumerator enumerator(seams());
    auto a = plug();
    auto b = plug();
    BoxOptions otherModel;
    otherModel.modelName = "H.264 Pro Recorder II";
    auto c = plug(otherModel);
    EXPECT_EQ(idsOf(enumerator), (std::vector<std::string>{kId0, kId1, "BMStreaming://H.264 Pro Recorder II [0]"}));

    unplug(a);
    plug(); // a different box of the model takes the id left behind...
    h264pro::BoxBus::instance().plugIn(a);
    h264pro::BoxBus::instance().flush();
    // ...and only the last removed id is kept, so the first box gets a new one.
    EXPECT_EQ(idsOf(enumerator), (std::vector<std::string>{kId1, "BMStreaming://H.264 Pro Recorder II [0]", kId0,
                                                           "BMStreaming://H.264 Pro Recorder [2]"}));

    unplug(b);
    h264pro::BoxBus::instance().plugIn(b);
    h264pro::BoxBus::instance().flush();
    EXPECT_EQ(idsOf(enumerator).back(), kId1);
    events.take();
}

TEST_F(H264ProDiscovery, ABoardWithoutTheStreamingInputIsNotADevice)
{
    BlackMagicH264DeviceEnumerator enumerator(seams());
    BoxOptions plain;
    plain.streamingInput = false;
    plug(plain);
    EXPECT_TRUE(idsOf(enumerator).empty());
    EXPECT_TRUE(events.take().empty());
}

TEST_F(H264ProDiscovery, ModeChangesReachTheDeviceAndRemovalReleasesItsIdleWait)
{
    BlackMagicH264DeviceEnumerator enumerator(seams());
    auto box = plug();
    auto device = deviceOf(enumerator);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isIdle());

    LogCapture log;
    ASSERT_TRUE(device->Start());
    h264pro::BoxBus::instance().flush();
    EXPECT_FALSE(device->isIdle()); // ENCODING
    EXPECT_TRUE(logged(log, "device mode changed to ENCODING"));

    unplug(box);
    EXPECT_TRUE(device->isIdle()); // UNKNOWN on removal
    EXPECT_TRUE(logged(log, "device mode changed to UNKNOWN"));
    device->Stop();
    EXPECT_FALSE(device->IsStarted());
}

TEST_F(H264ProDiscovery, WithoutDiscoveryTheListStaysEmpty)
{
    struct Case {
        const char* step;
        const char* line;
    };
    const Case cases[] = {
        {step::kCreateDiscovery, "A DeckLink iterator could not be created. Maybe DeckLink drivers not installed."},
        {step::kInstallNotifications, "Failed to install Blackmagic streaming device notifications 0x80004005"},
    };
    plug();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        LogCapture log;
        dshow::injectFault(c.step, E_FAIL);
        BlackMagicH264DeviceEnumerator enumerator(seams());
        EXPECT_FALSE(enumerator.hasDiscovery());
        EXPECT_TRUE(idsOf(enumerator).empty());
        EXPECT_TRUE(logged(log, c.line));
        plug(); // nobody is listening
        EXPECT_TRUE(idsOf(enumerator).empty());
    }
    EXPECT_TRUE(events.take().empty());
}

TEST_F(H264ProDiscovery, TheFacadeListsSelectsAndStartsABox)
{
    EventRecorder posted;
    CommandTarget::setPoster(posted.poster());
    {
        auto box = plug();
        CaptureManager manager;
        CaptureDeviceInfoList list;
        manager.EnumerateDevices(list);
        auto it = std::find_if(list.begin(), list.end(), [](const CaptureDeviceInfo& i) { return i.deviceId == kId0; });
        ASSERT_NE(it, list.end());
        EXPECT_EQ(it->name, "H.264 Pro Recorder");
        EXPECT_TRUE(it->cardFlag);

        ASSERT_TRUE(manager.SelectDevice(kId0));
        std::vector<MediaTypePtr> types;
        manager.GetMediaTypes(types);
        ASSERT_EQ(types.size(), 1u);
        EXPECT_EQ(types[0]->GetName(), "HD720p 60");
        EXPECT_EQ(manager.SaveDeviceConfig(), "BlackMagicStreaming");

        FrameSink sink;
        manager.SetVideoCallbackTarget(&sink, 0);
        dshow::injectFault(step::kStartCapture, E_FAIL);
        manager.StartMonitoring();
        EXPECT_FALSE(manager.IsRunning());
        manager.StartMonitoring();
        EXPECT_TRUE(manager.IsRunning());
        EXPECT_TRUE(sink.waitPictures(3));
        manager.StopMonitoring();
        EXPECT_FALSE(manager.IsRunning());

        auto later = plug();
        EXPECT_TRUE(posted.waitEvent({kId1, DeviceState::Arrived}));
        unplug(later);
        EXPECT_TRUE(posted.waitEvent({kId1, DeviceState::Removed}));
    }
    CommandTarget::setPoster({});
    EXPECT_EQ(std::count(posted.ids.begin(), posted.ids.end(), BroadcastErrorNotifyCmd::kId), 1);
}

} // namespace
