#pragma once

// A private user-mode sound server for the peer tests, started from tools/pulse as a peer of the
// test (it ends with the test program) and stopped by its process id, with a null sink whose
// monitor is the default source. The test process is pointed at it through PULSE_SERVER, and
// ALSA through an .asoundrc in a private HOME.

#include "tests/core/support/PeerGroup.h"

#include <pulse/simple.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

class PulsePeer {
public:
    bool start()
    {
        char tmpl[] = "/tmp/strevix-pulse-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        m_dir = tmpl;
        m_socket = m_dir + "/runtime/native";
        setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
        setenv("HOME", (m_dir + "/home").c_str(), 1);
        return startServer();
    }

    // The server alone ends (its clients lose it, as when a user's sound server ends) and
    // starts again on the same socket with the same devices; its folder stays.
    void stopServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    bool startServer()
    {
        const std::string script = STREVIX_SOURCE_DIR "/tools/pulse/pulse-peer.sh";
        // The script stays in the foreground as the server (exec), a peer of the test.
        m_pid = testpeer::spawn({"/bin/sh", script, m_dir});
        if (m_pid < 0)
            return false;
        // the server needs a moment to listen (more on a loaded machine); give up after 30 s
        for (int i = 0; i < 600; ++i) {
            if (canConnect())
                return true;
            int status;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The server's process, -1 when it is not running.
    pid_t pid() const { return m_pid; }

    void stop()
    {
        stopServer();
        if (!m_dir.empty()) {
            const std::string cmd = "rm -rf '" + m_dir + "'";
            if (system(cmd.c_str()) != 0) {
            }
        }
    }

    // Runs pactl against the server; returns its exit status.
    int pactl(const std::string& args) const
    {
        const std::string cmd = "PULSE_SERVER='unix:" + m_socket + "' pactl " + args + " >/dev/null 2>&1";
        return system(cmd.c_str());
    }

    // Loads a module and returns its index, -1 on failure.
    int loadModule(const std::string& args) const
    {
        const std::string cmd = "PULSE_SERVER='unix:" + m_socket + "' pactl load-module " + args + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p)
            return -1;
        int index = -1;
        if (fscanf(p, "%d", &index) != 1)
            index = -1;
        pclose(p);
        return index;
    }

    const std::string& dir() const { return m_dir; }

private:
    bool canConnect() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", m_socket.c_str());
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }

    std::string m_dir;
    std::string m_socket;
    pid_t m_pid = -1;
};

// Plays a sine tone into the default sink until stopped.
class TonePlayer {
public:
    TonePlayer(double frequency, double amplitude, int rate = 48000) : m_freq(frequency), m_amp(amplitude), m_rate(rate) {}
    ~TonePlayer() { stop(); }

    bool start()
    {
        pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, static_cast<uint32_t>(m_rate), 2};
        int err = 0;
        m_pa = pa_simple_new(nullptr, "tone", PA_STREAM_PLAYBACK, nullptr, "tone", &sampleFormat, nullptr, nullptr, &err);
        if (!m_pa)
            return false;
        m_run = true;
        m_thread = std::thread([this] {
            std::vector<int16_t> block(m_rate / 100 * 2);
            long n = 0;
            while (m_run) {
                for (size_t i = 0; i < block.size() / 2; ++i, ++n) {
                    const auto v = static_cast<int16_t>(std::lround(m_amp * std::sin(2 * M_PI * m_freq * n / m_rate)));
                    block[2 * i] = block[2 * i + 1] = v;
                }
                int e = 0;
                if (pa_simple_write(m_pa, block.data(), block.size() * 2, &e) < 0)
                    break;
            }
        });
        return true;
    }

    void stop()
    {
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pa) {
            pa_simple_free(m_pa);
            m_pa = nullptr;
        }
    }

private:
    double m_freq, m_amp;
    int m_rate;
    pa_simple* m_pa = nullptr;
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};

// The frequency of a sine from its rising zero crossings; 0 for fewer than two.
inline double frequencyOf(const std::vector<int16_t>& s, int rate)
{
    int crossings = 0;
    long firstAt = -1, lastAt = -1;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (firstAt < 0)
                firstAt = static_cast<long>(i);
            lastAt = static_cast<long>(i);
            ++crossings;
        }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * static_cast<double>(rate) / (lastAt - firstAt);
}
