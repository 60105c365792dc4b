#include "publish/recording/ChunkUploadQueue.h"
#include "os/Thread.h"

#include "core/DebugLog.h"
#include "core/Log.h"

#include <system_error>

ChunkUploadQueue& ChunkUploadQueue::shared()
{
    static ChunkUploadQueue queue;
    return queue;
}

ChunkUploadQueue::~ChunkUploadQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        if (!m_jobs.empty())
            logf1("RTMPFileWriterCommander: %d uploads are dropped at the end", int(m_jobs.size()));
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool ChunkUploadQueue::startThread()
{
    if (m_thread.joinable())
        return true;
    try {
        m_thread = startReportedThread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool ChunkUploadQueue::add(ChunkUploadJob job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!startThread()) {
        log("---- RTMPFileWriterCommander:: ERROR to Start HTTP POST Thread -----");
        ++m_failures;
        return false;
    }
    m_jobs.push_back(std::move(job));
    m_wake.notify_one();
    return true;
}

void ChunkUploadQueue::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

int ChunkUploadQueue::sent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

int ChunkUploadQueue::failures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failures;
}

void ChunkUploadQueue::run()
{
    auto uploader = std::make_unique<PostFilesHTTP>();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            break;
        ChunkUploadJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        uploader->setServer(job.server);
        uploader->setPath(job.path);

        std::string status, response;
        const PostFilesHTTP::PostResult r =
            uploader->postWithRetries(job.localFolder, job.fileName, job.remoteFolder, status, response, 10, 150,
                                      job.hasContent ? &job.content : nullptr);
        if (status != "200")
            logf1("-------------------- RTMPFileWriterCommander:: Error send HTTP POST Chunk http_status(%s)", status);
        if (response != "OK")
            logf1("-------------------- RTMPFileWriterCommander:: Error send HTTP POST Chunk http_result(%s)",
                  response);

        lock.lock();
        m_busy = false;
        if (r == PostFilesHTTP::PostOk)
            ++m_sent;
        else
            ++m_failures;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    m_busy = false;
    m_idle.notify_all();
}
