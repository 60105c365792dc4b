#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioPlayBase.h"
#include "audio/MixerCommander.h"
#include "audio/PreviewAudioCommander.h"
#include "os/Time.h"
#include "tests/audio/grabber/TestModeSupport.h"
#include "tests/core/support/LogCapture.h"

namespace {

class CountingPlayer : public AudioPlayBase {
public:
    explicit CountingPlayer(int* bytes) : m_bytes(bytes) {}
    void Write(const void*, int length, double) override { *m_bytes += length; }

private:
    int* m_bytes;
};

// The camera's own sound and the speakers: neither needs a device of the machine to be made.
void fixedDevices(std::vector<AudioDeviceEntry>& out)
{
    out.push_back({"Cam Audio", AudioDeviceEntry::TypeCaptureDevice, "102", ""});
    out.push_back({"Speakers' Audio", AudioDeviceEntry::TypeLoopback, "103", ""});
}

class AudioTestMode : public ::testing::Test, protected TestModeRig {
protected:
    std::unique_ptr<AudioGrabberCommander> makeGrabber() { return TestModeRig::makeGrabber(&fixedDevices); }
};

TEST_F(AudioTestMode, StartCarriesTheMarkerThroughTheWiringAndTheEndPutsEverythingBack)
{
    installStages();
    root.camera = &camera;
    auto grabber = makeGrabber();
    ASSERT_NE(frameGrabber, nullptr);
    ASSERT_NE(sink, nullptr);
    int played = 0;
    grabber->testPreview()->setPlayerFactory([&played] { return new CountingPlayer(&played); });
    Gui gui(grabber.get(), true);

    AudioGrabberStartForSettingCmd start(false, true, true, false);
    execute(start);
    EXPECT_TRUE(grabber->inTestMode());
    EXPECT_EQ(calls.state, BroadcastState::AudioTest);
    EXPECT_EQ(calls.applied, 1);
    EXPECT_EQ(calls.checked, 1);
    EXPECT_EQ(calls.cameraQueries, 1);
    auto g = settingsRoot.getGlobalSettings();
    EXPECT_FALSE(g->getSourceLog());
    EXPECT_EQ(g->getEncodeOnlyXFrames(), 0);
    EXPECT_FALSE(g->getDeviceRate());
    EXPECT_DOUBLE_EQ(settingsRoot.getCurrentGeneralSettings()->getFramesPerSecond(), 15.0);
    EXPECT_FALSE(g->getAudioDevices().empty()) << "the default devices are saved";
    // the Start went frame grabber -> camera source -> grabber (devices started) -> mixer -> preview -> sink
    EXPECT_TRUE(grabber->isRecording());
    ASSERT_NE(grabber->recorderSet(), nullptr);
    EXPECT_TRUE(grabber->testMixer()->isStarted());
    EXPECT_TRUE(grabber->testPreview()->isStarted());
    EXPECT_EQ(sink->markerKinds(), std::vector<int>{CommandPacket::Start});

    // a recorded frame goes out at the next tick, through the mixer, is played and reaches the sink
    EnableAudioDeviceMixerCmd channel(0);
    grabber->testMixer()->execCommand(&channel);
    auto* frame = new AudioFrame(4410 * 4, 0);
    frame->channels = 2;
    frame->sampleRate = 44100;
    frame->sampleFormat = SampleS16Le;
    frame->sampleCount = 4410;
    frame->sourceId = 0;
    frame->timeStamp = elapsedMs();
    grabber->AddPacket(frame);
    frameGrabber->sendTick();
    EXPECT_EQ(camera.ticks, 1);
    EXPECT_FALSE(sink->of<AudioFrame>().empty());
    EXPECT_GT(played, 0);

    AudioGrabberStopForSettingCmd stop;
    execute(stop);
    EXPECT_EQ(calls.restored, 1);
    EXPECT_FALSE(grabber->isRecording());
    EXPECT_EQ(grabber->recorderSet(), nullptr);
    EXPECT_EQ(sink->markerKinds(), (std::vector<int>{CommandPacket::Start, CommandPacket::Stop}));
    EXPECT_TRUE(grabber->inTestMode()) << "the test ends when the run is over";

    g->setEffectMode(4); // the user picked another mode meanwhile
    for (auto& finished : gui.takeKept())
        execute(*finished);
    EXPECT_FALSE(grabber->inTestMode());
    EXPECT_EQ(calls.state, BroadcastState::Idle);
    EXPECT_TRUE(g->getSourceLog());
    EXPECT_EQ(g->getEncodeOnlyXFrames(), 100);
    EXPECT_TRUE(g->getDeviceRate());
    EXPECT_DOUBLE_EQ(settingsRoot.getCurrentGeneralSettings()->getFramesPerSecond(), 25.0);
    EXPECT_EQ(g->getEffectMode(), 4) << "the mode is not written back";
    // the wiring is gone: a tick of the frame grabber reaches nobody
    frameGrabber->sendTick();
    EXPECT_EQ(camera.ticks, 1);
}

TEST_F(AudioTestMode, WithoutCameraSourceTheFrameGrabberFeedsTheGrabber)
{
    installStages();
    auto grabber = makeGrabber();
    calls.state = BroadcastState::OnAir; // a broadcast state other than idle is left alone
    Gui gui(grabber.get(), true);
    AudioGrabberStartForSettingCmd start(false, true, true, false);
    execute(start);
    EXPECT_TRUE(grabber->isRecording());
    EXPECT_EQ(calls.state, BroadcastState::OnAir);
    AudioGrabberStopForSettingCmd stop;
    execute(stop);
    for (auto& finished : gui.takeKept())
        execute(*finished);
    EXPECT_EQ(calls.state, BroadcastState::OnAir);
    EXPECT_EQ(sink->markerKinds(), (std::vector<int>{CommandPacket::Start, CommandPacket::Stop}));
}

TEST_F(AudioTestMode, WithoutAnyDeviceTheRunPassesWithoutRecording)
{
    installStages();
    auto grabber = TestModeRig::makeGrabber([](std::vector<AudioDeviceEntry>&) {});
    Gui gui(grabber.get(), true);
    AudioGrabberStartForSettingCmd start(false, true, true, false);
    execute(start);
    EXPECT_TRUE(grabber->inTestMode());
    EXPECT_FALSE(grabber->isRecording());
    EXPECT_EQ(gui.lastError(), BroadcastError::None) << "no device is not a failure of the test";
    AudioGrabberStopForSettingCmd stop;
    execute(stop);
    for (auto& finished : gui.takeKept())
        execute(*finished);
    EXPECT_FALSE(grabber->inTestMode());
    EXPECT_EQ(sink->markerKinds(), (std::vector<int>{CommandPacket::Start, CommandPacket::Stop}));
}

TEST_F(AudioTestMode, WithoutStagesItIsNotAvailableAndChangesNothing)
{
    auto grabber = makeGrabber();
    Gui gui(grabber.get(), true);
    LogCapture capture;
    AudioGrabberStartForSettingCmd start(false, true, true, false);
    execute(start);
    EXPECT_FALSE(grabber->inTestMode());
    EXPECT_EQ(grabber->recorderSet(), nullptr);
    EXPECT_FALSE(grabber->isRecording());
    auto g = settingsRoot.getGlobalSettings();
    EXPECT_TRUE(g->getSourceLog());
    EXPECT_TRUE(g->getAudioDevices().empty());
    EXPECT_DOUBLE_EQ(settingsRoot.getCurrentGeneralSettings()->getFramesPerSecond(), 25.0);
    const auto lines = capture.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "AudioGrabberCommander: the audio test is not available (no frame grabber or sink stage)"),
              lines.end());
    AudioGrabberStopForSettingCmd stop;
    execute(stop);
    EXPECT_EQ(gui.count(StopBroadcastFinishedCmd::kId), 0);
}

} // namespace
