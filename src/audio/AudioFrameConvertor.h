#pragma once

class AudioFrame;
class PacketMemoryAllocator;
struct SampleConverter;

// Turns audio frames into one sample format, rate and channel count, applying gain and mute
// and measuring the levels on the way. Belongs to one stage and runs on its thread.
class AudioFrameConvertor {
public:
    static constexpr int maxMeterChannels = 2;

    // meterBase, meterDecay, meterOffset: the level meter's base dB (also the value reported
    // for a channel out of range), fall per window and offset added to what it reports.
    AudioFrameConvertor(int targetFormat, int targetRate, int targetChannels, int channelMode,
                        PacketMemoryAllocator* allocator, bool measureLevels, double meterBase, double meterDecay,
                        double meterOffset);
    virtual ~AudioFrameConvertor();
    AudioFrameConvertor(const AudioFrameConvertor&) = delete;
    AudioFrameConvertor& operator=(const AudioFrameConvertor&) = delete;

    // Consumes the frame: returns it or its replacement (owned by the caller), null when the
    // frame is dropped.
    AudioFrame* convert(AudioFrame* frame);

    double channelLevel(int i) const;
    double channelPeak(int i) const;
    int channelOverCount(int i) const;
    double getLastUpdateTime() const { return m_lastUpdateTime; }
    void setLastUpdateTime(double ms) { m_lastUpdateTime = ms; }
    int getSampleRate() const { return m_targetRate; }
    int getChannels() const { return m_targetChannels; }
    void setChannelMode(int mode) { m_channelMode = mode; }

private:
    void resetContext(int rate, int channels);
    AudioFrame* replace(AudioFrame* frame, int length);

    int m_inRate = 0;
    int m_inChannels = 0;
    int m_targetFormat;
    int m_targetRate;
    int m_targetChannels;
    int m_channelMode;
    PacketMemoryAllocator* m_allocator; // not owned
    bool m_measure;
    double m_meterBase;
    double m_meterDecay;
    double m_meterOffset;
    SampleConverter* m_converter = nullptr;
    double* m_levels = nullptr;
    double* m_peaks = nullptr;
    int* m_overs = nullptr;
    int m_meterChannels = 0;
    double m_lastUpdateTime = -10000.0;
};
