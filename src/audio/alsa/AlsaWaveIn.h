#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct _snd_pcm;

// A buffer handed to the capture device; the device fills it and gives it back.
struct WaveHeader {
    uint8_t* data = nullptr;
    int bufferLength = 0;
    int bytesRecorded = 0;
    bool prepared = false;
    bool queued = false;
};

// Wave-in style capture over ALSA: the caller queues buffers, the device fills them in
// order on its own thread and returns each through the message sink; reset returns the
// buffers not yet filled, close ends the thread after a Close message.
class AlsaWaveIn {
public:
    enum Message { Open, Data, Close };
    using Sink = std::function<void(Message, WaveHeader*)>;

    AlsaWaveIn() = default;
    ~AlsaWaveIn();
    AlsaWaveIn(const AlsaWaveIn&) = delete;
    AlsaWaveIn& operator=(const AlsaWaveIn&) = delete;

    // The ALSA device name of a device index (-1: "default"); empty when there is none.
    static std::string deviceName(int index);
    // Whether the device takes a format, tested without recording.
    static bool supports(int index, int rate, int channels, int bits);

    bool open(int index, int rate, int channels, int bits, Sink sink);
    bool isOpen() const { return m_pcm != nullptr; }
    bool prepare(WaveHeader* h);
    bool unprepare(WaveHeader* h);
    bool addBuffer(WaveHeader* h);
    bool start();
    bool reset();
    bool stop();
    bool close();

    // Fails the next n addBuffer calls (device-loss cases in tests).
    void failNextAdds(int n) { m_failAdds = n; }

private:
    void run();
    // Returns the front buffer through the sink, without the lock held.
    void giveBack(std::unique_lock<std::mutex>& lock);

    _snd_pcm* m_pcm = nullptr;
    int m_frameBytes = 0;
    Sink m_sink;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<WaveHeader*> m_queue;
    bool m_started = false;
    bool m_closing = false;
    bool m_resetting = false;
    int m_failAdds = 0;
    std::thread m_thread;
};
