#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioEnvironment.h"
#include "audio/AudioGrabberCommander.h"
#include "audio/AudioRecorderMix.h"
#include "audio/SavedAudioDevices.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/CredentialScrambler.h"
#include "os/Keyring.h"
#include "os/SystemHelpers.h"
#include "os/Clock.h"
#include "os/Time.h"
#include "tests/audio/grabber/GrabberTestSupport.h"
#include "tests/core/settings/SettingsTestSupport.h"

namespace {

class Grabber : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.reset(0.0);
        grabber.setClock(&clock);
        grabber.setStartStopTimeout(2000);
        // the camera's own sound needs no hardware: its recorder only asks the camera source
        grabber.setDeviceLister([](std::vector<AudioDeviceEntry>& out) {
            out.push_back({"Cam Audio", AudioDeviceEntry::TypeCaptureDevice, "102", ""});
            out.push_back({"Speakers' Audio", AudioDeviceEntry::TypeLoopback, "103", ""});
        });
        grabber.loadSourceList();
        grabber.connect(&sink, 0, 0);
        grabber.connect(&sink, 1, 1);
    }
    void marker(int kind)
    {
        auto* m = new CommandPacket;
        m->kind = kind;
        grabber.deliverCommandPacket(m, 0);
    }
    AudioFrame* recorded(int sourceId, double time) { return frameOf(sourceId, time, 100); }
    // A device's fragment of `ms` milliseconds from `time` on.
    AudioFrame* recordedFor(int sourceId, double time, double ms) { return frameOf(sourceId, time, int(ms * 44.1)); }
    AudioFrame* frameOf(int sourceId, double time, int samples)
    {
        auto* f = new AudioFrame(samples * 4, 0);
        f->channels = 2;
        f->sampleRate = 44100;
        f->sampleFormat = SampleS16Le;
        f->sampleCount = samples;
        f->sourceId = sourceId;
        f->timeStamp = time;
        return f;
    }
    Clock clock;
    SharedCollectingSink sink;
    AudioGrabberCommander grabber{nullptr};
};

TEST_F(Grabber, StartAndStopWaitForTheGuiThreadAndSendTheEndMarker)
{
    Gui gui(&grabber, true);
    marker(CommandPacket::Start);
    EXPECT_TRUE(grabber.isRecording());
    EXPECT_EQ(gui.lastError(), BroadcastError::None);
    ASSERT_NE(grabber.recorderSet(), nullptr);
    std::vector<AudioRecorderMix::ChildInfo> children;
    grabber.recorderSet()->GetChildren(children);
    ASSERT_EQ(children.size(), 2u); // the defaults of both modes
    marker(CommandPacket::Stop);
    EXPECT_FALSE(grabber.isRecording());
    EXPECT_EQ(grabber.recorderSet(), nullptr);
    std::lock_guard<std::mutex> lock(sink.mutex);
    // Start passed on pin 0, then CMD_AUDIO_LAST on pin 1, then Stop on pin 0
    EXPECT_TRUE(sink.packets.empty());
    ASSERT_EQ(sink.markers, (std::vector<int>{CommandPacket::Start, CommandPacket::AudioLast, CommandPacket::Stop}));
    EXPECT_EQ(sink.markerPins[1], 1);
}

TEST_F(Grabber, StartTimeOutReportsErrorThreeAndStillPassesTheMarker)
{
    grabber.setStartStopTimeout(50);
    Gui gui(&grabber, false);
    marker(CommandPacket::Start);
    EXPECT_EQ(gui.lastError(), BroadcastError::AudioDeviceOpen);
    EXPECT_FALSE(grabber.isRecording());
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_EQ(sink.markers, std::vector<int>{CommandPacket::Start});
}

// Once the tree is being taken down (by the GUI thread itself), a start or stop does not wait
// for the GUI thread's answer, and reports no error: the marker is passed on at once.
TEST_F(Grabber, NoWaitForTheGuiThreadOnceTheTreeIsTakenDown)
{
    grabber.setStartStopTimeout(5000); // a wait would time out with an error
    Gui gui(&grabber, false);
    EXPECT_TRUE(grabber.stopThreads(false));
    marker(CommandPacket::Start);
    marker(CommandPacket::Stop);
    EXPECT_EQ(gui.lastError(), BroadcastError::None);
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(sink.markers, (std::vector<int>{CommandPacket::Start, CommandPacket::AudioLast, CommandPacket::Stop}));
}

TEST_F(Grabber, TicksHandFramesOnAndFillSilenceAfterASecond)
{
    Gui gui(&grabber, true);
    marker(CommandPacket::Start);
    grabber.AddPacket(recorded(0, 10.0));
    grabber.AddPacket(recorded(0, 20.0));
    marker(CommandPacket::Tick);
    EXPECT_EQ(sink.of<AudioFrame>().size(), 2u);
    clock.setTime(900.0);
    marker(CommandPacket::Tick);
    EXPECT_EQ(sink.of<AudioFrame>().size(), 2u) << "no filler within a second";
    clock.setTime(1200.0);
    const double before = elapsedMs();
    marker(CommandPacket::Tick);
    marker(CommandPacket::Tick);
    const double after = elapsedMs();
    auto frames = sink.of<AudioFrame>();
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(frames[i]->length, 64);
        EXPECT_EQ(frames[i]->channels, 1);
        EXPECT_EQ(frames[i]->sampleRate, 44100);
        EXPECT_EQ(frames[i]->sampleCount, 32);
        EXPECT_EQ(frames[i]->sourceKind, 4);
        EXPECT_EQ(frames[i]->sourceId, 0);
        // stamped on the devices' clock, beside the recorded frames, not on the tree's
        EXPECT_GE(frames[i]->timeStamp, before);
        EXPECT_LE(frames[i]->timeStamp, after);
    }
    EXPECT_EQ(grabber.fillerCount(), 2);
    marker(CommandPacket::Stop);
}

TEST_F(Grabber, WithoutDevicesNoFillerIsMade)
{
    grabber.setAudioDevicePresent(false);
    Gui gui(&grabber, true);
    marker(CommandPacket::Start);
    EXPECT_FALSE(grabber.isRecording());
    clock.setTime(5000.0);
    marker(CommandPacket::Tick);
    EXPECT_TRUE(sink.of<AudioFrame>().empty());
}

TEST_F(Grabber, AfterTheBreakFramesAreKeptForASecondAndAHalfOnTheDevicesClock)
{
    // The tree's clock started long after the devices' one (the program's start-up): what the
    // devices captured before the break still counts.
    clock.setTime(-5000.0);
    const double now = elapsedMs();
    StopBroadcastBreakSourceCmd brk;
    grabber.execCommand(&brk);
    const struct {
        double after;
        bool kept;
    } cases[] = {{-50.0, true}, {1000.0, true}, {3000.0, false}};
    int expected = 0;
    for (const auto& c : cases) {
        grabber.AddPacket(recorded(0, now + c.after));
        expected += c.kept;
        EXPECT_EQ(grabber.queueLength(), expected) << "a frame " << c.after << " ms after the break";
    }
}

TEST_F(Grabber, TheStopHandsOnTheSoundThatTheDeviceDeliversLateUpToTheLastPicture)
{
    Gui gui(&grabber, true);
    marker(CommandPacket::Start);
    const double now = elapsedMs();
    grabber.AddPacket(recordedFor(0, now - 200.0, 100.0));
    marker(CommandPacket::Tick);
    StopBroadcastBreakSourceCmd brk;
    grabber.execCommand(&brk);
    const double afterBreak = elapsedMs();
    // The fragment that holds the sound of the last pictures, and a second after them, comes
    // while the stop is under way.
    std::thread device([&] {
        while (gui.count(ShowStoppingProgressCmd::kId) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        grabber.AddPacket(recordedFor(0, now - 100.0, 1100.0));
    });
    marker(CommandPacket::Stop);
    device.join();
    const auto frames = sink.of<AudioFrame>();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_DOUBLE_EQ(frames[1]->timeStamp, now - 100.0);
    // it ends at the break, whole sample frames, not a second later
    const double end = frames[1]->timeStamp + frames[1]->sampleCount * 1000.0 / frames[1]->sampleRate;
    EXPECT_GE(end, now - 1000.0 / 44100);
    EXPECT_LE(end, afterBreak);
    EXPECT_EQ(frames[1]->length, frames[1]->sampleCount * 4);
    EXPECT_EQ(sink.markerKinds(), (std::vector<int>{CommandPacket::Start, CommandPacket::AudioLast, CommandPacket::Stop}));
}

TEST_F(Grabber, ASourceThatFallsSilentDoesNotHoldTheStop)
{
    Gui gui(&grabber, true);
    marker(CommandPacket::Start);
    const double now = elapsedMs();
    grabber.AddPacket(recordedFor(0, now - 200.0, 100.0));
    StopBroadcastBreakSourceCmd brk;
    grabber.execCommand(&brk);
    marker(CommandPacket::Stop);
    EXPECT_EQ(sink.of<AudioFrame>().size(), 1u);
    EXPECT_EQ(sink.markerKinds(), (std::vector<int>{CommandPacket::Start, CommandPacket::AudioLast, CommandPacket::Stop}));
    EXPECT_FALSE(grabber.isRecording());
}

TEST_F(Grabber, ZeroLengthFramesNeverQueue)
{
    auto* empty = new AudioFrame(0, 0);
    EXPECT_FALSE(AudioGrabberCommander::onRecordedFrame(&grabber, empty));
    EXPECT_FALSE(AudioGrabberCommander::onRecordedFrame(&grabber, nullptr));
    EXPECT_TRUE(AudioGrabberCommander::onRecordedFrame(&grabber, recorded(0, 1.0)));
    EXPECT_EQ(grabber.queueLength(), 1);
}

TEST_F(Grabber, CameraModeAutoMixMutesTheSpeakersOnlyAndQueueTextIsPosted)
{
    Gui gui(&grabber, true);
    marker(CommandPacket::Start); // devices: source 0 the camera's sound, 1 the speakers
    AudioMixSetCmd autoMix(1, 0);
    grabber.execCommand(&autoMix);
    BroadcastingModeCmd camera(BroadcastingMode::Camera);
    grabber.execCommand(&camera);
    DisplayDebugInfoCmd debug(true);
    grabber.execCommand(&debug);
    grabber.AddPacket(recorded(0, 1.0));
    grabber.AddPacket(recorded(1, 2.0));
    EXPECT_EQ(gui.count(DisplayTextCmd::kId), 2) << "the recorder thread posts the text";
    marker(CommandPacket::Tick);
    auto frames = sink.of<AudioFrame>();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->mute, 0) << "an input is never muted by the automatic mix";
    EXPECT_EQ(frames[1]->mute, 1);
    marker(CommandPacket::Stop);
}

// A machine without an input: camera mode's automatic mix has no input to take the speakers out
// for, and the speakers' sound stays in the show.
TEST_F(Grabber, CameraModeAutoMixWithoutAnInputKeepsTheSpeakers)
{
    grabber.setDeviceLister([](std::vector<AudioDeviceEntry>& out) {
        out.push_back({"Speakers' Audio", AudioDeviceEntry::TypeLoopback, "103", ""});
    });
    grabber.loadSourceList();
    Gui gui(&grabber, true);
    marker(CommandPacket::Start); // the speakers alone, source 0
    AudioMixSetCmd autoMix(1, 0);
    grabber.execCommand(&autoMix);
    BroadcastingModeCmd camera(BroadcastingMode::Camera);
    grabber.execCommand(&camera);
    grabber.AddPacket(recorded(0, 1.0));
    marker(CommandPacket::Tick);
    auto frames = sink.of<AudioFrame>();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->mute, 0) << "the speakers are the show's only sound";
    marker(CommandPacket::Stop);
}

TEST_F(Grabber, AllDevicesQueryGivesTheKnownDevicesAndTheDevicesInUse)
{
    std::vector<AudioDeviceEntry> known;
    std::vector<MixDeviceRecord> inUse = {{"stale", "Stale", 101, 9, true, 1.0, false, false}};
    GetAllAudioDevicesCmd idle(&known, &inUse);
    grabber.execCommand(&idle);
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[0].id, "102");
    EXPECT_EQ(known[1].name, "Speakers' Audio");
    EXPECT_TRUE(inUse.empty()) << "no device is in use between broadcasts";

    Gui gui(&grabber, true);
    marker(CommandPacket::Start);
    SetVolAudioDeviceCmd louder(1, 2.0, true, true, false, std::string(), false);
    grabber.execCommand(&louder);
    SetMonoAudioDeviceCmd mono(0, 1, std::string());
    grabber.execCommand(&mono);
    GetAllAudioDevicesCmd running(&known, &inUse);
    grabber.execCommand(&running);
    EXPECT_EQ(known.size(), 2u);
    ASSERT_EQ(inUse.size(), 2u);
    EXPECT_EQ(inUse[0].id, "102");
    EXPECT_EQ(inUse[0].sourceId, 0);
    EXPECT_TRUE(inUse[0].mono);
    EXPECT_FALSE(inUse[0].mute);
    EXPECT_EQ(inUse[1].id, "103");
    EXPECT_EQ(inUse[1].sourceId, 1);
    EXPECT_DOUBLE_EQ(inUse[1].volume, 2.0);
    EXPECT_TRUE(inUse[1].mute);
    // a query that asks for one list only
    std::vector<AudioDeviceEntry> only;
    GetAllAudioDevicesCmd devicesOnly(&only, nullptr);
    grabber.execCommand(&devicesOnly);
    EXPECT_EQ(only.size(), 2u);
    marker(CommandPacket::Stop);
}

// With nothing saved, the show records the chosen camera-mode and screen-mode devices at the
// volumes and mutes of their own keys: a new user's are at unity and not muted.
TEST_F(Grabber, TheDefaultDevicesTakeTheirOwnVolumeAndMute)
{
    struct Case {
        const char* name;
        std::function<void(settings::GlobalSettings&)> stored;
        double cameraVolume, screenVolume;
        bool cameraMute, screenMute;
    };
    const Case cases[] = {
        {"a new user", [](settings::GlobalSettings&) {}, 1.0, 1.0, false, false},
        {"the screen device muted", [](settings::GlobalSettings& g) { g.setAudioMuteScreen(true); }, 1.0, 1.0, false,
         true},
        {"the camera device muted and lowered",
         [](settings::GlobalSettings& g) {
             g.setAudioMuteCam(true);
             g.setAudioVolCam(250);
         },
         0.25, 1.0, true, false},
        {"both turned down to nothing",
         [](settings::GlobalSettings& g) {
             g.setAudioVolCam(0);
             g.setAudioVolScreen(0);
         },
         0.0, 0.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        settings::QuorvanSettings store{folder.path(), std::make_shared<os::MemoryKeyring>()};
        store.loadAll();
        c.stored(*store.getGlobalSettings());
        audio_env::setSettingsRoot(&store);
        {
            Gui gui(&grabber, true);
            marker(CommandPacket::Start);
            std::vector<AudioDeviceEntry> known;
            std::vector<MixDeviceRecord> inUse;
            GetAllAudioDevicesCmd running(&known, &inUse);
            grabber.execCommand(&running);
            marker(CommandPacket::Stop);
            ASSERT_EQ(inUse.size(), 2u);
            EXPECT_EQ(inUse[0].id, "102");
            EXPECT_DOUBLE_EQ(inUse[0].volume, c.cameraVolume);
            EXPECT_EQ(inUse[0].mute, c.cameraMute);
            EXPECT_EQ(inUse[1].id, "103");
            EXPECT_DOUBLE_EQ(inUse[1].volume, c.screenVolume);
            EXPECT_EQ(inUse[1].mute, c.screenMute);
        }
        audio_env::setSettingsRoot(nullptr);
    }
}

// Without a sound server (ALSA records inputs only), what the start request is told: how many
// sources a show would record, and how many devices the system offers at all. The question
// whether no sound is meant comes only from a choice that records nothing; an empty list is no
// choice of the user's.
TEST(GrabberCount, SelectedSourcesAreWhatAShowWouldRecord)
{
    const AudioDeviceEntry cam{"Cam Audio", AudioDeviceEntry::TypeCaptureDevice, "102", ""};
    const AudioDeviceEntry mic{"USB mic", AudioDeviceEntry::TypeInput, "0", ""};
    const AudioDeviceEntry speakers{"Speakers' Audio", AudioDeviceEntry::TypeLoopback, "103", ""};
    struct Case {
        const char* name;
        std::vector<AudioDeviceEntry> offered;
        std::vector<std::string> saved;
        int selected;
    };
    const Case cases[] = {
        {"no device at all", {}, {}, 0},
        {"a new user: the default device", {mic, speakers}, {}, 1},
        {"the saved devices", {cam, mic}, {"102", "0"}, 2},
        {"a saved device that is gone: the defaults", {mic}, {"7"}, 1},
        {"a choice of the speakers only, which nothing records", {mic, speakers}, {"103"}, 0},
    };
    const bool modern = os::isWindowsVersion6();
    os::setModernPlatformApis(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        settings::QuorvanSettings store{folder.path(), std::make_shared<os::MemoryKeyring>()};
        store.loadAll();
        if (!c.saved.empty()) {
            std::vector<SavedAudioDevice> saved;
            for (const std::string& id : c.saved) {
                SavedAudioDevice d;
                d.id = id;
                saved.push_back(d);
            }
            store.getGlobalSettings()->setAudioDevices(scrambleCredential(SavedAudioDevices::encode(saved)));
        }
        audio_env::setSettingsRoot(&store);
        AudioGrabberCommander grabber(nullptr);
        grabber.setDeviceLister([&](std::vector<AudioDeviceEntry>& out) { out = c.offered; });
        grabber.loadSourceList();
        GetAllAudioDeviceCountCmd count;
        grabber.execCommand(&count);
        EXPECT_EQ(count.count, c.selected);
        EXPECT_EQ(count.offered, int(c.offered.size()));
        audio_env::setSettingsRoot(nullptr);
    }
    os::setModernPlatformApis(modern);
}

// A show whose chosen devices cannot be opened is reported once, as the error that ends it; a
// choice that records nothing is told as such, and the show goes on without sound.
TEST(GrabberCount, DevicesThatDoNotOpenAreOneErrorAndNothingChosenIsOneBox)
{
    struct Case {
        const char* name;
        AudioDeviceEntry device;
        int boxes;
        BroadcastError error;
    };
    const Case cases[] = {
        {"an ALSA device that is not there", {"Gone", AudioDeviceEntry::TypeInput, "57", ""}, 0,
         BroadcastError::AudioDeviceOpen},
        {"the speakers, which ALSA cannot record", {"Speakers' Audio", AudioDeviceEntry::TypeLoopback, "103", ""}, 1,
         BroadcastError::None},
    };
    const bool modern = os::isWindowsVersion6();
    os::setModernPlatformApis(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedCollectingSink sink;
        AudioGrabberCommander grabber(nullptr);
        grabber.setStartStopTimeout(2000);
        grabber.setDeviceLister([&](std::vector<AudioDeviceEntry>& out) { out = {c.device}; });
        grabber.loadSourceList();
        grabber.connect(&sink, 0, 0);
        grabber.connect(&sink, 1, 1);
        Gui gui(&grabber, true);
        auto* start = new CommandPacket;
        start->kind = CommandPacket::Start;
        grabber.deliverCommandPacket(start, 0);
        EXPECT_EQ(gui.count(MessageBoxCmd::kId), c.boxes);
        EXPECT_EQ(gui.lastError(), c.error);
        auto* stop = new CommandPacket;
        stop->kind = CommandPacket::Stop;
        grabber.deliverCommandPacket(stop, 0);
    }
    os::setModernPlatformApis(modern);
}

TEST(GrabberLists, CaptureDeviceSoundIsOfferedForCameraMode)
{
    AudioGrabberCommander grabber(nullptr);
    grabber.setDeviceLister([](std::vector<AudioDeviceEntry>& out) { out.push_back({"Mic", 101, "mic", ""}); });
    grabber.setCaptureDeviceQuery([](std::string& name, std::string& path) {
        name = "HD Cam";
        path = "\\\\?\\usb#vid_046d&pid_0825&mi_00#abc";
        return true;
    });
    grabber.loadSourceList();
    ASSERT_EQ(grabber.allDevices().size(), 2u);
    const AudioDeviceEntry& cam = grabber.allDevices()[1];
    EXPECT_EQ(cam.name, "HD Cam Audio");
    EXPECT_EQ(cam.type, AudioDeviceEntry::TypeCaptureDevice);
    EXPECT_EQ(cam.id, "102");
    std::vector<AudioDeviceEntry> list;
    GetAudioDeviceListCmd camera(AudioDeviceList::Camera, &list);
    grabber.execCommand(&camera);
    EXPECT_EQ(list.size(), 2u);
    GetAudioDeviceListCmd screen(AudioDeviceList::Screen, &list);
    grabber.execCommand(&screen);
    EXPECT_TRUE(list.empty());
}

TEST_F(Grabber, DeviceChangeReselectsHalfASecondLater)
{
    std::vector<AudioDeviceEntry> devices = {{"Speakers' Audio", AudioDeviceEntry::TypeLoopback, "103", ""}};
    grabber.setDeviceLister([&](std::vector<AudioDeviceEntry>& out) { out = devices; });
    Gui gui(&grabber, false);
    devices.push_back({"New Mic", AudioDeviceEntry::TypeInput, "newmic", ""});
    AudioDevicesChangedCmd changed(0, 0);
    grabber.execCommand(&changed);
    clock.setTime(400.0);
    grabber.tick();
    EXPECT_EQ(grabber.allDevices().back().id, "103") << "the old list until the re-selection";
    clock.setTime(600.0);
    grabber.tick();
    ASSERT_EQ(grabber.allDevices().size(), 2u);
    EXPECT_EQ(grabber.allDevices().back().id, "newmic");
    EXPECT_EQ(grabber.recorderSet(), nullptr) << "the re-selection's set is only for saving";
}

TEST(GrabberLists, DeviceIndexAndCameraMicrophone)
{
    std::vector<AudioDeviceEntry> list = {
        {"Default input device", 101, "101", ""},
        {"USB Cam", 110, "cam", "\\\\?\\usb#vid_046d&pid_0825&mi_02#abc"},
        {"Built-in Microphone", 101, "mic", ""},
    };
    EXPECT_EQ(AudioGrabberCommander::findDeviceIndex(list, "110"), 1);
    EXPECT_EQ(AudioGrabberCommander::findDeviceIndex(list, "mic"), 2);
    EXPECT_EQ(AudioGrabberCommander::findDeviceIndex(list, "gone"), 0);
    EXPECT_EQ(AudioGrabberCommander::findDeviceIndex({}, "gone"), -1);
    EXPECT_EQ(AudioGrabberCommander::findCameraMicrophone(list, "\\\\?\\usb#vid_046d&pid_0825&mi_00#abc"), 1);
    EXPECT_EQ(AudioGrabberCommander::findCameraMicrophone(list, "\\\\?\\usb#vid_1111&pid_2222#x"), 2);
    std::vector<AudioDeviceEntry> noCamera = {{"A", 101, "a", ""}};
    EXPECT_EQ(AudioGrabberCommander::findCameraMicrophone(noCamera, "\\\\?\\usb#vid_1111"), 0);
    std::vector<AudioDeviceEntry> withType = {{"B", 101, "b", ""}, {"C", 110, "c", ""}};
    EXPECT_EQ(AudioGrabberCommander::findDeviceIndex(withType, "110"), 1);
    std::vector<AudioDeviceEntry> noType = {{"B", 101, "b", ""}};
    EXPECT_EQ(AudioGrabberCommander::findDeviceIndex(noType, "110"), 0);
}

} // namespace
