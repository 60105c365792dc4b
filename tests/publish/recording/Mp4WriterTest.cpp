// The MP4 file writer, judged on the bytes it leaves: layout, sample tables, timing rules,
// 64-bit forms, and what a failed write does to the result.
#include "publish/recording/BufferedFile.h"
#include "publish/recording/FileWriterMp4.h"

#include "core/AudioFrame.h"
#include "tests/publish/recording/FaultyOutputs.h"
#include "tests/publish/recording/Mp4Boxes.h"
#include "tools/rtmp/Subprocess.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

using namespace mp4test;
namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t> kAvcc = {0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x42,
                                    0xC0, 0x1E, 0x01, 0x00, 0x02, 0x68, 0xCE};

// A writer with a video track and, when asked, an audio track, fed with dummy sample bytes.
struct Recording {
    explicit Recording(const std::string& path, FileWriterMp4* writer = nullptr)
        : owned(writer ? nullptr : new FileWriterMp4), w(writer ? *writer : *owned)
    {
        w.setName("Zelmora Strevix 20.2.61");
        opened = w.Open(path);
        auto* v = new FileWriterStreamVideo;
        v->setName("Strevix Video");
        v->setSize(320, 240);
        video = w.addTrack(v);
    }
    void addAudio(int rate = 44100, int channels = 2, int codec = AudioFrame::Aac)
    {
        auto* a = new FileWriterStreamAudio;
        a->setName("Strevix Audio");
        a->setTimescale(rate);
        a->setFormat(rate, channels, 128, codec);
        audio = w.addTrack(a);
    }
    bool put(int track, int64_t time, bool key = false, size_t size = 64)
    {
        std::vector<uint8_t> bytes(size, uint8_t(time));
        SampleRecord r;
        r.size = uint32_t(size);
        r.keyFrame = key;
        r.time = time;
        return w.writeSample(track, r, bytes.data(), size);
    }
    // Video frames at the given durations (timescale 90000), a key frame every keyEvery.
    void videoDurations(const std::vector<int64_t>& durations, int keyEvery = 30, int64_t start = 0)
    {
        int64_t t = start;
        for (size_t i = 0; i <= durations.size(); ++i) {
            put(video, t, i % size_t(keyEvery) == 0);
            if (i < durations.size())
                t += durations[i];
        }
    }
    bool close(const std::vector<uint8_t>& avcc = kAvcc)
    {
        w.finishTracks();
        if (auto* v = static_cast<FileWriterStreamVideo*>(w.findTrack(video)))
            v->setDecoderConfig(avcc.data(), avcc.size());
        return w.Close();
    }
    std::unique_ptr<FileWriterMp4> owned;
    FileWriterMp4& w;
    bool opened = false;
    int video = -1, audio = -1;
};

class Mp4Writer : public ::testing::Test {
protected:
    void SetUp() override { dir = rtmptest::makeTempDir("mp4writer"); }
    void TearDown() override { rtmptest::removeTree(dir); }
    std::string file(const char* name) const { return dir + "/" + name; }
    int tableFilesLeft() const
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            n += e.path().string().find(".hdr_tmp") != std::string::npos;
        return n;
    }
    std::string dir;
};

std::vector<int64_t> repeat(int64_t d, size_t n) { return std::vector<int64_t>(n, d); }

} // namespace

TEST_F(Mp4Writer, HeaderFreeMdatAndMoovLayout)
{
    const std::string path = file("a.mp4");
    Recording r(path);
    ASSERT_TRUE(r.opened);
    r.addAudio();
    r.videoDurations(repeat(3000, 9));
    for (int i = 0; i < 15; ++i)
        r.put(r.audio, i * 1024);
    ASSERT_TRUE(r.close());
    EXPECT_EQ(tableFilesLeft(), 0) << "no table file outlives Close";

    const std::vector<uint8_t> head = readRange(path, 0, 56);
    const uint8_t ftyp[32] = {0, 0, 0, 32, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0,
                              'i', 's', 'o', 'm', 'a', 'v', 'c', '1', 'M', '4', 'V', ' ', 'm', 'p', '4', '2'};
    EXPECT_EQ(0, std::memcmp(head.data(), ftyp, 32));
    const uint8_t freeBox[16] = {0, 0, 0, 16, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(head.data() + 32, freeBox, 16));

    Movie m = readMovie(path);
    ASSERT_TRUE(m.ok) << "every box size fits its parent and the top level fills the file";
    ASSERT_EQ(m.top.size(), 4u);
    EXPECT_EQ(m.top[2].type, "mdat");
    EXPECT_EQ(m.top[2].offset, 48u);
    EXPECT_EQ(m.top[2].size, 8u + 10 * 64 + 15 * 64) << "the mdat holds exactly the sample bytes";
    EXPECT_EQ(m.top[3].type, "moov");
    EXPECT_EQ(m.count("moov/trak"), 2);
    EXPECT_EQ(m.find("moov/mvhd")->size, 108u);
    EXPECT_EQ(be32(m.find("moov/mvhd")->payload + 96), 3u) << "next track ID";
    EXPECT_EQ(m.inTrack(0, "tkhd")->size, 92u);
    EXPECT_EQ(m.inTrack(0, "mdia/mdhd")->size, 32u);
    EXPECT_EQ(m.inTrack(0, "mdia/minf/dinf")->size, 36u);
    EXPECT_EQ(m.inTrack(0, "mdia/minf/vmhd")->size, 20u);
    EXPECT_EQ(m.inTrack(1, "mdia/minf/smhd")->size, 16u);
    EXPECT_EQ(m.inTrack(0, "mdia/minf/stbl/stsc")->size, 28u);
    EXPECT_EQ(m.inTrack(0, "mdia/minf/stbl/stsd/avc1/avcC")->payloadSize, kAvcc.size()) << "the avcC is kept whole";
    EXPECT_EQ(nullptr, m.inTrack(1, "mdia/minf/stbl/stss")) << "audio has no sync-sample table";
    EXPECT_EQ(nullptr, m.find("moov/trak/edts")) << "tracks starting together need no edit list";

    // Sample offsets point at the bytes written for each sample, in call order.
    const auto offsets = tableEntries(*m.inTrack(0, "mdia/minf/stbl/stco"));
    ASSERT_EQ(offsets.size(), 10u);
    EXPECT_EQ(offsets[0], 56u);
    const std::vector<uint8_t> third = readRange(path, offsets[2], 1);
    EXPECT_EQ(third[0], uint8_t(6000));
}

TEST_F(Mp4Writer, CreationTimeIsUtcSince1904)
{
    const std::string path = file("t.mp4");
    Recording r(path);
    r.videoDurations(repeat(3000, 3));
    const uint64_t before = uint64_t(std::time(nullptr)) + 2082844800ULL;
    ASSERT_TRUE(r.close());
    Movie m = readMovie(path);
    const Box* mvhd = m.find("moov/mvhd");
    ASSERT_NE(mvhd, nullptr);
    const uint64_t created = mvhd->payload[0] == 1 ? be64(mvhd->payload + 4) : be32(mvhd->payload + 4);
    EXPECT_GE(created + 5, before);
    EXPECT_LE(created, before + 5);
}

TEST_F(Mp4Writer, EsdsCarriesTheAudioConfiguration)
{
    struct Case {
        int rate, channels, codec;
        uint8_t esLength, configLength, objectType;
        uint16_t asc; // 0: no decoder-specific information
    };
    const Case cases[] = {
        {44100, 2, AudioFrame::Aac, 25, 17, 0x40, 0x1210},
        {48000, 2, AudioFrame::Aac, 25, 17, 0x40, 0x1190},
        {22050, 1, AudioFrame::Aac, 25, 17, 0x40, 0x1388},
        {44100, 2, AudioFrame::Mp3, 21, 13, 0x6B, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = file("esds.mp4");
        Recording r(path);
        r.addAudio(c.rate, c.channels, c.codec);
        r.videoDurations(repeat(3000, 4));
        for (int i = 0; i < 6; ++i)
            r.put(r.audio, i * 1152);
        ASSERT_TRUE(r.close());
        Movie m = readMovie(path);
        const Box* mp4a = m.inTrack(1, "mdia/minf/stbl/stsd/mp4a");
        const Box* esds = m.inTrack(1, "mdia/minf/stbl/stsd/mp4a/esds");
        ASSERT_TRUE(mp4a && esds);
        EXPECT_EQ(be16(mp4a->payload + 16), c.channels);
        EXPECT_EQ(be32(mp4a->payload + 24), uint32_t(c.rate) << 16);
        const uint8_t* e = esds->payload + 4;
        EXPECT_EQ(e[0], 0x03);
        EXPECT_EQ(e[1], c.esLength);
        EXPECT_EQ(be16(e + 2), 2) << "ES ID is the track ID";
        EXPECT_EQ(e[5], 0x04);
        EXPECT_EQ(e[6], c.configLength);
        EXPECT_EQ(e[7], c.objectType);
        EXPECT_EQ(e[8], 0x15);
        EXPECT_EQ(be32(e + 12), 128000u);
        const uint8_t* sl = e + 20;
        if (c.asc) {
            EXPECT_EQ(e[20], 0x05);
            EXPECT_EQ(e[21], 2);
            EXPECT_EQ(be16(e + 22), c.asc);
            sl = e + 24;
        }
        EXPECT_EQ(sl[0], 0x06);
        EXPECT_EQ(sl[1], 1);
        EXPECT_EQ(sl[2], 2);
        EXPECT_EQ(size_t(sl + 3 - esds->payload), esds->payloadSize);
    }
}

TEST_F(Mp4Writer, SyncSamplesAreNumberedFromOne)
{
    const std::string path = file("stss.mp4");
    Recording r(path);
    r.videoDurations(repeat(3000, 89), 30);
    ASSERT_TRUE(r.close());
    Movie m = readMovie(path);
    EXPECT_EQ(tableEntries(*m.inTrack(0, "mdia/minf/stbl/stss")), (std::vector<uint64_t>{1, 31, 61}));
    EXPECT_EQ(tableEntries(*m.inTrack(0, "mdia/minf/stbl/stsz"), 12).size(), 90u);
}

TEST_F(Mp4Writer, ConstantFrameRateBecomesOneSttsEntry)
{
    std::vector<int64_t> alternating;
    for (int i = 0; i < 60; ++i)
        alternating.push_back(i % 2 ? 3001 : 2999);
    std::vector<int64_t> oneLate = repeat(3000, 60);
    oneLate[20] = 3010;
    struct Case {
        const char* name;
        std::vector<int64_t> durations;
        uint32_t timescale;
        std::vector<std::pair<uint32_t, uint32_t>> stts;
    };
    const Case cases[] = {
        {"NTSC 29.97", repeat(3003, 60), 30000, {{61, 1001}}},
        {"30.00", repeat(3000, 60), 30000, {{61, 1000}}},
        {"PAL 25.00", repeat(3600, 60), 25000, {{61, 1000}}},
        {"2999/3001 within tolerance", alternating, 30000, {{61, 1000}}},
        {"one 3010 among 3000s", oneLate, 90000, {{20, 3000}, {1, 3010}, {40, 3000}}},
        {"single sample", {}, 90000, {{1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("cfr.mp4");
        Recording r(path);
        r.videoDurations(c.durations);
        ASSERT_TRUE(r.close());
        Movie m = readMovie(path);
        ASSERT_TRUE(m.ok);
        const Box* mdhd = m.inTrack(0, "mdia/mdhd");
        EXPECT_EQ(be32(mdhd->payload + 12), c.timescale);
        const auto stts = sttsEntries(*m.inTrack(0, "mdia/minf/stbl/stts"));
        EXPECT_EQ(stts, c.stts);
        uint64_t sum = 0;
        for (auto [n, d] : stts)
            sum += uint64_t(n) * d;
        EXPECT_EQ(be32(mdhd->payload + 16), sum) << "the track duration follows its new timing";
        EXPECT_EQ(be32(m.inTrack(0, "tkhd")->payload + 20), sum * 90000 / c.timescale);
    }
}

TEST_F(Mp4Writer, EqualTimeStampsGiveDurationOne)
{
    const std::string path = file("eq.mp4");
    Recording r(path);
    r.put(r.video, 0, true);
    r.put(r.video, 3000);
    r.put(r.video, 3000);
    r.put(r.video, 9000);
    ASSERT_TRUE(r.close());
    Movie m = readMovie(path);
    EXPECT_EQ(sttsEntries(*m.inTrack(0, "mdia/minf/stbl/stts")),
              (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3000}, {1, 1}, {2, 6000}}));
}

TEST_F(Mp4Writer, RunLengthSttsRestartsAtEveryBlockOfTheTable)
{
    // Audio is always written run-length: 70000 equal packets cross one block of 65536.
    const std::string path = file("long.mp4");
    Recording r(path);
    r.addAudio(48000, 2);
    const int packets = 70000;
    r.videoDurations(repeat(3000, size_t(packets) * 1024 / 48000 * 30 + 60));
    for (int i = 0; i < packets; ++i)
        r.put(r.audio, int64_t(i) * 1024, false, 4);
    ASSERT_TRUE(r.close());
    Movie m = readMovie(path);
    const auto stts = sttsEntries(*m.inTrack(1, "mdia/minf/stbl/stts"));
    EXPECT_EQ(stts, (std::vector<std::pair<uint32_t, uint32_t>>{{65536, 1024}, {4464, 1024}}));
}

TEST_F(Mp4Writer, AudioIsCutToEndWithTheVideo)
{
    // 2 s of video at 30 fps; 4 s of audio packets at 44100 Hz.
    const std::string path = file("trim.mp4");
    Recording r(path);
    r.addAudio(44100, 2);
    r.videoDurations(repeat(3000, 60));
    const int packets = 4 * 44100 / 1024;
    for (int i = 0; i < packets; ++i)
        r.put(r.audio, int64_t(i) * 1024);
    ASSERT_TRUE(r.close());
    Movie m = readMovie(path);
    const auto stts = sttsEntries(*m.inTrack(1, "mdia/minf/stbl/stts"));
    const uint64_t target = 44100ULL * 61 * 3000 / 90000;
    ASSERT_EQ(stts.size(), 3u);
    EXPECT_EQ(stts[0].second, 1024u);
    EXPECT_LE(uint64_t(stts[0].first) * 1024, target + 1024);
    EXPECT_GT(uint64_t(stts[0].first + 1) * 1024, target);
    EXPECT_EQ(stts[1].second, 10u) << "packets past the video's end are squeezed";
    EXPECT_EQ(stts[2], std::make_pair(1u, 1024u)) << "except the last, which keeps its own";
    EXPECT_EQ(stts[0].first + stts[1].first + 1, uint32_t(packets));
    EXPECT_EQ(tableEntries(*m.inTrack(1, "mdia/minf/stbl/stsz"), 12).size(), size_t(packets))
        << "every packet keeps its place";
}

TEST_F(Mp4Writer, EmptyTrackIsLeftOutAndDoesNotShortenTheOther)
{
    const std::string path = file("audio_only.mp4");
    Recording r(path);
    r.addAudio(44100, 2);
    for (int i = 0; i < 40; ++i)
        r.put(r.audio, int64_t(i) * 1024);
    ASSERT_TRUE(r.close());
    Movie m = readMovie(path);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.count("moov/trak"), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.inTrack(0, "mdia/hdlr")->payload + 8), 4), "soun");
    EXPECT_EQ(sttsEntries(*m.inTrack(0, "mdia/minf/stbl/stts")),
              (std::vector<std::pair<uint32_t, uint32_t>>{{40, 1024}}));
    const Box* mvhd = m.find("moov/mvhd");
    EXPECT_EQ(be32(mvhd->payload + 16), 40u * 1024 * 90000 / 44100) << "the movie lasts as long as its audio";
}

TEST_F(Mp4Writer, LaterTrackStartIsKeptByAnEditList)
{
    // Audio starts at 0, the first picture half a second later.
    const std::string path = file("edts.mp4");
    Recording r(path);
    r.addAudio(44100, 2);
    for (int i = 0; i < 44100 * 3 / 1024; ++i)
        r.put(r.audio, int64_t(i) * 1024);
    r.videoDurations(repeat(3000, 60), 30, 45000);
    ASSERT_TRUE(r.close());
    Movie m = readMovie(path);
    ASSERT_TRUE(m.ok);
    const Box* elst = m.inTrack(0, "edts/elst");
    ASSERT_NE(elst, nullptr);
    EXPECT_EQ(be32(elst->payload + 4), 2u);
    EXPECT_EQ(be32(elst->payload + 8), 45000u) << "an empty edit for the first half second";
    EXPECT_EQ(be32(elst->payload + 12), 0xFFFFFFFFu);
    EXPECT_EQ(be32(elst->payload + 20), 61u * 1000 * 3) << "then the whole media, in movie units";
    EXPECT_EQ(be32(elst->payload + 24), 0u);
    EXPECT_EQ(be32(m.inTrack(0, "tkhd")->payload + 20), 45000u + 183000u);
    EXPECT_EQ(nullptr, m.inTrack(1, "edts"));
    // The audio is cut where the video ends, 0.5 s + 61 frames.
    uint64_t audioKept = 0;
    for (auto [n, d] : sttsEntries(*m.inTrack(1, "mdia/minf/stbl/stts")))
        if (d != 10)
            audioKept += uint64_t(n) * d;
    EXPECT_NEAR(double(audioKept) / 44100, 0.5 + 61 / 30.0, 2 * 1024 / 44100.0);
}

TEST_F(Mp4Writer, NamesAndMissingDecoderConfig)
{
    const std::string path = file("name.mp4");
    FileWriterMp4 writer;
    Recording r(path, &writer);
    writer.setName("A writer name that is much longer than thirty-one characters");
    r.videoDurations(repeat(3000, 3));
    ASSERT_TRUE(r.close({}));
    Movie m = readMovie(path);
    const Box* avc1 = m.inTrack(0, "mdia/minf/stbl/stsd/avc1");
    ASSERT_NE(avc1, nullptr);
    EXPECT_EQ(avc1->payload[42], 31);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(avc1->payload + 43), 31), std::string("A writer name that is much long"));
    EXPECT_EQ(m.inTrack(0, "mdia/minf/stbl/stsd/avc1/avcC")->size, 8u);
}

TEST_F(Mp4Writer, OpenRefusesAnEmptyOrUnwritablePath)
{
    FileWriterMp4 w;
    EXPECT_FALSE(w.Open(""));
    EXPECT_FALSE(w.failed()) << "an empty path is no error, only no file";
    EXPECT_FALSE(w.Open(dir + "/missing/folder/x.mp4"));
    EXPECT_NE(w.failure().find("No such file"), std::string::npos) << w.failure();
    SampleRecord r;
    const uint8_t byte = 0;
    EXPECT_FALSE(w.writeSample(0, r, &byte, 1));
    EXPECT_TRUE(w.Close()) << "nothing was open";
}

// ---- 64-bit forms, on sparse files ------------------------------------------------------

namespace {

// Address space for a hole sample, never touched.
struct HoleBuffer {
    explicit HoleBuffer(size_t n) : size(n)
    {
        void* p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~HoleBuffer()
    {
        if (data)
            munmap(data, size);
    }
    uint8_t* data;
    size_t size;
};

} // namespace

TEST_F(Mp4Writer, MdatSwitchesTo64BitAbove2GiB)
{
    HoleBuffer hole(size_t(3) << 30);
    ASSERT_NE(hole.data, nullptr);
    struct Case {
        int64_t holeBytes;
        bool large;
    };
    // Two 64-byte video samples go with the hole; the mdat box counts its 8-byte header.
    const Case cases[] = {
        {0x80000000LL - 8 - 128, false}, // box size exactly 0x80000000
        {0x80000000LL - 8 - 127, true},  // one byte more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holeBytes);
        const std::string path = file("big.mp4");
        SparseWriter writer(hole.data);
        Recording r(path, &writer);
        r.put(r.video, 0, true);
        SampleRecord big;
        big.size = uint32_t(c.holeBytes);
        big.time = 3000;
        ASSERT_TRUE(writer.writeSample(r.video, big, hole.data, size_t(c.holeBytes)));
        r.put(r.video, 6000);
        ASSERT_TRUE(r.close());
        Movie m = readMovie(path);
        ASSERT_TRUE(m.ok);
        const uint64_t payloadEnd = 56 + 128 + uint64_t(c.holeBytes);
        if (!c.large) {
            EXPECT_EQ(m.top[1].type, "free");
            EXPECT_EQ(m.top[1].size, 16u);
            EXPECT_EQ(m.top[2].offset, 48u);
            EXPECT_EQ(m.top[2].size, 0x80000000u);
            EXPECT_EQ(m.top[2].headerBytes, 8);
        } else {
            EXPECT_EQ(m.top[1].type, "free");
            EXPECT_EQ(m.top[1].size, 8u);
            EXPECT_EQ(m.top[2].type, "mdat");
            EXPECT_EQ(m.top[2].offset, 40u);
            EXPECT_EQ(m.top[2].headerBytes, 16);
            EXPECT_EQ(m.top[2].size, payloadEnd - 40);
        }
        EXPECT_EQ(tableEntries(*m.inTrack(0, "mdia/minf/stbl/stco"))[0], 56u) << "no sample moves";
        fs::remove(path);
    }
}

TEST_F(Mp4Writer, OffsetsPast4GiBSwitchOnlyThatTrackToCo64)
{
    HoleBuffer hole(size_t(5) << 30);
    ASSERT_NE(hole.data, nullptr);
    const std::string path = file("huge.mp4");
    SparseWriter writer(hole.data);
    Recording r(path, &writer);
    r.addAudio();
    r.put(r.video, 0, true);
    r.put(r.audio, 0);
    SampleRecord big;
    big.size = uint32_t(1) << 31;
    big.time = 3000;
    // Two hole samples of 2 GiB each carry the file past 4 GiB; the audio comes after.
    ASSERT_TRUE(writer.writeSample(r.video, big, hole.data, size_t(1) << 31));
    big.time = 6000;
    ASSERT_TRUE(writer.writeSample(r.video, big, hole.data, size_t(1) << 31));
    r.put(r.audio, 1024);
    r.put(r.audio, 2048);
    ASSERT_TRUE(r.close());
    Movie m = readMovie(path);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.top[2].headerBytes, 16);
    EXPECT_NE(m.inTrack(0, "mdia/minf/stbl/stco"), nullptr) << "the video's offsets all lie below 4 GiB";
    const Box* co64 = m.inTrack(1, "mdia/minf/stbl/co64");
    ASSERT_NE(co64, nullptr);
    const auto offsets = tableEntries(*co64, 8, 8);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[0], 56u + 64);
    EXPECT_EQ(offsets[1], 56u + 128 + (uint64_t(1) << 32));
}

// ---- failures ---------------------------------------------------------------------------

TEST_F(Mp4Writer, FailedWriteIsReportedAndTheFileIsNotCalledGood)
{
    const std::string path = file("full.mp4");
    FullDiskWriter writer(4000);
    Recording r(path, &writer);
    bool allWritten = true;
    for (int i = 0; i < 100; ++i)
        allWritten = r.put(r.video, int64_t(i) * 3000, i % 30 == 0) && allWritten;
    EXPECT_FALSE(allWritten);
    EXPECT_TRUE(writer.failed());
    EXPECT_NE(writer.failure().find("No space left on device"), std::string::npos) << writer.failure();
    EXPECT_FALSE(r.close());
    EXPECT_EQ(tableFilesLeft(), 0);
}

TEST_F(Mp4Writer, TableFileThatCannotBeMadeFailsTheRecording)
{
    const std::string path = file("tables.mp4");
    // A folder where the key-frame table would go.
    fs::create_directory(path + "_0_Video_keyframe.hdr_tmp");
    Recording r(path);
    r.videoDurations(repeat(3000, 10));
    EXPECT_FALSE(r.close());
    EXPECT_NE(r.w.failure().find("_keyframe.hdr_tmp"), std::string::npos) << r.w.failure();
}
