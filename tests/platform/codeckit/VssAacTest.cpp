#include "platform/codeckit/vssaac.h"

#include "tests/platform/codeckit/SyntheticMedia.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct AscCase {
    int rate;
    int channels;
    uint8_t b0, b1;
};

vssaac_encoder* configured(int channels, int rate, int outputFormat, int32_t* minOut)
{
    vssaac_encoder* e = vssaac_new_encoder(channels, rate);
    if (!e)
        return nullptr;
    vssaac_config_t c;
    vssaac_get_config(e, &c);
    c.input_format = 0;
    c.bitrate = 128000;
    c.output_format = outputFormat;
    c.profile = 2;
    c.rate_control = 0;
    if (vssaac_set_config(e, &c, minOut) != VSSAAC_OK) {
        vssaac_delete_encoder(e);
        return nullptr;
    }
    return e;
}

} // namespace

class VssAacConfig : public ::testing::TestWithParam<AscCase> {};

TEST_P(VssAacConfig, AudioSpecificConfigIsPlainLc)
{
    int32_t minOut = 0;
    vssaac_encoder* e = configured(GetParam().channels, GetParam().rate, 1, &minOut);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(minOut, 768 * GetParam().channels);
    uint8_t asc[8] = {};
    EXPECT_EQ(vssaac_get_audio_config_bytes(e, nullptr, 0), 16);
    EXPECT_EQ(vssaac_get_audio_config_bytes(e, asc, sizeof asc), 16);
    EXPECT_EQ(asc[0], GetParam().b0);
    EXPECT_EQ(asc[1], GetParam().b1);
    vssaac_delete_encoder(e);
}

INSTANTIATE_TEST_SUITE_P(Table, VssAacConfig,
                         ::testing::Values(AscCase{44100, 2, 0x12, 0x10}, AscCase{48000, 2, 0x11, 0x90},
                                           AscCase{48000, 1, 0x11, 0x88}, AscCase{22050, 2, 0x13, 0x90}));

TEST(VssAac, RejectsWhatItCannotCode)
{
    EXPECT_EQ(vssaac_new_encoder(7, 44100), nullptr);
    EXPECT_EQ(vssaac_new_encoder(2, 44000), nullptr);
    EXPECT_EQ(vssaac_new_encoder(0, 44100), nullptr);
    vssaac_encoder* e = vssaac_new_encoder(2, 44100);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(vssaac_get_audio_config_bytes(e, nullptr, 0), 0) << "nothing before it is configured";
    int16_t pcm[2048] = {};
    EXPECT_EQ(vssaac_feed_pcm(e, pcm, 1024), VSSAAC_ERR_STATE);
    vssaac_config_t c;
    vssaac_get_config(e, &c);
    c.profile = 5;
    EXPECT_EQ(vssaac_set_config(e, &c, nullptr), VSSAAC_ERR_UNSUPPORTED);
    c.profile = 2;
    c.rate_control = 1;
    EXPECT_EQ(vssaac_set_config(e, &c, nullptr), VSSAAC_ERR_UNSUPPORTED);
    c.rate_control = 0;
    c.input_format = 3;
    EXPECT_EQ(vssaac_set_config(e, &c, nullptr), VSSAAC_ERR_PARAM);
    vssaac_delete_encoder(e);
}

// Encodes a tone in 1024-frame blocks and decodes it again; mode 1 raw units with the
// AudioSpecificConfig, mode 0 ADTS.
class VssAacRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(VssAacRoundTrip, ToneSurvivesAboveTwentyDb)
{
    constexpr int rate = 44100, ch = 2, blocks = 40;
    const int outputFormat = GetParam();
    int32_t minOut = 0;
    vssaac_encoder* e = configured(ch, rate, outputFormat, &minOut);
    ASSERT_NE(e, nullptr);
    vssaac_decoder* d = vssaac_new_decoder();
    ASSERT_NE(d, nullptr);
    if (outputFormat == 1) {
        uint8_t asc[2];
        vssaac_get_audio_config_bytes(e, asc, 2);
        ASSERT_EQ(vssaac_decoder_set_config(d, asc, 2), VSSAAC_OK);
    }
    const std::vector<int16_t> input = synthetic::tone(rate, ch, blocks * 1024);
    std::vector<int16_t> output;
    std::vector<uint8_t> unit(minOut);
    std::vector<uint8_t> pcm(786432);
    std::vector<int64_t> times;
    for (int b = 0; b < blocks; ++b) {
        ASSERT_EQ(vssaac_feed_pcm(e, input.data() + b * 1024 * ch, 1024), VSSAAC_OK);
        int32_t size = 0;
        int64_t t = 0;
        const int rc = vssaac_take_access_unit(e, unit.data(), minOut, &size, &t);
        if (rc == VSSAAC_NO_DATA)
            continue;
        ASSERT_EQ(rc, VSSAAC_OK);
        times.push_back(t);
        int32_t off = 0;
        while (off < size) {
            const int used = vssaac_decode(d, unit.data() + off, size - off, pcm.data(), static_cast<int32_t>(pcm.size()));
            ASSERT_GT(used, 0);
            vssaac_block_info_t info;
            vssaac_decoded_info(d, &info);
            if (info.samples > 0) {
                EXPECT_EQ(info.sample_rate, rate);
                EXPECT_EQ(info.channels, ch);
                EXPECT_EQ(info.bits_per_sample, 16);
                const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
                output.insert(output.end(), s, s + info.samples * ch);
            }
            off += used;
        }
    }
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(times[1] - times[0], 1024LL * 10000000 / rate) << "units are 1024 samples apart";
    int lag = -1;
    const double snr = synthetic::bestSnrDb(input, output, ch, 2200, 2048, &lag);
    EXPECT_GT(snr, 20.0) << "lag " << lag;
    vssaac_delete_decoder(d);
    vssaac_delete_encoder(e);
}

INSTANTIATE_TEST_SUITE_P(Formats, VssAacRoundTrip, ::testing::Values(0, 1));

// The last 300 frames of a tone fed as ten blocks and a partial one come out only after the flush.
TEST(VssAac, FlushGivesUpTheHeldBackTail)
{
    constexpr int rate = 44100, ch = 2, frames = 10 * 1024 + 300;
    int32_t minOut = 0;
    vssaac_encoder* e = configured(ch, rate, 1, &minOut);
    ASSERT_NE(e, nullptr);
    vssaac_decoder* d = vssaac_new_decoder();
    uint8_t asc[2];
    vssaac_get_audio_config_bytes(e, asc, 2);
    ASSERT_EQ(vssaac_decoder_set_config(d, asc, 2), VSSAAC_OK);
    const std::vector<int16_t> input = synthetic::tone(rate, ch, frames);
    std::vector<int16_t> output;
    std::vector<uint8_t> unit(minOut);
    std::vector<uint8_t> pcm(65536);
    auto takeAll = [&]() {
        int32_t size = 0;
        int64_t t = 0;
        while (vssaac_take_access_unit(e, unit.data(), minOut, &size, &t) == VSSAAC_OK) {
            ASSERT_GT(vssaac_decode(d, unit.data(), size, pcm.data(), 65536), 0);
            vssaac_block_info_t info;
            vssaac_decoded_info(d, &info);
            const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
            output.insert(output.end(), s, s + info.samples * ch);
        }
    };
    for (int offset = 0; offset < frames; offset += 1024) {
        ASSERT_EQ(vssaac_feed_pcm(e, input.data() + offset * ch, std::min(1024, frames - offset)), VSSAAC_OK);
        takeAll();
    }
    const size_t beforeFlush = output.size() / ch;
    EXPECT_LT(beforeFlush, static_cast<size_t>(frames)) << "the encoder holds the tail back";
    ASSERT_EQ(vssaac_flush(e), VSSAAC_OK);
    takeAll();
    const size_t decoded = output.size() / ch;
    EXPECT_GE(decoded, static_cast<size_t>(frames) + 1024) << "the tail and the encoder's start-up delay";
    EXPECT_EQ(decoded % 1024, 0u) << "the partial block is padded to a whole one";
    EXPECT_GT(synthetic::bestSnrDb(input, output, ch, 1100, frames - 300), 20.0) << "the last 300 frames";

    EXPECT_EQ(vssaac_flush(e), VSSAAC_OK) << "a second flush does nothing";
    EXPECT_EQ(vssaac_feed_pcm(e, input.data(), 1024), VSSAAC_ERR_STATE) << "nothing is fed after the end";
    vssaac_config_t c;
    vssaac_get_config(e, &c);
    ASSERT_EQ(vssaac_set_config(e, &c, nullptr), VSSAAC_OK);
    EXPECT_EQ(vssaac_feed_pcm(e, input.data(), 1024), VSSAAC_OK) << "a new configuration starts a new stream";
    vssaac_delete_decoder(d);
    vssaac_delete_encoder(e);
}

TEST(VssAacDecoder, ResyncsAndReportsShortInput)
{
    vssaac_decoder* d = vssaac_new_decoder();
    std::vector<uint8_t> pcm(65536);
    const uint8_t junk[] = {1, 2, 3, 0xFF, 0xF1, 0x50, 0x80, 0x01, 0x1F, 0xFC};
    EXPECT_EQ(vssaac_decode(d, junk, sizeof junk, pcm.data(), 65536), 3) << "skips to the sync word";
    EXPECT_EQ(vssaac_decode(d, junk + 3, 6, pcm.data(), 65536), 0) << "a partial header is left";
    vssaac_delete_decoder(d);
}
