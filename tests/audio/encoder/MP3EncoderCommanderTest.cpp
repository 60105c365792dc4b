#include "audio/encoder/MP3EncoderCommander.h"

#include "publish/h264/CodecEnvironment.h"

#include "platform/codeckit/vssaac.h"

#include "core/AudioFrame.h"
#include "core/SampleFormat.h"
#include "core/settings/QuorvanSettings.h"

#include "tests/platform/codeckit/SyntheticMedia.h"
#include "tests/publish/h264/StageHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kLevel = 3;

std::string scratchFolder(std::string name)
{
    std::replace(name.begin() + 5, name.end(), '/', '_'); // past "/tmp/"
    return name + "/";
}

class AudioEncoderStage : public ::testing::Test {
protected:
    // One folder per case; a table case's name ("Case/8-byte") must not add a level below it,
    // or TearDown would leave the upper one behind.
    std::string folder = scratchFolder("/tmp/aacstage_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<settings::QuorvanSettings> settingsRoot;
    PostedCommands posts;
    harness::RecordingRoot root;
    harness::PacketSink sink{nullptr};
    std::unique_ptr<MP3EncoderCommander> stage;

    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        settingsRoot = std::make_unique<settings::QuorvanSettings>(folder);
        settingsRoot->loadAll();
        configureLevel(44100, 2, 128);
        codec_env::setSettingsRoot(settingsRoot.get());
        stage = std::make_unique<MP3EncoderCommander>(&root, "MP3EncoderCommander");
        root.addChild(stage.get());
        stage->connect(&sink, 0, 0);
        stage->initialize();
    }
    void TearDown() override
    {
        stage.reset();
        codec_env::setSettingsRoot(nullptr);
        std::filesystem::remove_all(folder);
    }
    void configureLevel(int rate, int channels, int bitrate)
    {
        auto general = settingsRoot->getGeneralSettings(kLevel);
        general->setAudioSamplesPerSeconds(rate);
        general->setAudioNumChannels(channels);
        general->setAudioBitrate(bitrate);
    }
    void start() { stage->deliverCommandPacket(harness::marker(CommandPacket::Start, kLevel), 0); }
    void stop() { stage->deliverCommandPacket(harness::marker(CommandPacket::Stop, kLevel), 0); }

    // frames of the tone starting at position, as the mixer delivers them.
    AudioFrame* pcmFrame(int rate, int channels, int frames, int64_t position)
    {
        const std::vector<int16_t> pcm = synthetic::tone(rate, channels, frames, position);
        auto* f = new AudioFrame(static_cast<int>(pcm.size() * 2), 7);
        std::memcpy(f->data, pcm.data(), pcm.size() * 2);
        f->channels = channels;
        f->sampleRate = rate;
        f->sampleFormat = SampleS16Le;
        f->samplePosition = position;
        f->timeStamp = double(position) * 1000.0 / rate;
        f->profileIndex = kLevel;
        return f;
    }
    std::vector<AudioFrame*> aac()
    {
        std::vector<AudioFrame*> out;
        for (auto& p : sink.packets)
            out.push_back(static_cast<AudioFrame*>(p.get()));
        return out;
    }
    // Decodes the stage's AAC units (44.1 kHz stereo LC, config 0x12 0x10) with the kit.
    std::vector<int16_t> decode()
    {
        vssaac_decoder* d = vssaac_new_decoder();
        const uint8_t asc[2] = {0x12, 0x10};
        vssaac_decoder_set_config(d, asc, 2);
        std::vector<int16_t> out;
        std::vector<uint8_t> pcm(65536);
        for (AudioFrame* f : aac()) {
            if (f->length <= 0)
                continue;
            if (vssaac_decode(d, f->data, f->length, pcm.data(), 65536) > 0) {
                vssaac_block_info_t info;
                vssaac_decoded_info(d, &info);
                const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
                out.insert(out.end(), s, s + info.samples * info.channels);
            }
        }
        vssaac_delete_decoder(d);
        return out;
    }
};

} // namespace

TEST_F(AudioEncoderStage, ChunksOf1024FramesCarryTheirPosition)
{
    start();
    ASSERT_TRUE(stage->isRunning());
    stage->ReceivePacket(pcmFrame(44100, 2, 441, 88200), 0);
    stage->ReceivePacket(pcmFrame(44100, 2, 441, 88641), 0);
    EXPECT_TRUE(sink.packets.empty()) << "2 x 1764 bytes are less than a chunk";
    stage->ReceivePacket(pcmFrame(44100, 2, 441, 89082), 0);
    ASSERT_EQ(sink.packets.size(), 1u);
    for (int i = 3; i < 10; ++i)
        stage->ReceivePacket(pcmFrame(44100, 2, 441, 88200 + 441 * i), 0);
    const auto out = aac();
    ASSERT_GE(out.size(), 4u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i]->codec, AudioFrame::Aac);
        EXPECT_EQ(out[i]->samplePosition, 88200 + 1024 * static_cast<int64_t>(i));
        EXPECT_DOUBLE_EQ(out[i]->timeStamp, (88200 + 1024.0 * i) * 1000.0 / 44100);
        EXPECT_EQ(out[i]->sampleFormat, SampleFormatMax);
        EXPECT_EQ(out[i]->channels, 2);
        EXPECT_EQ(out[i]->tag, 7);
        EXPECT_EQ(out[i]->profileIndex, kLevel);
        EXPECT_EQ(sink.pins[i], 0);
    }
    stop();
    EXPECT_FALSE(stage->isRunning());
}

TEST_F(AudioEncoderStage, FirstFramesAreSkippedWhenConfigured)
{
    settingsRoot->getGlobalSettings()->setFileWriterSkipAudio(2);
    start();
    for (int i = 0; i < 8; ++i)
        stage->ReceivePacket(pcmFrame(44100, 2, 1024, 1024 * i), 0);
    EXPECT_EQ(stage->aacFramesMade(), 8);
    ASSERT_EQ(sink.packets.size(), 6u);
    EXPECT_EQ(aac()[0]->samplePosition, 2048) << "the third frame is the first one sent";
}

TEST_F(AudioEncoderStage, StopFlushesTheLastPartialChunk)
{
    start();
    stage->ReceivePacket(pcmFrame(44100, 2, 1024 + 25, 0), 0);
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(stage->inputFill(), 100);
    stop();
    ASSERT_GE(sink.packets.size(), 2u) << "100 bytes + 3996 bytes of silence make the last chunk";
    EXPECT_EQ(aac()[1]->samplePosition, 1024);
    EXPECT_EQ(stage->inputFill(), 0);
}

// The encoder's delay holds the last units back; the stop drains them, so the sound of a
// recording ends with its last received frames, not a block or two before.
TEST_F(AudioEncoderStage, StopDrainsTheEncoderSoTheTailReachesTheOutput)
{
    constexpr int frames = 10 * 1024 + 300;
    start();
    for (int offset = 0; offset < frames; offset += 441)
        stage->ReceivePacket(pcmFrame(44100, 2, std::min(441, frames - offset), offset), 0);
    const size_t beforeStop = sink.packets.size();
    ASSERT_EQ(beforeStop, 10u);
    stop();
    const auto out = aac();
    ASSERT_GT(out.size(), beforeStop + 1) << "the partial chunk and the held-back units follow";
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i]->samplePosition, 1024 * static_cast<int64_t>(i)) << i;
        EXPECT_EQ(out[i]->codec, AudioFrame::Aac);
        EXPECT_EQ(out[i]->profileIndex, kLevel);
    }
    EXPECT_GT(out.back()->length, 0);
    const std::vector<int16_t> input = synthetic::tone(44100, 2, frames);
    const std::vector<int16_t> decoded = decode();
    EXPECT_GE(decoded.size() / 2, static_cast<size_t>(frames) + 1024) << "every frame plus the encoder's delay";
    EXPECT_GT(synthetic::bestSnrDb(input, decoded, 2, 1100, frames - 300), 20.0) << "the last 300 frames";

    start();
    stage->ReceivePacket(pcmFrame(44100, 2, 4096, 0), 0);
    EXPECT_EQ(aac().size(), out.size() + 4) << "the next broadcast encodes again";
}

TEST_F(AudioEncoderStage, FramesAtOrAfterTheCutTimeAreDropped)
{
    start();
    SetStopTimePointFromSourceCmd cut(1000.0);
    stage->execCommand(&cut);
    AudioFrame* at = pcmFrame(44100, 2, 2048, 44100);
    ASSERT_DOUBLE_EQ(at->timeStamp, 1000.0);
    stage->ReceivePacket(at, 0);
    EXPECT_TRUE(sink.packets.empty());
    stage->ReceivePacket(pcmFrame(44100, 2, 2048, 0), 0);
    EXPECT_EQ(sink.packets.size(), 2u);
    stop();
    const size_t afterStop = sink.packets.size();
    start();
    stage->ReceivePacket(pcmFrame(44100, 2, 2048, 44100), 0);
    EXPECT_EQ(sink.packets.size(), afterStop + 2) << "a start clears the cut";
}

// The cut comes as a command on the commander thread while the mixer's frames arrive on the
// audio thread: once the command has returned, no frame at or after the cut is encoded.
TEST_F(AudioEncoderStage, ACutFromTheCommandThreadStopsTheAudioThreadsLaterFrames)
{
    start();
    std::atomic<int> sent{0};
    std::atomic<bool> cutDone{false};
    size_t beforeLate = 0;
    size_t afterLate = 0;
    std::thread audio([&] {
        while (!cutDone.load()) { // before the cut: frames well ahead of it
            stage->ReceivePacket(pcmFrame(44100, 2, 1024, 0), 0);
            sent.fetch_add(1);
        }
        beforeLate = sink.packets.size();
        for (int i = 0; i < 8; ++i)
            stage->ReceivePacket(pcmFrame(44100, 2, 1024, 44100 + 1024 * i), 0);
        afterLate = sink.packets.size();
    });
    while (sent.load() < 4)
        std::this_thread::yield();
    SetStopTimePointFromSourceCmd cut(1000.0);
    stage->execCommand(&cut);
    cutDone.store(true);
    audio.join();
    EXPECT_GT(beforeLate, 0u) << "the frames before the cut were encoded";
    EXPECT_EQ(afterLate, beforeLate) << "eight frames after the cut, none encoded";
    stop();
}

TEST_F(AudioEncoderStage, OtherRatesAndLayoutsAreConvertedFirst)
{
    start();
    for (int i = 0; i < 10; ++i)
        stage->ReceivePacket(pcmFrame(48000, 1, 480, 480 * i), 0);
    const auto out = aac();
    ASSERT_GE(out.size(), 3u) << "4800 mono frames at 48 kHz are 4410 stereo frames at 44.1 kHz";
    EXPECT_LE(out.size(), 5u);
    for (const AudioFrame* f : out) {
        EXPECT_EQ(f->sampleRate, 44100);
        EXPECT_EQ(f->channels, 2);
    }
}

struct SilenceCase {
    int perChannel;
    int expectedBytes;
};
class LeadingSilence : public AudioEncoderStage, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(LeadingSilence, IsWholeSampleFramesAndKeepsTheChannels)
{
    settingsRoot->getGlobalSettings()->setFileWriterSkipAudioCorrection(GetParam().perChannel);
    start();
    stage->ReceivePacket(pcmFrame(44100, 2, 100, 0), 0);
    EXPECT_EQ(stage->inputFill(), 400 + GetParam().expectedBytes);
    const int blocks = 60;
    for (int i = 1; i < blocks; ++i)
        stage->ReceivePacket(pcmFrame(44100, 2, 1024, 100 + 1024 * (i - 1)), 0);
    stop();
    ASSERT_FALSE(sink.packets.empty());
    EXPECT_EQ(aac()[0]->samplePosition, 0) << "time stamps stay those of the received frames";
    const std::vector<int16_t> input = synthetic::tone(44100, 2, 100 + 1024 * (blocks - 1));
    const std::vector<int16_t> decoded = decode();
    std::vector<int16_t> swapped(decoded.size());
    for (size_t i = 0; i + 1 < decoded.size(); i += 2) {
        swapped[i] = decoded[i + 1];
        swapped[i + 1] = decoded[i];
    }
    EXPECT_GT(synthetic::bestSnrDb(input, decoded, 2, 2600, 2048), 20.0);
    EXPECT_LT(synthetic::bestSnrDb(input, swapped, 2, 2600, 2048), 3.0) << "left and right stay apart";
}

INSTANTIATE_TEST_SUITE_P(Table, LeadingSilence,
                         ::testing::Values(SilenceCase{0, 0}, SilenceCase{512, 1024}, SilenceCase{3, 4},
                                           SilenceCase{1, 0}, SilenceCase{257, 512}));

TEST_F(AudioEncoderStage, NothingIsEncodedBeforeTheStart)
{
    stage->ReceivePacket(pcmFrame(44100, 2, 4096, 0), 0);
    auto* video = new Packet(16, 0, "VideoFrame", Packet::Video);
    stage->ReceivePacket(video, 0);
    EXPECT_TRUE(sink.packets.empty());
}

namespace {

struct SoundSettings {
    const char* name;
    int rate, channels, bitrate;
};

class SoundEncoderThatCannotStart : public AudioEncoderStage, public ::testing::WithParamInterface<SoundSettings> {};

} // namespace

// Sound settings the encoder cannot take: the show is told it is the sound encoder's fault (not
// the network's), once.
TEST_P(SoundEncoderThatCannotStart, SaysItIsTheSound)
{
    const SoundSettings& s = GetParam();
    configureLevel(s.rate, s.channels, s.bitrate);
    start();
    const auto errors = posts.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::AudioEncoderInit);
    stop();
}

INSTANTIATE_TEST_SUITE_P(Table, SoundEncoderThatCannotStart,
                         ::testing::Values(SoundSettings{"NoRate", 0, 2, 128}, SoundSettings{"NoChannel", 44100, 0, 128},
                                           SoundSettings{"RateWithoutAacIndex", 12345, 2, 128},
                                           SoundSettings{"NineChannels", 44100, 9, 128}),
                         [](const ::testing::TestParamInfo<SoundSettings>& info) { return std::string(info.param.name); });

TEST_F(AudioEncoderStage, SoundSettingsItTakesPostNoError)
{
    start();
    EXPECT_TRUE(posts.of<BroadcastErrorNotifyCmd>().empty());
    stop();
}
