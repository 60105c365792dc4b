#include "pipeline/BroadcastCommander.h"
#include "pipeline/MuxBroadcastCommander.h"
#include "pipeline/SinkCommander.h"

#include "core/ThreadWrapperCommander.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tests/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An output stage that notes each packet's passage and passes it on.
class NotingStage : public CommandTarget {
public:
    NotingStage(CommandTarget* parent, std::string tag, std::string* trail)
        : CommandTarget(parent, "NotingStage", false), m_tag(std::move(tag)), m_trail(trail)
    {
    }
    void ReceivePacket(Packet* p, int pin) override
    {
        *m_trail += m_tag;
        sendPacket(p, pin);
    }
    void execCommand(Command* c) override
    {
        if (c->id() == SetStreamNameCmd::kId)
            streamName = static_cast<SetStreamNameCmdPayload*>(static_cast<SetStreamNameCmd*>(c))->name;
        if (c->id() == SetProfileLevelTypeCmd::kId)
            level = static_cast<SetProfileLevelTypeCmd*>(c)->level;
        if (c->id() == SendSpsPpsCmd::kId)
            ++spsSeen;
    }
    std::string streamName;
    int level = -1;
    int spsSeen = 0;

private:
    std::string m_tag;
    std::string* m_trail;
};

BroadcastCommander::StageFactory notingStages(std::string* trail)
{
    return [trail](BroadcastCommander* parent, BroadcastCommander::StageRole role) -> CommandTarget* {
        const char* tags[] = {"main ", "file ", "akamai ", "alt "};
        return new NotingStage(parent, tags[role], trail);
    };
}

TEST(BroadcastCommander, StreamNameCarriesUserNumberDateLevelAndBitrate)
{
    PipelineSettings s;
    s.global().setUserName("demo");
    s.root.getGeneralSettings(3)->setAudioBitrate(128);
    s.root.getH264Settings(3)->setVideoBitrate(1500);
    BroadcastCommander broadcast(nullptr, "BroadcastCommander", {});
    SetQuorvanChannelCmd channel(std::string("chan"), std::string("20130401-093000"), 7);
    broadcast.execCommand(&channel);
    s.root.setCurrentLevel(3);
    EXPECT_EQ(broadcast.makeStreamName(3, 7), "demo000720130401-093000_1628");
    s.root.setCurrentLevel(6);
    EXPECT_EQ(broadcast.makeStreamName(3, 7), "demo000720130401-093000-high_1628");
    // The request is answered only for the commander's own level.
    SetProfileLevelTypeCmd level(settings::LevelHigh);
    broadcast.execCommand(&level);
    RequestStreamNameCmd other(settings::LevelHd, 7, std::string("unchanged"));
    broadcast.execCommand(&other);
    EXPECT_EQ(other.streamName, "unchanged");
    RequestStreamNameCmd mine(settings::LevelHigh, 7, std::string());
    broadcast.execCommand(&mine);
    EXPECT_EQ(mine.streamName, "demo000720130401-093000-high_1628");
}

struct ChainCase {
    bool save;
    bool akamai;
    bool previewOnly;
    const char* trail;
};
class BroadcastChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(BroadcastChain, StagesRunInRecorderAkamaiMainOrderThenTheSink)
{
    PipelineSettings s;
    s.global().setRtmpPreviewOnly(GetParam().previewOnly);
    std::string trail;
    BroadcastCommander broadcast(nullptr, "BroadcastCommander", notingStages(&trail));
    SinkCommander sink(nullptr, "SinkCommander");
    broadcast.connect(&sink, 4, 0);
    broadcast.connect(&sink, 5, 1);
    SaveToFileCmd save(GetParam().save ? 1 : 0);
    broadcast.execCommand(&save);
    StreamToAkamaiCmd akamai(GetParam().akamai ? 1 : 0);
    broadcast.execCommand(&akamai);
    broadcast.deliverCommandPacket(marker(CommandPacket::Start), 0);
    broadcast.ReceivePacket(videoFrame(0), 0);
    EXPECT_EQ(trail, GetParam().trail);
    EXPECT_EQ(sink.packetsSeen(), 1);
    EXPECT_TRUE(sink.isStarted());
    // The stream name went to the file writer, the main writer and the alternative muxer.
    for (auto role : {BroadcastCommander::FileWriter, BroadcastCommander::MainWriter})
        EXPECT_EQ(static_cast<NotingStage*>(broadcast.stage(role))->streamName, broadcast.streamName());
    EXPECT_EQ(static_cast<NotingStage*>(broadcast.stage(BroadcastCommander::AkamaiWriter))->streamName, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, BroadcastChain,
                         ::testing::Values(ChainCase{false, false, true, ""},
                                           ChainCase{false, false, false, "main "},
                                           ChainCase{true, true, false, "file akamai main "},
                                           ChainCase{true, false, true, "file "}));

TEST(BroadcastCommander, StartLeavesTheStreamNameInItsLevelsH264Settings)
{
    // The recorders of the other stream levels list this level's folder under that name.
    PipelineSettings s;
    s.global().setUserName("demo");
    s.root.setCurrentLevel(6);
    std::string trail;
    BroadcastCommander broadcast(nullptr, "BroadcastCommander", notingStages(&trail));
    SetProfileLevelTypeCmd level(settings::LevelHigh);
    broadcast.execCommand(&level);
    broadcast.deliverCommandPacket(marker(CommandPacket::Start), 0);
    EXPECT_NE(broadcast.streamName().find("-high_"), std::string::npos) << broadcast.streamName();
    EXPECT_EQ(s.root.getH264Settings(settings::LevelHigh)->getStreamName(), broadcast.streamName());
    EXPECT_EQ(s.root.getH264Settings(settings::LevelHd)->getStreamName(), "");
}

TEST(BroadcastCommander, EveryStageOfTheChainLearnsItsLevel)
{
    PipelineSettings s;
    std::string trail;
    BroadcastCommander broadcast(nullptr, "BroadcastCommander", notingStages(&trail));
    SetProfileLevelTypeCmd level(settings::LevelMobile);
    broadcast.execCommand(&level);
    for (auto role : {BroadcastCommander::MainWriter, BroadcastCommander::FileWriter, BroadcastCommander::AkamaiWriter,
                      BroadcastCommander::AlternativeMuxer})
        EXPECT_EQ(static_cast<NotingStage*>(broadcast.stage(role))->level, 0) << role;
}

TEST(BroadcastCommander, UserFolderNameIsSanitisedForTheRecorder)
{
    PipelineSettings s;
    std::string trail;
    std::string seen;
    BroadcastCommander broadcast(nullptr, "BroadcastCommander",
                                 [&seen](BroadcastCommander* parent, BroadcastCommander::StageRole role) -> CommandTarget* {
                                     if (role != BroadcastCommander::FileWriter)
                                         return nullptr;
                                     struct Recorder : CommandTarget {
                                         explicit Recorder(CommandTarget* p, std::string* s) : CommandTarget(p, "R", false), seen(s) {}
                                         void ReceivePacket(Packet* p, int) override { delete p; }
                                         void execCommand(Command* c) override
                                         {
                                             if (c->id() == SetUserNameFolderCmd::kId)
                                                 *seen = static_cast<SetUserNameFolderCmd*>(c)->folder;
                                         }
                                         std::string* seen;
                                     };
                                     return new Recorder(parent, &seen);
                                 });
    SetUserNameFolderCmd folder(std::string("../evil/name"));
    broadcast.execCommand(&folder);
    EXPECT_EQ(seen.find('/'), std::string::npos);
    EXPECT_EQ(seen.find(".."), std::string::npos);
}

TEST(SinkCommander, DeletesMarkersAndPackets)
{
    SinkCommander sink(nullptr, "SinkCommander");
    RecordingSink behind;
    sink.connect(&behind, 0, 0);
    sink.deliverCommandPacket(marker(CommandPacket::Start), 0);
    sink.ReceivePacket(videoFrame(0), 0);
    sink.deliverCommandPacket(marker(CommandPacket::Stop), 0);
    EXPECT_TRUE(behind.all().empty());
    EXPECT_FALSE(sink.isStarted());
    EXPECT_EQ(sink.packetsSeen(), 1);
}

// The graph runs the chains' wrapper threads; the test waits for what reaches the sinks.
struct MuxGraph {
    explicit MuxGraph(int level)
    {
        s.global().setRtmpPreviewOnly(true);
        s.streams(8, {"HD Quality", "Medium Quality", "Mobile Quality"});
        s.root.setCurrentLevel(level);
        mux = std::make_unique<MuxBroadcastCommander>(nullptr, "MuxBroadcastCommander", notingStages(&trail));
        ThreadWrapperCommander::setGlobalSettings(nullptr);
        mux->initialize();
    }
    ~MuxGraph() { mux->stopThreads(true); }
    void start()
    {
        mux->deliverCommandPacket(marker(CommandPacket::Start, s.root.getCurrentLevel()), 0);
        mux->deliverCommandPacket(marker(CommandPacket::Start, s.root.getCurrentLevel()), 1);
    }
    void stop()
    {
        mux->deliverCommandPacket(marker(CommandPacket::Stop), 0);
        mux->deliverCommandPacket(marker(CommandPacket::Stop), 1);
    }
    PostedCommands posted;
    PipelineSettings s;
    std::string trail;
    std::unique_ptr<MuxBroadcastCommander> mux;
};

TEST(MuxBroadcastCommander, MultiStreamLevelEnablesItsSlotsWithPinsInSlotOrder)
{
    MuxGraph g(8);
    g.start();
    std::vector<std::tuple<int, bool, int, int>> enabled;
    for (const MuxProfileSlot& slot : g.mux->profileSlots())
        if (slot.enabled)
            enabled.emplace_back(slot.level, slot.main, slot.videoPin, slot.audioPin);
    ASSERT_EQ(enabled.size(), 3u);
    std::sort(enabled.begin(), enabled.end(), [](auto& a, auto& b) { return std::get<2>(a) < std::get<2>(b); });
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<2>(enabled[i]), static_cast<int>(2 * i));
        EXPECT_EQ(std::get<3>(enabled[i]), static_cast<int>(2 * i + 1));
    }
    EXPECT_TRUE(g.mux->multiStream());
    for (const MuxProfileSlot& slot : g.mux->profileSlots()) {
        if (!slot.enabled)
            continue;
        EXPECT_TRUE(slot.broadcast->isStarted()) << slot.level;
        EXPECT_EQ(slot.broadcast->qualityLevel(), slot.level);
    }
    g.stop();
    for (const MuxProfileSlot& slot : g.mux->profileSlots())
        EXPECT_FALSE(slot.sink->isStarted());
}

TEST(MuxBroadcastCommander, PacketsFollowTheirProfileAndUnknownProfilesAreDropped)
{
    MuxGraph g(8);
    g.start();
    for (int level : {0, 2, 4, 3}) {
        auto* f = videoFrame(10);
        f->profileIndex = level;
        g.mux->ReceivePacket(f, 0);
    }
    auto* wrong = audioFrame(0);
    g.mux->ReceivePacket(wrong, 0); // audio on the video pin
    g.stop();
    long long total = 0;
    for (const MuxProfileSlot& slot : g.mux->profileSlots()) {
        if (slot.enabled) {
            EXPECT_EQ(slot.sink->packetsSeen(), 1) << slot.level;
        }
        total += slot.sink->packetsSeen();
    }
    EXPECT_EQ(total, 3);
}

TEST(MuxBroadcastCommander, SingleStreamFeedsOnlyTheFirstChain)
{
    MuxGraph g(1);
    g.start();
    EXPECT_FALSE(g.mux->multiStream());
    for (int level : {0, 5, 10}) {
        auto* f = videoFrame(level);
        f->profileIndex = level;
        g.mux->ReceivePacket(f, 0);
    }
    g.stop();
    EXPECT_EQ(g.mux->profileSlots()[0].sink->packetsSeen(), 3);
    EXPECT_EQ(g.mux->profileSlots()[0].broadcast->qualityLevel(), 1);
}

// The writers' picture parameters go to the chain of their profile: once to each stage of the one
// chain of a single stream, to the profile's own chain alone on a multi-stream level.
TEST(MuxBroadcastCommander, TheWritersParametersReachTheChainOfTheirProfileOnce)
{
    const auto spsSeen = [](const MuxProfileSlot& slot) {
        std::vector<int> seen;
        for (auto role : {BroadcastCommander::MainWriter, BroadcastCommander::FileWriter,
                          BroadcastCommander::AkamaiWriter, BroadcastCommander::AlternativeMuxer})
            if (auto* stage = dynamic_cast<NotingStage*>(slot.broadcast->stage(role)))
                seen.push_back(stage->spsSeen);
        return seen;
    };
    {
        MuxGraph single(1);
        single.start();
        SendSpsPpsCmd sps;
        single.mux->execCommand(&sps);
        const std::vector<int> seen = spsSeen(single.mux->profileSlots()[0]);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen, std::vector<int>(seen.size(), 1));
        single.stop();
    }
    MuxGraph multi(8);
    multi.start();
    const MuxProfileSlot* target = nullptr;
    for (const MuxProfileSlot& slot : multi.mux->profileSlots())
        if (slot.enabled && !target)
            target = &slot;
    ASSERT_NE(target, nullptr);
    SendSpsPpsCmd sps;
    sps.profileIndex = static_cast<settings::QualityLevelNumber>(target->level);
    multi.mux->execCommand(&sps);
    for (const MuxProfileSlot& slot : multi.mux->profileSlots()) {
        if (!slot.enabled)
            continue;
        const std::vector<int> seen = spsSeen(slot);
        EXPECT_EQ(seen, std::vector<int>(seen.size(), &slot == target ? 1 : 0)) << slot.level;
    }
    multi.stop();
}

// A muxer stage that has been told of one finished recording on disk.
struct OneRecording {
    OneRecording()
    {
        info.folder = s.folder.path();
        info.namePart = "Zelmora Strevix";
        info.dateTimePart = "20130401-093000";
        info.bitratePart = "1628";
        info.path = s.folder.file("Zelmora Strevix-20130401-093000_1628.mp4");
        writeFile(info.path, "mp4");
        LocalFileNameCmd reported(&info);
        mux.execCommand(&reported);
    }
    void rename(const char* name)
    {
        RenameLocalFileCmd command{QString(name)};
        mux.execCommand(&command);
    }
    PipelineSettings s;
    MuxBroadcastCommander mux{nullptr, "MuxBroadcastCommander", {}};
    LocalFileInfo info;
};

TEST(MuxBroadcastCommander, RenamesTheRecordedFilesWithASanitisedName)
{
    OneRecording r;
    r.rename("../My Show");
    const auto files = r.mux.recordedFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path.rfind(r.s.folder.path(), 0), 0u);
    EXPECT_EQ(files[0].path.find("..", r.s.folder.path().size()), std::string::npos);
    EXPECT_TRUE(fileExists(files[0].path));
    EXPECT_FALSE(fileExists(r.info.path));
}

TEST(MuxBroadcastCommander, ARenameThatFailsKeepsTheRecordOfTheFileOnDisk)
{
    OneRecording r;
    const std::string taken = r.s.folder.file("My Show-20130401-093000_1628.mp4");
    writeFile(taken, "other");
    r.rename("My Show");
    const auto files = r.mux.recordedFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, r.info.path);
    EXPECT_EQ(files[0].namePart, "Zelmora Strevix");
    EXPECT_EQ(readFile(r.info.path), "mp4");
    EXPECT_EQ(readFile(taken), "other");
}

} // namespace
