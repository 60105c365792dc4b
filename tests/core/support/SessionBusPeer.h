#pragma once
// A D-Bus session bus of the test's own: dbus-daemon as a peer of the test (PeerGroup.h), in the
// foreground (its own fork would take it out of the peers' group and leave it running after the
// test), its address read from a pipe. The bus's activated services are born in the group too.
#include "tests/core/support/PeerGroup.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace testpeer {

class SessionBusPeer {
public:
    SessionBusPeer() = default;
    ~SessionBusPeer() { stop(); }
    SessionBusPeer(const SessionBusPeer&) = delete;
    SessionBusPeer& operator=(const SessionBusPeer&) = delete;

    // Starts the bus (of dbus-daemon's session configuration, or of configFile); true once it
    // has told its address (within ms).
    bool start(int ms = 30000, const std::string& configFile = {})
    {
        stop();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        Streams streams;
        streams.out = fds[1];
        streams.errFile = "/dev/null";
        m_pid = spawn({"dbus-daemon", configFile.empty() ? std::string("--session") : "--config-file=" + configFile,
                       "--nofork", "--nopidfile", "--print-address=1"},
                      streams);
        ::close(fds[1]);
        std::string line;
        pollfd in{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && ::poll(&in, 1, ms) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        if (c != '\n' || line.empty()) {
            stop();
            return false;
        }
        m_address = line;
        return true;
    }

    // Starts the bus and names it this process's session bus (DBUS_SESSION_BUS_ADDRESS, which
    // the programs it starts inherit); true when it runs.
    bool startForThisProcess(int ms = 30000)
    {
        if (!start(ms))
            return false;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
        return true;
    }

    void stop()
    {
        testpeer::stop(m_pid);
        m_pid = -1;
        m_address.clear();
    }

    // The daemon's process, -1 when it is not running.
    pid_t pid() const { return m_pid; }
    // "unix:path=...,guid=...", empty when the bus is not running.
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

} // namespace testpeer
