#pragma once

#include <memory>
#include <vector>

#include "audio/AudioRecorderBase.h"
#include "os/Event.h"

class PulseConnection;
class Thread;
struct pa_stream;

// Records one sound-server endpoint in 16-bit PCM at the endpoint's own rate and channel
// count: a capture endpoint (source) or, for an output (sink), what it plays (its monitor).
// A capture thread cuts the stream into one frame per video frame period, paced by timerfd.
class AudioRecorderWAS : public AudioRecorderBase {
public:
    AudioRecorderWAS();
    ~AudioRecorderWAS() override;

    bool Init() override;
    bool Start() override;
    bool Stop() override;
    bool Destroy() override;
    bool GetSupportedFormat(int& rate, int& format, int& channels) override;
    bool IsFormatSupported(int rate, int format, int channels) override;
    float GetEndpointVolume() override;
    void SetEndpointVolume(float volume) override;
    virtual void Pause();
    virtual void Resume();

    // The source that records the endpoint of an id: "103" the default sink's monitor, "101"
    // the default source (none when that is a sink's monitor: no input is plugged), otherwise the source of that name or the monitor of the sink of that
    // name. Empty when none exists.
    std::string GetAudioDeviceById(const std::string& id);

    // Bytes per capture period and the accumulation buffer's start size, for the endpoint's
    // format at the frame rate.
    static int bytesPerPeriod(int rate, int channels, double frameRate);

private:
    int captureThread();
    void releaseStream();

    std::unique_ptr<PulseConnection> m_conn;
    pa_stream* m_stream = nullptr;
    std::string m_sourceName;     // the source being recorded
    std::string m_volumeSource;   // the source whose volume is the endpoint volume
    int m_mixRate = 0;
    int m_mixChannels = 0;
    int64_t m_bufferDuration = 50000000; // 5 s in 100-ns units
    std::unique_ptr<Thread> m_thread;
    int m_stopFd = -1;
    Event m_threadEntered;
    float m_savedEndpointVolume = -1.0f;
};
