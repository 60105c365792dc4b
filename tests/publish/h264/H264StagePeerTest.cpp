// The encoder stage's output, written as the publishing side would, read by ffmpeg and ffprobe.

#include "publish/h264/AvcBitstream.h"
#include "publish/h264/H264vSoftsEncoderCommander.h"

#include "core/VideoFrame.h"

#include "tests/platform/codeckit/SyntheticMedia.h"
#include "tests/publish/h264/StageHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

// The stage of level 3 at 30 pictures a second, a key picture every 30, its configuration
// files in folder, started.
struct StageRig {
    StageRig(const std::string& folder, int width, int height, int bitrate)
    {
        root.addChild(&stage);
        stage.connect(&sink, 0, 0);
        stage.setConfigFolder(folder);
        // a level that asks for the High profile
        ApplyVideoSettingsCmd apply(width, height, 30.0, 0, bitrate, 0, 30, 1, 0, 1);
        stage.execCommand(&apply);
        SetEncoderProfileCmd profile(settings::LevelHigh, 1);
        stage.execCommand(&profile);
        stage.deliverCommandPacket(harness::marker(CommandPacket::Start, 3), 0);
    }

    PostedCommands posts;
    harness::RecordingRoot root;
    harness::PacketSink sink{&root};
    H264vSoftsEncoderCommander stage{&root, "H264vSoftsEncoderCommander"};
};

TEST(H264StagePeer, StreamDecodesFrameForFrameWithTheConfiguredShape)
{
    constexpr int W = 320, H = 180, N = 75;
    const std::string folder = "/tmp/h264stage_peer_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    {
        FILE* f = std::fopen((folder + "v4enc_high.cfg").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("# High level\nprofile_idc = 100\nlevel_idc = 31\nrc.kbps = 700\nrc.max_kbps = 910\n"
                   "gop.keyframes = 30\n", f);
        std::fclose(f);
    }
    StageRig rig(folder, W, H, 500);
    auto& [posts, root, sink, stage] = rig;
    for (int i = 0; i < N; ++i)
        stage.ReceivePacket(harness::yuvFrame(W, H, i, 1000.0 + i * 33.3333), 0);
    stage.deliverCommandPacket(harness::marker(CommandPacket::Stop, 3), 0);
    EXPECT_EQ(stage.bitrate(), 700) << "the level's bitrate comes from its configuration";

    std::vector<uint8_t> stream;
    for (const auto& a : root.executed)
        if (a.id == SendSpsPpsCmd::kId) {
            appendLengthPrefixed(stream, a.first.data(), a.first.size());
            appendLengthPrefixed(stream, a.second.data(), a.second.size());
        }
    ASSERT_FALSE(stream.empty());
    for (const auto& p : sink.packets)
        if (p->type == Packet::Video)
            stream.insert(stream.end(), p->data, p->data + p->length);
    std::vector<uint8_t> annexB;
    ASSERT_TRUE(appendAnnexB(stream.data(), stream.size(), annexB));
    const std::string path = folder + "stage.h264";
    ASSERT_TRUE(synthetic::writeFile(path, annexB));

    const auto md5 = synthetic::run("ffmpeg -v error -i " + path + " -f framemd5 - 2>/dev/null");
    ASSERT_EQ(md5.status, 0);
    EXPECT_EQ(synthetic::framemd5Count(md5.output), N);
    const auto info = synthetic::run("ffprobe -v error -select_streams v:0 -show_entries "
                                     "stream=profile,level,has_b_frames -of default=nw=1 " + path);
    EXPECT_NE(info.output.find("profile=High\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("level=31\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("has_b_frames=0\n"), std::string::npos) << info.output;
    const auto frames = synthetic::run("ffprobe -v error -select_streams v:0 -show_entries "
                                       "frame=key_frame,pict_type -of csv=p=0 " + path);
    const synthetic::FrameListing listing = synthetic::parseFrameListing(frames.output);
    EXPECT_EQ(listing.bFrames, 0);
    EXPECT_EQ(listing.frames, N);
    EXPECT_EQ(listing.keyFrames, (std::vector<int>{0, 30, 60})) << "pictures 31, 61 are forced key pictures";
    std::filesystem::remove_all(folder);
}

// A key picture asked for (after a connect or a drop) is the very next picture the stage
// encodes, and the regular interval counts on from it.
TEST(H264StagePeer, RequestedKeyFrameIsTheNextPicture)
{
    constexpr int W = 160, H = 96, N = 45;
    const std::string folder = "/tmp/h264stage_key_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    StageRig rig(folder, W, H, 300);
    auto& [posts, root, sink, stage] = rig;
    for (int i = 0; i < N; ++i) {
        if (i == 12)
            stage.requestKeyFrame();
        stage.ReceivePacket(harness::yuvFrame(W, H, i, 1000.0 + i * 33.3333), 0);
    }
    stage.deliverCommandPacket(harness::marker(CommandPacket::Stop, 3), 0);
    std::vector<int> keys;
    int index = 0;
    for (const auto& p : sink.packets)
        if (p->type == Packet::Video) {
            if (static_cast<const VideoFrame&>(*p).isEncodedKeyFrame())
                keys.push_back(index);
            ++index;
        }
    EXPECT_EQ(index, N);
    EXPECT_EQ(keys, (std::vector<int>{0, 12, 42}));
    std::filesystem::remove_all(folder);
}
