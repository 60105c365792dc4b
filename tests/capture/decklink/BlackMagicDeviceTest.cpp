// A DeckLink device over simulated boards: inputs, formats, configuration text, frames and
// sound through the callback handlers, 3D, and starts that fail part way.
#include "DeckLinkTestSupport.h"

#include "capture/decklink/DeckLinkTables.h"
#include "core/PixelFormat.h"
#include "platform/dshow/TestPattern.h"
#include "tests/core/support/LogCapture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using decklink_sim::Board;
using decklink_sim::BoardSpec;

namespace {

std::vector<std::string> inputNames(const std::vector<CaptureInputInfo>& inputs)
{
    std::vector<std::string> out;
    for (const auto& i : inputs)
        out.push_back(i.name);
    return out;
}

int countLines(const LogCapture& log, const std::string& text)
{
    int n = 0;
    for (const auto& line : log.lines())
        n += line.find(text) != std::string::npos;
    return n;
}

// The 8-bit luma of a v210 picture: six pixels in each four words, Y in the middle of the first
// and third words and at both ends of the second and fourth.
std::vector<std::uint8_t> v210Luma(const VideoFrame& f)
{
    std::vector<std::uint8_t> luma(std::size_t(f.width) * std::size_t(f.height));
    for (int row = 0; row < f.height; ++row) {
        const std::uint8_t* line = f.data + std::size_t(row) * std::size_t(f.stride);
        for (int x = 0; x < f.width; ++x) {
            static constexpr int kWord[6] = {0, 1, 1, 2, 3, 3}, kShift[6] = {10, 0, 20, 10, 0, 20};
            std::uint32_t word;
            std::memcpy(&word, line + (x / 6) * 16 + kWord[x % 6] * 4, 4);
            luma[std::size_t(row) * std::size_t(f.width) + std::size_t(x)] = std::uint8_t((word >> kShift[x % 6]) >> 2);
        }
    }
    return luma;
}

class Device : public DeckLinkTest {
protected:
    std::shared_ptr<BlackMagicDevice> openWith(const BoardSpec& plan)
    {
        auto d = open(plan, board);
        if (d) {
            d->SetVideoCallbackTarget(&target, 3);
            d->SetAudioCallbackTarget(&target, 3);
            d->SetAudioEnabled(true);
        }
        return d;
    }
    std::shared_ptr<Board> board;
    RecordingTarget target;
};

TEST_F(Device, ListsItsConnections)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    const auto video = device->GetVideoInputs();
    EXPECT_EQ(inputNames(video), (std::vector<std::string>{"SDI", "HDMI"}));
    EXPECT_EQ(video[0].id, bmdVideoConnectionSDI);
    EXPECT_EQ(video[1].kind, VideoHdmi);
    const auto audio = device->GetAudioInputs();
    EXPECT_EQ(inputNames(audio), (std::vector<std::string>{"Embedded", "AES/EBU", "Analog"}));
    EXPECT_EQ(audio[0].id, bmdAudioConnectionEmbedded);
    EXPECT_EQ(audio[2].kind, AudioAnalog);
    EXPECT_EQ(board->currentAudioConnection(), bmdAudioConnectionEmbedded) << "probing puts the input back";
    EXPECT_EQ(device->GetActiveVideoInput(), bmdVideoConnectionSDI);
    EXPECT_EQ(device->GetActiveAudioInput(), bmdAudioConnectionEmbedded);
}

TEST_F(Device, AnAnalogueBoardHasNoEmbeddedSound)
{
    BoardSpec plan;
    plan.videoConnections = bmdVideoConnectionComponent | bmdVideoConnectionSVideo | bmdVideoConnectionComposite;
    plan.audioConnections = {bmdAudioConnectionAnalog};
    auto device = openWith(plan);
    ASSERT_TRUE(device);
    EXPECT_EQ(inputNames(device->GetVideoInputs()), (std::vector<std::string>{"Component", "Composite", "S-Video"}));
    EXPECT_EQ(inputNames(device->GetAudioInputs()), (std::vector<std::string>{"Analog"}));
}

TEST_F(Device, ABoardWithoutAttributesHasNoInputs)
{
    BoardSpec plan;
    plan.hasAttributes = false;
    LogCapture log;
    auto device = openWith(plan);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->GetVideoInputs().empty());
    EXPECT_EQ(device->GetActiveVideoInput(), -1);
    EXPECT_EQ(countLines(log, "InitializeVideoInputs: Could not obtain the IDeckLinkAttributes interface"), 1);
}

TEST_F(Device, ActivatesInputsTheBoardAccepts)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->ActivateVideoInput(bmdVideoConnectionHDMI));
    EXPECT_EQ(device->GetActiveVideoInput(), bmdVideoConnectionHDMI);
    EXPECT_FALSE(device->ActivateVideoInput(bmdVideoConnectionComponent));
    EXPECT_EQ(device->GetActiveVideoInput(), bmdVideoConnectionHDMI);
    EXPECT_TRUE(device->ActivateAudioInput(bmdAudioConnectionAnalog));
    EXPECT_EQ(device->GetActiveAudioInput(), bmdAudioConnectionAnalog);
    board->injectFault("Configuration.GetInt", E_FAIL);
    EXPECT_EQ(device->GetActiveAudioInput(), -1);
}

TEST_F(Device, OffersTheSupportedModesInTableOrderWithTheirThreeDVariants)
{
    BoardSpec plan;
    plan.modes = {bmdModeHD1080p6000, bmdModeNTSC, bmdModeHD1080i50};
    plan.modes3D = {bmdModeHD1080i50};
    auto device = openWith(plan);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->ActivateVideoInput(bmdVideoConnectionSDI));
    std::vector<MediaTypePtr> types;
    device->GetVideoInputMediaTypes(bmdVideoConnectionHDMI, types);
    std::vector<std::string> names;
    for (const auto& t : types)
        names.push_back(t->GetName() + "/" + t->GetFormatName());
    EXPECT_EQ(names, (std::vector<std::string>{"NTSC/8-bit YUV", "HD1080i 50/8-bit YUV", "HD1080i 50 (3D)/8-bit YUV",
                                               "HD1080p 60/8-bit YUV"}));
    ASSERT_EQ(types.size(), 4u);
    EXPECT_TRUE(types[2]->Has3D());
    EXPECT_EQ(types[1]->GetFormat(), PixelHDYC);
    EXPECT_EQ(device->GetActiveVideoInput(), bmdVideoConnectionSDI) << "the query leaves the active input alone";

    types.clear();
    device->GetVideoInputMediaTypes(bmdVideoConnectionComponent, types);
    EXPECT_TRUE(types.empty()) << "an input the board does not have lists nothing";
}

TEST_F(Device, MediaTypesOfAnotherFamilyAreRefused)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetCurrentMediaType()->GetName(), "NTSC");
    class Foreign : public BlackMagicMediaTypeBase {
    public:
        Foreign() : BlackMagicMediaTypeBase(bmdModePAL) {}
        std::string GetFormatName() const override { return "x"; }
        int GetFormat() const override { return PixelUYVY; }
        bool Has3D() const override { return false; }
    };
    EXPECT_FALSE(device->SetMediaType(std::make_shared<Foreign>()));
    EXPECT_FALSE(device->SetMediaType(nullptr));
    EXPECT_FALSE(device->SetMediaType(std::make_shared<BlackMagicMediaType>(bmdModePAL, bmdFormat10BitRGB, 0)));
    EXPECT_EQ(device->GetCurrentMediaType()->GetName(), "NTSC");
    EXPECT_TRUE(device->SetMediaType(std::make_shared<BlackMagicMediaType>(bmdModePAL, bmdFormat8BitYUV, 0)));
    auto current = device->GetCurrentMediaType();
    EXPECT_EQ(current->GetName(), "PAL");
    EXPECT_NE(current, device->GetCurrentMediaType()) << "each call hands out its own copy";
}

TEST_F(Device, ConfigurationTextRoundTrip)
{
    BoardSpec plan;
    plan.modes3D = {bmdModeHD1080i50};
    auto first = openWith(plan);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->ActivateVideoInput(bmdVideoConnectionHDMI));
    ASSERT_TRUE(first->ActivateAudioInput(bmdAudioConnectionAESEBU));
    ASSERT_TRUE(first->SetMediaType(
        std::make_shared<BlackMagicMediaType>(bmdModeHD1080i50, bmdFormat8BitYUV, bmdVideoInputDualStream3D)));
    const std::string text = first->SaveConfig();
    EXPECT_EQ(text, "BlackMagicDeviceConfig:VideoConnection=HDMI:AudioConnection=AESEBU:DisplayMode=HD1080i@25:"
                    "PixelFormat=UYVY:VideoInputFlags=3D");

    std::shared_ptr<Board> otherBoard;
    auto second = open(plan, otherBoard);
    ASSERT_TRUE(second);
    EXPECT_NE(second->SaveConfig(), text);
    ASSERT_TRUE(second->LoadConfig(text.data(), int(text.size())));
    EXPECT_EQ(second->SaveConfig(), text);
    EXPECT_EQ(otherBoard->currentVideoConnection(), bmdVideoConnectionHDMI);
    EXPECT_TRUE(second->GetCurrentMediaType()->Has3D());
}

TEST_F(Device, ValuesOutsideTheTablesLoadAsTheDefaults)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->ActivateVideoInput(bmdVideoConnectionHDMI));
    const std::string text = "BlackMagicDeviceConfig:DisplayMode=HD4K@60:PixelFormat=V210:VideoInputFlags=Default";
    ASSERT_TRUE(device->LoadConfig(text.data(), int(text.size())));
    EXPECT_EQ(device->SaveConfig(), "BlackMagicDeviceConfig:VideoConnection=SDI:AudioConnection=Embedded:"
                                    "DisplayMode=NTSC:PixelFormat=V210:VideoInputFlags=Default");
}

// A text that is not a whole, usable configuration changes nothing.
TEST_F(Device, ACorruptConfigurationIsRefusedWhole)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->ActivateVideoInput(bmdVideoConnectionHDMI));
    const std::string before = device->SaveConfig();
    for (const std::string& text :
         {std::string("OspreyConfig:VideoConnection=SDI:DisplayMode=PAL"),
          std::string("BlackMagicDeviceConfig:VideoConnection=SDI:DisplayMode=PAL:"),
          std::string("BlackMagicDeviceConfig:VideoConnection=SDI:DisplayMode%zzPAL"),
          std::string("BlackMagicDeviceConfig:VideoConnection=SDI:DisplayMode"),
          std::string("BlackMagicDeviceConfig:VideoConnection=SDI:DisplayMode=PAL:PixelFormat=R210")}) {
        EXPECT_FALSE(device->LoadConfig(text.data(), int(text.size()))) << text;
        EXPECT_EQ(device->SaveConfig(), before) << text;
    }
    EXPECT_FALSE(device->LoadConfig(nullptr, 4));
}

struct FrameCase {
    const char* label;
    BMDDisplayMode mode;
    BMDPixelFormat format;
    int pixelType;
    int stride;
};
class DeviceFrames : public Device, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(DeviceFrames, ArriveWithSizeStrideFormatAndTime)
{
    const FrameCase& c = GetParam();
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->SetMediaType(std::make_shared<BlackMagicMediaType>(c.mode, c.format, 0)));
    ASSERT_TRUE(device->Start());
    EXPECT_TRUE(device->IsStarted());
    EXPECT_TRUE(board->streaming());
    EXPECT_EQ(board->enabledPixelFormat(), c.format);
    ASSERT_TRUE(board->deliver(3));
    auto frames = packetsOf<VideoFrame>(target);
    ASSERT_EQ(frames.size(), 3u);
    int w = 0, h = 0, tpf = 0, tps = 0;
    ASSERT_TRUE(decklink_sim::modeGeometry(c.mode, w, h, tpf, tps));
    for (int i = 0; i < 3; ++i) {
        const VideoFrame& f = *frames[std::size_t(i)];
        EXPECT_EQ(f.width, w);
        EXPECT_EQ(f.height, h);
        EXPECT_EQ(f.stride, c.stride);
        EXPECT_EQ(f.pixelFormat, c.pixelType);
        EXPECT_EQ(f.length, c.stride * h);
        EXPECT_EQ(f.sourceId, 3);
        EXPECT_EQ(f.layout3D, 0);
        // Device clock from the program time of the first frame on.
        EXPECT_NEAR(f.timeStamp, nowMs + i * 1000.0 * tpf / tps, 1e-6) << i;
    }
    for (int i = 0; i < 3; ++i) {
        const VideoFrame& f = *frames[std::size_t(i)];
        if (c.format == bmdFormat8BitYUV) {
            EXPECT_EQ(TestPattern::readCounter(f.data + 1, w, h, c.stride, 2), i) << "the picture moves with the frame";
        }
        if (c.format == bmdFormat10BitYUV) {
            EXPECT_EQ(TestPattern::readCounter(v210Luma(f).data(), w, h, w, 1), i) << "the picture moves with the frame";
        }
    }
    device->Stop();
    EXPECT_FALSE(device->IsStarted());
    EXPECT_FALSE(board->streaming());
    EXPECT_FALSE(board->hasCallback());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DeviceFrames,
    ::testing::Values(FrameCase{"Uyvy", bmdModeNTSC, bmdFormat8BitYUV, PixelUYVY, 1440},
                      FrameCase{"Hdyc", bmdModeHD720p60, bmdFormat8BitYUV, PixelHDYC, 2560},
                      FrameCase{"V210", bmdModeHD1080p6000, bmdFormat10BitYUV, PixelV210, 5120},
                      FrameCase{"V210Pal", bmdModePAL, bmdFormat10BitYUV, PixelV210, 1920},
                      FrameCase{"Argb", bmdModePAL, bmdFormat8BitARGB, PixelARGB32, 2880},
                      FrameCase{"Bgra", bmdModeHD720p50, bmdFormat8BitBGRA, PixelRGB32, 5120}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Device, ALateFirstFrameStartsTheTimeLineAtTheProgramTime)
{
    BoardSpec plan;
    plan.firstFrame = 3000; // 100 s of NTSC frames into the board's clock
    auto device = openWith(plan);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(board->deliver(2));
    auto frames = packetsOf<VideoFrame>(target);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NEAR(frames[0]->timeStamp, nowMs, 1e-6);
    EXPECT_NEAR(frames[1]->timeStamp, nowMs + 1001.0 / 30.0, 1e-6);
}

TEST_F(Device, FramesToDropAreDroppedFirst)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    device->SetVideoFramesToDrop(2);
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(board->deliver(5));
    EXPECT_EQ(packetsOf<VideoFrame>(target).size(), 3u);
}

TEST_F(Device, UnreadableFramesAreDropped)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Start());
    board->injectFault("Frame.GetBytes", E_FAIL);
    board->injectFault("Frame.GetStreamTime", E_FAIL);
    ASSERT_TRUE(board->deliver(3));
    EXPECT_EQ(packetsOf<VideoFrame>(target).size(), 1u);
    EXPECT_EQ(packetsOf<AudioFrame>(target).size(), 3u) << "the sound of those frames still comes";
}

class DeviceSound : public Device, public ::testing::WithParamInterface<int> {};

TEST_P(DeviceSound, TakesAsManyChannelsAsTheBoardGives)
{
    BoardSpec plan;
    plan.maxAudioChannels = GetParam() == 16 ? 16 : GetParam() == 8 ? 11 : 4;
    auto device = openWith(plan);
    ASSERT_TRUE(device);
    LogCapture log;
    ASSERT_TRUE(device->Start());
    EXPECT_EQ(board->enabledChannels(), GetParam());
    EXPECT_EQ(countLines(log, "AudioChannelCount=" + std::to_string(GetParam())), 1);
    ASSERT_TRUE(board->deliver(2));
    auto packets = packetsOf<AudioFrame>(target);
    ASSERT_EQ(packets.size(), 2u);
    // 48000 / 29.97 sample frames per NTSC frame: 1601 then 1602.
    EXPECT_EQ(packets[0]->sampleCount, 1601);
    EXPECT_EQ(packets[1]->sampleCount, 1602);
    for (const AudioFrame* p : packets) {
        EXPECT_EQ(p->channels, GetParam());
        EXPECT_EQ(p->length, p->sampleCount * 2 * GetParam());
        EXPECT_EQ(p->sampleRate, 48000);
        EXPECT_EQ(p->sampleFormat, SampleS16Le);
        EXPECT_EQ(p->sourceId, 3);
    }
    EXPECT_NEAR(packets[1]->timeStamp - packets[0]->timeStamp, 1601.0 / 48.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Channels, DeviceSound, ::testing::Values(16, 8, 2));

// The two channels chosen for the show come out of the board's many, as a stereo pair.
TEST_F(Device, TheChosenChannelPairIsTakenOutOfTheCardChannels)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    device->SetAudioChannelPair(3, 8);
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(board->deliver(1));
    auto packets = packetsOf<AudioFrame>(target);
    ASSERT_EQ(packets.size(), 1u);
    const AudioFrame& p = *packets[0];
    ASSERT_EQ(p.channels, 2);
    ASSERT_EQ(p.length, 1601 * 4);
    int peakLeft = 0, peakRight = 0;
    for (int i = 0; i < 1601; ++i) {
        std::int16_t l, r;
        std::memcpy(&l, p.data + i * 4, 2);
        std::memcpy(&r, p.data + i * 4 + 2, 2);
        peakLeft = std::max(peakLeft, std::abs(int(l)));
        peakRight = std::max(peakRight, std::abs(int(r)));
    }
    EXPECT_EQ(peakLeft, 3000);
    EXPECT_EQ(peakRight, 8000);
}

TEST_F(Device, SoundWaitsUntilTheStudioEnablesIt)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    device->SetAudioEnabled(false);
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(board->deliver(2));
    EXPECT_TRUE(packetsOf<AudioFrame>(target).empty());
    EXPECT_EQ(packetsOf<VideoFrame>(target).size(), 2u);
}

TEST_F(Device, ThreeDFramesCarryTheRightEyeBelowTheLeft)
{
    BoardSpec plan;
    plan.modes3D = {bmdModeHD720p50};
    auto device = openWith(plan);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->SetMediaType(
        std::make_shared<BlackMagicMediaType>(bmdModeHD720p50, bmdFormat8BitYUV, bmdVideoInputDualStream3D)));
    ASSERT_TRUE(device->Start());
    EXPECT_EQ(board->enabledFlags(), bmdVideoInputDualStream3D);
    ASSERT_TRUE(board->deliver(2));
    auto frames = packetsOf<VideoFrame>(target);
    ASSERT_EQ(frames.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const VideoFrame& f = *frames[std::size_t(i)];
        EXPECT_EQ(f.layout3D, 2);
        EXPECT_EQ(f.height, 1440);
        EXPECT_EQ(f.length, 2560 * 1440);
        EXPECT_EQ(TestPattern::readCounter(f.data + 1, 1280, 720, 2560, 2), i);
        EXPECT_EQ(TestPattern::readCounter(f.data + 2560 * 720 + 1, 1280, 720, 2560, 2), 1000000 + i);
    }
    // Without the right eye the left one still comes, alone.
    board->injectFault("GetFrameForRightEye", E_FAIL);
    ASSERT_TRUE(board->deliver(1));
    frames = packetsOf<VideoFrame>(target);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2]->layout3D, 0);
    EXPECT_EQ(frames[2]->height, 720);
}

TEST_F(Device, ABoardWithoutThreeDRefusesTheThreeDFormat)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->SetMediaType(
        std::make_shared<BlackMagicMediaType>(bmdModeHD720p50, bmdFormat8BitYUV, bmdVideoInputDualStream3D)));
    LogCapture log;
    EXPECT_FALSE(device->Start());
    EXPECT_FALSE(device->IsStarted());
    EXPECT_EQ(countLines(log, "EnableVideoInput failed for video mode \"HD720p 50 (3D)\""), 1);
}

// Every step of a start can fail; none leaves the device looking started or the board held.
class FailingStart : public Device, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(FailingStart, LeavesNothingStarted)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    board->injectFault(GetParam().first, E_FAIL, GetParam().second);
    EXPECT_FALSE(device->Start());
    EXPECT_FALSE(device->IsStarted());
    EXPECT_FALSE(board->streaming());
    EXPECT_FALSE(board->videoEnabled());
    EXPECT_FALSE(board->audioEnabled());
    EXPECT_FALSE(board->hasCallback());
    EXPECT_EQ(DeviceCallbackHandler::StartedDeviceList::sourceCount(1), 0) << "the handlers are stopped again";
    EXPECT_FALSE(board->deliver(1));
    EXPECT_TRUE(packetsOf<VideoFrame>(target).empty());

    ASSERT_TRUE(device->Start()) << "the next start works";
    EXPECT_TRUE(board->deliver(1));
    EXPECT_EQ(packetsOf<VideoFrame>(target).size(), 1u);
    device->Stop();
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingStart,
                         ::testing::Values(std::pair<const char*, int>{"QueryInterface:IDeckLinkInput", 1},
                                           std::pair<const char*, int>{"EnableVideoInput", 1},
                                           std::pair<const char*, int>{"EnableAudioInput", 3},
                                           std::pair<const char*, int>{"SetCallback", 1},
                                           std::pair<const char*, int>{"StartStreams", 1}),
                         [](const auto& info) {
                             std::string name = info.param.first;
                             name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }),
                                        name.end());
                             return name;
                         });

TEST_F(Device, StopLetsGoOfTheCallbackAndAStartedDeviceCanStartAgain)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Start());
    EXPECT_EQ(device->callbackReferences(), 2u);
    ASSERT_TRUE(device->Start()) << "a second start begins a new run";
    ASSERT_TRUE(board->deliver(1));
    EXPECT_EQ(packetsOf<VideoFrame>(target).size(), 1u);
    device->Stop();
    device->Stop();
    EXPECT_FALSE(board->hasCallback());
    EXPECT_EQ(device->callbackReferences(), 1u);
    EXPECT_EQ(DeviceCallbackHandler::StartedDeviceList::sourceCount(1), 0);
}

TEST_F(Device, AFullQueueIsLoggedForEveryFrame)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Start());
    LogCapture log;
    board->setQueuedFrames(3);
    ASSERT_TRUE(board->deliver(2));
    board->setQueuedFrames(5);
    ASSERT_TRUE(board->deliver(3));
    EXPECT_EQ(countLines(log, "Capture diagnostic: BlackMagic Video Queue Size (>3) - 5"), 3);
    EXPECT_EQ(countLines(log, "Queue Size"), 3);
}

TEST_F(Device, AFormatChangeIsLoggedAndTheModeKept)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Start());
    LogCapture log;
    ASSERT_TRUE(board->signalFormatChange(bmdModeHD1080i50));
    EXPECT_EQ(countLines(log, "Capture diagnostic: IDeckLinkInputCallback::VideoInputFormatChanged"), 1);
    EXPECT_EQ(device->GetCurrentMediaType()->GetName(), "NTSC");
    EXPECT_EQ(board->enabledMode(), bmdModeNTSC);
}

TEST_F(Device, AudioAndVideoArrivingApartBothCome)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(board->deliverAudioOnly());
    ASSERT_TRUE(board->deliverVideoOnly());
    ASSERT_TRUE(board->deliver(1));
    EXPECT_EQ(packetsOf<AudioFrame>(target).size(), 2u);
    EXPECT_EQ(packetsOf<VideoFrame>(target).size(), 2u);
}

TEST_F(Device, ABrokenBoardStopsDeliveringAndCannotStart)
{
    auto device = openWith(BoardSpec{});
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Start());
    board->setBroken(true);
    EXPECT_FALSE(board->deliver(1));
    device->Stop();
    EXPECT_FALSE(device->IsStarted());
    EXPECT_FALSE(board->hasCallback());
    EXPECT_FALSE(device->Start());
    EXPECT_FALSE(device->IsStarted());
    board->setBroken(false);
    EXPECT_TRUE(device->Start());
}

} // namespace
