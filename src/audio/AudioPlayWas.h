#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "audio/AudioPlayBase.h"
#include "os/Mutex.h"

class PulseConnection;
struct SampleConverter;
struct pa_stream;

// Plays through the sound server's default output in its own format: blocks of another
// channel count or rate are converted once, at Write. The server asks for data every few
// milliseconds (40 ms of buffer); what the queue cannot fill plays as silence.
class AudioPlayWas : public AudioPlayBase {
public:
    AudioPlayWas();
    ~AudioPlayWas() override;

    bool Create(int rate, int channels, int bits) override;
    void Stop() override;
    void Write(const void* data, int length, double timeMs) override;
    double GetPlayPosition() override;
    double GetQueuedDuration() override;

    int mixRate() const { return m_mixRate; }
    int mixChannels() const { return m_mixChannels; }
    bool converting() const { return m_converter != nullptr; }

    // The server's request for bytes (its buffer event).
    void fill(size_t bytes);

private:
    struct Chunk {
        double time = 0.0;
        std::vector<uint8_t> data;
        size_t offset = 0;
        int number = 0;
    };

    std::unique_ptr<PulseConnection> m_conn;
    pa_stream* m_stream = nullptr;
    int m_mixRate = 0;
    int m_mixChannels = 0;
    int m_bits = 16;
    int m_blockAlign = 0;
    double m_latencyMs = 0.0;
    double m_positionClock = 0.0;
    double m_positionBase = 0.0;
    int64_t m_queuedBytes = 0;
    std::deque<Chunk> m_queue;
    Mutex m_lock;
    int m_writeCount = 0;
    SampleConverter* m_converter = nullptr;
    int m_requestedRate = 0;
    int m_requestedChannels = 0;
    std::vector<uint8_t> m_scratch;
};
