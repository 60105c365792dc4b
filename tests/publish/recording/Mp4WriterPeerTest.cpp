// The MP4 writer on real H.264 and AAC, read back by ffprobe and ffmpeg, and on a file system
// that really fills up.
#include "publish/recording/FileWriterMp4.h"

#include "core/AudioFrame.h"
#include "tests/publish/recording/OutsideReaders.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/Subprocess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Probe {
    std::string text;
    std::string value(const std::string& key) const
    {
        const size_t at = text.find(key + "=");
        if (at == std::string::npos)
            return {};
        const size_t from = at + key.size() + 1;
        return text.substr(from, text.find('\n', from) - from);
    }
};

Probe probeStream(const std::string& file, const std::string& dir, const char* select)
{
    const std::string out = dir + "/probe.txt";
    rtmptest::run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", select, "-show_entries",
                   "stream=codec_name,width,height,sample_rate,channels,nb_read_packets,duration,start_time",
                   "-of", "default=nw=1", file},
                  out);
    return {rtmptest::readFile(out)};
}

} // namespace

TEST(Mp4WriterPeer, RecordingOfRealH264AndAacPlaysToTheEnd)
{
    const std::string dir = rtmptest::makeTempDir("mp4peer");
    const std::string flv = dir + "/in.flv", mp4 = dir + "/rec.mp4";
    ASSERT_TRUE(rtmptest::makeFixtureFlv(flv, 4));
    const auto tags = rtmptest::readFlv(flv);

    FileWriterMp4 writer;
    writer.setName("Zelmora Strevix 20.2.61");
    ASSERT_TRUE(writer.Open(mp4));
    auto* video = new FileWriterStreamVideo;
    video->setName("Strevix Video");
    video->setSize(320, 240);
    const int v = writer.addTrack(video);
    int a = -1;
    std::vector<uint8_t> avcc;
    int frames = 0, packets = 0;
    for (const auto& tag : tags) {
        SampleRecord r;
        if (tag.isAvcHeader()) {
            avcc.assign(tag.body.begin() + 5, tag.body.end());
        } else if (tag.isVideoFrame()) {
            r.size = uint32_t(tag.body.size() - 5);
            r.keyFrame = tag.isKeyFrame();
            r.time = int64_t(tag.time) * 90;
            ASSERT_TRUE(writer.writeSample(v, r, tag.body.data() + 5, r.size));
            ++frames;
        } else if (tag.isAudioFrame()) {
            if (a < 0) {
                auto* audio = new FileWriterStreamAudio;
                audio->setName("Strevix Audio");
                audio->setTimescale(44100);
                audio->setFormat(44100, 2, 64, AudioFrame::Aac);
                a = writer.addTrack(audio);
            }
            r.size = uint32_t(tag.body.size() - 2);
            r.time = int64_t(packets) * 1024;
            ASSERT_TRUE(writer.writeSample(a, r, tag.body.data() + 2, r.size));
            ++packets;
        }
    }
    ASSERT_FALSE(avcc.empty());
    ASSERT_TRUE(writer.finishTracks());
    static_cast<FileWriterStreamVideo*>(writer.findTrack(v))->setDecoderConfig(avcc.data(), avcc.size());
    ASSERT_TRUE(writer.Close());

    const Probe pv = probeStream(mp4, dir, "v");
    EXPECT_EQ(pv.value("codec_name"), "h264") << pv.text;
    EXPECT_EQ(pv.value("width"), "320");
    EXPECT_EQ(pv.value("height"), "240");
    EXPECT_EQ(pv.value("nb_read_packets"), std::to_string(frames));
    EXPECT_NEAR(std::atof(pv.value("duration").c_str()), 4.0, 0.05);
    const Probe pa = probeStream(mp4, dir, "a");
    EXPECT_EQ(pa.value("codec_name"), "aac") << pa.text;
    EXPECT_EQ(pa.value("sample_rate"), "44100");
    EXPECT_EQ(pa.value("channels"), "2");
    EXPECT_EQ(pa.value("nb_read_packets"), std::to_string(packets));
    EXPECT_NEAR(std::atof(pa.value("duration").c_str()), 4.0, 0.1);
    std::string errors;
    EXPECT_TRUE(rtmptest::decodesCleanly(mp4, dir + "/decode.txt", errors)) << errors;
    EXPECT_TRUE(mp4test::gstreamerDecodes(mp4, dir, errors)) << errors;
    const std::string report = mp4test::mediainfoReport(mp4, dir);
    for (const char* line : {"MPEG-4", "AVC", "AAC", "320 pixels", "240 pixels", "44.1 kHz", "2 channels"})
        EXPECT_NE(report.find(line), std::string::npos) << line << " not in\n" << report;
    rtmptest::removeTree(dir);
}

// A show recorded onto a file system that fills: the file is completed with what fitted and
// plays, and nothing of the recorder is left beside it.
TEST(Mp4WriterPeer, FullFileSystemKeepsWhatFitted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string dir = rtmptest::makeTempDir("mp4full");
    const std::string flv = dir + "/in.flv", mount = dir + "/small", mp4 = mount + "/rec.mp4";
    ASSERT_TRUE(rtmptest::makeFixtureFlv(flv, 4));
    const auto tags = rtmptest::readFlv(flv);
    fs::create_directory(mount);
    ASSERT_EQ(rtmptest::run({"mount", "-t", "tmpfs", "-o", "size=400k", "tmpfs", mount}), 0);
    struct Unmount {
        std::string at;
        ~Unmount() { rtmptest::run({"umount", at}); }
    } unmount{mount};
    double keptSeconds = -1, acceptedSeconds = 0;
    {
        FileWriterMp4 writer;
        ASSERT_TRUE(writer.Open(mp4));
        auto* video = new FileWriterStreamVideo;
        video->setSize(320, 240);
        const int v = writer.addTrack(video);
        auto* audio = new FileWriterStreamAudio;
        audio->setTimescale(44100);
        audio->setFormat(44100, 2, 64, AudioFrame::Aac);
        const int a = writer.addTrack(audio);
        // The show loops over the fixture until the disk says no.
        bool written = true;
        int64_t loopMs = 0, lastMs = 0, packets = 0;
        for (int loop = 0; loop < 100 && written; ++loop, loopMs = lastMs + 40) {
            for (const auto& tag : tags) {
                SampleRecord r;
                if (tag.isAvcHeader()) {
                    video->setDecoderConfig(tag.body.data() + 5, tag.body.size() - 5);
                    writer.describeTracks();
                    continue;
                }
                if (tag.isVideoFrame()) {
                    r.size = uint32_t(tag.body.size() - 5);
                    r.keyFrame = tag.isKeyFrame();
                    lastMs = loopMs + tag.time;
                    r.time = lastMs * 90;
                    written = writer.writeSample(v, r, tag.body.data() + 5, r.size);
                } else if (tag.isAudioFrame()) {
                    r.size = uint32_t(tag.body.size() - 2);
                    r.time = packets * 1024;
                    written = writer.writeSample(a, r, tag.body.data() + 2, r.size);
                    ++packets;
                }
                if (!written)
                    break;
                acceptedSeconds = double(lastMs) / 1000;
            }
        }
        ASSERT_FALSE(written) << "the file system never filled";
        EXPECT_NE(writer.failure().find("No space left on device"), std::string::npos) << writer.failure();
        EXPECT_FALSE(writer.Close()) << "a recording the disk could not hold is not reported as whole";
        keptSeconds = writer.keptSeconds();
    }
    EXPECT_GT(acceptedSeconds, 4.0) << "the show outlasts one loop of the fixture";
    // What went to the disk in the last second may be lost with the buffers.
    EXPECT_GT(keptSeconds, acceptedSeconds - 1.5);
    EXPECT_LE(keptSeconds, acceptedSeconds + 0.1);
    const std::string copy = dir + "/kept.mp4";
    ASSERT_TRUE(fs::copy_file(mp4, copy));
    for (const auto& e : fs::directory_iterator(mount))
        EXPECT_EQ(e.path(), fs::path(mp4)) << "left beside the recording";
    const Probe pv = probeStream(copy, dir, "v");
    EXPECT_EQ(pv.value("codec_name"), "h264") << pv.text;
    EXPECT_NEAR(std::atof(pv.value("duration").c_str()), keptSeconds, 0.1) << pv.text;
    const Probe pa = probeStream(copy, dir, "a");
    EXPECT_EQ(pa.value("codec_name"), "aac") << pa.text;
    EXPECT_NEAR(std::atof(pa.value("duration").c_str()), keptSeconds, 0.2) << pa.text;
    std::string errors;
    EXPECT_TRUE(rtmptest::decodesCleanly(copy, dir + "/decode.txt", errors)) << errors;
    rtmptest::run({"umount", mount});
    rtmptest::removeTree(dir);
}
