#pragma once
// Turns the samples of a capture device into time-stamped frame packets for the commander that
// receives them (its AddPacket). The base owns the time-stamping: PC clock (0), device clock
// plus the offset of the first sample (1), or the device clock smoothed towards the PC clock
// (2), with the fall-back from 1 to 2 and from 1 or 2 to 0 when the device clock runs away.
#include <cstdint>
#include <deque>
#include <string>

class AudioFrame;
class CommandTarget;

class DeviceCallbackHandler {
public:
    DeviceCallbackHandler();
    virtual ~DeviceCallbackHandler();
    virtual void Start(int deviceId);
    virtual void Stop();

    void SetName(const std::string& name) { m_name = name; }
    const std::string& name() const { return m_name; }
    void UseDeviceTimestampMethod();
    void EnableDvAudioSync() { m_audioWaitsForVideo = true; }
    // The run's first non-negative sample fixes the device's time origin (shared with the
    // twin handler started with the same device id).
    void OnFirstSample(double deviceTimeMs);
    double ComputeTimestamp(double deviceTimeMs);

    int method() const { return m_method; }
    int sampleCount() const { return m_sampleCount; }
    double startOffset() const { return m_startOffset; }
    double driftTerm() const { return m_drift; }
    int deviceId() const { return m_deviceId; }
    void setFramesToDrop(int n) { m_framesToDrop = n; }
    int framesToDrop() const { return m_framesToDrop; }

    // Process-wide list of started devices with their shared start times.
    struct StartedDeviceList {
        static void Add(int deviceId);
        static void Remove(int deviceId);
        static double ApplyStartTime(double offset, int deviceId, bool& copied);
        static int sourceCount(int deviceId);
    };

protected:
    int m_framesToDrop = 0;
    int m_sampleCount = 0;
    double m_startOffset = 0.0;
    int m_method = 0;
    double m_drift = 0.0;
    int m_level2Log = 0, m_level2Excess = 0, m_level1Log = 0, m_level1Excess = 0;
    double m_level1Threshold = 300.0, m_level2Threshold = 500.0;
    int m_sourceId = 0;
    int m_deviceId = -1;
    std::string m_name = "DeviceCallbackHandler";
    bool m_audioWaitsForVideo = false;

    static double dvVideoOffset();
    static void setDvVideoOffset(double value);
};

// A picture the handler sends when a sample comes without a buffer (32- or 24-bit rows).
struct NoSignalImage {
    const std::uint8_t* bits = nullptr;
    int width = 0, height = 0, bytesPerLine = 0, depth = 0;
    std::size_t byteCount() const { return std::size_t(bytesPerLine) * std::size_t(height > 0 ? height : 0); }
};

class DeviceCallbackHandlerVideo : public DeviceCallbackHandler {
public:
    ~DeviceCallbackHandlerVideo() override;
    void SetTarget(CommandTarget* target, int sourceId);
    void SetNoSignalImage(const NoSignalImage* image) { m_noSignal = image; }
    bool HasTarget() const { return m_target != nullptr; }
    void SampleCB(double deviceTimeMs, int length, const void* data, int width, int height, int pixelFormat,
                  int stride, bool flip, const void* secondPicture);

private:
    const NoSignalImage* m_noSignal = nullptr;
    CommandTarget* m_target = nullptr;
};

class DeviceCallbackHandlerAudio : public DeviceCallbackHandler {
public:
    // Frames held while DV audio waits for the first video sample; older ones are dropped.
    static constexpr std::size_t kMaxHeldFrames = 200;

    ~DeviceCallbackHandlerAudio() override;
    void Start(int deviceId) override;
    void SetTarget(CommandTarget* target, int sourceId);
    void SetVolume(int volume, bool mute);
    void SetChannelPair(int left, int right);
    void GetChannelPair(int& left, int& right) const;
    void SetChannelPairEnabled(bool on) { m_channelPairEnabled = on; }
    bool HasTarget() const { return m_target != nullptr; }
    void SampleCB(double deviceTimeMs, int length, const void* data, int channels, int sampleFormat, int sampleRate);
    std::size_t heldFrames() const { return m_held.size(); }
    int volume() const { return m_volume; }
    bool mute() const { return m_mute; }

private:
    void clearHeld();
    CommandTarget* m_target = nullptr;
    int m_volume = 1000;
    bool m_mute = false;
    bool m_channelPairEnabled = false;
    int m_left = 0, m_right = 0;
    int m_audioSourceKind = 2;
    std::deque<AudioFrame*> m_held;
    double m_audioOffset = -1.0;
};
