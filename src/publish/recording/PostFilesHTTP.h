#pragma once
// Uploads one local file to a web server with a single multipart/form-data POST: three text
// fields (the local folder's name, the file name, the remote folder) and the file. The
// connection is made at the first post and kept for later ones; every step is bounded by a
// 10-second time-out.
//
// Errors: post returns a PostResult; the HTTP status text and the answer's body are kept
// beside it. A time-out, a refused connection, an unreadable file and a server error (5xx)
// are failures worth another try (isTransient).
#include <atomic>
#include <cstdint>
#include <string>

class PostFilesHTTP {
public:
    enum PostResult : int {
        PostOk = 0,          // the server answered 2xx
        PostNoServer,        // no upload server configured
        PostConnectFailed,   // the server cannot be reached
        PostFileUnreadable,  // the local file cannot be opened or read
        PostSendFailed,      // the request broke off
        PostTimedOut,        // no progress for the time-out
        PostServerError,     // the server answered 5xx
        PostRejected,        // the server answered with another status
        PostCancelled,       // given up from outside (the program ends)
    };
    static bool isTransient(PostResult r)
    {
        return r != PostOk && r != PostNoServer && r != PostRejected && r != PostCancelled;
    }
    static const char* resultText(PostResult r);

    static constexpr const char* kBoundary = "--MULTI-PARTS-FORM-DATA-BOUNDARY";
    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)";
    static constexpr int kTimeoutMs = 10000;
    static constexpr int kReadBytes = 32768;
    // The most of an answer's body that is kept; the rest is read and dropped.
    static constexpr size_t kMaxAnswerBytes = 64 * 1024;
    // The most of an answer that goes into a log line.
    static constexpr size_t kLoggedAnswerBytes = 200;

    PostFilesHTTP();
    ~PostFilesHTTP();
    PostFilesHTTP(const PostFilesHTTP&) = delete;
    PostFilesHTTP& operator=(const PostFilesHTTP&) = delete;

    // "host" or "host:port" (port 80 when none).
    void setServer(const std::string& server) { m_server = server; }
    void setPath(const std::string& path) { m_path = path; }
    // The time-out of every step (the connection, and then each wait for a byte to move either
    // way), kTimeoutMs unless set.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // While *cancel is set, a post under way ends at once (PostCancelled) and no retry starts.
    void setCancel(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // An answer as a log line may hold it: its first kLoggedAnswerBytes, control characters as
    // '?', and how long it was when it was cut.
    static std::string excerpt(const std::string& answer);
    const std::string& server() const { return m_server; }
    const std::string& path() const { return m_path; }

    // Sends localFolder + fileName. The local folder itself is not sent: only its last name.
    // status: the HTTP status code as text ("begin" until one is known); response: the body
    // of the answer. With content, those bytes are sent as the file's (nothing is read from
    // disk).
    PostResult post(const std::string& localFolder, const std::string& fileName, const std::string& remoteFolder,
                    std::string& status, std::string& response, const std::string* content = nullptr);
    // Up to attempts posts, waitMs apart, while the failure is transient; backslashes in the
    // remote folder become slashes.
    PostResult postWithRetries(const std::string& localFolder, const std::string& fileName, std::string remoteFolder,
                               std::string& status, std::string& response, int attempts = 10, int waitMs = 150,
                               const std::string* content = nullptr);

    // The multipart pieces before and after the file's bytes, as sent.
    static std::string bodyHead(const std::string& folderName, const std::string& fileName,
                                const std::string& remoteFolder);
    static std::string bodyTail();

private:
    void* m_curl = nullptr;
    std::string m_server;
    std::string m_path = "load_ts_video.php";
    int m_timeoutMs = kTimeoutMs;
    const std::atomic<bool>* m_cancel = nullptr;
};
