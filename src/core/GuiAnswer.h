#pragma once
// The answer a stage's worker waits for from the GUI thread (a device started or stopped
// there). Once the tree is being taken down, by the GUI thread itself, the answer cannot
// come: the wait is abandoned, and every later one ends at once.
#include "os/Event.h"

#include <atomic>

class GuiAnswer {
public:
    // Before the request is posted.
    void expect() { m_event.reset(); }
    // On the GUI thread, once the request has been done.
    void answer() { m_event.set(); }
    // The tree is being taken down: no answer will come.
    void abandon()
    {
        m_abandoned = true;
        m_event.set();
    }
    // True when the answer came within ms, or the wait was abandoned; false on the time-out.
    bool await(unsigned ms) { return m_event.waitFor(m_abandoned ? 0 : ms) || m_abandoned; }
    bool abandoned() const { return m_abandoned; }

private:
    Event m_event;
    std::atomic<bool> m_abandoned{false};
};
