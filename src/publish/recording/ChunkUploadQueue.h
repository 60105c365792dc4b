#pragma once
// The chunk upload thread: uploads, in the order given, the converted chunks and the playlists
// and pages that list them, so a playlist never reaches the server before the chunks it names.
// One thread serves every recording stage and outlives them, so the uploads queued at a stop
// still go out when the broadcast chain is taken down. Each job is tried up to 10 times, 150 ms apart, while its failure
// is transient (unreachable server, time-out, 5xx). The broadcast chain only queues: nothing
// here blocks the thread that records.
//
// A playlist or page job carries the bytes as they were written, so a later rewrite of the
// file does not change what an earlier job sends.
//
// Errors: a job that still fails is logged with its status and answer; failures() counts them.
#include "publish/recording/PostFilesHTTP.h"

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

    ChunkUploadQueue() = default;
    // Ends the thread after the job it is sending; jobs still waiting are logged and dropped.
    ~ChunkUploadQueue();
    ChunkUploadQueue(const ChunkUploadQueue&) = delete;
    ChunkUploadQueue& operator=(const ChunkUploadQueue&) = delete;

    // False (logged) when the thread cannot be started.
    bool add(ChunkUploadJob job);
    // Blocks until every queued job is done (tests).
    void waitIdle();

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
    int m_sent = 0;
    int m_failures = 0;
    std::thread m_thread;
};
