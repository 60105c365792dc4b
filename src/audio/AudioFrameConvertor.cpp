#include "audio/AudioFrameConvertor.h"

#include <cstring>

#include "audio/samples/SampleConverter.h"
#include "core/AudioFrame.h"
#include "core/DebugLog.h"

AudioFrameConvertor::AudioFrameConvertor(int targetFormat, int targetRate, int targetChannels, int channelMode,
                                         PacketMemoryAllocator* allocator, bool measureLevels, double meterBase,
                                         double meterDecay, double meterOffset)
    : m_targetFormat(targetFormat), m_targetRate(targetRate), m_targetChannels(targetChannels),
      m_channelMode(channelMode), m_allocator(allocator), m_measure(measureLevels), m_meterBase(meterBase),
      m_meterDecay(meterDecay), m_meterOffset(meterOffset)
{
}

AudioFrameConvertor::~AudioFrameConvertor()
{
    sampleConverterFree(m_converter);
    delete[] m_levels;
    delete[] m_peaks;
    delete[] m_overs;
}

void AudioFrameConvertor::resetContext(int rate, int channels)
{
    m_inRate = rate;
    m_inChannels = channels;
    sampleConverterFree(m_converter);
    m_converter = sampleConverterCreate();
    resamplerInit(m_converter, rate, m_targetRate);
    levelMeterInit(m_converter, m_targetFormat, channels, rate / 100, m_meterBase, m_meterDecay, m_meterOffset);
    delete[] m_levels;
    delete[] m_peaks;
    delete[] m_overs;
    m_meterChannels = channels > 0 ? channels : 0;
    m_levels = new double[m_meterChannels + 1];
    m_peaks = new double[m_meterChannels + 1];
    m_overs = new int[m_meterChannels + 1];
    for (int c = 0; c <= m_meterChannels; ++c) {
        m_levels[c] = m_peaks[c] = m_meterBase;
        m_overs[c] = 0;
    }
}

AudioFrame* AudioFrameConvertor::replace(AudioFrame* frame, int length)
{
    AudioFrame* next = frame->createLike(length, m_allocator);
    if (length > 0 && next->length < length) {
        // the pool had no buffer: keep nothing half-made
        delete next;
        return nullptr;
    }
    return next;
}

AudioFrame* AudioFrameConvertor::convert(AudioFrame* frame)
{
    if (!frame)
        return nullptr;
    if (frame->channels <= 0 || frame->sampleRate <= 0) {
        logf3("AudioFrameConvertor: Invalid audio frame layout (%d channels, %d Hz), channel %d", frame->channels,
              frame->sampleRate, frame->sourceId);
        delete frame;
        return nullptr;
    }
    if (!m_converter || frame->sampleRate != m_inRate || frame->channels != m_inChannels)
        resetContext(frame->sampleRate, frame->channels);

    // 1. sample format
    if (frame->sampleFormat != m_targetFormat) {
        if (!isValidSampleFormat(frame->sampleFormat) || !isValidSampleFormat(m_targetFormat)) {
            logf3("AudioFrameConvertor: Invalid audio frame format %d (%s), channel %d", frame->sampleFormat,
                  sampleFormatName(frame->sampleFormat), frame->sourceId);
            delete frame;
            return nullptr;
        }
        const int samples = frame->length / (sampleFormatBits(frame->sampleFormat) / 8);
        AudioFrame* next = replace(frame, samples * (sampleFormatBits(m_targetFormat) / 8));
        if (!next) {
            delete frame;
            return nullptr;
        }
        next->sampleFormat = m_targetFormat;
        sampleConverterConvert(m_converter, frame->sampleFormat, m_targetFormat, frame->data, next->data, samples);
        delete frame;
        frame = next;
    }
    const int bytes = sampleFormatBits(frame->sampleFormat) / 8;

    // 2. gain
    if (frame->gain != 1.0) {
        sampleConverterApplyGain(m_converter, frame->sampleFormat, frame->data, frame->length / bytes,
                                 static_cast<float>(frame->gain));
        frame->gain = 1.0;
    }

    // 3. levels (the meter reads 16-bit samples)
    if (m_measure && frame->sampleFormat == SampleS16Le) {
        for (int c = 0; c < m_meterChannels; ++c) {
            m_levels[c] = m_peaks[c] = 0.0;
            m_overs[c] = 0;
        }
        levelMeterMeasure(m_converter, reinterpret_cast<const int16_t*>(frame->data),
                          frame->length / (frame->channels * 2), m_levels, m_peaks, m_overs);
    }

    // 4. channel count
    if (frame->channels != m_targetChannels && m_targetChannels > 0) {
        const int frames = frame->length / (frame->channels * bytes);
        AudioFrame* next = replace(frame, frames * m_targetChannels * bytes);
        if (!next) {
            delete frame;
            return nullptr;
        }
        next->channels = m_targetChannels;
        int dstLayout = channelLayoutCode(m_targetChannels);
        if (m_targetChannels == 1)
            dstLayout = (m_channelMode >= 1 && m_channelMode <= 3) ? m_channelMode : 0;
        remapChannels(channelLayoutCode(frame->channels), frame->channels, frame->data, bytes, frames, dstLayout,
                      m_targetChannels, next->data);
        delete frame;
        frame = next;
    }

    // 5. sample rate (16-bit little-endian only)
    if (frame->sampleRate != m_targetRate && frame->sampleFormat == SampleS16Le && m_targetRate > 0) {
        const int framesIn = frame->length / (frame->channels * 2);
        const int framesOut = resampledSampleCount(m_converter, framesIn);
        AudioFrame* next = replace(frame, frame->channels * 2 * framesOut);
        if (!next) {
            delete frame;
            return nullptr;
        }
        next->sampleRate = m_targetRate;
        next->sampleCount = framesOut;
        next->samplePosition = m_converter->inRate > 0
                                   ? frame->samplePosition * m_converter->outRate / m_converter->inRate
                                   : frame->samplePosition;
        resampleLinear(m_converter, frame->data, next->data, framesIn, SampleS16Le, frame->channels);
        delete frame;
        frame = next;
    }

    // 6. mute
    if (frame->mute) {
        if (frame->data && frame->length > 0)
            std::memset(frame->data, 0, frame->length);
        frame->mute = 0;
    }
    return frame;
}

double AudioFrameConvertor::channelLevel(int i) const
{
    return (i >= 0 && i < m_meterChannels && i < maxMeterChannels) ? m_levels[i] : m_meterBase;
}

double AudioFrameConvertor::channelPeak(int i) const
{
    return (i >= 0 && i < m_meterChannels && i < maxMeterChannels) ? m_peaks[i] : m_meterBase;
}

int AudioFrameConvertor::channelOverCount(int i) const
{
    return (i >= 0 && i < m_meterChannels && i < maxMeterChannels) ? m_overs[i] : 0;
}
