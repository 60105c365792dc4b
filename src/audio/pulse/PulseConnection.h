#pragma once

#include <string>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

// One connection to the sound server on its own threaded main loop. Callbacks of the
// streams and contexts made on it run on that loop's thread; everything else takes lock().
class PulseConnection {
public:
    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects to the default server (PULSE_SERVER when set) within timeoutMs.
    bool connect(const char* clientName, unsigned timeoutMs = 5000);
    bool isConnected() const;
    void disconnect();

    void lock();
    void unlock();
    // With the lock held: waits for signal() from a callback, at most ms milliseconds.
    bool wait(unsigned ms);
    void signal();

    // With the lock held: waits for the operation to finish (and unrefs it).
    bool finish(pa_operation* op, unsigned timeoutMs = 5000);

    // Starts the loop's thread (with the loop locked), which then takes fatal signals as the
    // program's other threads do: the library's loop thread blocks every signal, so that its
    // own crash would end the process without a crash report. False when it does not start.
    static bool startLoop(pa_threaded_mainloop* loop);

    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    const std::string& lastError() const { return m_error; }

private:
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    std::string m_error;
};

// Scoped lock of a connection's main loop.
class PulseLock {
public:
    explicit PulseLock(PulseConnection& c) : m_c(c) { m_c.lock(); }
    ~PulseLock() { m_c.unlock(); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    PulseConnection& m_c;
};

// What the server reports of one endpoint (a source or a sink).
struct PulseEndpoint {
    std::string name;        // the server's name: the endpoint id
    std::string description; // shown to the user
    std::string monitorSource; // sinks: the source that records what they play
    bool isMonitor = false;  // sources: records what a sink plays
    std::string sysfsPath;   // "sysfs.path" property, empty when none
    std::string formFactor;  // "device.form_factor"
    int rate = 0;
    int channels = 0;
    bool isSink = false;
};

namespace pulse {

// Sources (capture) or sinks (render) in server order; false when the listing failed.
bool listEndpoints(PulseConnection& c, bool sinks, std::vector<PulseEndpoint>& out);
bool findEndpoint(PulseConnection& c, bool sink, const std::string& name, PulseEndpoint& out);
// The default sink or source name; empty on failure.
std::string defaultEndpointName(PulseConnection& c, bool sink);
// Volume of a source as a scalar 0..1 (and above), -1 on failure.
float sourceVolume(PulseConnection& c, const std::string& name);
bool setSourceVolume(PulseConnection& c, const std::string& name, float scalar);

} // namespace pulse
