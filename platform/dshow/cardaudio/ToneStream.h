#pragma once
// The tone of a simulated sound source on one output pin: 16-bit PCM in the pin's connection
// format, each channel a tone of its own pitch (250 Hz x channel number), delivered in 10 ms
// blocks stamped with their stream time on a thread of its own between start and stop.
#include "platform/dshow/Filter.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct ToneCapability {
    int channels;
    int rate;
};

class ToneStream {
public:
    explicit ToneStream(Pin& pin) : m_pin(pin) {}
    ~ToneStream() { stop(); }
    ToneStream(const ToneStream&) = delete;
    ToneStream& operator=(const ToneStream&) = delete;

    // Starts delivering when the pin is connected and nothing runs yet.
    void start();
    void stop();
    Pin& pin() const { return m_pin; }

    // The 16-bit PCM type of a capability.
    static MediaType typeOf(const ToneCapability& cap);
    // The value of sample `frame` of `channel` (0-based) at `rate`.
    static std::int16_t toneSample(int channel, std::int64_t frame, int rate);

private:
    void loop();
    Pin& m_pin;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
