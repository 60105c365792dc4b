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

ChunkUploadQueue::~ChunkUploadQueue() { finish(std::chrono::milliseconds(0)); }

int ChunkUploadQueue::finish(std::chrono::milliseconds budget)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closed = true;
    m_idle.wait_for(lock, budget, [this] { return m_jobs.empty() && !m_busy; });
    const int dropped = int(m_jobs.size()) + (m_busy ? 1 : 0);
    if (m_busy)
        logf1("RTMPFileWriterCommander: the upload of %s is given up at the end", m_current);
    for (const ChunkUploadJob& job : m_jobs)
        logf1("RTMPFileWriterCommander: the upload of %s is dropped at the end", job.fileName);
    if (dropped > 0)
        logf1("RTMPFileWriterCommander: %d uploads are dropped at the end", dropped);
    m_jobs.clear();
    m_stop = true;
    m_cancel = true;
    lock.unlock();
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return dropped;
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
    if (m_closed) {
        logf1("RTMPFileWriterCommander: the upload of %s is dropped: the program ends", job.fileName);
        ++m_failures;
        return false;
    }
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
    uploader->setCancel(&m_cancel);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            break;
        ChunkUploadJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        m_current = job.fileName;
        lock.unlock();
        uploader->setServer(job.server);
        uploader->setPath(job.path);

        std::string status, response;
        const PostFilesHTTP::PostResult r =
            uploader->postWithRetries(job.localFolder, job.fileName, job.remoteFolder, status, response, 10, 150,
                                      job.hasContent ? &job.content : nullptr);
        if (r == PostFilesHTTP::PostOk && response == "OK")
            logf2("RTMPFileWriterCommander:: HTTP POST Chunk %s sent http_status(%s)", job.fileName, status);
        else if (r == PostFilesHTTP::PostOk)
            logf3("RTMPFileWriterCommander:: HTTP POST Chunk %s sent http_status(%s) http_result(%s)", job.fileName,
                  status, PostFilesHTTP::excerpt(response));
        else if (r != PostFilesHTTP::PostCancelled)
            logf3("-------------------- RTMPFileWriterCommander:: Error send HTTP POST Chunk %s http_status(%s) "
                  "http_result(%s)",
                  job.fileName, status, PostFilesHTTP::excerpt(response));

        lock.lock();
        m_busy = false;
        m_current.clear();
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
