// The kit's output checked by the outside decoders.

#include "platform/codeckit/v4e.h"
#include "platform/codeckit/vssaac.h"

#include "tests/platform/codeckit/SyntheticMedia.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string tempPath(const char* name)
{
    return std::string("/tmp/codeckit_peer_") + std::to_string(getpid()) + "_" + name;
}

} // namespace

TEST(CodecKitPeer, H264StreamDecodesInFfmpegWithTheConfiguredShape)
{
    constexpr int W = 320, H = 240, N = 61;
    v4e_settings_t s{};
    s.size = V4E_SETTINGS_SIZE;
    v4e_default_settings(&s);
    s.input.width = W;
    s.input.height = H;
    s.profile_idc = 100;
    s.level_idc = 31;
    s.gop.keyframes = 30;
    s.gop.num_units = 150000;
    s.gop.time_scale = 9000000;
    s.rc.kbps = 600;
    s.rc.max_kbps = 780;
    v4e_handle_t h = nullptr;
    ASSERT_EQ(v4e_open_ex(&s, &h), V4E_OK);
    std::vector<uint8_t> stream, pic;
    auto collect = [&]() {
        v4e_nal_t n;
        while (v4e_get_nal(h, &n) == V4E_OK) {
            static const uint8_t sc[4] = {0, 0, 0, 1};
            stream.insert(stream.end(), sc, sc + 4);
            stream.insert(stream.end(), n.data, n.data + n.size);
            v4e_release_nal(h, &n);
        }
    };
    for (int i = 0; i < N; ++i) {
        synthetic::yuvPicture(W, H, i, pic);
        ASSERT_EQ(v4e_set_frame(h, i * 333333LL, pic.data(), pic.size(), W, i, nullptr), V4E_OK);
        collect();
    }
    v4e_end_of_input(h);
    collect();
    v4e_close(h);
    const std::string path = tempPath("stream.h264");
    ASSERT_TRUE(synthetic::writeFile(path, stream));

    const auto md5 = synthetic::run("ffmpeg -v error -i " + path + " -f framemd5 - 2>/dev/null");
    ASSERT_EQ(md5.status, 0);
    EXPECT_EQ(synthetic::framemd5Count(md5.output), N);

    const auto streams = synthetic::run("ffprobe -v error -select_streams v:0 -show_entries "
                                        "stream=profile,level,has_b_frames,width,height -of default=nw=1 " + path);
    ASSERT_EQ(streams.status, 0);
    EXPECT_NE(streams.output.find("profile=High\n"), std::string::npos) << streams.output;
    EXPECT_NE(streams.output.find("level=31\n"), std::string::npos) << streams.output;
    EXPECT_NE(streams.output.find("has_b_frames=0\n"), std::string::npos) << streams.output;
    EXPECT_NE(streams.output.find("width=320\n"), std::string::npos) << streams.output;

    const auto frames = synthetic::run("ffprobe -v error -select_streams v:0 -show_entries "
                                       "frame=key_frame,pict_type -of csv=p=0 " + path);
    ASSERT_EQ(frames.status, 0);
    const synthetic::FrameListing listing = synthetic::parseFrameListing(frames.output);
    EXPECT_EQ(listing.bFrames, 0);
    EXPECT_EQ(listing.frames, N);
    EXPECT_EQ(listing.keyFrames, (std::vector<int>{0, 30, 60}));
    std::remove(path.c_str());
}

TEST(CodecKitPeer, AacUnitsWithTheirConfigDecodeInFfmpeg)
{
    constexpr int rate = 44100, ch = 2, blocks = 86;
    vssaac_encoder* e = vssaac_new_encoder(ch, rate);
    ASSERT_NE(e, nullptr);
    vssaac_config_t c;
    vssaac_get_config(e, &c);
    c.bitrate = 128000;
    c.output_format = 1;
    int32_t minOut = 0;
    ASSERT_EQ(vssaac_set_config(e, &c, &minOut), VSSAAC_OK);
    uint8_t asc[2];
    ASSERT_EQ(vssaac_get_audio_config_bytes(e, asc, 2), 16);
    EXPECT_EQ(asc[0], 0x12);
    EXPECT_EQ(asc[1], 0x10);

    const std::vector<int16_t> input = synthetic::tone(rate, ch, blocks * 1024);
    std::vector<uint8_t> adts, unit(minOut);
    for (int b = 0; b < blocks; ++b) {
        ASSERT_EQ(vssaac_feed_pcm(e, input.data() + b * 1024 * ch, 1024), VSSAAC_OK);
        int32_t size = 0;
        int64_t t = 0;
        if (vssaac_take_access_unit(e, unit.data(), minOut, &size, &t) == VSSAAC_OK)
            synthetic::appendAdts(adts, asc, unit.data(), size);
    }
    vssaac_delete_encoder(e);
    const std::string in = tempPath("tone.aac");
    ASSERT_TRUE(synthetic::writeFile(in, adts));
    const std::vector<int16_t> decoded = synthetic::ffmpegDecodePcm(in, ch, rate);
    EXPECT_GT(decoded.size(), input.size() / 2);
    EXPECT_GT(synthetic::bestSnrDb(input, decoded, ch, 2200, 2048), 20.0);
    std::remove(in.c_str());
}
