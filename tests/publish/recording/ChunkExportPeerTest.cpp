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

CommandPacket* marker(int kind) { return stagetest::marker(kind, kLevel); }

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
        saveFolder = folder.path() + "videos";
        fs::create_directories(saveFolder);
    }
    ~ChunkPeer() override { ipp::setLibraryDirectory(""); }

    // Records seconds of test picture and tone in chunks of two seconds.
    std::unique_ptr<RTMPFileWriterCommander> record(int seconds)
    {
        const std::string flv = folder.path() + "in.flv";
        EXPECT_TRUE(rtmptest::makeFixtureFlv(flv, seconds));
        RTMPFileWriterCommander::Host host;
        host.settings = &settingsRoot;
        host.saveFolder = [this] { return saveFolder; };
        host.broadcastError = [] { return BroadcastError::None; };
        auto stage = std::make_unique<RTMPFileWriterCommander>(&root, "RTMPFileWriterCommander", std::move(host));
        root.addChild(stage.get());
        stage->connect(&sink, 0, 0);
        stage->connect(&sink, 1, 1);
        SetProfileLevelTypeCmd level(kLevel);
        stage->execCommand(&level);
        SetStreamNameCmd name(std::string("show"));
        stage->execCommand(&name);
        std::vector<uint8_t> avcc;
        int64_t audioPosition = 0;
        int index = 0;
        bool started = false;
        for (const auto& tag : rtmptest::readFlv(flv)) {
            if (tag.isAvcHeader()) {
                avcc.assign(tag.body.begin() + 5, tag.body.end());
                InitRTMPWriterCmd init(avcc.data(), int(avcc.size()), kLevel, true);
                stage->execCommand(&init);
                continue;
            }
            if (!started && (tag.isVideoFrame() || tag.isAudioFrame())) {
                stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
                started = true;
            }
            if (tag.isVideoFrame()) {
                auto* f = new VideoFrame(int(tag.body.size() - 5), index++);
                std::memcpy(f->data, tag.body.data() + 5, tag.body.size() - 5);
                f->pixelFormat = PixelH264VSOFTS;
                f->keyFrame = tag.isKeyFrame();
                f->timeStamp = tag.time;
                stage->ReceivePacket(f, 0);
                ++pictures;
            } else if (tag.isAudioFrame()) {
                auto* a = new AudioFrame(int(tag.body.size() - 2), index++);
                std::memcpy(a->data, tag.body.data() + 2, tag.body.size() - 2);
                a->codec = AudioFrame::Aac;
                a->sampleRate = 44100;
                a->channels = 2;
                a->samplePosition = audioPosition;
                a->timeStamp = audioPosition * 1000.0 / 44100;
                audioPosition += 1024;
                stage->ReceivePacket(a, 1);
            }
        }
        stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
        stage->waitForExports();
        return stage;
    }

    TempFolder folder;
    settings::QuorvanSettings settingsRoot;
    std::string saveFolder;
    ReportRoot root;
    CollectingSink sink{&root};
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
