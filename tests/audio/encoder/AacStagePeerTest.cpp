// The audio encoder stage's AAC, with its AudioSpecificConfig, decoded by ffmpeg.

#include "audio/encoder/MP3EncoderCommander.h"

#include "core/AudioFrame.h"
#include "core/SampleFormat.h"

#include "tests/platform/codeckit/SyntheticMedia.h"
#include "tests/publish/h264/StageHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

TEST(AacStagePeer, ToneThroughTheStageDecodesInFfmpegAboveTwentyDb)
{
    constexpr int rate = 44100, ch = 2, frames = 441, count = 300; // 3 s in 10 ms blocks
    PostedCommands posts;
    harness::RecordingRoot root;
    harness::PacketSink sink(nullptr);
    MP3EncoderCommander stage(&root, "MP3EncoderCommander");
    root.addChild(&stage);
    stage.connect(&sink, 0, 0);
    stage.initialize();
    stage.deliverCommandPacket(harness::marker(CommandPacket::Start, 1), 0);
    const std::vector<int16_t> input = synthetic::tone(rate, ch, frames * count);
    for (int i = 0; i < count; ++i) {
        auto* f = new AudioFrame(frames * ch * 2, i);
        std::memcpy(f->data, input.data() + i * frames * ch, static_cast<size_t>(frames) * ch * 2);
        f->channels = ch;
        f->sampleRate = rate;
        f->sampleFormat = SampleS16Le;
        f->samplePosition = static_cast<int64_t>(i) * frames;
        stage.ReceivePacket(f, 0);
    }
    stage.deliverCommandPacket(harness::marker(CommandPacket::Stop, 1), 0);

    const uint8_t asc[2] = {0x12, 0x10}; // 44.1 kHz stereo LC, as the encoder announces it
    std::vector<uint8_t> adts;
    for (const auto& p : sink.packets) {
        auto* f = static_cast<AudioFrame*>(p.get());
        EXPECT_EQ(f->codec, AudioFrame::Aac);
        if (f->length > 0)
            synthetic::appendAdts(adts, asc, f->data, f->length);
    }
    const std::string in = "/tmp/aacstage_peer_" + std::to_string(getpid()) + ".aac";
    ASSERT_TRUE(synthetic::writeFile(in, adts));
    const std::vector<int16_t> decoded = synthetic::ffmpegDecodePcm(in, ch, rate);
    EXPECT_GT(decoded.size(), input.size() * 9 / 10);
    EXPECT_GT(synthetic::bestSnrDb(input, decoded, ch, 2600, 2048), 20.0);
    std::remove(in.c_str());
}
