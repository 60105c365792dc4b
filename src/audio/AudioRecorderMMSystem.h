#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "audio/AudioRecorderBase.h"
#include "os/Event.h"

class AlsaWaveIn;
class Thread;
struct WaveHeader;

// Records one wave-in device (ALSA) as PCM in ten rotating buffers of 40 ms each; a record
// thread turns every buffer the device gives back into a frame.
class AudioRecorderMMSystem : public AudioRecorderBase {
public:
    static constexpr int formatRows = 20;
    struct FormatRow {
        int rate;
        int format;
        int channels;
    };
    // 96000, 48000, 44100, 22050, 11025 Hz; 16-bit before 8-bit; stereo before mono.
    static const FormatRow formatTable[formatRows];

    AudioRecorderMMSystem();
    ~AudioRecorderMMSystem() override;

    bool Init() override;
    bool Start() override;
    bool Stop() override;
    bool Destroy() override;
    bool GetSupportedFormat(int& rate, int& format, int& channels) override;
    bool IsFormatSupported(int rate, int format, int channels) override;

    int AddInputBufferToQueue();
    void OnWIM_DATA(WaveHeader* header);
    int queuedBuffers() const { return m_queued.load(); }
    int bufferBytes() const;

    // The device layer, so that tests can make it refuse buffers.
    AlsaWaveIn* device() { return m_wave.get(); }

    // Which table formats the device takes; the default asks ALSA. Tests replace it.
    using FormatProbe = bool (*)(int deviceIndex, int rate, int channels, int bits);
    static void setFormatProbe(FormatProbe probe);

private:
    enum class Msg { Open, Data, Close };
    struct Message {
        Msg kind;
        WaveHeader* header;
    };
    int RecordThreadAudio();
    void StopRecordThread();
    void post(Msg kind, WaveHeader* header);
    void freeHeader(WaveHeader* header);

    std::unique_ptr<Thread> m_thread;
    std::atomic<int> m_queued{0};
    int m_bufferCount = 10;
    std::unique_ptr<AlsaWaveIn> m_wave;
    std::atomic<bool> m_open{false};
    uint64_t m_recordedSinceStart = 0;
    Event m_startEvent;
    Event m_stopEvent;
    Event m_readyEvent;
    std::mutex m_msgMutex;
    std::condition_variable m_msgCond;
    std::deque<Message> m_messages;
    std::mutex m_drainMutex;
    std::condition_variable m_drainCond;
};
