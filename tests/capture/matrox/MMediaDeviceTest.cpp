// The adapter of the Matrox boards into the capture device model: lists, media types, saved
// configurations with signed numbers, arrival and removal reported once each way, and frames
// reaching the device's callback target.
#include "capture/CaptureManager.h"
#include "capture/matrox/MMediaDevice.h"
#include "core/PixelFormat.h"
#include "core/SampleFormat.h"
#include "core/VideoFrame.h"
#include "tests/capture/dshow/CaptureTestSupport.h"
#include "tests/capture/matrox/MatroxTestSupport.h"

#include <cstring>
#include <thread>

using namespace mmedia;

namespace {

class RunNowTimer : public IRescanTimer {
public:
    void schedule(void (*job)(void*), void* argument, win32::DueTime) override
    {
        m_job = job;
        m_argument = argument;
    }
    void cancelAll() override { m_job = nullptr; }
    void run()
    {
        if (auto job = std::exchange(m_job, nullptr))
            job(m_argument);
    }

private:
    void (*m_job)(void*) = nullptr;
    void* m_argument = nullptr;
};

// The posted device events, in order.
std::vector<std::pair<std::string, DeviceState>> deviceEvents(const PostedCommands& posted)
{
    std::vector<std::pair<std::string, DeviceState>> events;
    for (const DeviceStateEventCmd* e : posted.of<DeviceStateEventCmd>())
        events.emplace_back(e->device, e->state);
    return events;
}

class AdapterTest : public MatroxSimTest {
protected:
    std::unique_ptr<MMediaDeviceEnumerator> enumerate()
    {
        DeviceManagerSeams seams;
        seams.now = [] { return win32::DueTime(0); };
        seams.timer = &timer;
        return std::make_unique<MMediaDeviceEnumerator>(seams);
    }
    std::shared_ptr<CaptureDevBase> onlyDevice(MMediaDeviceEnumerator& e)
    {
        std::vector<std::shared_ptr<CaptureDevBase>> devices;
        e.GetDevices(devices);
        return devices.size() == 1 ? devices[0] : nullptr;
    }
    RunNowTimer timer;
    PostedCommands posted;
};

} // namespace

TEST(MatroxFormats, PixelAndSampleFormatCodes)
{
    const std::pair<std::uint32_t, int> pixels[] = {
        {0x10000000u, PixelRGB24}, {0x10008000u, PixelRGB32}, {0x10550000u, PixelYUVS422},
        {0x10550003u, PixelYUVS422}, {0x10550004u, PixelNone}, {0x40550010u, PixelUYVY},
        {0x40550011u, PixelHDYC}, {0x40550013u, PixelUYVY}, {0x40550103u, PixelV210}, {0x40550104u, PixelNone},
    };
    for (auto [code, format] : pixels)
        EXPECT_EQ(mapMatroxPixelFormat(code), format) << std::hex << code;
    const std::pair<std::uint32_t, int> samples[] = {
        {0x204, SampleS32Le}, {0x102, SampleS16Le}, {0x203, SampleS24Le}, {33, SampleU8}, {68, SampleF32Le},
        {130, SampleS16Be}, {196, SampleF32Be}, {5, SampleFormatMax},
    };
    for (auto [code, format] : samples)
        EXPECT_EQ(mapMatroxSampleFormat(code), format) << code;
}

TEST_F(AdapterTest, ABoardIsListedAndReportedOnceEachWay)
{
    auto e = enumerate();
    EXPECT_EQ(onlyDevice(*e), nullptr);
    mvsim::BoardSpec plan;
    plan.profileName = "Rig";
    plan.hardwareInfo = "7";
    const int board = mvsim::addBoard(plan);
    timer.run();
    auto device = onlyDevice(*e);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceId(), "matrox://Rig/7");
    EXPECT_EQ(device->GetName(), "Matrox MXO2");
    timer.run();
    mvsim::removeBoard(board);
    timer.run();
    timer.run();
    EXPECT_EQ(onlyDevice(*e), nullptr);
    EXPECT_EQ(deviceEvents(posted),
              (std::vector<std::pair<std::string, DeviceState>>{{"matrox://Rig/7", DeviceState::Arrived},
                                                                {"matrox://Rig/7", DeviceState::Removed}}));
    // The removed board's object still answers its holder.
    EXPECT_EQ(device->GetVideoInputs().size(), 2u);
}

TEST_F(AdapterTest, TheCardDeviceListIncludesTheBoards)
{
    mvsim::addBoard(mvsim::BoardSpec{});
    CardDeviceList cards;
    std::vector<std::shared_ptr<CaptureDevBase>> devices;
    cards.GetDevices(devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->GetDeviceId(), "matrox://MXO2 Board/SN-0001");
}

TEST_F(AdapterTest, InputsMediaTypesAndSelections)
{
    mvsim::addBoard(mvsim::BoardSpec{});
    auto e = enumerate();
    auto device = onlyDevice(*e);
    ASSERT_NE(device, nullptr);
    const auto inputs = device->GetVideoInputs();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].name, "SDI");
    EXPECT_EQ(inputs[0].kind, VideoSdi);
    EXPECT_EQ(inputs[1].kind, VideoHdmi);
    const auto audio = device->GetAudioInputs();
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].kind, AudioSdi);
    EXPECT_EQ(device->GetActiveAudioInput(), 0);

    std::vector<MediaTypePtr> types;
    device->GetVideoInputMediaTypes(1, types);
    ASSERT_EQ(types.size(), 28u);
    EXPECT_EQ(types[12]->GetName(), "1080i 25fps");
    EXPECT_EQ(types[12]->GetFormatName(), "YUV 4:2:2 8-bit");
    EXPECT_EQ(types[12]->GetFormat(), PixelYUVS422);
    EXPECT_TRUE(types[12]->IsInterlaced());
    int perFrame = 0, perSecond = 0;
    types[0]->GetFrameDuration(perFrame, perSecond);
    EXPECT_EQ(perFrame, 1001);
    EXPECT_EQ(perSecond, 30000);

    EXPECT_TRUE(device->ActivateVideoInput(1));
    EXPECT_EQ(device->GetActiveVideoInput(), 1);
    EXPECT_EQ(device->GetActiveAudioInput(), 0); // an input with audio gets source 0
    EXPECT_FALSE(device->ActivateVideoInput(5));
    EXPECT_TRUE(device->SetMediaType(types[12]));
    EXPECT_EQ(device->GetCurrentMediaType()->GetName(), "1080i 25fps");
    EXPECT_FALSE(device->SetMediaType(nullptr));
    EXPECT_FALSE(device->ActivateAudioInput(3));
}

TEST_F(AdapterTest, NoAudioSourceIsSavedAndLoadedAsItself)
{
    mvsim::addBoard(mvsim::BoardSpec{});
    auto e = enumerate();
    auto device = onlyDevice(*e);
    ASSERT_NE(device, nullptr);
    device->ActivateVideoInput(1);
    std::vector<MediaTypePtr> types;
    device->GetVideoInputMediaTypes(1, types);
    device->SetMediaType(types[12]);
    device->ActivateAudioInput(-1);
    const std::string saved = device->SaveConfig();
    EXPECT_EQ(saved, "CaptureDeviceConfig:MediaInputIndex=1:MediaStdIndex=12:AudioSrcIndex=-1");
    device->ActivateVideoInput(0);
    device->ActivateAudioInput(0);
    ASSERT_TRUE(device->LoadConfig(saved.data(), int(saved.size())));
    EXPECT_EQ(device->GetActiveVideoInput(), 1);
    EXPECT_EQ(device->GetCurrentMediaType()->GetName(), "1080i 25fps");
    EXPECT_EQ(device->GetActiveAudioInput(), -1);
}

TEST_F(AdapterTest, BadConfigurationsAreRefused)
{
    mvsim::addBoard(mvsim::BoardSpec{});
    auto e = enumerate();
    auto device = onlyDevice(*e);
    ASSERT_NE(device, nullptr);
    const char* bad[] = {
        "OtherConfig:MediaInputIndex=0:MediaStdIndex=0:AudioSrcIndex=0",
        "CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=0",
        "CaptureDeviceConfig:MediaInputIndex=x:MediaStdIndex=0:AudioSrcIndex=0",
        "CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=--1:AudioSrcIndex=0",
        "CaptureDeviceConfig:MediaInputIndex=0:MediaStdIndex=0:AudioSrcIndex=",
        "CaptureDeviceConfig:MediaInputIndex",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(device->LoadConfig(text, int(std::strlen(text)))) << text;
        EXPECT_EQ(device->GetActiveVideoInput(), 0) << text; // nothing applied
    }
    // An index the board rejects stops there; what came before it stays.
    const std::string late = "CaptureDeviceConfig:MediaInputIndex=1:MediaStdIndex=99:AudioSrcIndex=0";
    EXPECT_FALSE(device->LoadConfig(late.data(), int(late.size())));
    EXPECT_EQ(device->GetActiveVideoInput(), 1);
}

TEST_F(AdapterTest, StartedBoardDeliversFramesToTheCallbackTarget)
{
    CaptureEnvironmentGuard env;
    mvsim::setManualClock(true);
    const int board = mvsim::addBoard(mvsim::BoardSpec{});
    auto e = enumerate();
    auto device = onlyDevice(*e);
    ASSERT_NE(device, nullptr);
    RecordingTarget target;
    device->SetVideoCallbackTarget(&target, 3);
    ASSERT_TRUE(device->Start());
    EXPECT_TRUE(device->IsStarted());
    for (int i = 0; i < 3; ++i) {
        for (int w = 0; w < 10000 && mvsim::boardState(board).queuedSurfaces == 0; ++w)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mvsim::tick();
        ASSERT_TRUE(target.waitPackets(std::size_t(i + 1), 10000));
    }
    device->Stop();
    EXPECT_FALSE(device->IsStarted());
    std::lock_guard<std::mutex> l(target.mutex);
    auto* frame = dynamic_cast<VideoFrame*>(target.packets[0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 720);
    EXPECT_EQ(frame->height, 486);
    EXPECT_EQ(frame->pixelFormat, PixelYUVS422);
}

TEST_F(AdapterTest, AStartThatTheBoardRefusesAnswersFalse)
{
    mvsim::addBoard(mvsim::BoardSpec{});
    auto e = enumerate();
    auto device = onlyDevice(*e);
    ASSERT_NE(device, nullptr);
    mvsim::failOn("IMvIODeviceControl::ControlVideoSource", static_cast<HRESULT>(0x89998002u), 1);
    EXPECT_FALSE(device->Start());
    EXPECT_FALSE(device->IsStarted());
}
