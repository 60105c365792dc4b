// Pictures from the simulated cards through the capture graph into frames, with the card
// configured through its configurator the way a capture source does it.
#include "CardTestSupport.h"
#include "capture/DShowCaptureManager.h"
#include "capture/cards/AjaDevice.h"
#include "capture/cards/BMDevice.h"
#include "capture/cards/OspreyDevice.h"
#include "core/VideoFrame.h"
#include "platform/dshow/TestPattern.h"

#include <cctype>

namespace {

class CardGraph : public CardTest {
protected:
    struct Seen {
        int width = 0, height = 0, stride = 0, pixelFormat = 0;
        std::vector<double> times;
        std::int64_t firstCounter = -1;
    };
    Seen frames()
    {
        Seen seen;
        std::lock_guard<std::mutex> lock(target.mutex);
        for (Packet* p : target.packets) {
            auto* f = dynamic_cast<VideoFrame*>(p);
            if (!f)
                continue;
            if (seen.times.empty()) {
                seen.width = f->width;
                seen.height = f->height;
                seen.stride = f->stride;
                seen.pixelFormat = f->pixelFormat;
                seen.firstCounter = TestPattern::readCounter(f->data, f->width, f->height, f->stride, 2);
            }
            seen.times.push_back(f->timeStamp);
        }
        return seen;
    }
    static void expectRising(const std::vector<double>& times)
    {
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_GT(times[i], times[i - 1]) << "frame " << i;
    }
    RecordingTarget target;
};

TEST_F(CardGraph, AjaCardStreamsTheFormatItWasSetTo)
{
    auto card = simcards::plugAjaCard(0);
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    CaptureDeviceInfo info;
    ASSERT_TRUE(m.GetDeviceInfo(info));
    EXPECT_EQ(info.typeText, capture_type::CaptureCard);
    ASSERT_TRUE(std::dynamic_pointer_cast<AjaDevice>(m.GetConfigurator()));
    m.SetMediaType(std::make_shared<AjaMediaType>(32));
    EXPECT_EQ(m.GetCurrentMediaType()->GetName(), "525_5994");
    m.SetVideoCallbackTarget(&target, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    ASSERT_TRUE(target.waitPackets(4, 10000)) << "the first frames of an AJA card are dropped, then pictures come";
    m.StopMonitoring();
    EXPECT_EQ(card.board->videoFormat, 32);
    const Seen seen = frames();
    EXPECT_EQ(seen.width, 720);
    EXPECT_EQ(seen.height, 480);
    EXPECT_EQ(seen.stride, 1440);
    EXPECT_EQ(seen.pixelFormat, 9);
    EXPECT_GE(seen.firstCounter, 5) << "the card's own pictures, past the dropped ones";
    expectRising(seen.times);
}

TEST_F(CardGraph, DeckLinkCardOverDirectShowStreamsTheChosenMode)
{
    settings.blackmagic = true;
    auto card = simcards::plugDeckLinkCard(0);
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    auto conf = std::dynamic_pointer_cast<BMDevice>(m.GetConfigurator());
    ASSERT_TRUE(conf);
    std::vector<MediaTypePtr> modes;
    conf->GetVideoInputMediaTypes(0, modes);
    ASSERT_EQ(modes.size(), 9u);
    m.SetMediaType(modes[2]); // PAL
    EXPECT_EQ(m.GetCurrentMediaType()->GetName(), "PAL - 8 bit");
    m.SetVideoCallbackTarget(&target, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    ASSERT_TRUE(target.waitPackets(3, 10000));
    m.StopMonitoring();
    const Seen seen = frames();
    EXPECT_EQ(seen.width, 720);
    EXPECT_EQ(seen.height, 576);
    EXPECT_EQ(seen.stride, 1440);
    expectRising(seen.times);
}

TEST_F(CardGraph, NativeDeckLinkCardIsLeftToItsOwnFamily)
{
    auto card = simcards::plugDeckLinkCard(0);
    DShowCaptureManager m;
    EXPECT_FALSE(m.SelectDevice(card.paths.videoPath)) << "directshow_blackmagic is off";
}

TEST_F(CardGraph, OspreyCardStreamsAndSurvivesRemoval)
{
    auto card = simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite, PhysConn_Video_SVideo},
                                         {{"Osprey Unbalanced 1", true}});
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    auto conf = std::dynamic_pointer_cast<OspreyDevice>(m.GetConfigurator());
    ASSERT_TRUE(conf);
    EXPECT_TRUE(conf->ActivateVideoInput(1));
    m.SetMediaType(std::make_shared<OspreyMediaType>(0x10, 0));
    EXPECT_EQ(m.GetCurrentMediaType()->GetName(), "PAL-B SqPx");
    const std::string text = m.SaveConfig();
    EXPECT_EQ(text, "OspreyDeviceConfig:InputIndex=1:AudioInputIndex=0:VideoStd=PAL-B:AspectRatio=SqPx");

    m.SetVideoCallbackTarget(&target, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    ASSERT_TRUE(target.waitPackets(3, 10000));
    const Seen seen = frames();
    EXPECT_GT(seen.width, 0);
    EXPECT_EQ(seen.pixelFormat, 9);
    expectRising(seen.times);

    simcards::unplugCard(card.paths);
    m.RefreshDeviceList();
    EXPECT_FALSE(m.IsRunning());
    CaptureDeviceInfo info;
    EXPECT_FALSE(m.GetDeviceInfo(info));
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(env.root.mutex);
        for (const auto& e : env.root.deviceEvents)
            removed = removed || (e.first == card.paths.videoPath && e.second == 1);
    }
    EXPECT_TRUE(removed) << "the removal is announced";

    // Back again: found, configured from the saved text, streaming.
    card = simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite, PhysConn_Video_SVideo},
                                    {{"Osprey Unbalanced 1", true}});
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    ASSERT_TRUE(m.LoadConfig(text.data(), int(text.size())));
    EXPECT_EQ(m.GetCurrentMediaType()->GetName(), "PAL-B SqPx");
    target.clearPackets();
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    EXPECT_TRUE(target.waitPackets(2, 10000));
    m.StopMonitoring();
}

struct StartFault {
    const char* family;
    const char* step;
    bool running;
};
class CardStartFaults : public CardGraph, public ::testing::WithParamInterface<StartFault> {};

// A step that fails at capture start stops the start with a clear state, or (the card's own
// settings) leaves the card on its previous ones with a log line; nothing crashes.
TEST_P(CardStartFaults, FailingStepLeavesAClearState)
{
    const StartFault& f = GetParam();
    simcards::PluggedCard paths;
    if (std::string(f.family) == "aja")
        paths = simcards::plugAjaCard(0).paths;
    else
        paths = simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite}, {}).paths;
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(paths.videoPath));
    ASSERT_TRUE(m.GetConfigurator());
    m.SetVideoCallbackTarget(&target, 0);
    dshow::injectFault(f.step, E_FAIL, 100); // every time the start asks
    m.StartMonitoring(0, false);
    EXPECT_EQ(m.IsRunning(), f.running);
    if (f.running)
        EXPECT_TRUE(target.waitPackets(1, 10000));
    dshow::clearFaults();
    m.StopMonitoring();
    EXPECT_FALSE(m.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Steps, CardStartFaults,
                         ::testing::Values(StartFault{"aja", "Moniker::BindToObject", false},
                                           StartFault{"aja", "AjaControl::SetVideoSource", true},
                                           StartFault{"aja", "AjaControl::SetVideoFormat", true},
                                           StartFault{"aja", "FilterGraph::Connect", false},
                                           StartFault{"osprey", "StreamConfig::SetFormat", false},
                                           StartFault{"osprey", "MediaControl::Run", false}),
                         [](const auto& info) {
                             std::string n = std::string(info.param.family) + "_" + info.param.step;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace
