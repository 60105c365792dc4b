// The recording stage in a small commander tree: what it writes, how it names and reports its
// files, what it passes on, and what a full disk does to it and to the broadcast.
#include "publish/recording/RTMPFileWriterCommander.h"

#include "publish/recording/ChunkConverter.h"
#include "publish/recording/RecordingName.h"

#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "os/Keyring.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/publish/recording/StageTree.h"
#include "tests/publish/recording/PostedBoxes.h"
#include "tests/core/support/LogCapture.h"
#include "tests/publish/recording/FaultyOutputs.h"
#include "tests/publish/recording/Mp4Boxes.h"
#include "tools/rtmp/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <regex>
#include <thread>

using namespace mp4test;
namespace fs = std::filesystem;

namespace {

constexpr settings::QualityLevelNumber kLevel = settings::LevelNormal;

using stagetest::ReportRoot;

VideoFrame* h264Frame(int index, double timeMs, bool key, int format = PixelH264VSOFTS)
{
    auto* f = new VideoFrame(200, index);
    std::memset(f->data, 0x11, 200);
    f->pixelFormat = format;
    f->keyFrame = key;
    f->timeStamp = timeMs;
    return f;
}

AudioFrame* aacFrame(int index)
{
    auto* a = new AudioFrame(100, index);
    std::memset(a->data, 0x22, 100);
    a->codec = AudioFrame::Aac;
    a->sampleRate = 44100;
    a->channels = 2;
    a->samplePosition = int64_t(index) * 1024;
    a->timeStamp = a->samplePosition * 1000.0 / 44100;
    return a;
}

CommandPacket* marker(int kind) { return stagetest::marker(kind, kLevel); }

class RecordingStage : public ::testing::Test {
protected:
    RecordingStage() : settingsRoot(folder.path(), std::make_shared<os::MemoryKeyring>())
    {
        settingsRoot.loadAll();
        auto g = settingsRoot.getGlobalSettings();
        g->setSavetofile(true);
        g->setUseVsoftMp4(0);
        auto general = settingsRoot.getGeneralSettings(kLevel);
        general->setWidgetWidth(320);
        general->setWidgetHeight(240);
        general->setAudioBitrate(64);
        general->setAudioSamplesPerSeconds(44100);
        general->setKeyFramesEvery(60);
        settingsRoot.getH264Settings(kLevel)->setVideoBitrate(500);
        saveFolder = folder.path() + "videos";
        fs::create_directories(saveFolder);
    }

    std::unique_ptr<RTMPFileWriterCommander> makeStage()
    {
        RTMPFileWriterCommander::Host host;
        host.settings = &settingsRoot;
        host.saveFolder = [this] { return saveFolder; };
        host.broadcastError = [this] { return broadcastError; };
        host.makeFileWriter = makeWriter;
        host.converter = converter;
        auto stage = std::make_unique<RTMPFileWriterCommander>(&root, "RTMPFileWriterCommander", std::move(host));
        root.addChild(stage.get());
        stage->connect(&sink, 0, 0);
        stage->connect(&sink, 1, 1);
        SetProfileLevelTypeCmd level(kLevel);
        stage->execCommand(&level);
        InitRTMPWriterCmd avcc(avccRecord.data(), int(avccRecord.size()), kLevel, true);
        stage->execCommand(&avcc);
        return stage;
    }

    // Seconds of show at 30 pictures and 43 sound packets a second, key frames every keyEvery.
    void feed(RTMPFileWriterCommander& stage, int pictures, int keyEvery = 60, int format = PixelH264VSOFTS)
    {
        int audio = 0;
        for (int i = 0; i < pictures; ++i) {
            const double t = i * 1000.0 / 30;
            stage.ReceivePacket(h264Frame(i, t, i % keyEvery == 0, format), 0);
            while (audio * 1024 * 1000.0 / 44100 <= t)
                stage.ReceivePacket(aacFrame(audio++), 1);
        }
        packetsFed += pictures + audio;
    }

    std::vector<std::string> mp4Files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(saveFolder))
            if (e.path().extension() == ".mp4")
                out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    TempFolder folder;
    settings::QuorvanSettings settingsRoot;
    std::string saveFolder;
    BroadcastError broadcastError = BroadcastError::None;
    std::function<std::unique_ptr<FileWriterMp4>()> makeWriter;
    // Copies each chunk to its transport stream and notes what it was given.
    struct Converter : ChunkConverter {
        bool convert(const std::string& mp4, const std::string& ts, double startMs, std::string&) override
        {
            if (onConvert)
                onConvert();
            chunks.push_back(mp4);
            starts.push_back(startMs);
            fs::create_directories(fs::path(ts).parent_path());
            fs::copy_file(mp4, ts);
            return true;
        }
        std::vector<std::string> chunks;
        std::vector<double> starts;
        std::function<void()> onConvert; // runs first in every conversion
    };
    std::shared_ptr<Converter> converter = std::make_shared<Converter>();
    // An avcC longer than 512 bytes: it is kept whole.
    std::vector<uint8_t> avccRecord = std::vector<uint8_t>(700, 0x42);
    ReportRoot root;
    CollectingSink sink{&root};
    PostedBoxes posted;
    size_t packetsFed = 0;
};

} // namespace

TEST_F(RecordingStage, PlainRecordingIsOneNamedReportedFile)
{
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    ASSERT_TRUE(stage->recording());
    feed(*stage, 90);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);

    const auto files = mp4Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(".*/videos/Zelmora Strevix-[0-9]{8}-[0-9]{6}_564\\.mp4")))
        << files[0];
    ASSERT_EQ(root.files.size(), 1u) << "the file is reported once, when it is opened";
    EXPECT_EQ(root.files[0].path, files[0]);
    EXPECT_EQ(root.files[0].folder, saveFolder);
    EXPECT_EQ(root.files[0].namePart, "Zelmora Strevix");
    EXPECT_EQ(root.files[0].bitratePart, "564");
    EXPECT_FALSE(root.files[0].chunk);
    EXPECT_EQ(stage->completedFiles(), files);
    EXPECT_TRUE(posted.boxes.empty());

    EXPECT_EQ(sink.pins.size(), packetsFed) << "every packet goes on";
    Movie m = readMovie(files[0]);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.count("moov/trak"), 2);
    EXPECT_EQ(m.inTrack(0, "mdia/minf/stbl/stsd/avc1/avcC")->payloadSize, 700u) << "the avcC is kept whole";
    EXPECT_EQ(tableEntries(*m.inTrack(0, "mdia/minf/stbl/stsz"), 12).size(), 90u);
    EXPECT_EQ(be32(m.inTrack(0, "tkhd")->payload + 76), 320u << 16);
    for (const auto& e : fs::directory_iterator(saveFolder))
        EXPECT_EQ(e.path().extension(), ".mp4") << "no table file is left: " << e.path();
}

TEST_F(RecordingStage, DestroyingTheStageOnAirCompletesTheFile)
{
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    feed(*stage, 45);
    stage.reset();
    const auto files = mp4Files();
    ASSERT_EQ(files.size(), 1u);
    Movie m = readMovie(files[0]);
    ASSERT_TRUE(m.ok) << "the file has its index";
    EXPECT_EQ(m.count("moov/trak"), 2);
}

// A show that cannot stop in order (a stage before this one hangs at the program's end): the file
// is completed from what it holds without the Stop marker, and what still comes is only passed on.
TEST_F(RecordingStage, FinishingWithoutTheStopCompletesTheFileFromWhatItHolds)
{
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    feed(*stage, 45);
    FinishRecordingsCmd finish;
    stage->execCommand(&finish);
    const auto files = mp4Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(stage->completedFiles(), files);
    const auto bytes = fs::file_size(files[0]);
    feed(*stage, 30, 10);
    EXPECT_EQ(sink.pins.size(), packetsFed) << "every packet goes on";
    EXPECT_EQ(fs::file_size(files[0]), bytes) << "nothing is written after the finish";
    stage->execCommand(&finish);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    EXPECT_EQ(mp4Files(), files);
    Movie m = readMovie(files[0]);
    ASSERT_TRUE(m.ok) << "the file has its index";
    EXPECT_EQ(tableEntries(*m.inTrack(0, "mdia/minf/stbl/stsz"), 12).size(), 45u);
}

TEST_F(RecordingStage, FullDiskIsReportedAndTheBroadcastGoesOn)
{
    makeWriter = [] { return std::make_unique<FullDiskWriter>(20000); };
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    feed(*stage, 150);
    EXPECT_EQ(sink.pins.size(), packetsFed) << "every packet still goes on";
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    ASSERT_EQ(posted.boxes.size(), 1u) << "the user is told once";
    EXPECT_NE(posted.boxes[0].find("No space left on device"), std::string::npos) << posted.boxes[0];
    EXPECT_NE(posted.boxes[0].find("It keeps the first"), std::string::npos) << posted.boxes[0];
    EXPECT_TRUE(stage->completedFiles().empty()) << "a recording cut short is not called whole";
    ASSERT_EQ(stage->failedFiles().size(), 1u);
    // The file is completed with the samples that reached the disk before it filled: about 49
    // pictures with their sound fit in 20000 bytes, less what was still in a buffer.
    Movie m = readMovie(stage->failedFiles()[0]);
    ASSERT_TRUE(m.ok) << "what fitted is completed";
    ASSERT_EQ(m.count("moov/trak"), 2);
    const Box* sizes = m.inTrack(0, "mdia/minf/stbl/stsz");
    const Box* offsets = m.inTrack(0, "mdia/minf/stbl/stco");
    ASSERT_TRUE(sizes && offsets);
    const auto n = tableEntries(*sizes, 12), at = tableEntries(*offsets);
    ASSERT_EQ(n.size(), at.size());
    EXPECT_GE(n.size(), 40u) << "what fitted is kept";
    EXPECT_LT(n.size(), 50u);
    for (size_t i = 0; i < n.size(); ++i)
        EXPECT_LE(at[i] + n[i], 20000u) << "picture " << i << " lies past what the disk took";
    for (const auto& e : fs::directory_iterator(saveFolder))
        EXPECT_EQ(e.path().extension(), ".mp4") << "left beside the recording: " << e.path();
}

TEST_F(RecordingStage, WhenNotToRecord)
{
    struct Case {
        const char* name;
        bool saveToFile;
        int useMuxerLibrary;
        BroadcastError broadcastError;
        bool passedOn;
    };
    const Case cases[] = {
        {"saving off", false, 0, BroadcastError::None, true},
        {"the muxer-library recorder chosen", true, 1, BroadcastError::None, true},
        {"a broadcast error at the start", true, 0, BroadcastError::AudioDeviceOpen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settingsRoot.getGlobalSettings()->setSavetofile(c.saveToFile);
        settingsRoot.getGlobalSettings()->setUseVsoftMp4(c.useMuxerLibrary);
        broadcastError = c.broadcastError;
        sink.clear();
        packetsFed = 0;
        auto stage = makeStage();
        stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
        feed(*stage, 30);
        stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
        EXPECT_TRUE(mp4Files().empty());
        EXPECT_EQ(sink.pins.size(), c.passedOn ? packetsFed : 0) << "a stage that did not start passes nothing";
        root.removeChild(stage.get());
    }
}

// A start that fails (no connection, no device) stops before any packet: no empty, unplayable
// MP4 is left in the videos folder, none is listed as recorded, and the next show is recorded.
TEST_F(RecordingStage, AStopBeforeAnyPacketLeavesNoFile)
{
    for (const bool chunks : {false, true}) {
        SCOPED_TRACE(chunks ? "chunks" : "one file");
        settingsRoot.getGlobalSettings()->setEnableMP4chunks(chunks);
        auto stage = makeStage();
        stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
        ASSERT_TRUE(stage->recording());
        ASSERT_EQ(mp4Files().size(), 1u) << "the file is open";
        stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
        EXPECT_TRUE(mp4Files().empty());
        EXPECT_TRUE(stage->completedFiles().empty());
        EXPECT_TRUE(stage->failedFiles().empty());
        EXPECT_TRUE(posted.boxes.empty()) << "nothing went wrong with the recording";

        stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
        feed(*stage, 30);
        stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
        ASSERT_EQ(mp4Files().size(), 1u);
        EXPECT_TRUE(readMovie(mp4Files()[0]).ok);
        for (const auto& e : fs::directory_iterator(saveFolder))
            if (e.is_regular_file()) {
                EXPECT_EQ(e.path().extension(), ".mp4") << "no table file is left: " << e.path();
            }
        root.removeChild(stage.get());
        stage.reset();
        fs::remove_all(saveFolder);
        fs::create_directories(saveFolder);
    }
}

TEST_F(RecordingStage, AudioBeforeTheFirstPictureCanBeLeftOut)
{
    settingsRoot.getGlobalSettings()->setFileWriterSkipAudioBeforeVideo(true);
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    for (int i = 0; i < 5; ++i)
        stage->ReceivePacket(aacFrame(i), 1);
    feed(*stage, 30);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    Movie m = readMovie(mp4Files().at(0));
    EXPECT_EQ(tableEntries(*m.inTrack(1, "mdia/minf/stbl/stsz"), 12).size(), packetsFed - 30);
    EXPECT_EQ(sink.pins.size(), 5 + packetsFed) << "the audio left out still goes on";
}

TEST_F(RecordingStage, PicturesThatAreNotH264GiveAnAudioOnlyFile)
{
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    feed(*stage, 60, 60, PixelYUV12);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    Movie m = readMovie(mp4Files().at(0));
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.count("moov/trak"), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.inTrack(0, "mdia/hdlr")->payload + 8), 4), "soun");
    for (auto [n, d] : sttsEntries(*m.inTrack(0, "mdia/minf/stbl/stts")))
        EXPECT_EQ(d, 1024u) << "no packet is squeezed for want of video";
}

TEST_F(RecordingStage, ChunksAreCutAtTheKeyFrameAfterEachInterval)
{
    settingsRoot.getGlobalSettings()->setEnableMP4chunks(true);
    auto stage = makeStage();
    SetStreamNameCmd name(std::string("../show/one"));
    stage->execCommand(&name);
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    feed(*stage, 150, 60);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    const auto files = mp4Files();
    ASSERT_EQ(files.size(), 3u);
    // The stream name is one folder inside the save folder, whatever it holds.
    const std::string folder = stage->recordingFolder();
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(saveFolder));
    const std::regex chunk(".*/([0-9]{5})_[^/]*_[0-9]{8}-[0-9]{6}_([0-9]{5})\\.mp4");
    const char* expected[3][2] = {{"00001", "00000"}, {"00002", "00060"}, {"00003", "00120"}};
    for (size_t i = 0; i < files.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(files[i], match, chunk)) << files[i];
        EXPECT_EQ(fs::path(files[i]).parent_path(), fs::path(folder));
        EXPECT_EQ(match[1], expected[i][0]);
        EXPECT_EQ(match[2], expected[i][1]);
        Movie m = readMovie(files[i]);
        ASSERT_TRUE(m.ok);
        const auto stss = tableEntries(*m.inTrack(0, "mdia/minf/stbl/stss"));
        EXPECT_EQ(stss, std::vector<uint64_t>{1}) << "every chunk starts with its key frame";
    }
    EXPECT_EQ(root.files.size(), 3u);
    EXPECT_TRUE(root.files[1].chunk);
    EXPECT_EQ(stage->finishedChunks(), 3);
}

TEST_F(RecordingStage, ConvertedChunksAreListedOnceWhole)
{
    auto g = settingsRoot.getGlobalSettings();
    g->setEnableMP4chunks(true);
    g->setEnableMp4Convert(true);
    settingsRoot.getGeneralSettings(kLevel)->setFramesPerSecond(30);
    // The second chunk's disk fills up.
    int made = 0;
    makeWriter = [&made]() -> std::unique_ptr<FileWriterMp4> {
        if (++made == 2)
            return std::make_unique<FullDiskWriter>(20000);
        return std::make_unique<FileWriterMp4>();
    };
    auto stage = makeStage();
    SetStreamNameCmd name(std::string("show"));
    stage->execCommand(&name);
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    feed(*stage, 200, 60);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    stage->waitForExports();

    const std::string r = stage->recordingFolder();
    const auto files = mp4Files();
    ASSERT_EQ(files.size(), 4u);
    for (const std::string& f : files)
        EXPECT_EQ(fs::path(f).parent_path(), fs::path(r + "/mp4")) << "converted chunks are kept under mp4/";
    ASSERT_EQ(converter->chunks.size(), 3u) << "the chunk cut short is not converted";
    EXPECT_EQ(converter->chunks[0], files[0]);
    EXPECT_EQ(converter->chunks[1], files[2]);
    EXPECT_EQ(converter->starts, (std::vector<double>{0.0, 4000.0, 6000.0}));
    EXPECT_EQ(stage->chunkExport().listedChunks(), 3);
    EXPECT_EQ(stage->finishedChunks(), 4);
    const std::string archive = rtmptest::readFile(r + "/archive.m3u8");
    EXPECT_EQ(archive.find(fs::path(files[1]).stem().string()), std::string::npos) << archive;
    EXPECT_NE(archive.find("\nts/" + fs::path(files[3]).stem().string() + ".ts\n"), std::string::npos)
        << "listed beside the playlist\n" << archive;
    EXPECT_NE(archive.find("#EXT-X-TARGETDURATION:2"), std::string::npos);
    EXPECT_EQ(archive.substr(archive.size() - 14), "#EXT-X-ENDLIST");
    EXPECT_EQ(settingsRoot.getH264Settings(kLevel)->getChunkName(), fs::path(files[3]).stem().string())
        << "the level names its current chunk for the manifests of every profile";
    EXPECT_EQ(posted.boxes.size(), 1u) << "the lost chunk is told to the user";
}

TEST_F(RecordingStage, AHungConverterNeitherStallsTheShowNorLosesItsChunks)
{
    auto g = settingsRoot.getGlobalSettings();
    g->setEnableMP4chunks(true);
    g->setEnableMp4Convert(true);
    std::mutex gate;
    std::condition_variable opened;
    bool released = false;
    std::atomic<int> hung{0};
    converter->onConvert = [&] {
        ++hung;
        std::unique_lock<std::mutex> lock(gate);
        opened.wait(lock, [&] { return released; });
    };
    auto stage = makeStage();
    SetStreamNameCmd name(std::string("show"));
    stage->execCommand(&name);
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    // The packets go through on a thread of their own, so a delivery that waits for the
    // converter shows as a bound passed rather than a hung test.
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool delivered = false;
    std::thread delivery([&] {
        feed(*stage, 300, 60); // four cuts
        std::lock_guard<std::mutex> lock(doneMutex);
        delivered = true;
        doneSignal.notify_all();
    });
    bool wentThrough = false;
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        wentThrough = doneSignal.wait_for(lock, std::chrono::seconds(20), [&] { return delivered; });
    }
    EXPECT_TRUE(wentThrough) << "the delivery waited for the converter";
    EXPECT_EQ(hung.load(), 1) << "the first chunk's conversion is under way and hangs";
    if (wentThrough) {
        EXPECT_EQ(sink.packets.size(), packetsFed) << "every packet went on to the broadcast";
    }
    {
        std::lock_guard<std::mutex> lock(gate);
        released = true;
    }
    opened.notify_all();
    delivery.join();
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    stage->waitForExports();
    EXPECT_EQ(converter->chunks.size(), 5u) << "every chunk is converted once the converter answers";
    EXPECT_EQ(stage->chunkExport().listedChunks(), 5);
}

namespace {

// What a kill left in the recording folder, and what the next start must make of it and say.
enum class Left { Samples, DamagedDescription, HeaderOnly };

struct LeftCase {
    const char* name;
    Left left;
    bool completed;       // the file reads whole afterwards
    bool kept;            // the file is still there
    int tablesLeft;       // its table files afterwards
    const char* box;      // the message box's text as shown ("%1": the file's name), or none
    const char* logLine;  // the log line ("%1": the file's path)
};
// Its name, in the test lists.
inline void PrintTo(const LeftCase& c, std::ostream* out)
{
    *out << c.name;
}

class KilledRecording : public RecordingStage, public ::testing::WithParamInterface<LeftCase> {};

std::string withName(std::string text, const std::string& name)
{
    const size_t at = text.find("%1");
    return at == std::string::npos ? text : text.replace(at, 2, name);
}

int tablesOf(const std::string& folder, const std::string& file)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        n += name.rfind(file, 0) == 0 && e.path().extension() == ".hdr_tmp";
    }
    return n;
}

} // namespace

TEST_P(KilledRecording, TheNextStartCompletesItOrSaysWhyNot)
{
    const LeftCase& c = GetParam();
    // What a killed recording leaves: the file without moov, its tables and their description,
    // as on disk at the last hand-over (copied aside before the writer could remove them).
    const std::string file = "Zelmora Strevix-20261201-100000_564.mp4";
    const std::string left = saveFolder + "/" + file;
    const std::string aside = folder.path() + "aside";
    fs::create_directories(aside);
    {
        FileWriterMp4 w;
        ASSERT_TRUE(w.Open(left));
        auto* v = new FileWriterStreamVideo;
        v->setSize(320, 240);
        const int video = w.addTrack(v);
        for (int i = 0; c.left != Left::HeaderOnly && i <= 30; ++i) {
            const uint8_t bytes[24] = {uint8_t(i)};
            SampleRecord r;
            r.size = sizeof bytes;
            r.keyFrame = i % 30 == 0;
            r.time = i * 3000;
            w.writeSample(video, r, bytes, sizeof bytes);
        }
        for (const auto& e : fs::directory_iterator(saveFolder))
            fs::copy_file(e.path(), aside + "/" + e.path().filename().string());
    }
    for (const auto& e : fs::directory_iterator(aside))
        fs::copy_file(e.path(), saveFolder + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
    if (c.left == Left::DamagedDescription)
        std::ofstream(left + "_tracks.hdr_tmp", std::ios::trunc) << "a text of some other program\n";
    const int tablesBefore = tablesOf(saveFolder, file);
    ASSERT_FALSE(mp4test::readMovie(left).ok);

    LogCapture logged;
    auto stage = makeStage();
    stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    EXPECT_EQ(mp4test::readMovie(left).ok, c.completed);
    EXPECT_EQ(fs::exists(left), c.kept);
    EXPECT_EQ(tablesOf(saveFolder, file), c.tablesLeft < 0 ? tablesBefore : c.tablesLeft);
    if (c.completed) {
        const mp4test::Movie m = mp4test::readMovie(left);
        const mp4test::Box* stsz = m.inTrack(0, "mdia/minf/stbl/stsz");
        ASSERT_NE(stsz, nullptr);
        EXPECT_EQ(mp4test::be32(stsz->payload + 8), 30u) << "the samples handed over at the key frame";
    }
    // The user is told in a box of the recording's own, and the log keeps the whole path.
    if (c.box) {
        ASSERT_EQ(posted.boxes.size(), 1u) << "the user is told";
        EXPECT_EQ(posted.boxes[0], withName(c.box, file));
        EXPECT_EQ(posted.titles[0], "Recording");
    } else {
        EXPECT_TRUE(posted.boxes.empty()) << posted.boxes[0];
    }
    const std::vector<std::string> lines = logged.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), withName(c.logLine, left)), lines.end())
        << "no line \"" << withName(c.logLine, left) << "\" in:\n" << testing::PrintToString(lines);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, KilledRecording,
    ::testing::Values(
        LeftCase{"Samples", Left::Samples, true, true, 0,
                 "A recording was cut short when the program ended unexpectedly.\n"
                 "It has been recovered (1.0 seconds):\n%1",
                 "Mp4Recovery: Recovered the interrupted recording %1 (30 samples, 1.0 s)"},
        LeftCase{"DamagedDescription", Left::DamagedDescription, false, true, -1,
                 "A recording was cut short when the program ended unexpectedly.\n"
                 "It could not be recovered (the track description is not one this program writes):\n%1",
                 "Mp4Recovery: Error. The interrupted recording %1 cannot be completed: "
                 "the track description is not one this program writes"},
        // Nothing could be kept: the file goes, and the user is told that the recording is lost.
        LeftCase{"HeaderOnly", Left::HeaderOnly, false, false, 0,
                 "A recording was cut short when the program ended unexpectedly.\n"
                 "Nothing of it could be kept: the program ended before its first pictures reached the file:\n%1",
                 "Mp4Recovery: The interrupted recording %1 holds no sample; it is removed"}),
    [](const ::testing::TestParamInfo<LeftCase>& info) { return std::string(info.param.name); });

TEST(RecordingNames, ARecordingTakesANameNoOtherHolds)
{
    TempFolder folder;
    const std::string stem = folder.path() + "Zelmora Strevix-20261217-050000_564";
    auto first = RecordingName::claim(stem);
    auto second = RecordingName::claim(stem);
    EXPECT_EQ(first->path(), stem + ".mp4");
    EXPECT_EQ(second->path(), stem + "_2.mp4");
    EXPECT_EQ(second->suffix(), "_2");
    std::ofstream(first->path()) << "x";
    EXPECT_TRUE(RecordingName::isHeld(first->path()));
    EXPECT_TRUE(fs::exists(RecordingName::lockPath(first->path())));
    EXPECT_FALSE(RecordingName::isHeld(stem + "_3.mp4"));
    EXPECT_EQ(RecordingName::takeBack(second->path()), nullptr) << "a name held here is not taken back";
    first.reset();
    EXPECT_FALSE(RecordingName::isHeld(stem + ".mp4"));
    EXPECT_FALSE(fs::exists(RecordingName::lockPath(stem + ".mp4"))) << "the lock goes with the name";
    EXPECT_EQ(RecordingName::claim(stem)->path(), stem + "_3.mp4") << "nor a file on disk has";

    // A rename keeps what sets the files apart.
    LocalFileInfo a, b;
    a.folder = b.folder = "/v";
    a.dateTimePart = b.dateTimePart = "20261217-050000";
    a.bitratePart = b.bitratePart = "564";
    b.suffix = "_2";
    const std::string typed = a.pathNamed("../My show");
    EXPECT_EQ(fs::path(typed).parent_path(), "/v") << typed;
    EXPECT_EQ(typed.find(".."), std::string::npos) << typed;
    EXPECT_NE(a.pathNamed("My show"), b.pathNamed("My show"));
    LocalFileInfo muxer;
    muxer.folder = "/v";
    muxer.dateTimePart = "20261217-050000";
    muxer.suffix = "-2";
    EXPECT_EQ(muxer.pathNamed("My show"), "/v/My show-20261217-050000-2.mp4");
}

TEST_F(RecordingStage, ProfilesOfEqualBitrateStartingTogetherKeepTheirOwnFiles)
{
    auto first = makeStage();
    auto second = makeStage();
    SetProfileLevelTypeCmd level2(settings::LevelMedium);
    second->execCommand(&level2);
    settingsRoot.getGeneralSettings(2)->setAudioBitrate(64);
    settingsRoot.getH264Settings(2)->setVideoBitrate(500);
    first->deliverCommandPacket(marker(CommandPacket::Start), 0);
    feed(*first, 10);
    size_t tables = 0;
    for (const auto& e : fs::directory_iterator(saveFolder))
        tables += e.path().extension() == ".hdr_tmp";
    ASSERT_GT(tables, 0u);
    second->deliverCommandPacket(marker(CommandPacket::Start), 0);
    size_t left = 0;
    for (const auto& e : fs::directory_iterator(saveFolder))
        left += e.path().extension() == ".hdr_tmp";
    EXPECT_GE(left, tables) << "the second start keeps the tables of the file the first one writes";
    feed(*first, 20);
    feed(*second, 30);
    first->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    second->deliverCommandPacket(marker(CommandPacket::Stop), 0);

    const auto files = mp4Files();
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(root.files.size(), 2u);
    EXPECT_NE(root.files[0].path, root.files[1].path);
    EXPECT_EQ(root.files[0].bitratePart, root.files[1].bitratePart);
    EXPECT_EQ(root.files[0].level, kLevel) << "each file is reported with its profile level";
    EXPECT_EQ(root.files[1].level, 2);
    for (const std::string& f : files) {
        Movie m = readMovie(f);
        ASSERT_TRUE(m.ok) << f;
        EXPECT_EQ(tableEntries(*m.inTrack(0, "mdia/minf/stbl/stsz"), 12).size(), 30u) << f;
    }
}
