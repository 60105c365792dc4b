#include "pipeline/SourceCommander.h"

#include "core/AudioDeviceEntry.h"
#include "tests/core/support/LogCapture.h"
#include "tests/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A source that answers each tick with the frames queued for it and passes markers back on
// its out pin.
class ScriptedSource : public CommandTarget {
public:
    ScriptedSource(CommandTarget* parent, std::string name, int outPin)
        : CommandTarget(parent, std::move(name), false), m_outPin(outPin)
    {
    }
    void ReceivePacket(Packet* p, int) override { delete p; }
    void ReceiveCommandPacket(CommandPacket* p, int) override
    {
        if (p->kind == CommandPacket::Tick) {
            ++ticks;
            desktopActive = p->desktopActive;
            for (Packet* f : next)
                sendPacket(f, m_outPin);
            next.clear();
            delete p;
            return;
        }
        CommandTarget::ReceiveCommandPacket(p, m_outPin);
    }
    void push(Packet* p) { sendPacket(p, m_outPin); }
    std::vector<Packet*> next;
    int ticks = 0;
    int desktopActive = -1;

private:
    int m_outPin;
};

struct Hub {
    explicit Hub(SourceCommander::Flags flags = {true, true, false})
        : hub(nullptr, "SourceCommander", [this](SourceCommander* parent) {
              desktop = new ScriptedSource(parent, "Desktop", 2);
              camera = new ScriptedSource(parent, "Camera", 1);
              audio = new ScriptedSource(parent, "Audio", 1);
              return SourceCommander::Sources{desktop, camera, audio, nullptr};
          })
    {
        hub.setFlagsSource([flags] { return flags; });
        hub.connect(&out, 3, 3);
        hub.connect(&out, 4, 4);
        hub.connect(&out, 5, 5);
    }
    // No mode: none is told.
    void start(std::optional<BroadcastingMode> mode = std::nullopt)
    {
        hub.deliverCommandPacket(marker(CommandPacket::Start), 9);
        if (mode) {
            BroadcastingModeCmd m(*mode);
            hub.execCommand(&m);
        }
    }
    void tick()
    {
        auto* t = marker(CommandPacket::Tick);
        hub.deliverCommandPacket(t, 9);
    }
    std::vector<double> times(int pin)
    {
        std::vector<double> t;
        for (const Arrival& a : out.all())
            if (a.pin == pin && a.type != Packet::Command)
                t.push_back(a.time);
        return t;
    }
    ScriptedSource* desktop = nullptr;
    ScriptedSource* camera = nullptr;
    ScriptedSource* audio = nullptr;
    SourceCommander hub;
    RecordingSink out;
};

TEST(SourceCommander, ZeroTimeWaitsForEveryAwaitedSourceThenRebases)
{
    Hub h;
    h.start(BroadcastingMode::Mix2d);
    h.audio->push(audioFrame(1035.0));
    h.desktop->push(videoFrame(1000.0, 31)); // its device-ready frame
    h.camera->push(videoFrame(1040.0, 0));   // the last awaited: fixes the zero
    EXPECT_DOUBLE_EQ(h.hub.zeroTime(), 1040.0);
    h.desktop->push(videoFrame(1060.0, 31));
    const auto all = h.out.all();
    // The held audio (straddling 0) goes first, then the camera frame at 0, then the desktop.
    std::vector<Arrival> media;
    for (const Arrival& a : all)
        if (a.type != Packet::Command)
            media.push_back(a);
    ASSERT_EQ(media.size(), 3u);
    EXPECT_EQ(media[0].pin, 5);
    EXPECT_DOUBLE_EQ(media[0].time, -5.0);
    EXPECT_EQ(media[1].pin, 4);
    EXPECT_DOUBLE_EQ(media[1].time, 0.0);
    EXPECT_EQ(media[2].pin, 3);
    EXPECT_DOUBLE_EQ(media[2].time, 20.0);
}

TEST(SourceCommander, DesktopModeDoesNotAwaitTheCamera)
{
    Hub h;
    h.start(BroadcastingMode::Screen);
    h.camera->push(videoFrame(900.0, 0));
    EXPECT_LT(h.hub.zeroTime(), 0.0);
    h.desktop->push(videoFrame(1000.0, 31));
    EXPECT_DOUBLE_EQ(h.hub.zeroTime(), 1000.0);
    EXPECT_EQ(h.times(4).size(), 0u);
    EXPECT_EQ(h.times(3), (std::vector<double>{0.0}));
}

TEST(SourceCommander, WithoutAModeTheZeroIsFixedAfterABoundedWait)
{
    Hub h;
    h.start();
    h.camera->push(videoFrame(1000.0, 0));
    h.camera->push(videoFrame(1000.0 + SourceCommander::kZeroTimeWaitMs, 0));
    EXPECT_LT(h.hub.zeroTime(), 0.0);
    h.camera->push(videoFrame(1040.0 + SourceCommander::kZeroTimeWaitMs, 0));
    EXPECT_DOUBLE_EQ(h.hub.zeroTime(), 1040.0 + SourceCommander::kZeroTimeWaitMs);
    EXPECT_EQ(h.times(4), (std::vector<double>{0.0}));
}

TEST(SourceCommander, HeldPacketsAreCappedBeforeTheZero)
{
    Hub h;
    h.start(BroadcastingMode::Camera);
    for (std::size_t i = 0; i < SourceCommander::kMaxHeldPackets + 20; ++i)
        h.audio->push(audioFrame(static_cast<double>(i)));
    EXPECT_EQ(h.hub.heldPackets(), SourceCommander::kMaxHeldPackets);
}

TEST(SourceCommander, HeldAudioEndingBeforeTheZeroIsDropped)
{
    Hub h;
    h.start(BroadcastingMode::Camera);
    h.audio->push(audioFrame(880.0)); // 10 ms long: ends at 890, before 1000
    h.audio->push(audioFrame(995.0)); // ends at 1005: straddles the zero
    h.camera->push(videoFrame(1000.0, 0));
    EXPECT_EQ(h.times(5), (std::vector<double>{-5.0}));
}

TEST(SourceCommander, AudioWithoutAByteRateIsRefused)
{
    Hub h;
    h.start(BroadcastingMode::Camera);
    h.camera->push(videoFrame(1000.0, 0));
    auto* silent = new AudioFrame(100, 0);
    silent->timeStamp = 1010.0;
    h.audio->push(silent);
    h.audio->push(audioFrame(1020.0));
    EXPECT_EQ(h.times(5), (std::vector<double>{20.0}));
}

TEST(SourceCommander, OutOfRangeIdsCountAsTheLastId)
{
    Hub h({true, true, false});
    h.start(BroadcastingMode::Camera);
    h.camera->push(videoFrame(1000.0, 0));
    h.camera->push(videoFrame(1010.0, 70));
    h.camera->push(videoFrame(1005.0, 63)); // earlier than the id-70 frame counted as 63
    EXPECT_EQ(h.times(4), (std::vector<double>{0.0, 10.0}));
}

TEST(SourceCommander, TimeOrderPerSource)
{
    Hub h;
    h.start(BroadcastingMode::Camera);
    h.camera->push(videoFrame(1000.0, 0));
    h.camera->push(videoFrame(1020.0, 0));
    h.camera->push(videoFrame(1020.0, 0)); // equal passes
    h.camera->push(videoFrame(1010.0, 0)); // back in time
    h.audio->push(audioFrame(1030.0));
    h.audio->push(audioFrame(1030.0));
    h.audio->push(audioFrame(1025.0));
    EXPECT_EQ(h.times(4), (std::vector<double>{0.0, 20.0, 20.0}));
    EXPECT_EQ(h.times(5), (std::vector<double>{30.0, 30.0}));
}

TEST(SourceCommander, TicksReachOnlyStartedSources)
{
    Hub h;
    h.start(BroadcastingMode::Camera);
    h.tick();
    EXPECT_EQ(h.camera->ticks, 0);
    EXPECT_EQ(h.audio->ticks, 1);
    StartSourceCmd both(VideoSource::Camera | VideoSource::Desktop);
    h.hub.execCommand(&both);
    h.tick();
    EXPECT_EQ(h.camera->ticks, 1);
    EXPECT_EQ(h.desktop->ticks, 1);
    EXPECT_EQ(h.camera->desktopActive, 1);
    // A tick the camera passes back is deleted, not forwarded.
    h.camera->push(marker(CommandPacket::Tick));
    EXPECT_TRUE(h.out.markers(CommandPacket::Tick).empty());
}

TEST(SourceCommander, StopEndsTheHubWithTheLastReturnedStop)
{
    Hub h;
    h.start(BroadcastingMode::Camera);
    EXPECT_TRUE(h.hub.isStarted());
    // Each source returned the Start: four counts, three forwarded Starts.
    EXPECT_EQ(h.hub.startCount(), 4);
    EXPECT_EQ(h.out.markers(CommandPacket::Start).size(), 3u);
    h.hub.deliverCommandPacket(marker(CommandPacket::Stop), 9);
    EXPECT_FALSE(h.hub.isStarted());
    EXPECT_EQ(h.hub.startCount(), 0);
    EXPECT_EQ(h.out.markers(CommandPacket::Stop).size(), 3u);
    // After the stop, frames are refused.
    h.camera->push(videoFrame(2000.0, 0));
    EXPECT_EQ(h.times(4).size(), 0u);
}

TEST(SourceCommander, FindsTheCameraSource)
{
    Hub h;
    FindCameraSourceCommanderCmd find;
    h.hub.execCommand(&find);
    EXPECT_EQ(find.result, h.camera);
}

// Stands in for the root in front of the audio grabber: answers the device lists and keeps
// the device commands in the order they came.
class AudioRoot : public CommandRootFake {
public:
    AudioRoot() : CommandRootFake("GlobalCommander", Routing::None)
    {
        CommandTarget::setRoot(this);
        answer<GetAllAudioDevicesCmd>([this](GetAllAudioDevicesCmd& all) {
            ++listQueries;
            *all.devices = known;
            *all.inUse = inUse;
        });
        answer<DeleteAudioDeviceCmd>([this](DeleteAudioDeviceCmd& remove) {
            done.push_back("delete " + remove.deviceId + " source " + std::to_string(remove.sourceId));
        });
        answer<CreateAudioDeviceCmd>([this](CreateAudioDeviceCmd& create) {
            created.push_back(create);
            done.push_back("create " + create.deviceId);
        });
    }
    ~AudioRoot() override { CommandTarget::setRoot(nullptr); }
    std::vector<AudioDeviceEntry> known;
    std::vector<MixDeviceRecord> inUse;
    std::vector<std::string> done;
    std::vector<CreateAudioDeviceCmd> created;
    int listQueries = 0;
};

TEST(SourceCommander, RestartRecreatesTheDevicesInUseExceptTheCaptureDeviceSound)
{
    AudioRoot root;
    root.known = {{"Mic", AudioDeviceEntry::TypeInput, "mic", ""},
                  {"HD Cam Audio", AudioDeviceEntry::TypeCaptureDevice, "102", "usb#cam"},
                  {"Speakers' Audio", AudioDeviceEntry::TypeLoopback, "103", ""}};
    root.inUse = {{"103", "Speakers' Audio", 103, 0, true, 0.25, true, false},
                  {"102", "HD Cam Audio", 102, 1, true, 1.0, false, false},
                  {"gone", "Unplugged", 101, 2, false, 1.0, false, false},
                  {"mic", "Mic", 101, 3, true, 2.5, false, true}};
    Hub h;
    RestartAudioDevicesCmd restart;
    h.hub.execCommand(&restart);
    EXPECT_EQ(root.listQueries, 0) << "outside a broadcast nothing is restarted";

    h.start(BroadcastingMode::Camera);
    LogCapture capture;
    h.hub.execCommand(&restart);
    EXPECT_EQ(root.done, (std::vector<std::string>{"delete 103 source -1", "create 103", "delete mic source -1", "create mic"}));
    ASSERT_EQ(root.created.size(), 2u);
    const CreateAudioDeviceCmd& speakers = root.created[0];
    EXPECT_EQ(speakers.sourceId, 0);
    EXPECT_TRUE(speakers.start);
    EXPECT_DOUBLE_EQ(speakers.volume, 0.25);
    EXPECT_TRUE(speakers.flag0) << "mute";
    EXPECT_FALSE(speakers.flag1);
    const CreateAudioDeviceCmd& mic = root.created[1];
    EXPECT_EQ(mic.sourceId, 3);
    EXPECT_DOUBLE_EQ(mic.volume, 2.5);
    EXPECT_FALSE(mic.flag0);
    EXPECT_TRUE(mic.flag1) << "mono";
    const auto lines = capture.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " Don't restart device [102] [HD Cam Audio]"), lines.end());

    h.hub.deliverCommandPacket(marker(CommandPacket::Stop), 9);
    root.done.clear();
    h.hub.execCommand(&restart);
    EXPECT_TRUE(root.done.empty()) << "nor after the stop";
}

} // namespace
