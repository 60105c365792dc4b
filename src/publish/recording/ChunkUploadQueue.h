#pragma once
// The chunk upload thread: uploads, in the order given, the converted chunks and the playlists
// and pages that list them, so a playlist never reaches the server before the chunks it names.
// One thread serves every recording stage and outlives them, so the uploads queued at a stop
// still go out when the broadcast chain is taken down. Each job is tried up to 10 times, 150 ms
// apart, while its failure is transient (unreachable server, time-out, 5xx). The broadcast
// chain only queues: nothing here blocks the thread that records. At the end of the program
// finish gives what is queued a bounded time; the upload under way is then given up and the
// rest dropped, each named in the log.
//
// A playlist or page job carries the bytes as they were written, so a later rewrite of the
// file does not change what an earlier job sends.
//
// Errors: a job that still fails is logged with its status and answer; failures() counts them.
#include "publish/recording/PostFilesHTTP.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct ChunkUploadJob {
    std::string server;       // "host" or "host:port"
    std::string path;         // the request path
    std::string localFolder;  // ends with '/'
    std::string fileName;
    std::string remoteFolder;
    bool final = false;
    bool hasContent = false;  // send content instead of the file on disk
    std::string content;
};

class ChunkUploadQueue {
public:
    // The thread every stage queues on.
    static ChunkUploadQueue& shared();

    static constexpr std::chrono::milliseconds kExitBudget{5000};

    ChunkUploadQueue() = default;
    // finish(0): the upload under way is given up, what waits is logged and dropped.
    ~ChunkUploadQueue();
    ChunkUploadQueue(const ChunkUploadQueue&) = delete;
    ChunkUploadQueue& operator=(const ChunkUploadQueue&) = delete;

    // False (logged) when the thread cannot be started.
    bool add(ChunkUploadJob job);
    // Blocks until every queued job is done (tests).
    void waitIdle();
    // Takes no more jobs, waits up to budget for those queued, then gives up the one under way,
    // drops the others (logged) and ends the thread. Returns how many were dropped.
    int finish(std::chrono::milliseconds budget);

    int sent() const;
    int failures() const;

private:
    void run();
    bool startThread();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<ChunkUploadJob> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    bool m_closed = false; // finish ran: later jobs are dropped
    std::atomic<bool> m_cancel{false};
    std::string m_current; // the file being sent
    int m_sent = 0;
    int m_failures = 0;
    std::thread m_thread;
};
