#include "publish/h264/AacEncoderPtr.h"
#include "publish/h264/AacVsoftDecoder.h"
#include "publish/h264/AacVsoftEncoder.h"
#include "publish/h264/CallbackReceivers.h"
#include "publish/h264/H264vSoftsDecoder.h"
#include "publish/h264/H264vSoftsDecoderCommander.h"
#include "publish/h264/H264vSoftsEncoderCommander.h"

#include "platform/codeckit/v4e.h"
#include "platform/codeckit/vssaac.h"

#include "core/SampleFormat.h"
#include "core/VideoFrame.h"

#include "tests/platform/codeckit/SyntheticMedia.h"
#include "tests/publish/h264/StageHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

VideoFrame* rawPicture(int w, int h, int index, std::vector<std::vector<uint8_t>>* keep = nullptr)
{
    VideoFrame* f = harness::yuvFrame(w, h, index, 2000.0 + index * 40.0);
    if (keep)
        keep->emplace_back(f->data, f->data + f->length);
    return f;
}

struct VideoReceiver : VideoCallbackReceive {
    std::vector<double> times;
    std::vector<int> sizes;
    void receiveVideo(double t, int bytes, const uint8_t*, int w, int h, int format, int rowBytes, int) override
    {
        times.push_back(t);
        sizes.push_back(bytes);
        EXPECT_EQ(format, PixelYUV12);
        EXPECT_EQ(rowBytes, w);
        EXPECT_EQ(bytes, w * h * 3 / 2);
    }
};

struct AudioReceiver : AudioCallbackReceive {
    std::vector<double> times;
    std::vector<int> bytes;
    void receiveAudio(double t, int n, const uint8_t*, int channels, int format, int rate) override
    {
        times.push_back(t);
        bytes.push_back(n);
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(format, SampleS16Le);
        EXPECT_EQ(rate, 48000);
    }
};

} // namespace

TEST(MeasurementDecoder, DecodesEveryCodedPictureOfTheEncoderStage)
{
    constexpr int W = 192, H = 108, N = 20;
    PostedCommands posts;
    harness::RecordingRoot root;
    harness::PacketSink decoded(nullptr), passed(nullptr);
    H264vSoftsEncoderCommander encoder(&root, "H264vSoftsEncoderCommander");
    H264vSoftsDecoderCommander decoder(&root, "H264vSoftsDecoderCommander");
    root.addChild(&encoder);
    root.addChild(&decoder);
    encoder.connect(&decoder, 0, 0);
    decoder.connect(&decoded, 1, 0);
    decoder.connect(&passed, 2, 0);
    ApplyVideoSettingsCmd apply(W, H, 25.0, 0, 1500, 0, 10, 0, 0, 0);
    encoder.execCommand(&apply);
    SetEncoderProfileCmd profile(settings::LevelCustom, 1);
    encoder.execCommand(&profile);

    std::vector<std::vector<uint8_t>> sources;
    encoder.deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
    for (int i = 0; i < N; ++i)
        encoder.ReceivePacket(rawPicture(W, H, i, &sources), 0);
    encoder.deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);

    ASSERT_EQ(passed.packets.size(), static_cast<size_t>(N)) << "coded pictures go on on pin 2";
    for (const auto& p : passed.packets)
        EXPECT_EQ(static_cast<VideoFrame*>(p.get())->pixelFormat, PixelH264VSOFTS);
    ASSERT_EQ(decoded.packets.size(), static_cast<size_t>(N)) << "every picture decodes";
    for (size_t i = 0; i < decoded.packets.size(); ++i) {
        const auto* f = static_cast<VideoFrame*>(decoded.packets[i].get());
        EXPECT_EQ(f->pixelFormat, PixelYUV12);
        EXPECT_EQ(f->width, W);
        EXPECT_EQ(f->height, H);
        EXPECT_EQ(f->length, W * H * 3 / 2);
        EXPECT_EQ(f->tag, static_cast<int>(i));
        EXPECT_GT(synthetic::lumaPsnr(sources[i].data(), f->data, W, H, W), 30.0) << "picture " << i;
    }
    EXPECT_EQ(decoded.markers, (std::vector<int>{CommandPacket::Start, CommandPacket::Stop}));
    EXPECT_EQ(passed.markers, (std::vector<int>{CommandPacket::Start, CommandPacket::Stop}));
    EXPECT_EQ(posts.count(BroadcastErrorNotifyCmd::kId), 0);
}

TEST(MeasurementDecoder, OtherPixelTypesPassUndecoded)
{
    PostedCommands posts;
    harness::RecordingRoot root;
    harness::PacketSink decoded(nullptr), passed(nullptr);
    H264vSoftsDecoderCommander decoder(&root, "H264vSoftsDecoderCommander");
    decoder.connect(&decoded, 1, 0);
    decoder.connect(&passed, 2, 0);
    decoder.deliverCommandPacket(harness::marker(CommandPacket::Start, 1), 0);
    decoder.ReceivePacket(rawPicture(64, 64, 0), 0);
    auto* garbage = new VideoFrame(5, 1);
    const uint8_t junk[5] = {0, 0, 0, 9, 0x65}; // a length past the end
    std::memcpy(garbage->data, junk, 5);
    garbage->pixelFormat = PixelH264VSOFTS;
    decoder.ReceivePacket(garbage, 0);
    decoder.deliverCommandPacket(harness::marker(CommandPacket::Stop, 1), 0);
    EXPECT_EQ(passed.packets.size(), 2u);
    EXPECT_TRUE(decoded.packets.empty());
}

TEST(DeviceDecoder, PicturesCarryTheirTimeInMsAndTheEmptyCallFlushes)
{
    constexpr int W = 128, H = 96, N = 8;
    v4e_settings_t s{};
    s.size = V4E_SETTINGS_SIZE;
    v4e_default_settings(&s);
    s.input.width = W;
    s.input.height = H;
    s.speed.p = 9;
    s.mt.disable = 1;
    v4e_handle_t enc = nullptr;
    ASSERT_EQ(v4e_open_ex(&s, &enc), V4E_OK);
    H264vSoftsDecoder decoder;
    ASSERT_TRUE(decoder.Initialize());
    ASSERT_TRUE(decoder.Initialize());
    decoder.setTimeScale(90000);
    VideoReceiver receiver;
    std::vector<uint8_t> pic, chunk;
    auto pump = [&]() {
        v4e_nal_t n;
        while (v4e_get_nal(enc, &n) == V4E_OK) {
            const uint8_t sc[4] = {0, 0, 0, 1};
            chunk.insert(chunk.end(), sc, sc + 4);
            chunk.insert(chunk.end(), n.data, n.data + n.size);
            const bool eop = n.end_of_picture != 0;
            const int64_t t = n.time;
            v4e_release_nal(enc, &n);
            if (eop) {
                decoder.DecodeFrame(chunk.data(), static_cast<int>(chunk.size()), t, &receiver);
                chunk.clear();
            }
        }
    };
    for (int i = 0; i < N; ++i) {
        synthetic::yuvPicture(W, H, i, pic);
        ASSERT_EQ(v4e_set_frame(enc, 90000LL * (i + 1), pic.data(), pic.size(), W, i, nullptr), V4E_OK);
        pump();
    }
    v4e_end_of_input(enc);
    pump();
    v4e_close(enc);
    decoder.DecodeFrame(nullptr, 0, 0, &receiver);
    ASSERT_EQ(receiver.times.size(), static_cast<size_t>(N));
    for (int i = 0; i < N; ++i)
        EXPECT_DOUBLE_EQ(receiver.times[i], 1000.0 * (i + 1));
    decoder.Destroy();
    decoder.Destroy();
}

TEST(AacWrappers, EncoderAnnouncesItsConfigAndReportsTheBitrate)
{
    harness::RecordingRoot root;
    AacEncoderPtr encoder = AacEncoderPtr::create();
    encoder.setCommandTarget(&root);
    encoder.setEncoderParams(2, 16, 44100, 128);
    ASSERT_TRUE(encoder.Initialize());
    {
        ASSERT_EQ(root.count(SendAudioConfigCmd::kId), 1);
        EXPECT_EQ(root.executed[0].first, (std::vector<uint8_t>{0x12, 0x10}));
    }
    const std::vector<int16_t> pcm = synthetic::tone(44100, 2, 260 * 1024);
    std::vector<uint8_t> out(8192);
    int units = 0;
    for (int b = 0; b < 260; ++b) {
        int n = static_cast<int>(out.size());
        double t = -1;
        const int got = encoder.EncodeSample(reinterpret_cast<const unsigned char*>(pcm.data() + b * 2048), 4096,
                                             out.data(), &n, &t);
        EXPECT_EQ(got, n);
        units += got > 0;
    }
    EXPECT_GE(units, 258) << "one unit per 1024 frames after the start-up delay";
    ASSERT_EQ(root.count(NotifyAudioBitrateCmd::kId), 1) << "the first notice after 5000 ms";
    for (const auto& a : root.executed)
        if (a.id == NotifyAudioBitrateCmd::kId) {
            EXPECT_GT(a.value, 90);
            EXPECT_LT(a.value, 170);
        }
    int small = 10;
    double t = 0;
    EXPECT_EQ(encoder.EncodeSample(reinterpret_cast<const unsigned char*>(pcm.data()), 4096, out.data(), &small, &t), 0)
        << "a buffer below the minimum gets nothing";
    encoder.Destroy();
    int n = static_cast<int>(out.size());
    EXPECT_EQ(encoder.EncodeSample(reinterpret_cast<const unsigned char*>(pcm.data()), 4096, out.data(), &n, &t), 0);
    encoder.release();
    EXPECT_FALSE(encoder);
    EXPECT_FALSE(encoder.Initialize());
}

TEST(AacWrappers, EncoderRefusesSampleSizesItWouldMisread)
{
    AacVsoftEncoder encoder;
    encoder.setEncoderParams(2, 24, 44100, 128);
    EXPECT_FALSE(encoder.Initialize());
    int n = 4096;
    uint8_t pcm[4096] = {}, out[4096];
    double t = 0;
    EXPECT_FALSE(encoder.EncodeSample(pcm, 4096, out, &n, &t));
}

TEST(AacWrappers, DecoderStampsBlocksAndFailsOnBadData)
{
    vssaac_encoder* kit = vssaac_new_encoder(2, 48000);
    vssaac_config_t c;
    vssaac_get_config(kit, &c);
    c.output_format = 0; // ADTS, as the device delivers it
    int32_t minOut = 0;
    ASSERT_EQ(vssaac_set_config(kit, &c, &minOut), VSSAAC_OK);
    const std::vector<int16_t> pcm = synthetic::tone(48000, 2, 4 * 1024);
    std::vector<uint8_t> stream, unit(minOut);
    for (int b = 0; b < 4; ++b) {
        vssaac_feed_pcm(kit, pcm.data() + b * 2048, 1024);
        int32_t size = 0;
        int64_t time = 0;
        if (vssaac_take_access_unit(kit, unit.data(), minOut, &size, &time) == VSSAAC_OK)
            stream.insert(stream.end(), unit.begin(), unit.begin() + size);
    }
    vssaac_delete_encoder(kit);

    AacVsoftDecoder decoder;
    AudioReceiver receiver;
    EXPECT_FALSE(decoder.DecodeFrame(stream.data(), static_cast<int>(stream.size()), 0, &receiver));
    ASSERT_TRUE(decoder.Initialize());
    ASSERT_TRUE(decoder.DecodeFrame(stream.data(), static_cast<int>(stream.size()), 500.0, &receiver));
    ASSERT_GE(receiver.times.size(), 2u);
    EXPECT_DOUBLE_EQ(receiver.times[0], 500.0);
    EXPECT_NEAR(receiver.times[1], 500.0 + 1024 * 1000.0 / 48000, 1e-9);
    EXPECT_EQ(receiver.bytes[0], 1024 * 2 * 2);

    std::vector<uint8_t> broken = stream;
    broken[4] = 0; // frame length below the header
    broken[5] &= 0x1F;
    EXPECT_FALSE(decoder.DecodeFrame(broken.data(), static_cast<int>(broken.size()), 0, &receiver))
        << "a decode error is a failure";
    decoder.Destroy();
}
