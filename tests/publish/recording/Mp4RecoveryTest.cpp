// Completing a recording whose program was killed: a child process records and is killed with
// SIGKILL mid-file, and the recovery must turn what it left on disk into a whole file that
// holds every sample handed over before the kill (at most the last second lost), whatever
// damage the tables or the mdat carry.
#include "publish/recording/BufferedFile.h"
#include "publish/recording/FileWriterMp4.h"
#include "publish/recording/LocalFileInfo.h"
#include "publish/recording/Mp4Recovery.h"
#include "publish/recording/RecordingName.h"

#include "core/AudioFrame.h"
#include "tests/core/support/LogCapture.h"
#include "tests/publish/recording/Mp4Boxes.h"
#include "tools/rtmp/Subprocess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace mp4test;
namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t> kAvcc = {0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x42,
                                    0xC0, 0x1E, 0x01, 0x00, 0x02, 0x68, 0xCE};
constexpr int kFrameTicks = 3000; // 30 fps at 90000
constexpr int kAudioTicks = 1024; // an AAC frame at 44100

// What the child recorded before it was killed.
struct Script {
    int frames = 100;
    int keyEvery = 30;
    bool audio = true;
    int64_t msPerFrame = 0; // the writer's clock steps this much a frame (0: it stands still)
    bool holdsName = false; // the child claims the name first, as a recorder does
};

// Records in a child process that kills itself after the last sample, leaving the files as a
// crash leaves them.
void recordAndKill(const std::string& path, const Script& s)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int64_t now = 0;
        std::unique_ptr<RecordingName> held;
        if (s.holdsName) {
            held = RecordingName::claim(path.substr(0, path.size() - 4));
            if (held->path() != path)
                _exit(5);
        }
        FileWriterMp4 w;
        w.setClock([&now] { return now; });
        w.setName("Zelmora Strevix 20.2.61");
        if (!w.Open(path))
            _exit(3);
        auto* v = new FileWriterStreamVideo;
        v->setName("Strevix Video");
        v->setSize(320, 240);
        v->setDecoderConfig(kAvcc.data(), kAvcc.size());
        const int video = w.addTrack(v);
        int audio = -1;
        int64_t audioTime = 0;
        for (int i = 0; i < s.frames; ++i) {
            std::vector<uint8_t> bytes(200 + i % 7, uint8_t(i));
            SampleRecord r;
            r.size = uint32_t(bytes.size());
            r.keyFrame = i % s.keyEvery == 0;
            r.time = int64_t(i) * kFrameTicks;
            w.writeSample(video, r, bytes.data(), bytes.size());
            if (s.audio) {
                if (audio < 0) {
                    auto* a = new FileWriterStreamAudio;
                    a->setName("Strevix Audio");
                    a->setTimescale(44100);
                    a->setFormat(44100, 2, 128, AudioFrame::Aac);
                    audio = w.addTrack(a);
                }
                // Audio up to the picture's time.
                while (audioTime * 90000 <= int64_t(i) * kFrameTicks * 44100) {
                    std::vector<uint8_t> frame(40, 0xA5);
                    SampleRecord ar;
                    ar.size = uint32_t(frame.size());
                    ar.time = audioTime;
                    w.writeSample(audio, ar, frame.data(), frame.size());
                    audioTime += kAudioTicks;
                }
            }
            now += s.msPerFrame;
        }
        std::raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording child ended " << status;
}

int leftovers(const std::string& dir)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().string().find(".hdr_tmp") != std::string::npos;
    return n;
}

uint32_t sampleCount(const Movie& m, int track)
{
    const Box* stsz = m.inTrack(track, "mdia/minf/stbl/stsz");
    return stsz ? be32(stsz->payload + 8) : 0;
}

// Every sample of every track lies inside the mdat of the completed file.
void expectSamplesInsideMdat(const Movie& m)
{
    uint64_t mdatEnd = 0;
    for (const TopBox& b : m.top)
        if (b.type == "mdat")
            mdatEnd = b.offset + b.size;
    ASSERT_GT(mdatEnd, 0u);
    for (int t = 0; const Box* stsz = m.inTrack(t, "mdia/minf/stbl/stsz"); ++t) {
        const Box* stco = m.inTrack(t, "mdia/minf/stbl/stco");
        ASSERT_NE(stco, nullptr);
        const auto sizes = tableEntries(*stsz, 12);
        const auto offsets = tableEntries(*stco);
        ASSERT_EQ(sizes.size(), offsets.size());
        for (size_t i = 0; i < sizes.size(); ++i)
            EXPECT_LE(offsets[i] + sizes[i], mdatEnd) << "track " << t << " sample " << i;
    }
}

class Mp4Recovery : public ::testing::Test {
protected:
    void SetUp() override { dir = rtmptest::makeTempDir("mp4recovery"); }
    void TearDown() override { rtmptest::removeTree(dir); }
    std::string table(const char* which) const { return path + "_0_Video_" + which + ".hdr_tmp"; }
    std::string dir;
    std::string path = "";
    void name(const char* file) { path = dir + "/" + file; }
};

} // namespace

TEST_F(Mp4Recovery, AKilledRecordingIsCompletedUpToItsLastKeyFrame)
{
    name("killed.mp4");
    recordAndKill(path, Script{});
    ASSERT_FALSE(readMovie(path).ok) << "the killed file has no moov yet";
    ASSERT_GT(leftovers(dir), 0);

    const mp4recovery::Result r = mp4recovery::recover(path);
    ASSERT_EQ(r.outcome, mp4recovery::Outcome::Recovered) << r.why;
    const Movie m = readMovie(path);
    ASSERT_TRUE(m.ok);
    // Frames 0..89 were handed over at the key frame 90; the 10 after it are the lost tail.
    EXPECT_EQ(sampleCount(m, 0), 90u);
    const Box* stss = m.inTrack(0, "mdia/minf/stbl/stss");
    ASSERT_NE(stss, nullptr);
    EXPECT_EQ(tableEntries(*stss), (std::vector<uint64_t>{1, 31, 61}));
    const Box* avcc = m.inTrack(0, "mdia/minf/stbl/stsd/avc1/avcC");
    ASSERT_NE(avcc, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(avcc->payload, avcc->payload + avcc->payloadSize), kAvcc);
    // The audio handed over with the same flush: about three seconds of it.
    EXPECT_GE(sampleCount(m, 1), 120u);
    EXPECT_NEAR(r.seconds, 3.0, 0.05);
    expectSamplesInsideMdat(m);
    EXPECT_EQ(leftovers(dir), 0) << "the tables go once the file is whole";
}

TEST_F(Mp4Recovery, WithoutKeyFramesTheTablesAreHandedOverFourTimesASecond)
{
    name("seconds.mp4");
    Script s;
    s.frames = 100;
    s.keyEvery = 1000; // only the first frame is a key frame
    s.msPerFrame = 33;
    recordAndKill(path, s);
    const mp4recovery::Result r = mp4recovery::recover(path);
    ASSERT_EQ(r.outcome, mp4recovery::Outcome::Recovered) << r.why;
    const Movie m = readMovie(path);
    ASSERT_TRUE(m.ok);
    const uint32_t frames = sampleCount(m, 0);
    // 250 ms is under 8 frames of 33 ms; with the frame the track holds back, 9 at most.
    EXPECT_GE(frames, 100u - 9u) << "at most the last quarter second is lost";
    EXPECT_LT(frames, 100u);
    expectSamplesInsideMdat(m);
}

// Damage done to what the killed recording left, and what the completed file must then hold.
struct Damage {
    const char* name;
    std::function<void(const std::string& path)> harm;
    uint32_t videoSamples; // 0: only checked to be fewer than 90
};

class Mp4RecoveryDamage : public Mp4Recovery, public ::testing::WithParamInterface<int> {};

namespace {
void appendBytes(const std::string& file, size_t n)
{
    std::ofstream(file, std::ios::binary | std::ios::app) << std::string(n, '\x7f');
}
void overwrite64(const std::string& file, size_t entry, uint64_t value)
{
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(entry * 8));
    for (int i = 0; i < 8; ++i)
        f.put(char(value >> (8 * i)));
}
void overwrite32(const std::string& file, size_t entry, uint32_t value)
{
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(entry * 4));
    for (int i = 0; i < 4; ++i)
        f.put(char(value >> (8 * i)));
}
uint64_t readPosition(const std::string& file, size_t entry)
{
    std::ifstream f(file, std::ios::binary);
    f.seekg(std::streamoff(entry * 8));
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(uint8_t(f.get())) << (8 * i);
    return v;
}
const std::vector<Damage>& damages()
{
    static const std::vector<Damage> cases = {
        {"TornLastEntries",
         [](const std::string& p) {
             appendBytes(p + "_0_Video_framesize.hdr_tmp", 2);
             appendBytes(p + "_0_Video_framepos.hdr_tmp", 5);
         },
         90},
        {"PositionPastTheEnd", [](const std::string& p) { overwrite64(p + "_0_Video_framepos.hdr_tmp", 50, 1ULL << 40); },
         50},
        // Far enough that position + size wraps past zero and would look inside the file.
        {"PositionThatWrapsAround",
         [](const std::string& p) { overwrite64(p + "_0_Video_framepos.hdr_tmp", 30, ~0ULL - 8); }, 30},
        {"PositionGoingBack", [](const std::string& p) { overwrite64(p + "_0_Video_framepos.hdr_tmp", 40, 60); }, 40},
        {"ShortDurationTable", [](const std::string& p) { fs::resize_file(p + "_0_Video_frameduration.hdr_tmp", 8 * 40); },
         40},
        {"NegativeDuration", [](const std::string& p) { overwrite64(p + "_0_Video_frameduration.hdr_tmp", 20, ~0ULL); },
         20},
        {"ZeroSize", [](const std::string& p) { overwrite32(p + "_0_Video_framesize.hdr_tmp", 10, 0); }, 10},
        {"KeyFramePastTheSamples",
         [](const std::string& p) { overwrite32(p + "_0_Video_keyframe.hdr_tmp", 2, 5000); }, 90},
        {"MdatCutInsideASample",
         [](const std::string& p) {
             const uint64_t at = readPosition(p + "_0_Video_framepos.hdr_tmp", 70);
             fs::resize_file(p, at + 3);
         },
         70},
        {"AudioTablesMissing", [](const std::string& p) { fs::remove(p + "_1_Audio_framepos.hdr_tmp"); }, 90},
    };
    return cases;
}
} // namespace

TEST_P(Mp4RecoveryDamage, TheFileEndsWithTheLastSampleTablesAndMdatAgreeOn)
{
    const Damage& d = damages()[size_t(GetParam())];
    name("damaged.mp4");
    recordAndKill(path, Script{});
    d.harm(path);
    const mp4recovery::Result r = mp4recovery::recover(path);
    ASSERT_EQ(r.outcome, mp4recovery::Outcome::Recovered) << d.name << ": " << r.why;
    const Movie m = readMovie(path);
    ASSERT_TRUE(m.ok) << d.name;
    EXPECT_EQ(sampleCount(m, 0), d.videoSamples) << d.name;
    expectSamplesInsideMdat(m);
    if (const Box* stss = m.inTrack(0, "mdia/minf/stbl/stss")) {
        for (uint64_t key : tableEntries(*stss))
            EXPECT_LE(key, sampleCount(m, 0)) << d.name;
    }
    EXPECT_EQ(leftovers(dir), 0) << d.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Mp4RecoveryDamage, ::testing::Range(0, int(damages().size())),
                         [](const ::testing::TestParamInfo<int>& info) { return damages()[size_t(info.param)].name; });

TEST_F(Mp4Recovery, AnUnreadableDescriptionLeavesEverythingAsItWas)
{
    for (const char* text : {"", "garbage\n", "strevix-recording 1\ntrack 0 1 0 0 - 1 1 -\n",
                             "strevix-recording 1\ntrack 99 1 90000 0 - 320 240 -\n",
                             "strevix-recording 1\ntrack 0 1 90000 0 - 320 240 zz\n"}) {
        name("described.mp4");
        recordAndKill(path, Script{});
        std::ofstream(mp4recovery::descriptionPath(path), std::ios::binary | std::ios::trunc) << text;
        const uint64_t before = fs::file_size(path);
        const int tables = leftovers(dir);
        const mp4recovery::Result r = mp4recovery::recover(path);
        EXPECT_EQ(r.outcome, mp4recovery::Outcome::Failed) << text;
        EXPECT_FALSE(r.why.empty());
        EXPECT_EQ(fs::file_size(path), before) << text;
        EXPECT_EQ(leftovers(dir), tables) << "the tables stay for another try: " << text;
        rtmptest::removeTree(dir);
        dir = rtmptest::makeTempDir("mp4recovery");
    }
}

// Killed before the tables hold a sample: before the first picture, or after it while its entry
// waits for the next picture's time (the bytes are in the mdat, their bounds in memory only).
// No player could read the file; it is removed with its tables, losing less than its last second.
TEST_F(Mp4Recovery, AKillBeforeTheTablesHoldASampleLeavesNoFile)
{
    for (const int frames : {0, 1}) {
        SCOPED_TRACE(frames);
        name(frames == 0 ? "early.mp4" : "first-picture.mp4");
        Script s;
        s.frames = frames;
        recordAndKill(path, s);
        ASSERT_TRUE(fs::exists(path));
        if (frames > 0) {
            EXPECT_GT(fs::file_size(path), uint64_t(FileWriterMp4::kHeaderBytes)) << "the picture is not in the mdat";
        }
        const mp4recovery::Result r = mp4recovery::recover(path);
        EXPECT_EQ(r.outcome, mp4recovery::Outcome::Empty);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(leftovers(dir), 0);
    }
}

// Killed while the first description was written: the header and the half-written description
// alone. The search finds it by that and removes both.
TEST_F(Mp4Recovery, AKillWhileTheFirstDescriptionIsWrittenLeavesNoFile)
{
    name("opening.mp4");
    Script s;
    s.frames = 0;
    recordAndKill(path, s);
    fs::rename(mp4recovery::descriptionPath(path), mp4recovery::descriptionPath(path) + ".new");
    std::ofstream(mp4recovery::descriptionPath(path) + ".new", std::ios::trunc).flush();
    const auto results = mp4recovery::recoverFolder(dir);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, mp4recovery::Outcome::Empty) << results[0].why;
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(leftovers(dir), 0);
}

// A kill while the track description is replaced leaves its half-written successor beside it;
// that goes with the rest once the file is recovered.
TEST_F(Mp4Recovery, AHalfWrittenDescriptionGoesWithTheTables)
{
    name("describing.mp4");
    Script s;
    s.frames = 40;
    recordAndKill(path, s);
    std::ofstream(mp4recovery::descriptionPath(path) + ".new") << "strevix-rec";
    const mp4recovery::Result r = mp4recovery::recover(path);
    EXPECT_EQ(r.outcome, mp4recovery::Outcome::Recovered) << r.why;
    EXPECT_EQ(leftovers(dir), 0);
}

TEST_F(Mp4Recovery, AWholeFileOnlyLosesItsLeftoverTables)
{
    name("whole.mp4");
    {
        FileWriterMp4 w;
        ASSERT_TRUE(w.Open(path));
        auto* v = new FileWriterStreamVideo;
        v->setSize(64, 64);
        const int video = w.addTrack(v);
        for (int i = 0; i < 5; ++i) {
            uint8_t bytes[16] = {};
            SampleRecord r;
            r.size = sizeof bytes;
            r.keyFrame = i == 0;
            r.time = i * kFrameTicks;
            w.writeSample(video, r, bytes, sizeof bytes);
        }
        w.finishTracks();
        ASSERT_TRUE(w.Close());
    }
    EXPECT_EQ(leftovers(dir), 0) << "a closed file leaves neither tables nor description";
    const uint64_t size = fs::file_size(path);
    std::ofstream(mp4recovery::descriptionPath(path)) << "strevix-recording 1\n";
    std::ofstream(path + "_0_Video_framesize.hdr_tmp") << "1234";
    const auto results = mp4recovery::recoverFolder(dir);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, mp4recovery::Outcome::AlreadyWhole);
    EXPECT_EQ(fs::file_size(path), size);
    EXPECT_EQ(leftovers(dir), 0);
}

TEST_F(Mp4Recovery, TheFolderSearchFindsRecordingsInStreamFolders)
{
    fs::create_directories(dir + "/show/mp4");
    path = dir + "/show/mp4/00001_show_x_00000.mp4";
    recordAndKill(path, Script{});
    const auto results = mp4recovery::recoverFolder(dir);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].path, path);
    EXPECT_EQ(results[0].outcome, mp4recovery::Outcome::Recovered) << results[0].why;
    EXPECT_TRUE(readMovie(path).ok);
}

TEST_F(Mp4Recovery, AKillWhileTheMoovIsWrittenIsCompletedFromTheTables)
{
    // The tables as they are when the close begins, and the file cut inside its moov, as a
    // kill in the middle of a close (a chunk cut, a stop) leaves them.
    name("closing.mp4");
    std::vector<std::pair<std::string, std::string>> tables;
    uint64_t mdatEnd = 0;
    {
        FileWriterMp4 w;
        ASSERT_TRUE(w.Open(path));
        auto* v = new FileWriterStreamVideo;
        v->setSize(64, 64);
        v->setDecoderConfig(kAvcc.data(), kAvcc.size());
        const int video = w.addTrack(v);
        for (int i = 0; i < 40; ++i) {
            uint8_t bytes[32] = {uint8_t(i)};
            SampleRecord r;
            r.size = sizeof bytes;
            r.keyFrame = i % 10 == 0;
            r.time = int64_t(i) * kFrameTicks;
            w.writeSample(video, r, bytes, sizeof bytes);
        }
        w.finishTracks(); // the last sample joins the tables
        w.flushFiles();
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().string() != path) {
                std::ifstream in(e.path(), std::ios::binary);
                tables.emplace_back(e.path().string(), std::string(std::istreambuf_iterator<char>(in), {}));
            }
        mdatEnd = fs::file_size(path);
        ASSERT_TRUE(w.Close());
    }
    ASSERT_GT(fs::file_size(path), mdatEnd + 100);
    fs::resize_file(path, mdatEnd + 100);
    for (const auto& [file, bytes] : tables)
        std::ofstream(file, std::ios::binary) << bytes;

    const mp4recovery::Result r = mp4recovery::recover(path);
    ASSERT_EQ(r.outcome, mp4recovery::Outcome::Recovered) << r.why;
    const Movie m = readMovie(path);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(sampleCount(m, 0), 40u);
    ASSERT_EQ(m.top.size(), 4u) << "ftyp, free, mdat and one moov: the torn one is gone";
    EXPECT_EQ(m.top[3].type, "moov");
    EXPECT_EQ(m.top[3].offset, mdatEnd);
    expectSamplesInsideMdat(m);
    EXPECT_EQ(leftovers(dir), 0);
}

namespace {

std::string bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under folder with its bytes, by its path below folder.
std::map<std::string, std::string> filesUnder(const std::string& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out[fs::relative(e.path(), folder).string()] = bytesOf(e.path().string());
    return out;
}

// What the writer puts on disk at the moments a kill can come while a chunk is opened or an
// empty one is dropped, taken from a real recording.
struct ChunkStates {
    std::string header;      // the file as Open leaves it
    std::string description; // the description once the video track is added
    std::string withMedia;   // the file with samples in its mdat, not closed
    std::string complete;    // a closed file with samples
    std::string closedEmpty; // a closed file without a sample
};

void recordStates(const std::string& scratch, ChunkStates& s)
{
    const std::string path = scratch + "/states.mp4";
    {
        FileWriterMp4 w;
        ASSERT_TRUE(w.Open(path));
        s.header = bytesOf(path);
        auto* v = new FileWriterStreamVideo;
        v->setSize(64, 64);
        v->setDecoderConfig(kAvcc.data(), kAvcc.size());
        const int video = w.addTrack(v);
        s.description = bytesOf(mp4recovery::descriptionPath(path));
        for (int i = 0; i < 3; ++i) {
            uint8_t bytes[20] = {uint8_t(i + 1)};
            SampleRecord r;
            r.size = sizeof bytes;
            r.keyFrame = i == 0;
            r.time = int64_t(i) * kFrameTicks;
            w.writeSample(video, r, bytes, sizeof bytes);
        }
        ASSERT_TRUE(w.flushFiles());
        s.withMedia = bytesOf(path);
        w.finishTracks();
        ASSERT_TRUE(w.Close());
        s.complete = bytesOf(path);
    }
    const std::string empty = scratch + "/empty.mp4";
    {
        FileWriterMp4 w;
        ASSERT_TRUE(w.Open(empty));
        auto* v = new FileWriterStreamVideo;
        v->setSize(64, 64);
        w.addTrack(v);
        ASSERT_TRUE(w.Close());
        s.closedEmpty = bytesOf(empty);
    }
    ASSERT_EQ(s.header.size(), size_t(FileWriterMp4::kHeaderBytes));
    ASSERT_GT(s.withMedia.size(), s.header.size());
    ASSERT_TRUE(s.description.rfind("strevix-recording", 0) == 0) << s.description;
}

// A chunk of a converted chunked recording, where the recorder puts it.
std::string chunkPath()
{
    return "show/mp4/" + chunkBaseName(4, "show", "20261219-170000", 120) + ".mp4";
}

} // namespace

// What a run killed as it opened a chunk (or as it dropped a chunk without a sample) left in
// the recording folder, and what the next start's search makes of it: whatever holds no media
// goes with a line in the log; a recording with media, or a file that is not one of our chunks,
// stays as it is.
TEST_F(Mp4Recovery, TheSearchClearsWhatAKillAtAChunksOpeningLeftAndNothingElse)
{
    ChunkStates s;
    recordStates(dir, s);
    if (HasFatalFailure())
        return;
    const std::string chunk = chunkPath();
    const std::string description = chunk + mp4recovery::kDescriptionSuffix;
    const std::string neverCreated =
        "Mp4Recovery: The interrupted recording %1 was never created; its sample tables are removed";
    const std::string noSample = "Mp4Recovery: The interrupted recording %1 holds no sample; it is removed";
    const std::string emptyChunk = "Mp4Recovery: Removed %1, a chunk interrupted as it was opened or dropped (it held no media)";
    struct Case {
        const char* name;
        std::map<std::string, std::string> files; // path below the folder: bytes
        std::vector<std::string> kept;            // the files that stay as they were
        std::string logLine;                      // "%1": the chunk's path; empty: no line at all
    };
    const std::vector<Case> cases = {
        {"DescriptionOnly", {{description, s.description}}, {}, neverCreated},
        {"HalfWrittenFirstDescriptionOnly", {{description + ".new", "strevix-rec"}}, {}, neverCreated},
        {"DescriptionAndHalfWrittenReplacement",
         {{description, s.description}, {description + ".new", "strevix-rec"}}, {}, neverCreated},
        {"DescriptionAndEmptyFile", {{chunk, ""}, {description, s.description}}, {}, noSample},
        {"DescriptionAndHeaderOnly", {{chunk, s.header}, {description, s.description}}, {}, noSample},
        {"EmptyChunkWithoutDescription", {{chunk, ""}}, {}, emptyChunk},
        {"HeaderOnlyChunkWithoutDescription", {{chunk, s.header}}, {}, emptyChunk},
        {"HalfAHeaderWithoutDescription", {{chunk, s.header.substr(0, 40)}}, {}, emptyChunk},
        {"ClosedChunkWithoutASample", {{chunk, s.closedEmpty}}, {}, emptyChunk},
        {"CompleteChunk", {{chunk, s.complete}}, {chunk}, ""},
        {"UnfinishedChunkWithMediaButNoDescription", {{chunk, s.withMedia}}, {chunk}, ""},
        {"ForeignFilesWithoutMedia",
         {{"show/mp4/holiday.mp4", ""},
          {"show/mp4/00004_show.mp4", s.header},
          {"show/" + chunkBaseName(4, "show", "20261219-170000", 120) + ".mov", s.header},
          {"show/mp4/clip.mp4", s.closedEmpty}},
         {"show/mp4/holiday.mp4", "show/mp4/00004_show.mp4",
          "show/" + chunkBaseName(4, "show", "20261219-170000", 120) + ".mov", "show/mp4/clip.mp4"},
         ""},
        {"ForeignFileWithMedia", {{"show/mp4/holiday.mp4", s.complete}}, {"show/mp4/holiday.mp4"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtmptest::removeTree(dir);
        dir = rtmptest::makeTempDir("mp4recovery");
        for (const auto& [file, bytes] : c.files) {
            fs::create_directories(fs::path(dir + "/" + file).parent_path());
            std::ofstream(dir + "/" + file, std::ios::binary) << bytes;
        }
        LogCapture logged;
        const auto results = mp4recovery::recoverFolder(dir);
        std::map<std::string, std::string> expected;
        for (const std::string& file : c.kept)
            expected[file] = c.files.at(file);
        EXPECT_EQ(filesUnder(dir), expected);
        std::vector<std::string> lines;
        for (const std::string& line : logged.infoTexts())
            if (line.rfind("Mp4Recovery: ", 0) == 0)
                lines.push_back(line);
        std::vector<std::string> expectedLines;
        if (!c.logLine.empty())
            expectedLines.push_back(c.logLine.substr(0, c.logLine.find("%1")) + dir + "/" + chunk +
                                    c.logLine.substr(c.logLine.find("%1") + 2));
        EXPECT_EQ(lines, expectedLines);
        for (const mp4recovery::Result& r : results)
            EXPECT_NE(r.outcome, mp4recovery::Outcome::Failed) << r.path << ": " << r.why;
    }
    // The chunk a recorder of this process opens right now is left to it.
    rtmptest::removeTree(dir);
    dir = rtmptest::makeTempDir("mp4recovery");
    fs::create_directories(fs::path(dir + "/" + chunk).parent_path());
    const auto held = RecordingName::claim(dir + "/" + chunk.substr(0, chunk.size() - 4));
    ASSERT_EQ(held->path(), dir + "/" + chunk);
    std::ofstream(held->path(), std::ios::binary) << s.header;
    EXPECT_TRUE(mp4recovery::recoverFolder(dir).empty());
    auto left = filesUnder(dir);
    const std::string lock = fs::path(RecordingName::lockPath(held->path())).lexically_relative(dir).string();
    EXPECT_EQ(left.erase(lock), 1u) << "the lock that holds the name stays with it";
    EXPECT_EQ(left, (std::map<std::string, std::string>{{chunk, s.header}}));
}

// The names the chunked recorder gives its chunks are told from the names of other files.
TEST(ChunkFileNames, OnlyTheRecordersChunkNamesAreTakenForChunks)
{
    const std::string stamp = "20261219-170000";
    for (const std::string& name :
         {chunkBaseName(1, "show", stamp, 0) + ".mp4", chunkBaseName(123456, "my_show 2", stamp, 1234567) + ".mp4",
          chunkBaseName(7, "a/b:c", stamp, 30) + "_2.mp4", chunkBaseName(7, "", stamp, 30) + ".mp4",
          chunkBaseName(7, "00001_x_20261219-170000_00000", stamp, 30) + "_12.mp4"})
        EXPECT_TRUE(isChunkFileName(name)) << name;
    for (const std::string& name :
         {std::string("holiday.mp4"), std::string("00004_show.mp4"), chunkBaseName(1, "show", stamp, 0) + ".mov",
          chunkBaseName(1, "show", stamp, 0) + "_.mp4", chunkBaseName(1, "show", stamp, 0) + ".mp4.part",
          std::string("0004_show_20261219-170000_00000.mp4"), std::string("00004_show_2026121-170000_00000.mp4"),
          std::string("00004_show_20261219-170000_0000.mp4"), std::string("Zelmora Strevix-20261219-170000_564.mp4")})
        EXPECT_FALSE(isChunkFileName(name)) << name;
}

namespace {

// A child process that claims a name of the stem and holds it until told to let it go (or to
// die holding it): what one studio's recorder does beside another's.
class NameHolder {
public:
    explicit NameHolder(const std::string& stem)
    {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            char go = 0;
            if (::read(toChild[0], &go, 1) != 1) // start together with the others
                _exit(2);
            auto name = RecordingName::claim(stem);
            std::ofstream(name->path()) << "recording";
            const std::string text = name->path() + "\n";
            if (::write(toParent[1], text.data(), text.size()) != ssize_t(text.size()))
                _exit(3);
            char what = 0;
            if (::read(toChild[0], &what, 1) != 1 || what == 'k')
                std::raise(SIGKILL);
            name.reset();
            _exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        m_to = toChild[1];
        m_from = toParent[0];
    }
    ~NameHolder()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        ::close(m_to);
        ::close(m_from);
    }
    void go() const { ASSERT_EQ(::write(m_to, "g", 1), 1); }
    // The path it holds (once it holds one).
    std::string path()
    {
        std::string text;
        for (char c; text.empty() || text.back() != '\n';) {
            if (::read(m_from, &c, 1) != 1)
                return {};
            text += c;
        }
        text.pop_back();
        return text;
    }
    // Lets the name go ('r') or dies holding it ('k'); true when the child ended so.
    bool end(char how)
    {
        if (::write(m_to, &how, 1) != 1)
            return false;
        int status = 0;
        m_ended = waitpid(m_pid, &status, 0) == m_pid;
        return m_ended && (how == 'k' ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                                      : WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    int m_to = -1, m_from = -1;
    bool m_ended = false;
};

} // namespace

TEST_F(Mp4Recovery, StudiosRacingForOneNameEachTakeTheirOwn)
{
    const std::string stem = dir + "/Zelmora Strevix-20261226-101500_896";
    std::vector<std::unique_ptr<NameHolder>> studios;
    for (int i = 0; i < 4; ++i) {
        studios.push_back(std::make_unique<NameHolder>(stem));
        ASSERT_TRUE(studios.back()->started());
    }
    for (auto& s : studios)
        s->go();
    std::set<std::string> taken;
    for (auto& s : studios) {
        const std::string p = s->path();
        ASSERT_FALSE(p.empty());
        EXPECT_TRUE(taken.insert(p).second) << "two studios took " << p;
        EXPECT_TRUE(RecordingName::isHeld(p)) << p;
    }
    const std::set<std::string> expected = {stem + ".mp4", stem + "_2.mp4", stem + "_3.mp4", stem + "_4.mp4"};
    EXPECT_EQ(taken, expected);
    // A recorder of this process takes none of theirs, and the recovery leaves what they write.
    EXPECT_EQ(RecordingName::claim(stem)->path(), stem + "_5.mp4");
    for (const std::string& p : taken)
        EXPECT_EQ(RecordingName::takeBack(p), nullptr) << p;
    EXPECT_TRUE(mp4recovery::recoverFolder(dir).empty());
    // Finished: the names go with their lock files, the recordings stay.
    for (auto& s : studios)
        EXPECT_TRUE(s->end('r'));
    for (const std::string& p : taken) {
        EXPECT_FALSE(RecordingName::isHeld(p)) << p;
        EXPECT_FALSE(fs::exists(RecordingName::lockPath(p))) << p;
        EXPECT_EQ(bytesOf(p), "recording");
    }
    EXPECT_EQ(RecordingName::claim(stem)->path(), stem + "_5.mp4") << "the files on disk keep their names";
}

TEST_F(Mp4Recovery, TheNameOfAStudioThatDiedIsTakenBackByTheRecovery)
{
    // A studio killed while it records keeps nobody's name: the next start completes its file.
    name("Zelmora Strevix-20261226-101500_896.mp4");
    Script killedRecording;
    killedRecording.holdsName = true;
    recordAndKill(path, killedRecording);
    ASSERT_TRUE(fs::exists(RecordingName::lockPath(path))) << "the lock of the dead studio is left";
    EXPECT_FALSE(RecordingName::isHeld(path));
    const auto results = mp4recovery::recoverFolder(dir);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, mp4recovery::Outcome::Recovered) << results[0].why;
    EXPECT_TRUE(readMovie(path).ok);
    EXPECT_EQ(leftovers(dir), 0);
    EXPECT_FALSE(fs::exists(RecordingName::lockPath(path))) << "the name goes with the completed file";

    // One that died after its claim and before its file: the lock alone goes, and the name with it.
    const std::string stem = dir + "/Zelmora Strevix-20261226-101501_896";
    {
        NameHolder studio(stem);
        studio.go();
        const std::string held = studio.path();
        ASSERT_EQ(held, stem + ".mp4");
        std::remove(held.c_str());
        ASSERT_TRUE(studio.end('k'));
    }
    EXPECT_EQ(RecordingName::claim(stem)->path(), stem + "_2.mp4") << "a name a dead studio held is not taken";
    EXPECT_TRUE(mp4recovery::recoverFolder(dir).empty());
    EXPECT_FALSE(fs::exists(RecordingName::lockPath(stem + ".mp4")));
    EXPECT_EQ(RecordingName::claim(stem)->path(), stem + ".mp4") << "until the recovery took it back";
}

namespace {

// The output of a writer killed as it opens its file: before the file is created, or once it is
// there and before a byte of it is written.
enum class OpeningKill { BeforeTheFileIsCreated, AsTheFileIsCreated };
const char* momentName(OpeningKill moment)
{
    return moment == OpeningKill::BeforeTheFileIsCreated ? "BeforeTheFileIsCreated" : "AsTheFileIsCreated";
}
// Its name, in the test lists.
inline void PrintTo(OpeningKill moment, std::ostream* out)
{
    *out << momentName(moment);
}

class KilledAtFirstWrite : public BufferedFile {
public:
    bool write(const void*, size_t) override
    {
        std::raise(SIGKILL);
        return false;
    }
};

class KilledWhileOpening : public FileWriterMp4 {
public:
    explicit KilledWhileOpening(OpeningKill moment) : m_moment(moment) {}

protected:
    std::unique_ptr<BufferedFile> makeOutput() override
    {
        if (m_moment == OpeningKill::BeforeTheFileIsCreated)
            std::raise(SIGKILL);
        return std::make_unique<KilledAtFirstWrite>();
    }

private:
    OpeningKill m_moment;
};

class Mp4RecoveryOpeningKill : public Mp4Recovery, public ::testing::WithParamInterface<OpeningKill> {};

} // namespace

// A recorder killed while it opens a chunk leaves nothing behind once the next start has
// searched the folder.
TEST_P(Mp4RecoveryOpeningKill, LeavesNothingAfterTheNextStart)
{
    path = dir + "/" + chunkPath();
    fs::create_directories(fs::path(path).parent_path());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KilledWhileOpening w(GetParam());
        w.Open(path);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording child ended " << status;
    ASSERT_FALSE(filesUnder(dir).empty()) << "the kill came before anything was written";
    const auto results = mp4recovery::recoverFolder(dir);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, GetParam() == OpeningKill::BeforeTheFileIsCreated ? mp4recovery::Outcome::NoFile
                                                                                    : mp4recovery::Outcome::Empty);
    EXPECT_EQ(filesUnder(dir), (std::map<std::string, std::string>{}));
}

INSTANTIATE_TEST_SUITE_P(Moments, Mp4RecoveryOpeningKill,
                         ::testing::Values(OpeningKill::BeforeTheFileIsCreated, OpeningKill::AsTheFileIsCreated),
                         [](const ::testing::TestParamInfo<OpeningKill>& info) {
                             return std::string(momentName(info.param));
                         });
