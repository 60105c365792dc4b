// Recording through the MP4 muxer library stand-in, on real H.264 and AAC; the files are read
// back with ffprobe and ffmpeg.
#include "publish/recording/MP4VsoftWriter.h"
#include "publish/recording/MP4vSoftsMuxerCommander.h"
#include "publish/recording/Mp4Recovery.h"
#include "publish/recording/RecordingName.h"

#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "os/Keyring.h"
#include "platform/ipp/IppLibrary.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/publish/recording/StageTree.h"
#include "tests/publish/recording/PostedBoxes.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/Subprocess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>

namespace fs = std::filesystem;

namespace {

using stagetest::ReportRoot;

CommandPacket* marker(int kind)
{
    auto* m = new CommandPacket();
    m->kind = kind;
    return m;
}

// The fixture show as the encoders hand it over: parameter sets, AAC configuration, pictures
// with 4-byte NAL lengths and AAC packets.
struct Show {
    std::vector<uint8_t> sps, pps, audioConfig;
    struct Sample {
        bool video;
        bool key;
        double timeMs;
        std::vector<uint8_t> bytes;
    };
    std::vector<Sample> samples;
    int pictures = 0;
};

Show loadShow(const std::string& flv)
{
    Show show;
    for (const auto& tag : rtmptest::readFlv(flv)) {
        if (tag.isAvcHeader()) {
            const uint8_t* p = tag.body.data() + 5; // the avcC record
            const int spsLength = p[6] << 8 | p[7];
            show.sps.assign(p + 8, p + 8 + spsLength);
            const uint8_t* q = p + 8 + spsLength;
            const int ppsLength = q[1] << 8 | q[2];
            show.pps.assign(q + 3, q + 3 + ppsLength);
        } else if (tag.isAacHeader()) {
            show.audioConfig.assign(tag.body.begin() + 2, tag.body.end());
        } else if (tag.isVideoFrame()) {
            show.samples.push_back({true, tag.isKeyFrame(), double(tag.time), {tag.body.begin() + 5, tag.body.end()}});
            ++show.pictures;
        } else if (tag.isAudioFrame()) {
            show.samples.push_back({false, false, double(tag.time), {tag.body.begin() + 2, tag.body.end()}});
        }
    }
    return show;
}

Packet* packetOf(const Show::Sample& s, int index)
{
    if (s.video) {
        auto* f = new VideoFrame(int(s.bytes.size()), index);
        std::memcpy(f->data, s.bytes.data(), s.bytes.size());
        f->pixelFormat = PixelH264VSOFTS;
        f->keyFrame = s.key;
        f->timeStamp = s.timeMs;
        return f;
    }
    auto* a = new AudioFrame(int(s.bytes.size()), index);
    std::memcpy(a->data, s.bytes.data(), s.bytes.size());
    a->codec = AudioFrame::Aac;
    a->timeStamp = s.timeMs;
    return a;
}

std::string probe(const std::string& file, const std::string& dir)
{
    const std::string out = dir + "/probe.txt";
    rtmptest::run({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                   "stream=codec_name,width,height,nb_read_packets", "-of", "csv=p=0", file},
                  out);
    return rtmptest::readFile(out);
}

class MuxerLibrary : public ::testing::Test {
protected:
    MuxerLibrary() : settingsRoot(folder.path(), std::make_shared<os::MemoryKeyring>())
    {
        settingsRoot.loadAll();
        settingsRoot.getGlobalSettings()->setSavetofile(true);
        settingsRoot.getGlobalSettings()->setUseVsoftMp4(1);
        videos = folder.path() + "videos";
        fs::create_directories(videos);
        ipp::setLibraryDirectory(std::string(STREVIX_BINARY_DIR) + "/bin");
    }
    ~MuxerLibrary() override { ipp::setLibraryDirectory(""); }

    std::unique_ptr<MP4vSoftsMuxerCommander> makeStage(CommandTarget* parent = nullptr)
    {
        RecorderHost host;
        host.settings = &settingsRoot;
        host.saveFolder = [this] { return videos; };
        auto stage = std::make_unique<MP4vSoftsMuxerCommander>(parent, "MP4vSoftsMuxerCommander", host);
        if (parent)
            parent->addChild(stage.get());
        stage->connect(&sink, 0, 0);
        stage->connect(&sink, 1, 1);
        return stage;
    }
    void announce(MP4vSoftsMuxerCommander& stage)
    {
        SendSpsPpsCmd spsPps(show.sps.data(), int(show.sps.size()), show.pps.data(), int(show.pps.size()), settings::LevelNormal, true);
        stage.execCommand(&spsPps);
        SendAudioConfigCmd audio(show.audioConfig.data(), int(show.audioConfig.size()));
        stage.execCommand(&audio);
    }
    void play(MP4vSoftsMuxerCommander& stage, size_t from, size_t to)
    {
        for (size_t i = from; i < to && i < show.samples.size(); ++i)
            stage.ReceivePacket(packetOf(show.samples[i], int(i)), show.samples[i].video ? 0 : 1);
    }

    void SetUp() override
    {
        work = rtmptest::makeTempDir("muxerlib");
        ASSERT_TRUE(rtmptest::makeFixtureFlv(work + "/in.flv", 3));
        show = loadShow(work + "/in.flv");
        ASSERT_FALSE(show.sps.empty());
        ASSERT_GE(show.audioConfig.size(), 2u);
    }
    void TearDown() override { rtmptest::removeTree(work); }

    TempFolder folder;
    settings::QuorvanSettings settingsRoot;
    std::string videos, work;
    Show show;
    CollectingSink sink;
    PostedBoxes posted;
};

} // namespace

TEST(MuxerLibraryWriter, LengthPrefixesBecomeStartCodes)
{
    uint8_t data[] = {0, 0, 0, 5, 0x65, 1, 2, 3, 4, 0, 0, 0, 3, 0x41, 5, 6};
    const uint8_t expected[] = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 0, 0, 0, 1, 0x41, 5, 6};
    MP4VsoftWriter::lengthsToStartCodes(data, sizeof data);
    EXPECT_EQ(0, std::memcmp(data, expected, sizeof data));
}

TEST_F(MuxerLibrary, ShowIsRecordedToAFileThatPlays)
{
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    announce(*stage);
    ASSERT_TRUE(stage->writer() && stage->writer()->recording()) << posted.boxes.size();
    play(*stage, 0, show.samples.size());
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    EXPECT_EQ(int(sink.packets.size()), int(show.samples.size())) << "every packet goes on";
    ASSERT_EQ(stage->completedFiles().size(), 1u);
    const std::string file = stage->completedFiles()[0];
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(videos));
    EXPECT_TRUE(fs::path(file).filename().string().rfind("Strevix-", 0) == 0) << file;
    const std::string streams = probe(file, work);
    EXPECT_NE(streams.find("h264,320,240," + std::to_string(show.pictures)), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac,"), std::string::npos) << streams;
    std::string errors;
    EXPECT_TRUE(rtmptest::decodesCleanly(file, work + "/decode.txt", errors)) << errors;
    EXPECT_TRUE(posted.boxes.empty());
}

TEST_F(MuxerLibrary, NewParameterSetsCompleteTheFileAndGoOnInANewOne)
{
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    announce(*stage);
    const size_t half = show.samples.size() / 2;
    size_t cut = half;
    while (cut < show.samples.size() && !(show.samples[cut].video && show.samples[cut].key))
        ++cut;
    ASSERT_LT(cut, show.samples.size());
    play(*stage, 0, cut);
    announce(*stage);
    play(*stage, cut, show.samples.size());
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    ASSERT_EQ(stage->completedFiles().size(), 2u);
    EXPECT_NE(stage->completedFiles()[0], stage->completedFiles()[1]);
    EXPECT_NE(stage->completedFiles()[1].find("-2.mp4"), std::string::npos);
    for (const std::string& file : stage->completedFiles()) {
        std::string errors;
        EXPECT_TRUE(rtmptest::decodesCleanly(file, work + "/decode.txt", errors)) << file << errors;
    }
}

TEST_F(MuxerLibrary, MissingLibraryIsToldAndTheBroadcastGoesOn)
{
    ipp::setLibraryDirectory(folder.path() + "empty");
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    announce(*stage);
    play(*stage, 0, 40);
    announce(*stage);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    EXPECT_EQ(int(sink.packets.size()), 40);
    ASSERT_EQ(posted.boxes.size(), 1u) << "told once";
    EXPECT_NE(posted.boxes[0].find("libmp4_muxer.so"), std::string::npos) << posted.boxes[0];
    EXPECT_TRUE(stage->completedFiles().empty());
}

TEST(MuxerLibraryWriter, ChunkedRecordingAsksForWholeSecondFragments)
{
    ipp::setLibraryDirectory(std::string(STREVIX_BINARY_DIR) + "/bin");
    const std::string dir = rtmptest::makeTempDir("muxerfrag");
    MP4VsoftWriter writer;
    writer.setVideoParams(30, 60, 1, false, true);
    writer.setFileName(dir + "/f.mp4");
    const uint8_t sps[] = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5, 0x84};
    const uint8_t pps[] = {0x68, 0xCE, 0x3C, 0x80};
    const uint8_t config[] = {0x12, 0x10};
    writer.setSpsPps(sps, sizeof sps, pps, sizeof pps);
    writer.setAudioConfig(config, sizeof config);
    ASSERT_TRUE(writer.Initialize()) << writer.lastError();
    EXPECT_EQ(writer.fragmentSeconds(), 2);
    writer.Destroy();
    ipp::setLibraryDirectory("");
    rtmptest::removeTree(dir);
}

TEST_F(MuxerLibrary, ProfilesStartingTogetherWriteTheirOwnReportedFiles)
{
    ReportRoot root;
    auto first = makeStage(&root);
    auto second = makeStage(&root);
    for (int i = 0; i < 2; ++i) {
        SetProfileLevelTypeCmd level(settings::qualityLevelNumber(i + 1));
        (i == 0 ? first : second)->execCommand(&level);
    }
    first->deliverCommandPacket(marker(CommandPacket::Start), 0);
    second->deliverCommandPacket(marker(CommandPacket::Start), 0);
    announce(*first);
    announce(*second);
    play(*first, 0, 60);
    play(*second, 0, show.samples.size());
    // New parameter sets: the first profile goes on in a new file, which is reported too.
    size_t cut = 60;
    while (cut < show.samples.size() && !(show.samples[cut].video && show.samples[cut].key))
        ++cut;
    announce(*first);
    play(*first, cut, show.samples.size());
    first->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    second->deliverCommandPacket(marker(CommandPacket::Stop), 0);

    ASSERT_EQ(first->completedFiles().size(), 2u);
    ASSERT_EQ(second->completedFiles().size(), 1u);
    ASSERT_EQ(root.files.size(), 3u) << "every file the library started is reported";
    std::set<std::string> paths;
    for (const LocalFileInfo& f : root.files) {
        paths.insert(f.path);
        EXPECT_TRUE(fs::exists(f.path)) << f.path;
        EXPECT_EQ(f.path, f.pathNamed("Strevix")) << "a rename can rebuild the name";
        EXPECT_FALSE(f.chunk);
    }
    EXPECT_EQ(paths.size(), 3u) << "no two files share a name";
    EXPECT_EQ(root.files[0].level, 1);
    EXPECT_EQ(root.files[1].level, 2);
    EXPECT_EQ(root.files[2].level, 1);
    EXPECT_EQ(root.files[2].path, first->completedFiles()[1]);
    EXPECT_EQ(root.files[2].suffix.substr(root.files[2].suffix.size() - 2), "-2");
    std::set<std::string> renamed;
    for (const LocalFileInfo& f : root.files)
        renamed.insert(f.pathNamed("My show"));
    EXPECT_EQ(renamed.size(), 3u) << "renamed files stay apart";
    root.removeChild(first.get());
    root.removeChild(second.get());
}

// The recorder runs in a child that is killed with SIGKILL after the first samples of the show
// (none, the first picture alone, a part of the first second, all of it), leaving the file as a
// crash leaves it; then the next start's search runs. What is left in the folder is either
// nothing or a file that plays, missing at most the last quarter second.
struct KillPoint {
    const char* name;
    size_t samples; // SIZE_MAX: the whole show
};
void PrintTo(const KillPoint& point, std::ostream* out)
{
    *out << point.name;
}
class MuxerLibraryKilled : public MuxerLibrary, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(MuxerLibraryKilled, TheNextStartLeavesNoFileOrOneThatPlays)
{
    const size_t played = std::min(GetParam().samples, show.samples.size());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto stage = makeStage();
        stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
        announce(*stage);
        play(*stage, 0, played);
        std::raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    if (played == 0) {
        // Only the lock that held the dead recorder's name, which the recovery below takes back.
        for (const auto& e : fs::directory_iterator(videos))
            EXPECT_TRUE(RecordingName::isLockFile(e.path().string()))
                << "a file was made before there was a picture for it: " << e.path();
    }

    for (const mp4recovery::Result& r : mp4recovery::recoverFolder(videos))
        EXPECT_EQ(r.outcome, mp4recovery::Outcome::Empty) << r.path << ": " << r.why;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(videos))
        files.push_back(e.path().string());
    ASSERT_LE(files.size(), 1u);
    if (played == show.samples.size()) {
        ASSERT_EQ(files.size(), 1u) << "the whole show was lost";
    }
    if (files.empty())
        return;
    const std::string streams = probe(files[0], work);
    int pictures = -1, audio = -1;
    std::sscanf(streams.c_str(), "h264,320,240,%d", &pictures);
    if (const size_t at = streams.find("aac,"); at != std::string::npos)
        std::sscanf(streams.c_str() + at, "aac,%d", &audio);
    EXPECT_GT(pictures, 0) << "a file that holds no picture was left\n" << streams;
    std::string errors;
    EXPECT_TRUE(rtmptest::decodesCleanly(files[0], work + "/decode.txt", errors)) << errors;
    if (played == show.samples.size()) {
        // A quarter second is under 8 pictures of the show's 30 a second.
        EXPECT_GE(pictures, show.pictures - 8) << "at most the last quarter second is lost\n" << streams;
        EXPECT_GT(audio, 0) << streams;
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, MuxerLibraryKilled,
                         ::testing::Values(KillPoint{"BeforeTheFirstPicture", 0}, KillPoint{"AtTheFirstPicture", 1},
                                           KillPoint{"InTheFirstSecond", 20}, KillPoint{"AfterTheShow", SIZE_MAX}),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// The start-up search removes only what is provably the muxer library's empty leftover: its
// naming and nothing but a file header (or nothing at all). Anything that may hold media stays.
TEST(MuxerLibraryLeftovers, OnlyAnEmptyFileOfTheRecordersNamingIsTakenForOne)
{
    // A box of that size field, with at least its header's bytes (size 0: to the end of the file).
    const auto box = [](const char* type, uint32_t size) {
        std::string b(std::max<uint32_t>(size, 8), '\0');
        b[0] = char(size >> 24), b[1] = char(size >> 16), b[2] = char(size >> 8), b[3] = char(size);
        b.replace(4, 4, type);
        return b;
    };
    const std::string header = box("ftyp", 24) + box("moov", 600);
    struct Case {
        const char* name;
        std::string bytes;
        bool leftover;
    };
    const std::vector<Case> cases = {
        {"Strevix-20261218-081502.mp4", "", true},
        {"Strevix-20261218-081502.mp4", header, true},
        {"Strevix-20261218-081502_2-3.mp4", header + box("free", 8), true},
        {"Strevix-20261218-081502.mp4", header.substr(0, 300), true},      // the moov cut short
        {"Strevix-20261218-081502.mp4", header.substr(0, 5), true},        // the ftyp cut short
        {"Strevix-20261218-081502.mp4", header + box("moof", 100), false}, // a fragment
        {"Strevix-20261218-081502.mp4", header + box("mdat", 100), false},
        {"Strevix-20261218-081502.mp4", header + box("mdat", 0), false},
        {"Strevix-20261218-081502.mp4", box("moov", 600), false}, // not a file header
        {"Strevix-20261218-081502.mp4", header + std::string(3, 'x') + box("mdat", 8), false},
        {"Strevix-20261218-081502.mp4", box("ftyp", 24) + box("moov", 4), false}, // a box size below its header
        {"My show-20261218-081502.mp4", header, false}, // named by the user
        {"Strevix-20261218-081502.mov", header, false},
        {"Strevix-2026121-081502.mp4", header, false},
        {"Strevix-20261218-081502_.mp4", "", false},
        {"Zelmora Strevix-20261218-081502_2500.mp4", "", false}, // the other recorder's: tables of its own
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.path() + c.name;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        EXPECT_EQ(mp4recovery::isEmptyMuxerLeftover(path), c.leftover) << c.name << ", " << c.bytes.size() << " bytes";
    }
    EXPECT_FALSE(mp4recovery::isEmptyMuxerLeftover(folder.path() + "Strevix-20261218-081503.mp4")) << "no file";
    fs::create_directories(folder.path() + "Strevix-20261218-081504.mp4");
    EXPECT_FALSE(mp4recovery::isEmptyMuxerLeftover(folder.path() + "Strevix-20261218-081504.mp4")) << "a folder";
}
