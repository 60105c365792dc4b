// Chunk export on real H.264 and AAC through the recording stage and the merge tool: nginx
// serves the recording folder, ffmpeg and ffprobe read the playlists over HTTP to the last
// frame, xmllint reads the manifest and the pages, and the local upload service receives the
// transport streams and the files that list them, in that order.
#include "publish/recording/RTMPFileWriterCommander.h"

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
#include "tests/publish/recording/ChunkPlayback.h"
#include "tests/publish/recording/PostedBoxes.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/Subprocess.h"
#include "tools/upload/HttpFolderPeer.h"
#include "tools/upload/UploadService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr settings::QualityLevelNumber kLevel = settings::LevelNormal;

using stagetest::ReportRoot;

std::string output(const std::vector<std::string>& argv, const std::string& dir, int* rc = nullptr)
{
    const std::string out = dir + "/out.txt", err = dir + "/err.txt";
    const int r = rtmptest::run(argv, out, err);
    if (rc)
        *rc = r;
    return rtmptest::readFile(out) + rtmptest::readFile(err);
}

class ChunkPeer : public ::testing::Test {
protected:
    ChunkPeer() : settingsRoot(folder.path(), std::make_shared<os::MemoryKeyring>())
    {
        ipp::setLibraryDirectory(std::string(STREVIX_BINARY_DIR) + "/bin");
        // The multi-stream level High + Medium + Mobile, as the shipped settings list it.
        writeFile(folder.path() + "strevix_global.xml",
                  settingsXml("global", "<high_med_mobile><quality>High Quality</quality><quality>Medium Quality</quality>"
                                        "<quality>Mobile Quality</quality></high_med_mobile>"));
        settingsRoot.loadAll();
        auto g = settingsRoot.getGlobalSettings();
        g->setSavetofile(true);
        g->setUseVsoftMp4(0);
        g->setEnableMP4chunks(true);
        g->setEnableMp4Convert(true);
        auto general = settingsRoot.getGeneralSettings(kLevel);
        general->setWidgetWidth(320);
        general->setWidgetHeight(240);
        general->setAudioBitrate(64);
        general->setAudioSamplesPerSeconds(44100);
        general->setFramesPerSecond(25);
        general->setKeyFramesEvery(50);
        settingsRoot.getH264Settings(kLevel)->setVideoBitrate(500);
        for (int level : {settings::LevelMobile, settings::LevelMedium, settings::LevelHigh}) {
            auto stream = settingsRoot.getGeneralSettings(level);
            stream->setWidgetWidth(320);
            stream->setWidgetHeight(240);
            stream->setAudioBitrate(64);
            stream->setAudioSamplesPerSeconds(44100);
            stream->setFramesPerSecond(25);
            stream->setKeyFramesEvery(50);
            settingsRoot.getH264Settings(level)->setVideoBitrate(300 + 100 * level);
        }
        saveFolder = folder.path() + "videos";
        fs::create_directories(saveFolder);
    }
    ~ChunkPeer() override { ipp::setLibraryDirectory(""); }

    // Records seconds of test picture and tone in chunks of two seconds.
    std::unique_ptr<RTMPFileWriterCommander> record(int seconds)
    {
        auto stages = recordLevels(seconds, {{kLevel, "show"}}, "");
        return std::move(stages.front());
    }

    // One recording stage per level, each with its stream name, fed the same seconds of test
    // picture and tone; a user folder as the broadcast gives it on a multi-stream level. The
    // stream names are also where the broadcast leaves them, in each level's H.264 settings.
    struct LevelName {
        int level;
        std::string streamName;
    };
    std::vector<std::unique_ptr<RTMPFileWriterCommander>> recordLevels(int seconds, const std::vector<LevelName>& levels,
                                                                       const std::string& userFolder)
    {
        const std::string flv = folder.path() + "in.flv";
        EXPECT_TRUE(rtmptest::makeFixtureFlv(flv, seconds));
        std::vector<std::unique_ptr<RTMPFileWriterCommander>> stages;
        for (const LevelName& l : levels) {
            RTMPFileWriterCommander::Host host;
            host.settings = &settingsRoot;
            host.saveFolder = [this] { return saveFolder; };
            host.broadcastError = [] { return BroadcastError::None; };
            auto stage = std::make_unique<RTMPFileWriterCommander>(&root, "RTMPFileWriterCommander", std::move(host));
            root.addChild(stage.get());
            sinks.push_back(std::make_unique<CollectingSink>(&root));
            stage->connect(sinks.back().get(), 0, 0);
            stage->connect(sinks.back().get(), 1, 1);
            SetProfileLevelTypeCmd level(settings::qualityLevelNumber(l.level));
            stage->execCommand(&level);
            SetStreamNameCmd name(l.streamName);
            stage->execCommand(&name);
            settingsRoot.getH264Settings(l.level)->setStreamName(l.streamName);
            if (!userFolder.empty()) {
                SetUserNameFolderCmd user(userFolder);
                stage->execCommand(&user);
            }
            stages.push_back(std::move(stage));
        }
        int64_t audioPosition = 0;
        int index = 0;
        bool started = false;
        for (const auto& tag : rtmptest::readFlv(flv)) {
            if (tag.isAvcHeader()) {
                std::vector<uint8_t> avcc(tag.body.begin() + 5, tag.body.end());
                for (size_t i = 0; i < stages.size(); ++i) {
                    InitRTMPWriterCmd init(avcc.data(), int(avcc.size()), settings::qualityLevelNumber(levels[i].level), true);
                    stages[i]->execCommand(&init);
                }
                continue;
            }
            if (!started && (tag.isVideoFrame() || tag.isAudioFrame())) {
                for (size_t i = 0; i < stages.size(); ++i)
                    stages[i]->deliverCommandPacket(stagetest::marker(CommandPacket::Start, levels[i].level), 0);
                started = true;
            }
            if (tag.isVideoFrame()) {
                for (auto& stage : stages) {
                    auto* f = new VideoFrame(int(tag.body.size() - 5), index++);
                    std::memcpy(f->data, tag.body.data() + 5, tag.body.size() - 5);
                    f->pixelFormat = PixelH264VSOFTS;
                    f->keyFrame = tag.isKeyFrame();
                    f->timeStamp = tag.time;
                    stage->ReceivePacket(f, 0);
                }
                ++pictures;
            } else if (tag.isAudioFrame()) {
                for (auto& stage : stages) {
                    auto* a = new AudioFrame(int(tag.body.size() - 2), index++);
                    std::memcpy(a->data, tag.body.data() + 2, tag.body.size() - 2);
                    a->codec = AudioFrame::Aac;
                    a->sampleRate = 44100;
                    a->channels = 2;
                    a->samplePosition = audioPosition;
                    a->timeStamp = audioPosition * 1000.0 / 44100;
                    stage->ReceivePacket(a, 1);
                }
                audioPosition += 1024;
            }
        }
        for (size_t i = 0; i < stages.size(); ++i)
            stages[i]->deliverCommandPacket(stagetest::marker(CommandPacket::Stop, levels[i].level), 0);
        for (auto& stage : stages)
            stage->waitForExports();
        return stages;
    }

    TempFolder folder;
    settings::QuorvanSettings settingsRoot;
    std::string saveFolder;
    ReportRoot root;
    std::vector<std::unique_ptr<CollectingSink>> sinks;
    PostedBoxes posted;
    int pictures = 0;
};

} // namespace

TEST_F(ChunkPeer, ArchiveAndLivePlaylistsPlayOverHttp)
{
    uploadtest::HttpFolderPeer http(saveFolder);
    ASSERT_TRUE(http.ready()) << http.errorLog();
    settingsRoot.getGlobalSettings()->setTsUrlString(http.url(""));
    auto stage = record(8);
    ASSERT_EQ(stage->chunkExport().listedChunks(), 4) << "8 s in chunks of 2 s";
    EXPECT_EQ(stage->chunkExport().failedChunks(), 0);
    const std::string r = stage->recordingFolder();
    EXPECT_EQ(fs::path(r).filename(), "show");
    const std::string work = folder.path();

    // ffmpeg reads every chunk of the archive over HTTP, and decodes every picture of it with
    // no complaint about the joins between chunks.
    int rc = -1;
    const std::string copy =
        output({"ffmpeg", "-v", "error", "-i", http.url("show/archive.m3u8"), "-c", "copy", "-f", "null", "-"}, work, &rc);
    EXPECT_EQ(rc, 0) << copy;
    EXPECT_EQ(copy, "");
    const std::string counted = output({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v",
                                        "-show_entries", "stream=nb_read_packets,codec_name", "-of", "default=nw=1",
                                        http.url("show/archive.m3u8")},
                                       work);
    EXPECT_NE(counted.find("nb_read_packets=" + std::to_string(pictures)), std::string::npos)
        << counted << " (" << pictures << " pictures recorded)";
    // The chunks continue each other's time: the pictures' time stamps rise across every join.
    const std::string times = output({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                      "packet=pts_time", "-of", "default=nw=1:nk=1", http.url("show/archive.m3u8")},
                                     work);
    std::istringstream in(times);
    double previous = -1, t = 0;
    int rising = 0;
    while (in >> t) {
        EXPECT_GT(t, previous) << "after " << rising << " pictures";
        if (t <= previous)
            break;
        previous = t;
        ++rising;
    }
    EXPECT_EQ(rising, pictures);
    EXPECT_NEAR(previous, (pictures - 1) / 25.0, 0.2);
    std::string errors;
    EXPECT_TRUE(rtmptest::decodesCleanly(http.url("show/archive.m3u8"), work + "decode", errors)) << errors;
    EXPECT_EQ(errors, "");

    // The live window reads too and holds the newest chunks.
    const std::string live = output({"ffprobe", "-v", "error", "-show_entries", "format=nb_streams", "-of",
                                     "default=nw=1", http.url("show/live.m3u8")},
                                    work, &rc);
    EXPECT_EQ(rc, 0) << live;
    EXPECT_NE(live.find("nb_streams=2"), std::string::npos) << live;

    // The manifest is well-formed XML and the pages parse as HTML.
    EXPECT_EQ(output({"xmllint", "--noout", r + "/live.f4m"}, work, &rc), "");
    EXPECT_EQ(rc, 0);
    for (const char* page : {"viewer.html", "archive.html"}) {
        const std::string said = output({"xmllint", "--html", "--noout", r + "/" + page}, work, &rc);
        EXPECT_EQ(rc, 0) << page << ": " << said;
    }
    for (const auto& e : fs::directory_iterator(r + "/ts"))
        EXPECT_EQ(e.path().extension(), ".ts") << "no partial transport stream is left: " << e.path();
}

TEST_F(ChunkPeer, TransportStreamsAndPlaylistsReachTheUploadServerInOrder)
{
    uploadtest::UploadService service("ok");
    ASSERT_TRUE(service.ready());
    auto g = settingsRoot.getGlobalSettings();
    g->setPostChunkToHttp(true);
    g->setHttpServerChunkPost(service.server());
    g->setHttpUrlChunkPost("chunks/take.php");
    g->setTsUrlString("http://viewers.test/");
    auto stage = record(6);
    stage->waitForUploads();
    ASSERT_EQ(stage->chunkExport().listedChunks(), 3);
    const std::string r = stage->recordingFolder();

    // Per chunk: its transport stream first, then the playlists that list it; the pages once.
    std::vector<std::string> sent;
    int streams = 0;
    for (int n = 1; n <= service.posts(); ++n) {
        const QJsonObject post = service.post(n);
        EXPECT_EQ(post["path"].toString(), "/chunks/take.php");
        const std::string name = post["filename"].toString().toStdString();
        const std::string remote = post["fields"].toObject()["ts_folder"].toString().toStdString();
        sent.push_back(name);
        if (fs::path(name).extension() == ".ts") {
            ++streams;
            EXPECT_EQ(remote, "/show/ts");
            EXPECT_EQ(service.file(n), rtmptest::readFile(r + "/ts/" + name)) << name << " arrives whole";
            // The next live playlist sent lists this chunk.
            for (int m = n + 1; m <= service.posts(); ++m)
                if (service.post(m)["filename"].toString() == "live.m3u8") {
                    EXPECT_NE(service.file(m).find(name), std::string::npos) << "live.m3u8 after " << name;
                    break;
                }
        } else {
            EXPECT_EQ(remote, "/show") << name;
            EXPECT_EQ(post["fields"].toObject()["path_file"].toString().toStdString(), "show")
                << "only the folder's own name leaves the machine";
        }
    }
    EXPECT_EQ(streams, 3);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "viewer.html"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "archive.m3u8"), 3);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "archive.m3u8");
    EXPECT_EQ(sent.front().substr(sent.front().size() - 3), ".ts") << "nothing is listed before its chunk is there";
}

namespace {

using chunkplayback::Playback;

struct ShowCase {
    const char* name;
    bool multiStream;
    bool tsUrl; // TsUrlString names the web server that holds the uploaded tree
};

class Shows : public ChunkPeer, public ::testing::WithParamInterface<ShowCase> {};

} // namespace

TEST_P(Shows, PlaylistsOfEveryLevelAndTheMastersPlayFromDiskAndAsUploaded)
{
    const ShowCase& c = GetParam();
    uploadtest::UploadService service("ok");
    ASSERT_TRUE(service.ready());
    const std::string tree = folder.path() + "received";
    fs::create_directories(tree);
    uploadtest::HttpFolderPeer web(tree);
    ASSERT_TRUE(web.ready()) << web.errorLog();
    auto g = settingsRoot.getGlobalSettings();
    g->setPostChunkToHttp(true);
    g->setHttpServerChunkPost(service.server());
    if (c.tsUrl)
        g->setTsUrlString(web.url(""));
    // The names the broadcast gives: the user "demo", the date text and, on a multi-stream
    // level, each level's name and its bitrate.
    const std::string date = "20261225-120000";
    const std::string user = c.multiStream ? "demo" + date + "_multibitrate" : std::string();
    std::vector<LevelName> levels;
    if (c.multiStream) {
        settingsRoot.setCurrentLevel(settings::LevelHighMediumMobile);
        ASSERT_EQ(settingsRoot.getStreamLevels(settings::LevelHighMediumMobile),
                  (std::vector<int>{settings::LevelHigh, settings::LevelMedium, settings::LevelMobile}));
        levels = {{settings::LevelHigh, "demo0001" + date + "-high_664"},
                  {settings::LevelMedium, "demo0001" + date + "-medium_564"},
                  {settings::LevelMobile, "demo0001" + date + "-mobile_364"}};
    } else {
        settingsRoot.setCurrentLevel(kLevel);
        levels = {{kLevel, "demo0001" + date + "_564"}};
    }
    auto stages = recordLevels(8, levels, user);
    for (auto& stage : stages)
        stage->waitForUploads();
    const std::string top = c.multiStream ? saveFolder + "/" + user : saveFolder;
    const std::string work = folder.path();

    // The uploaded copies are the recording's tree below the save folder: the transport
    // streams, playlists and pages (the MP4 chunks and the manifests stay on the disk).
    chunkplayback::receivedTree(service, tree);
    chunkplayback::expectSameTree(chunkplayback::filesUnder(tree), chunkplayback::filesUnder(saveFolder));

    std::vector<std::string> levelFolders;
    for (size_t i = 0; i < stages.size(); ++i) {
        const std::string r = stages[i]->recordingFolder();
        ASSERT_EQ(r, top + "/" + levels[i].streamName);
        ASSERT_EQ(stages[i]->chunkExport().listedChunks(), 4) << "8 s in chunks of 2 s";
        levelFolders.push_back(r);
    }
    // The manifests name chunks on the disk beside them (with a TsUrlString, on the web server,
    // which gets no MP4 chunk).
    std::vector<std::string> manifests;
    for (const std::string& r : levelFolders)
        manifests.push_back(r + "/live.f4m");
    if (c.multiStream)
        manifests.push_back(top + "/live.f4m");
    for (const std::string& m : manifests) {
        const std::vector<std::string> chunks = chunkplayback::manifestChunks(m);
        EXPECT_EQ(chunks.size(), m == top + "/live.f4m" ? levels.size() : 1u) << m;
        if (!c.tsUrl)
            for (const std::string& chunk : chunks)
                EXPECT_TRUE(fs::is_regular_file(chunk)) << m << " names " << chunk;
    }
    const std::vector<Playback> playbacks = chunkplayback::showPlaylists(
        saveFolder, levelFolders, c.multiStream ? top : std::string(), [&web](const std::string& path) { return web.url(path); },
        [this](const std::string&) { return pictures; });
    EXPECT_EQ(playbacks.size(), c.multiStream ? 16u : 4u);
    chunkplayback::allPlayToTheEnd(playbacks, work);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shows,
                         ::testing::Values(ShowCase{"SingleLevel", false, false},
                                           ShowCase{"MultiStream", true, false},
                                           ShowCase{"MultiStreamWithTsUrlString", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });
