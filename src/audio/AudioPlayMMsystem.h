#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/AudioPlayBase.h"

struct _snd_pcm;

// Plays through ALSA's default output: each written block is queued, played in order by the
// device thread and counted off when done. Stop lets the queue play out, for a bounded time.
class AudioPlayMMsystem : public AudioPlayBase {
public:
    // How long Stop waits for the queue to play out before it drops the rest.
    static constexpr unsigned drainLimitMs = 5000;

    AudioPlayMMsystem();
    ~AudioPlayMMsystem() override;

    bool Create(int rate, int channels, int bits) override;
    void Stop() override;
    void Write(const void* data, int length, double timeMs) override;
    double GetPlayPosition() override;
    double GetQueuedDuration() override;

    int queuedBlocks();

private:
    struct Block {
        std::vector<uint8_t> data;
        double time = 0.0;
        double duration = 0.0;
        int number = 0;
    };
    void run();

    _snd_pcm* m_pcm = nullptr;
    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 16;
    int m_blockAlign = 0;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Block> m_queue;
    int m_queuedBytes = 0;
    double m_positionBase = 0.0;
    double m_positionClock = 0.0;
    int m_writeCount = 0;
    bool m_closing = false;
    std::atomic<bool> m_abandon{false};
    std::thread m_thread;
};
