#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioRecorderBase.h"
#include "audio/AudioRecorderDV.h"
#include "audio/AudioRecorderMMSystem.h"
#include "audio/AudioRecorderMix.h"
#include "core/AudioFrame.h"
#include "core/Commands.h"
#include "os/SystemHelpers.h"
#include "os/Time.h"
#include "tests/core/support/CommandRootFake.h"

namespace {

// Stands in for the grabber: the root of its own tree, noting every command run through it.
class Recorder : public CommandRootFake {
public:
    Recorder() : CommandRootFake("AudioGrabberCommander", Routing::None)
    {
        answer<EnableCaptureDeviceAudioCmd>([this](EnableCaptureDeviceAudioCmd& enable) {
            dvSourceId = enable.sourceId;
            dvTarget = enable.target;
        });
    }
    int dvSourceId = -1;
    CommandTarget* dvTarget = nullptr;
};

class RecorderMix : public ::testing::Test {
protected:
    void SetUp() override
    {
        mix.SetTarget(&grabber);
    }
    void TearDown() override
    {
        os::setModernPlatformApis(true);
    }
    PostedCommands posted;
    Recorder grabber;
    AudioRecorderMix mix;
};

struct FactoryCase {
    bool modern;
    int type;
    const char* id;
    int kind;        // -1: no recorder
    int deviceIndex; // for the ALSA recorder
};

class Factory : public ::testing::TestWithParam<FactoryCase> {
protected:
    void TearDown() override { os::setModernPlatformApis(true); }
};

TEST_P(Factory, RecorderForEntry)
{
    const auto c = GetParam();
    os::setModernPlatformApis(c.modern);
    auto rec = AudioRecorderMix::makeRecorder({"x", c.type, c.id, ""});
    if (c.kind < 0) {
        EXPECT_EQ(rec, nullptr);
        return;
    }
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->kind(), c.kind);
    if (c.kind == AudioRecorderBase::KindWinMM) {
        EXPECT_EQ(rec->deviceIndex(), c.deviceIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, Factory, ::testing::Values(
    FactoryCase{true, 101, "101", AudioRecorderBase::KindWasapi, 0},
    FactoryCase{true, 103, "103", AudioRecorderBase::KindWasapi, 0},
    FactoryCase{true, 100, "", AudioRecorderBase::KindWasapi, 0},
    FactoryCase{true, 102, "102", AudioRecorderBase::KindCamera, 0},
    FactoryCase{false, 102, "102", AudioRecorderBase::KindCamera, 0},
    FactoryCase{false, 100, "", -1, 0},
    FactoryCase{false, 103, "103", -1, 0}, // no loopback without the server: never the microphone
    FactoryCase{false, 101, "-1", AudioRecorderBase::KindWinMM, -1},
    FactoryCase{false, 101, "3", AudioRecorderBase::KindWinMM, 3},
    FactoryCase{false, 110, "2", AudioRecorderBase::KindWinMM, 2}));

TEST_F(RecorderMix, StartWithoutDevicesAsksForOneAndFails)
{
    EXPECT_FALSE(mix.Start());
    ASSERT_FALSE(posted.commands.empty());
    EXPECT_EQ(posted.commands.back()->id(), MessageBoxCmd::kId);
    EXPECT_EQ(grabber.count(AudioMixerSettingsCmd::kId), 1);
}

TEST_F(RecorderMix, FailedCreationLeavesAnEmptyChildThatNothingMatches)
{
    os::setModernPlatformApis(false);
    AudioDeviceEntry none{"none", 100, "", ""};
    EXPECT_EQ(mix.CreateDevice(&none, 4, 1.0, false, false), nullptr);
    std::vector<AudioRecorderMix::ChildInfo> children;
    mix.GetChildren(children);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_FALSE(children[0].hasRecorder);
    int first = -1;
    EXPECT_TRUE(mix.GetFirstSourceId(first));
    EXPECT_EQ(first, 0);
    mix.DeleteAudioDeviceBySourceId(4);
    mix.GetChildren(children);
    EXPECT_EQ(children.size(), 1u);
    EXPECT_FALSE(mix.Start());
    EXPECT_EQ(posted.commands.back()->id(), MessageBoxCmd::kId);
    mix.DeleteAudioDevice(std::string());
    mix.GetChildren(children);
    EXPECT_TRUE(children.empty());
}

// A chosen device that does not start is no empty choice: the set fails without the box that
// asks for a device, and says it tried one, for the grabber to report.
TEST_F(RecorderMix, ADeviceThatDoesNotStartFailsWithoutTheNothingChosenBox)
{
    os::setModernPlatformApis(false);
    AudioDeviceEntry gone{"Gone", AudioDeviceEntry::TypeInput, "57", ""};
    ASSERT_NE(mix.CreateDevice(&gone, 0, 1.0, false, false), nullptr);
    EXPECT_FALSE(mix.Start()) << "started without being initialized";
    EXPECT_EQ(mix.triedDevices(), 1);
    EXPECT_EQ(posted.count(MessageBoxCmd::kId), 0);
}

TEST_F(RecorderMix, CameraSoundStartsAndStopsThroughTheCameraSource)
{
    AudioDeviceEntry cam{"Cam Audio", 102, "102", ""};
    AudioRecorderBase* rec = mix.CreateDevice(&cam, 2, 0.5, false, false);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->kind(), AudioRecorderBase::KindCamera);
    ASSERT_EQ(posted.commands.size(), 1u);
    EXPECT_EQ(posted.commands[0]->id(), EnableAudioDeviceMixerCmd::kId);
    EXPECT_EQ(grabber.count(SetCaptureDeviceAudioVolumeCmd::kId), 1);
    EXPECT_TRUE(mix.Init());
    EXPECT_TRUE(mix.Start());
    EXPECT_EQ(grabber.dvSourceId, 2);
    EXPECT_EQ(grabber.dvTarget, &grabber) << "the camera source delivers the sound to the set's target";
    mix.setQuietStop(true);
    EXPECT_TRUE(mix.Stop());
    EXPECT_EQ(grabber.count(DisableCaptureDeviceAudioCmd::kId), 1);
    EXPECT_EQ(grabber.count(DisableAudioDeviceMixerCmd::kId), 0) << "a quiet stop tells the mixer nothing";
}

// The mixer's channel of a source follows the commands for it: the executed ones at once, the
// posted ones later, in order. A device that fails to start after its opening was posted must
// end closed, or the mixer waits on its silence and holds the sound (and the pictures) back.
int lastPostedChannelCommand(const PostedCommands& posted, int sourceId)
{
    int last = 0;
    for (const auto& c : posted.commands) {
        if (c->id() == EnableAudioDeviceMixerCmd::kId && static_cast<EnableAudioDeviceMixerCmd&>(*c).sourceId == sourceId)
            last = EnableAudioDeviceMixerCmd::kId;
        if (c->id() == DisableAudioDeviceMixerCmd::kId && static_cast<DisableAudioDeviceMixerCmd&>(*c).sourceId == sourceId)
            last = DisableAudioDeviceMixerCmd::kId;
    }
    return last;
}

TEST_F(RecorderMix, ADeviceThatFailsToStartEndsWithItsMixerChannelClosed)
{
    AudioDeviceEntry good{"Cam Audio", 102, "102", ""};
    AudioDeviceEntry dead{"Cam Audio 2", 102, "102b", ""};
    AudioRecorderBase* working = mix.CreateDevice(&good, 1, 1.0, false, false);
    mix.CreateDevice(&dead, 0, 1.0, false, false);
    ASSERT_NE(working, nullptr);
    ASSERT_TRUE(working->Init()); // the other is never initialised: its start fails
    ASSERT_TRUE(mix.Start());
    EXPECT_EQ(grabber.count(DisableAudioDeviceMixerCmd::kId), 1) << "the failed one is closed at once";
    EXPECT_EQ(lastPostedChannelCommand(posted, 0), DisableAudioDeviceMixerCmd::kId);
    EXPECT_EQ(lastPostedChannelCommand(posted, 1), EnableAudioDeviceMixerCmd::kId);

    // The closing the grabber runs when a device fails its own Init works the same way.
    AudioRecorderMix::closeMixerChannel(grabber, 1);
    EXPECT_EQ(lastPostedChannelCommand(posted, 1), DisableAudioDeviceMixerCmd::kId);
    mix.setQuietStop(true);
    mix.Stop();
}

TEST_F(RecorderMix, LoudStopAndDeletionTellTheMixer)
{
    AudioDeviceEntry cam{"Cam Audio", 102, "102", ""};
    mix.CreateDevice(&cam, 0, 1.0, false, false);
    mix.Init();
    ASSERT_TRUE(mix.Start());
    mix.Stop();
    EXPECT_EQ(grabber.count(DisableAudioDeviceMixerCmd::kId), 1);
    mix.DeleteAudioDeviceBySourceId(0);
    EXPECT_EQ(grabber.count(DisableAudioDeviceMixerCmd::kId), 2);
    std::vector<AudioRecorderMix::MixDeviceRecord> records;
    mix.GetDeviceRecords(records);
    EXPECT_TRUE(records.empty());
}

TEST_F(RecorderMix, VolumeAndMonoReachTheRecordsAndRecorders)
{
    AudioDeviceEntry a{"A", 102, "102", ""};
    AudioRecorderBase* ra = mix.CreateDevice(&a, 0, 1.0, false, false);
    mix.SetDeviceVolume(0, 0.25, true, true);
    mix.SetDeviceMono(-1, true);
    EXPECT_DOUBLE_EQ(ra->GetVolume(), 0.25);
    EXPECT_TRUE(ra->GetMute());
    EXPECT_TRUE(ra->GetMono());
    std::vector<AudioRecorderMix::MixDeviceRecord> records;
    mix.GetDeviceRecords(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_DOUBLE_EQ(records[0].volume, 0.25);
    EXPECT_TRUE(records[0].mute);
    EXPECT_TRUE(records[0].mono);
}

TEST(RecorderBase, FormatNeedsInitAndFramesWithoutCallbackAreFreed)
{
    AudioRecorderMMSystem rec;
    EXPECT_FALSE(rec.SetFormat(44100, 2, 2));
    EXPECT_EQ(rec.sampleRate(), 44100);
    EXPECT_FALSE(rec.Start());
    rec.SendFrame(new AudioFrame(16, 0)); // not initialised: deleted (the sanitizer build checks)
    ASSERT_TRUE(rec.Init());
    rec.SendFrame(new AudioFrame(16, 0)); // no callback: deleted
    EXPECT_EQ(rec.recordedBytes(), 16u);
}

} // namespace

// How long a running recorder has sent nothing: nothing before its first frame since the start,
// then the time since its last; nothing once stopped. The longest over every recorder alive is
// the health monitor's view of the sound devices.
TEST(AudioRecorderSilence, CountsFromTheLastFrameWhileRunning)
{
    AudioRecorderBase recorder;
    ASSERT_TRUE(recorder.Init());
    ASSERT_TRUE(recorder.Start());
    const double start = elapsedMs();
    EXPECT_EQ(recorder.silenceMs(start + 5000.0), 0.0) << "no frame yet since the start";
    recorder.SendFrame(new AudioFrame(16, 0));
    const double sent = elapsedMs();
    EXPECT_NEAR(recorder.silenceMs(sent + 3000.0), 3000.0, sent - start + 1.0);
    EXPECT_GE(AudioRecorderBase::longestSilenceOfAllMs(), 0.0);
    recorder.Stop();
    EXPECT_EQ(recorder.silenceMs(sent + 3000.0), 0.0) << "a stopped recorder is not expected to deliver";
    ASSERT_TRUE(recorder.Start());
    EXPECT_EQ(recorder.silenceMs(sent + 3000.0), 0.0) << "a new start forgets the last frame";
}

// The silence a recorder sends in a lost device's place is not the device's sound: the time since
// the device's last frame goes on counting until the device is back.
TEST(AudioRecorderSilence, SilenceInALostDevicesPlaceIsNoSoundOfIt)
{
    struct LosingRecorder : AudioRecorderBase {
        void lose(bool lost) { m_deviceSoundLost = lost; }
    } recorder;
    ASSERT_TRUE(recorder.Init());
    ASSERT_TRUE(recorder.Start());
    recorder.SendFrame(new AudioFrame(16, 0));
    const double sent = elapsedMs();
    recorder.lose(true);
    recorder.SendFrame(new AudioFrame(16, 0));
    EXPECT_GE(recorder.silenceMs(sent + 3000.0), 2999.0) << "the filler counted as the device's sound";
    recorder.lose(false);
    recorder.SendFrame(new AudioFrame(16, 0));
    EXPECT_LT(recorder.silenceMs(elapsedMs() + 10.0), 1000.0);
}
