#include "gamehost/GameWatchDog.h"
#include "os/Thread.h"

#include "core/Log.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

GameWatchDog::~GameWatchDog()
{
    close();
}

bool GameWatchDog::init(Report report)
{
    if (m_stopFd >= 0 || !report)
        return false;
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return false;
    m_report = std::move(report);
    return true;
}

void GameWatchDog::joinThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool GameWatchDog::close()
{
    if (m_stopFd < 0)
        return false;
    // The thread waits on the signal: it is stopped and joined before the signal goes.
    stop();
    joinThread();
    const bool closed = ::close(m_stopFd) == 0;
    m_stopFd = -1;
    return closed;
}

GameWatchDog::StartResult GameWatchDog::start(int processId)
{
    if (m_running.load())
        return AlreadyWatching;
    joinThread(); // a watch that ended by itself
    if (m_stopFd < 0 || processId <= 0)
        return OpenFailed;
    const int processFd = static_cast<int>(::syscall(SYS_pidfd_open, processId, 0));
    if (processFd < 0)
        return OpenFailed;
    // A stop that came while nothing was watched must not end this watch at once.
    uint64_t pending = 0;
    while (::read(m_stopFd, &pending, sizeof pending) > 0) {
    }
    m_running.store(true);
    try {
        m_thread = startReportedThread([this, processFd] { watch(processFd); });
    } catch (const std::system_error&) {
        m_running.store(false);
        ::close(processFd);
        return OpenFailed;
    }
    return Started;
}

bool GameWatchDog::stop()
{
    if (m_stopFd < 0)
        return false;
    const uint64_t one = 1;
    return ::write(m_stopFd, &one, sizeof one) == sizeof one;
}

void GameWatchDog::watch(int processFd)
{
    pollfd waits[2] = {{m_stopFd, POLLIN, 0}, {processFd, POLLIN, 0}};
    int rc;
    do {
        rc = ::poll(waits, 2, -1);
    } while (rc < 0 && errno == EINTR);
    const bool ended = rc > 0 && !(waits[0].revents & POLLIN) && (waits[1].revents & POLLIN);
    ::close(processFd);
    m_running.store(false);
    if (ended) {
        log("GameWatchDog: the watched game ended");
        m_report();
    }
}
