#pragma once
// The mutex of a shared event as any other process of the user reaches it: through the event's
// meeting file, mapped like the agent maps it, at the event's mutex offset; and a process that
// takes such mutexes and does not let go, as a game stopped while holding one does.
#include "ludocap/core/SharedObjects.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct HeldEvent {
    explicit HeldEvent(const char* name)
    {
        EXPECT_TRUE(mapping.open((std::string("event-") + name).c_str(),
                                 ludocap::NamedEvent::kMutexOffset + sizeof(pthread_mutex_t)))
            << name;
    }
    pthread_mutex_t* mutex() const
    {
        return mapping.isOpen() ? reinterpret_cast<pthread_mutex_t*>(static_cast<char*>(mapping.data()) +
                                                                     ludocap::NamedEvent::kMutexOffset)
                                : nullptr;
    }
    ludocap::SharedMapping mapping;
};

// A child process that takes the mutexes of the named events, then ends at once without letting
// go (dies) or holds them until it is ended. The events are mapped before the fork, so the
// child only locks (nothing of a threaded parent is needed after a fork).
class HoldingChild {
public:
    HoldingChild(const std::vector<std::string>& names, bool dies)
    {
        std::vector<pthread_mutex_t*> mutexes;
        for (const std::string& name : names) {
            m_events.push_back(std::make_unique<HeldEvent>(name.c_str()));
            mutexes.push_back(m_events.back()->mutex());
        }
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ends[0]);
            for (pthread_mutex_t* mutex : mutexes)
                if (!mutex || ::pthread_mutex_lock(mutex) != 0)
                    ::_exit(2);
            const char byte = 1;
            if (::write(ends[1], &byte, 1) != 1 || dies)
                ::_exit(0);
            for (;;)
                ::pause();
        }
        ::close(ends[1]);
        char byte = 0;
        m_holding = m_pid > 0 && ::read(ends[0], &byte, 1) == 1;
        ::close(ends[0]);
        if (dies)
            reap();
    }
    ~HoldingChild() { end(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    // The child took every mutex.
    bool holding() const { return m_holding; }
    // Ends the child (its mutexes are then a dead holder's).
    void end()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        reap();
    }

private:
    void reap()
    {
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    std::vector<std::unique_ptr<HeldEvent>> m_events;
    pid_t m_pid = -1;
    bool m_holding = false;
};
