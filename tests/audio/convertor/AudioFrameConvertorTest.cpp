#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioFrameConvertor.h"
#include "core/AudioFrame.h"

namespace {

AudioFrame* makeFrame(const std::vector<int16_t>& s, int channels, int rate)
{
    auto* f = new AudioFrame(static_cast<int>(s.size() * 2), 3);
    std::memcpy(f->data, s.data(), s.size() * 2);
    f->channels = channels;
    f->sampleRate = rate;
    f->sampleFormat = SampleS16Le;
    return f;
}

std::vector<int16_t> samplesOf(const AudioFrame* f)
{
    std::vector<int16_t> s(f->length / 2);
    std::memcpy(s.data(), f->data, f->length);
    return s;
}

std::vector<int16_t> tone(int frames, int channels, int rate, double amp = 16000.0)
{
    std::vector<int16_t> s(frames * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * 1000.0 * i / rate)));
    return s;
}

TEST(AudioFrameConvertor, RateChangeOnlyScalesPosition)
{
    AudioFrameConvertor conv(SampleS16Le, 44100, 2, 0, nullptr, false, -90, 0.14, 18);
    AudioFrame* in = makeFrame(tone(480, 2, 48000), 2, 48000);
    in->samplePosition = 48000;
    in->timeStamp = 1234.5;
    in->sourceId = 7;
    AudioFrame* out = conv.convert(in);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->sampleRate, 44100);
    EXPECT_EQ(out->channels, 2);
    EXPECT_EQ(out->sampleFormat, SampleS16Le);
    EXPECT_EQ(out->samplePosition, 44100);
    EXPECT_EQ(out->sampleCount, out->length / 4);
    EXPECT_EQ(out->sampleCount, 441); // one frame held back: ceil(479 * 147 / 160)
    EXPECT_DOUBLE_EQ(out->timeStamp, 1234.5);
    EXPECT_EQ(out->sourceId, 7);
    delete out;
}

TEST(AudioFrameConvertor, RateStaysWhenTargetFormatIsNotSixteenBit)
{
    AudioFrameConvertor conv(SampleF32Le, 44100, 2, 0, nullptr, false, -90, 0.14, 18);
    AudioFrame* out = conv.convert(makeFrame(tone(480, 2, 48000), 2, 48000));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->sampleFormat, SampleF32Le);
    EXPECT_EQ(out->sampleRate, 48000);
    EXPECT_EQ(out->length, 480 * 2 * 4);
    delete out;
}

TEST(AudioFrameConvertor, GainIsAppliedInPlace)
{
    AudioFrameConvertor conv(SampleS16Le, 44100, 2, 0, nullptr, false, -90, 0.14, 18);
    AudioFrame* in = makeFrame({1000, -1000, 20000, -20000}, 2, 44100);
    in->gain = 0.5;
    AudioFrame* out = conv.convert(in);
    ASSERT_EQ(out, in);
    EXPECT_EQ(out->gain, 1.0);
    EXPECT_EQ(samplesOf(out), (std::vector<int16_t>{500, -500, 10000, -10000}));
    delete out;
}

TEST(AudioFrameConvertor, InvalidFormatIsDroppedAndOutOfRangeChannelsReadTheBase)
{
    AudioFrameConvertor conv(SampleS16Le, 44100, 2, 0, nullptr, true, -90, 0.14, 18);
    AudioFrame* in = makeFrame({1, 2}, 2, 44100);
    in->sampleFormat = 12;
    EXPECT_EQ(conv.convert(in), nullptr);
    EXPECT_EQ(conv.convert(nullptr), nullptr);
    EXPECT_EQ(conv.channelLevel(-1), -90);
    EXPECT_EQ(conv.channelPeak(5), -90);
    EXPECT_EQ(conv.channelOverCount(2), 0);
    EXPECT_EQ(conv.getLastUpdateTime(), -10000.0);
}

TEST(AudioFrameConvertor, FrameWithoutLayoutIsDropped)
{
    AudioFrameConvertor conv(SampleS16Le, 44100, 2, 0, nullptr, true, -90, 0.14, 18);
    AudioFrame* in = makeFrame({1, 2}, 0, 44100);
    EXPECT_EQ(conv.convert(in), nullptr);
}

TEST(AudioFrameConvertor, FloatStereoToSixteenBitMonoMeasuresAndMixes)
{
    AudioFrameConvertor conv(SampleS16Le, 44100, 1, 2 /* left only */, nullptr, true, -90, 0.14, 0);
    const int frames = 441;
    auto* in = new AudioFrame(frames * 2 * 4, 1);
    auto* f = reinterpret_cast<float*>(in->data);
    for (int i = 0; i < frames; ++i) {
        f[2 * i] = 0.5f;
        f[2 * i + 1] = -1.0f;
    }
    in->channels = 2;
    in->sampleRate = 44100;
    in->sampleFormat = SampleF32Le;
    AudioFrame* out = conv.convert(in);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->channels, 1);
    EXPECT_EQ(out->length, frames * 2);
    for (int16_t v : samplesOf(out))
        ASSERT_EQ(v, 16384);
    // levels are measured on the input channels, before the mono mix
    EXPECT_NEAR(conv.channelLevel(0), -90 + 20 * std::log10(16384.0), 1e-9);
    EXPECT_NEAR(conv.channelLevel(1), -90 + 20 * std::log10(32768.0), 1e-9);
    EXPECT_EQ(conv.channelOverCount(1), frames); // every clipped sample of the block
    EXPECT_EQ(conv.channelOverCount(0), 0);
    delete out;
}

TEST(AudioFrameConvertor, MuteZeroesAndClears)
{
    AudioFrameConvertor conv(SampleS16Le, 44100, 2, 0, nullptr, false, -90, 0.14, 18);
    AudioFrame* in = makeFrame({5, 6, 7, 8}, 2, 44100);
    in->mute = 1;
    AudioFrame* out = conv.convert(in);
    EXPECT_EQ(samplesOf(out), (std::vector<int16_t>(4, 0)));
    EXPECT_EQ(out->mute, 0);
    delete out;
}

TEST(AudioFrameConvertor, ConsecutiveFramesResampleContinuously)
{
    AudioFrameConvertor conv(SampleS16Le, 48000, 2, 0, nullptr, false, -90, 0.14, 18);
    const auto all = tone(4410, 2, 44100);
    size_t produced = 0;
    for (int b = 0; b < 10; ++b) {
        std::vector<int16_t> block(all.begin() + b * 882, all.begin() + (b + 1) * 882);
        AudioFrame* out = conv.convert(makeFrame(block, 2, 44100));
        ASSERT_NE(out, nullptr);
        produced += out->sampleCount;
        delete out;
    }
    EXPECT_EQ(produced, 4800u - 1);
}

} // namespace
