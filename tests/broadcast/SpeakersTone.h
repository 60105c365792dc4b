#pragma once
// A private sound server whose speakers play a steady tone, as a broadcaster's music would: the
// null sink's monitor is the speakers' loopback the studio records. Started with the object,
// stopped with it.
#include "tests/audio/devices/PulsePeer.h"
#include "tools/rtmp/Subprocess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace broadcasttest {

class SpeakersTone {
public:
    SpeakersTone()
    {
        ready = pulse.start() && playInStep();
    }
    ~SpeakersTone()
    {
        stopPlaying();
        pulse.stop();
    }

    // The sound server ends under its clients (the tone and its listener with it), as a user's
    // sound server that crashed or was restarted does; startServer() brings it back as it was,
    // the tone playing.
    void stopServer()
    {
        stopPlaying();
        pulse.stopServer();
    }
    bool startServer() { return ready = pulse.startServer() && playInStep(); }
    SpeakersTone(const SpeakersTone&) = delete;
    SpeakersTone& operator=(const SpeakersTone&) = delete;

    // True once the sink plays less than 50 ms ahead (at most 30 s: a loaded machine was seen to
    // take more than 10 s to bring a new sink in step).
    static bool waitForSinkInStep()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (FILE* p = popen("pactl list sinks 2>/dev/null", "r")) {
                char line[256];
                long latency = -1;
                while (std::fgets(line, sizeof line, p))
                    if (const char* at = std::strstr(line, "Latency: "))
                        latency = std::atol(at + 9);
                pclose(p);
                if (latency >= 0 && latency < 50000)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The tone and, as a null sink needs (it renders as far ahead as nobody objects to, two
    // seconds, and its monitor hands a new recorder only what the sink has played), a listener
    // with a short latency that keeps it playing in step, as a sound card does.
    bool playInStep()
    {
        if (!tone.start())
            return false;
        listener = rtmptest::spawn({"parec", "-d", "strevix_sink.monitor", "--latency-msec=10", "--raw"}, "/dev/null");
        return listener > 0 && waitForSinkInStep();
    }
    void stopPlaying()
    {
        if (listener > 0)
            rtmptest::stop(listener);
        listener = -1;
        tone.stop();
    }

    static constexpr double kFrequency = 1000.0;
    static constexpr double kAmplitude = 8000.0;
    PulsePeer pulse;
    TonePlayer tone{kFrequency, kAmplitude};
    pid_t listener = -1;
    bool ready = false;
};

} // namespace broadcasttest
