#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioEnvironment.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/AudioPlayBase.h"
#include "audio/AudioTestStages.h"
#include "audio/MixerCommander.h"
#include "audio/PreviewAudioCommander.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Keyring.h"
#include "os/Time.h"
#include "tests/audio/grabber/GrabberTestSupport.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/core/support/LogCapture.h"

namespace {

// The root in front of the grabber: passes every command down its tree and answers the camera
// source query with the stage it is given.
class TreeRoot : public CommandTarget {
public:
    TreeRoot() : CommandTarget(nullptr, "GlobalCommander", false) { CommandTarget::setRoot(this); }
    ~TreeRoot() override { CommandTarget::setRoot(nullptr); }
    void ReceivePacket(Packet* p, int) override { delete p; }
    void execCommand(Command* c) override
    {
        if (c->id() == FindCameraSourceCommanderCmd::kId)
            static_cast<FindCameraSourceCommanderCmd*>(c)->result = camera;
        CommandTarget::execCommand(c);
    }
    CommandTarget* camera = nullptr;
};

// Passes ticks and markers from its input 2 back on output 1, as the camera source does.
class ScriptedCamera : public CommandTarget {
public:
    ScriptedCamera() : CommandTarget(nullptr, "CameraCommander", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void ReceiveCommandPacket(CommandPacket* p, int) override
    {
        if (p->kind == CommandPacket::Tick)
            ++ticks;
        CommandTarget::ReceiveCommandPacket(p, 1);
    }
    int ticks = 0;
};

// The pacing stage on the sender's thread: passes the markers on, sends a tick when told,
// and announces the end of the run after passing the Stop, as the real one does.
class ScriptedFrameGrabber : public CommandTarget {
public:
    explicit ScriptedFrameGrabber(CommandTarget* parent) : CommandTarget(parent, "FrameGrabberCommander", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void ReceiveCommandPacket(CommandPacket* p, int inPin) override
    {
        const bool stop = p->kind == CommandPacket::Stop;
        ++markers;
        CommandTarget::ReceiveCommandPacket(p, inPin);
        if (stop)
            CommandTarget::post(new StopBroadcastFinishedCmd);
    }
    void sendTick()
    {
        auto* tick = new CommandPacket;
        tick->kind = CommandPacket::Tick;
        sendPacket(tick, 0);
    }
    int markers = 0;
};

class ScriptedSink : public Collector {
public:
    explicit ScriptedSink(CommandTarget* parent) { (void)parent; }
    std::vector<int> markerKinds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> kinds;
        for (Packet* p : packets)
            if (p->type == Packet::Command)
                kinds.push_back(static_cast<CommandPacket*>(p)->kind);
        return kinds;
    }
};

class CountingPlayer : public AudioPlayBase {
public:
    explicit CountingPlayer(int* bytes) : m_bytes(bytes) {}
    void Write(const void*, int length, double) override { *m_bytes += length; }

private:
    int* m_bytes;
};

struct Calls {
    int state = 0;
    int applied = 0;
    int restored = 0;
    int checked = 0;
    int cameraQueries = 0;
};

class AudioTestMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsRoot.loadAll();
        auto g = settingsRoot.getGlobalSettings();
        g->setSourceLog(true);
        g->setEncodeOnlyXFrames(100);
        g->setDeviceRate(true);
        g->setEffectMode(3);
        g->setPreviewAudio(true);
        auto general = settingsRoot.getCurrentGeneralSettings();
        general->setFramesPerSecond(25.0);
        general->setAudioSamplesPerSeconds(44100);
        general->setAudioNumChannels(2);
        audio_env::setSettingsRoot(&settingsRoot);
        CommandTarget::setPoster(nullptr);
    }
    void TearDown() override
    {
        setAudioTestStages({});
        audio_env::setSettingsRoot(nullptr);
    }
    void installStages()
    {
        AudioTestStages stages;
        stages.makeFrameGrabber = [this](CommandTarget* parent) { return frameGrabber = new ScriptedFrameGrabber(parent); };
        stages.makeSink = [this](CommandTarget* parent) { return sink = new ScriptedSink(parent); };
        stages.broadcastState = [this] { return calls.state; };
        stages.setBroadcastState = [this](int s) { calls.state = s; };
        stages.checkAudioDevices = [this] { ++calls.checked; };
        stages.queryCameraMode = [this] { ++calls.cameraQueries; };
        stages.applyAudioRate = [this] { ++calls.applied; };
        stages.restoreAudioRate = [this] { ++calls.restored; };
        setAudioTestStages(std::move(stages));
    }
    std::unique_ptr<AudioGrabberCommander> makeGrabber()
    {
        auto grabber = std::make_unique<AudioGrabberCommander>(&root);
        root.addChild(grabber.get());
        grabber->setStartStopTimeout(2000);
        grabber->setDeviceLister([](std::vector<AudioDeviceEntry>& out) {
            out.push_back({"Cam Audio", AudioDeviceEntry::TypeCaptureDevice, "102", ""});
            out.push_back({"Speakers' Audio", AudioDeviceEntry::TypeLoopback, "103", ""});
        });
        grabber->loadSourceList();
        return grabber;
    }
    void execute(Command& c) { root.execCommand(&c); }

    TempFolder folder;
    settings::QuorvanSettings settingsRoot{folder.path(), std::make_shared<os::MemoryKeyring>()};
    TreeRoot root;
    ScriptedCamera camera;
    Calls calls;
    ScriptedFrameGrabber* frameGrabber = nullptr;
    ScriptedSink* sink = nullptr;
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
    EXPECT_EQ(calls.state, 5);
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
    EXPECT_FALSE(sink->frames().empty());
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
    EXPECT_EQ(calls.state, 0);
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
    calls.state = 2; // a broadcast state other than idle is left alone
    Gui gui(grabber.get(), true);
    AudioGrabberStartForSettingCmd start(false, true, true, false);
    execute(start);
    EXPECT_TRUE(grabber->isRecording());
    EXPECT_EQ(calls.state, 2);
    AudioGrabberStopForSettingCmd stop;
    execute(stop);
    for (auto& finished : gui.takeKept())
        execute(*finished);
    EXPECT_EQ(calls.state, 2);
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
