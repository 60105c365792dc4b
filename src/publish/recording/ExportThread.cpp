#include "publish/recording/ExportThread.h"

#include "core/Log.h"
#include "os/Thread.h"

#include <system_error>

ExportThread::~ExportThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ExportThread::run(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable() && !m_failedToStart) {
            try {
                m_thread = startReportedThread([this] { loop(); });
            } catch (const std::system_error&) {
                m_failedToStart = true;
                log("RTMPFileWriterCommander: Error. The chunk export thread cannot be started; chunks are "
                    "exported while recording");
            }
        }
        if (m_thread.joinable()) {
            m_tasks.push_back(std::move(task));
            m_wake.notify_one();
            return;
        }
    }
    task();
}

void ExportThread::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
}

void ExportThread::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
        if (m_tasks.empty())
            break; // stopping, and nothing is left to run
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        lock.unlock();
        task();
        lock.lock();
        m_busy = false;
        if (m_tasks.empty())
            m_idle.notify_all();
    }
}
