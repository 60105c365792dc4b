#include "os/Thread.h"

#include "os/Event.h"
#include "os/OsLog.h"
#include "os/Semaphore.h"
#include "platform/crashrpt/CrashReporter.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

struct Thread::State {
    Event done;
    std::atomic<bool> started { false };
    std::atomic<bool> stop { false };
    std::atomic<int> result { 0 };
    std::atomic<int> tid { 0 };
    std::atomic<std::thread::id> id {};
};

namespace {

std::atomic<bool> g_priorityRefusalLogged { false };

void raiseToTimeCritical(const char* name)
{
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    sched_param param {};
    param.sched_priority = lowest + (highest - lowest) / 2;
    const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (error != 0 && !g_priorityRefusalLogged.exchange(true)) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Thread %s: time-critical priority refused (%s), running at normal priority",
                      name, std::strerror(error));
        osLog(line);
    }
}

} // namespace

Thread::Thread()
    : m_state(std::make_shared<State>())
{
}

Thread::~Thread()
{
    if (m_thread.joinable()) {
        requestStop();
        join(destructorJoinMs);
    }
}

std::thread startReportedThread(std::function<void()> body)
{
    return std::thread([body = std::move(body)] {
        crashrpt::ThreadScope reports;
        if (body)
            body();
    });
}

void Thread::setFunction(Routine routine)
{
    m_routine = std::move(routine);
}

void Thread::setStartSemaphore(Semaphore* semaphore)
{
    m_startSemaphore = semaphore;
}

void Thread::setTimeCritical(bool timeCritical)
{
    m_timeCritical = timeCritical;
}

void Thread::setName(const char* name)
{
    std::snprintf(m_name, sizeof m_name, "%s", name ? name : "");
}

void Thread::start(void* user)
{
    if (m_thread.joinable())
        throw std::runtime_error("Thread::start: the previous run was not joined");
    // A fresh state per run: a detached earlier run keeps its own.
    m_state = std::make_shared<State>();
    m_state->started = true;
    std::shared_ptr<State> state = m_state;
    Routine routine = m_routine;
    Semaphore* startSemaphore = m_startSemaphore;
    const bool timeCritical = m_timeCritical;
    std::string name = m_name;

    m_thread = std::thread([state, routine = std::move(routine), startSemaphore, timeCritical,
                            name = std::move(name), user]() {
        crashrpt::installToCurrentThread();
        state->id = std::this_thread::get_id();
        state->tid = static_cast<int>(gettid());
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        if (timeCritical)
            raiseToTimeCritical(name.c_str());
        if (startSemaphore)
            startSemaphore->release(1);
        if (routine)
            state->result = routine(user);
        crashrpt::uninstallFromCurrentThread();
        state->done.set();
    });
    m_state->id = m_thread.get_id();
}

void Thread::requestStop()
{
    m_state->stop = true;
}

bool Thread::stopRequested() const
{
    return m_state->stop;
}

bool Thread::awaitEnd(unsigned timeoutMs)
{
    if (!m_state->started)
        return true;
    if (!m_state->done.waitFor(timeoutMs))
        return false;
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

bool Thread::join(unsigned timeoutMs)
{
    if (!m_thread.joinable())
        return true;
    if (awaitEnd(timeoutMs))
        return true;
    char line[160];
    std::snprintf(line, sizeof line, "Thread %s (%d) did not stop within %u ms, detached", m_name,
                  m_state->tid.load(), timeoutMs);
    osLog(line);
    m_thread.detach();
    return false;
}

bool Thread::isRunning() const
{
    return m_state->started && !m_state->done.isSet();
}

bool Thread::isCurrent() const
{
    return m_state->started && m_state->id.load() == std::this_thread::get_id();
}

int Thread::result() const
{
    return m_state->result;
}

int Thread::threadId() const
{
    return m_state->tid;
}

int Thread::currentId()
{
    return static_cast<int>(gettid());
}
