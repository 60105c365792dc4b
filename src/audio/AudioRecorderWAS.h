#pragma once

#include <memory>
#include <vector>

#include "audio/AudioRecorderBase.h"
#include "os/Event.h"
#include "os/Mutex.h"

class CaptureBuffer;
class PulseConnection;
class SoundClock;
class Thread;
struct pa_stream;

// Records one sound-server endpoint in 16-bit PCM at the endpoint's own rate and channel
// count: a capture endpoint (source) or, for an output (sink), what it plays (its monitor).
// A capture thread cuts the stream into one frame per video frame period, paced by timerfd.
// The sound keeps the clock: where none comes (the device is lost with its server or removed,
// the process stood still) silence of that length takes its place, so that the mix and the
// pictures stay one stream; a lost device is opened again on a new connection once it is back.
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

    // While the device is lost the capture thread records silence and tries this often to open
    // it again; each try waits this long at most for the sound server.
    static constexpr double kReopenIntervalMs = 1000.0;
    static constexpr unsigned kReopenConnectMs = 1000;
    // Sound missing for longer than this (the process stood still, a device that delivers
    // nothing) is replaced by silence; what the server kept through it, coming ahead of the
    // clock afterwards, is left out.
    static constexpr double kGapMs = 1000.0;

private:
    int captureThread();
    // One frame of what the buffer gathered, stamped on the clock; the buffer is emptied.
    void sendFrame(CaptureBuffer& buffer, SoundClock& clock);
    // A pass's reading: what the server holds goes into the buffer (a second's worth at most),
    // unless the sound lies so far behind the clock that the gap is to be filled first.
    struct StreamRead {
        bool lost = false;     // the stream is gone
        bool gotBytes = false; // sound was kept
        double gapMs = 0.0;    // SoundClock::gapMs
        double pendingMs = 0.0; // what the server held when the pass began
    };
    StreamRead readStream(CaptureBuffer& buffer, SoundClock& clock, double now);
    void releaseStream();
    // The source that records the endpoint of an id on a connection (GetAudioDeviceById); quiet:
    // nothing is logged when there is none.
    std::string sourceOf(PulseConnection& conn, const std::string& id, bool quiet);
    // A record stream of the source in the recorder's format on a connection, ready (corked:
    // not delivering yet); null, logged unless quiet, when it does not open.
    pa_stream* openStream(PulseConnection& conn, const std::string& source, bool corked, bool quiet);
    bool streamReady();
    // The capture thread's new connection and stream to the device after it was lost; false,
    // with nothing logged, while the server or the device is not there.
    bool reopen();

    // Replaced by the capture thread when the device is reopened; other threads take the lock.
    Mutex m_connLock;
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
