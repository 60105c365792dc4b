#pragma once

// The scripted surroundings of the audio test: a root that passes commands down its tree, a
// camera source, frame grabber and sink that do what the real ones do with markers and ticks,
// and a settings root in a private folder with the values the test mode changes.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/AudioEnvironment.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/AudioTestStages.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Keyring.h"
#include "tests/audio/grabber/GrabberTestSupport.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/core/settings/SettingsTestSupport.h"

// The root in front of the grabber: passes every command down its tree and answers the camera
// source query with the stage it is given.
class TreeRoot : public CommandRootFake {
public:
    TreeRoot()
    {
        CommandTarget::setRoot(this);
        answer<FindCameraSourceCommanderCmd>([this](FindCameraSourceCommanderCmd& find) { find.result = camera; });
    }
    ~TreeRoot() override { CommandTarget::setRoot(nullptr); }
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

// The sink the grabber makes in test mode: a shared collecting sink, left outside the tree.
class ScriptedSink : public SharedCollectingSink {
public:
    explicit ScriptedSink(CommandTarget* parent) { (void)parent; }
};

struct Calls {
    BroadcastState state = BroadcastState::Idle;
    int applied = 0;
    int restored = 0;
    int checked = 0;
    int cameraQueries = 0;
};

// The settings, the root and the installed stages of one test; the level runs at the rate
// and channel count given.
struct TestModeRig {
    explicit TestModeRig(int rate = 44100, int channels = 2)
    {
        settingsRoot.loadAll();
        auto g = settingsRoot.getGlobalSettings();
        g->setSourceLog(true);
        g->setEncodeOnlyXFrames(100);
        g->setDeviceRate(true);
        g->setEffectMode(3);
        g->setPreviewAudio(true);
        g->setAudioVolume(1.0); // the mixer's master gain: unity
        auto general = settingsRoot.getCurrentGeneralSettings();
        general->setFramesPerSecond(25.0);
        general->setAudioSamplesPerSeconds(rate);
        general->setAudioNumChannels(channels);
        audio_env::setSettingsRoot(&settingsRoot);
        CommandTarget::setPoster(nullptr);
    }
    ~TestModeRig()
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
        stages.setBroadcastState = [this](BroadcastState s) { calls.state = s; };
        stages.checkAudioDevices = [this] { ++calls.checked; };
        stages.queryCameraMode = [this] { ++calls.cameraQueries; };
        stages.applyAudioRate = [this] { ++calls.applied; };
        stages.restoreAudioRate = [this] { ++calls.restored; };
        setAudioTestStages(std::move(stages));
    }
    // A grabber in the root's tree; with a lister it knows those devices, else the system's.
    std::unique_ptr<AudioGrabberCommander> makeGrabber(std::function<void(std::vector<AudioDeviceEntry>&)> lister)
    {
        auto grabber = std::make_unique<AudioGrabberCommander>(&root);
        root.addChild(grabber.get());
        grabber->setStartStopTimeout(2000);
        if (lister)
            grabber->setDeviceLister(std::move(lister));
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
