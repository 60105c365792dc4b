#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "os/Mutex.h"

class AudioFrame;
class CommandTarget;
class PacketMemoryAllocator;

// One recorded audio device: opens it, turns what it records into AudioFrame packets and
// hands each to the callback its owner registered (which takes the frame over).
//
// Error form of src/audio: an operation that can fail answers bool (true on success) and logs
// one line; a getter with nothing to give answers a neutral value (GetEndpointVolume -1 without
// an endpoint). The results of ALSA and of the sound server end in that bool at the call (the
// sound server's error number goes into the log line; PulseConnection keeps its last as
// lastError()). The sample kernels (samples/) cannot fail: what they take is a precondition. A
// saved device list decodes to a SavedAudioDevices::Error that names what is wrong with the
// text. The recorders catch a thread that cannot start (os/Thread.h), log it and answer false
// (AudioRecorderWAS also tells the user with showAudioNotice); nothing else is caught. A
// sound-server device lost during a show fails no call: AudioRecorderWAS records silence in its
// place, opens it again when it is back and tells the user through sound_loss (AudioNotice.h). A grabber
// whose devices do not start posts BroadcastErrorNotifyCmd (AudioDeviceOpen), which the root
// turns into what the user sees.
class AudioRecorderBase {
public:
    using FrameCallback = bool (*)(void* user, AudioFrame* frame);

    enum Kind : int { KindBase = 0, KindWinMM = 1, KindWasapi = 2, KindCamera = 3 };

    AudioRecorderBase();
    virtual ~AudioRecorderBase();
    AudioRecorderBase(const AudioRecorderBase&) = delete;
    AudioRecorderBase& operator=(const AudioRecorderBase&) = delete;

    virtual void SetTarget(CommandTarget* target) { m_target = target; }
    virtual void SetFrameRate(double rate) { m_frameRate = rate; }
    virtual void SetVolume(double volume);
    virtual double GetVolume();
    virtual void SetReferenceTime(int64_t time) { m_referenceTime = time; }
    virtual void SetMute(bool mute) { m_mute = mute; }
    virtual bool GetMute() { return m_mute; }
    virtual void SetMono(bool mono) { m_mono = mono; }
    virtual bool GetMono() { return m_mono; }
    virtual bool Init();
    virtual bool Start();
    virtual bool Stop();
    virtual bool Destroy();
    virtual bool PrepStart() { return true; }
    virtual bool PrepStop() { return true; }
    virtual void SendFrame(AudioFrame* frame);
    virtual int GetState() { return 0; }
    virtual bool SetFormat(int rate, int format, int channels);
    virtual bool GetSupportedFormat(int& rate, int& format, int& channels);
    virtual bool IsFormatSupported(int rate, int format, int channels);
    virtual bool GetFormat(int& rate, int& format, int& channels);
    virtual void SetCallback(void* user, FrameCallback callback);
    virtual void SetDeviceId(const std::string& id) { m_deviceId = id; }
    virtual void SetDeviceIndex(int index) { m_deviceIndex = index; }
    virtual void SetDeviceType(int type) { m_deviceType = type; }
    virtual int GetDeviceType() { return m_deviceType; }
    virtual void SetAutoMixState(int state) { m_autoMixState.exchange(state); }
    virtual bool GetSourceLog() { return m_sourceLog; }
    virtual void SetSourceLog(bool on) { m_sourceLog = on; }
    virtual float GetEndpointVolume() { return -1.0f; }
    virtual void SetEndpointVolume(float) {}

    int kind() const { return m_kind; }
    int sourceId() const { return m_sourceId; }
    void setSourceId(int id) { m_sourceId = id; }
    int sourceKind() const { return m_sourceKind; }
    int deviceIndex() const { return m_deviceIndex; }
    const std::string& deviceId() const { return m_deviceId; }
    bool isInitialized() const { return m_initialized; }
    bool isRunning() const { return m_running; }
    bool isStopped() const { return m_stopped; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    int sampleFormat() const { return m_sampleFormat; }
    int blockAlign() const { return m_blockAlign; }
    uint64_t recordedBytes() const { return m_recordedBytes; }
    // How long the running recorder has sent no frame of its device's sound since its last (ms
    // of the monotonic clock at now); 0 when it is not running or has sent none since its
    // start. Any thread.
    double silenceMs(double now) const;
    // The longest of them over every recorder alive: the health monitor's view of the sound
    // devices.
    static double longestSilenceOfAllMs();
    int64_t startTime() const { return m_startTime; }

protected:
    // The number a recorder's log lines name it by: its address, cut to an int.
    static int addressOf(const void* p);

    // The base's own clean-up, also run by the destructor.
    bool destroyBase();

    int64_t m_referenceTime = 0;
    int64_t m_startTime = 0;
    CommandTarget* m_target = nullptr;
    int m_kind = KindBase;
    bool m_initialized = false;
    int m_sampleFormat = 2;
    int m_channels = 2;
    int m_sampleRate = 44100;
    int m_blockAlign = 1;
    std::atomic<uint64_t> m_recordedBytes{0};
    std::atomic<double> m_lastFrameMs{-1.0}; // when the last frame was sent since the start (-1: none)
    // Set while the device is lost: the frames sent meanwhile are silence in its place, not
    // the device's sound, and leave the time of the last frame as it was.
    std::atomic<bool> m_deviceSoundLost{false};
    std::atomic<uint64_t> m_sentBytes{0};
    bool m_sourceLog = false;
    int m_startRate = 0;
    Mutex m_volumeLock;
    double m_volume = 1.0;
    std::atomic<bool> m_mute{false};
    std::atomic<bool> m_mono{false};
    double m_frameRate = 10.0;
    int m_sourceKind = 1;
    int m_deviceIndex = 0;
    std::string m_deviceId;
    int m_deviceType = 0;
    std::atomic<uint64_t> m_frameCounter{0};
    PacketMemoryAllocator* m_allocator = nullptr;
    void* m_callbackUser = nullptr;
    FrameCallback m_callback = nullptr;
    int m_sourceId = 0;
    std::atomic<int> m_autoMixState{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
};
