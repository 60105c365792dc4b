#include "publish/recording/PostFilesHTTP.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "platform/lazy/CurlSetUp.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Header and field texts never carry a line break (it would end the header or the part), and
// a file name is quoted, so it loses its double quotes too.
std::string headerSafe(const std::string& text, bool quoted)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && !(quoted && c == '"'))
            out += c;
    return out;
}

std::string lastName(const std::string& folder)
{
    std::string f = folder;
    while (!f.empty() && (f.back() == '/' || f.back() == '\\'))
        f.pop_back();
    const size_t cut = f.find_last_of("/\\");
    return cut == std::string::npos ? f : f.substr(cut + 1);
}

struct Upload {
    std::string head;
    std::string tail;
    std::FILE* file = nullptr;
    const std::string* content = nullptr; // sent in place of a file when set
    size_t contentSent = 0;
    size_t headSent = 0;
    size_t tailSent = 0;
    bool fileDone = false;
    bool readFailed = false;
    std::string answer;
    // No byte sent or received for timeoutMs ends the request (stalled).
    int timeoutMs = PostFilesHTTP::kTimeoutMs;
    curl_off_t movedBytes = 0;
    std::chrono::steady_clock::time_point lastMoved = std::chrono::steady_clock::now();
    bool stalled = false;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user)
{
    auto& u = *static_cast<Upload*>(user);
    const size_t room = size * count;
    auto piece = [&](const std::string& text, size_t& sent) {
        const size_t n = std::min(room, text.size() - sent);
        std::copy(text.begin() + long(sent), text.begin() + long(sent + n), buffer);
        sent += n;
        return n;
    };
    if (u.headSent < u.head.size())
        return piece(u.head, u.headSent);
    if (!u.fileDone && u.content) {
        if (u.contentSent < u.content->size())
            return piece(*u.content, u.contentSent);
        u.fileDone = true;
    }
    if (!u.fileDone) {
        const size_t n = std::fread(buffer, 1, std::min(room, size_t(PostFilesHTTP::kReadBytes)), u.file);
        if (n > 0)
            return n;
        u.readFailed = std::ferror(u.file) != 0;
        u.fileDone = true;
        if (u.readFailed)
            return CURL_READFUNC_ABORT;
    }
    return piece(u.tail, u.tailSent);
}

size_t keepAnswer(char* data, size_t size, size_t count, void* user)
{
    auto& u = *static_cast<Upload*>(user);
    const size_t n = size * count;
    if (u.answer.size() < PostFilesHTTP::kMaxAnswerBytes)
        u.answer.append(data, std::min(n, PostFilesHTTP::kMaxAnswerBytes - u.answer.size()));
    return n;
}

// curl calls this at least once a second while the request runs. Its own low-speed check
// averages over the last seconds, so a server that took the body and went silent was given
// some six seconds more than the time-out; this counts from the last byte that moved.
int watchProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto& u = *static_cast<Upload*>(user);
    if (u.cancel && u.cancel->load()) {
        u.cancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (received + sent != u.movedBytes) {
        u.movedBytes = received + sent;
        u.lastMoved = now;
        return 0;
    }
    u.stalled = now - u.lastMoved >= std::chrono::milliseconds(u.timeoutMs);
    return u.stalled ? 1 : 0;
}

} // namespace

std::string PostFilesHTTP::excerpt(const std::string& answer)
{
    std::string out = answer.substr(0, kLoggedAnswerBytes);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    if (answer.size() > kLoggedAnswerBytes)
        out += "... (" + std::to_string(answer.size()) + " bytes)";
    return out;
}

const char* PostFilesHTTP::resultText(PostResult r)
{
    switch (r) {
    case PostOk: return "sent";
    case PostNoServer: return "no upload server is set";
    case PostConnectFailed: return "the upload server cannot be reached";
    case PostFileUnreadable: return "the file cannot be read";
    case PostSendFailed: return "the upload broke off";
    case PostTimedOut: return "the upload timed out";
    case PostServerError: return "the upload server failed";
    case PostRejected: return "the upload server refused the file";
    case PostCancelled: return "the upload was given up";
    }
    return "unknown";
}

// libcurl is loaded with the first upload, not here.
PostFilesHTTP::PostFilesHTTP() = default;

PostFilesHTTP::~PostFilesHTTP()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

std::string PostFilesHTTP::bodyHead(const std::string& folderName, const std::string& fileName,
                                    const std::string& remoteFolder)
{
    std::string head;
    auto field = [&head](const char* name, const std::string& value) {
        head += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                headerSafe(value, false) + "\r\n";
    };
    field("path_file", folderName);
    field("name_file", fileName);
    field("ts_folder", remoteFolder);
    head += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"mp4_file\"; filename=\"" +
            headerSafe(fileName, true) + "\"\r\nContent-Type: video/mp4\r\n\r\n";
    return head;
}

std::string PostFilesHTTP::bodyTail() { return std::string("\r\n--") + kBoundary + "--\r\n"; }

PostFilesHTTP::PostResult PostFilesHTTP::post(const std::string& localFolder, const std::string& fileName,
                                              const std::string& remoteFolder, std::string& status,
                                              std::string& response, const std::string* content)
{
    status = "begin";
    response.clear();
    if (m_server.empty())
        return PostNoServer;
    if (!m_curl) {
        curlGlobalInitOnce();
        m_curl = curl_easy_init();
    }
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        log("PostFilesHTTP:: Error Connect!!!");
        return PostConnectFailed;
    }
    Upload u;
    long fileSize = 0;
    if (content) {
        u.content = content;
        fileSize = long(content->size());
    } else {
        u.file = std::fopen((localFolder + fileName).c_str(), "rb");
        if (!u.file)
            return PostFileUnreadable;
        std::fseek(u.file, 0, SEEK_END);
        fileSize = std::ftell(u.file);
        std::fseek(u.file, 0, SEEK_SET);
    }
    u.head = bodyHead(lastName(localFolder), fileName, remoteFolder);
    u.tail = bodyTail();
    u.timeoutMs = m_timeoutMs;
    u.cancel = m_cancel;

    const std::string url = "http://" + m_server + (m_path.rfind("/", 0) == 0 ? "" : "/") + m_path;
    const std::string contentType = std::string("Content-Type: multipart/form-data; boundary=") + kBoundary;
    curl_slist* headers = curl_slist_append(nullptr, contentType.c_str());
    headers = curl_slist_append(headers, "Accept: */*");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(u.head.size() + size_t(fileSize) + u.tail.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &u);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &u);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeoutMs));
    // Send and receive: no progress for the time-out ends the request.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &u);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (u.file)
        std::fclose(u.file);
    response = u.answer;
    if (rc != CURLE_OK) {
        if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST) {
            log("PostFilesHTTP:: Error Connect!!!");
            return PostConnectFailed;
        }
        if (u.readFailed)
            return PostFileUnreadable;
        if (u.cancelled)
            return PostCancelled;
        return rc == CURLE_OPERATION_TIMEDOUT || (rc == CURLE_ABORTED_BY_CALLBACK && u.stalled) ? PostTimedOut
                                                                                               : PostSendFailed;
    }
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    status = std::to_string(code);
    if (code >= 200 && code < 300)
        return PostOk;
    return code >= 500 ? PostServerError : PostRejected;
}

PostFilesHTTP::PostResult PostFilesHTTP::postWithRetries(const std::string& localFolder, const std::string& fileName,
                                                         std::string remoteFolder, std::string& status,
                                                         std::string& response, int attempts, int waitMs,
                                                         const std::string* content)
{
    for (char& c : remoteFolder)
        if (c == '\\')
            c = '/';
    PostResult r = PostNoServer;
    for (int i = 0; i < attempts; ++i) {
        if (m_cancel && m_cancel->load()) {
            r = PostCancelled;
            break;
        }
        r = post(localFolder, fileName, remoteFolder, status, response, content);
        if (!isTransient(r))
            break;
        if (i + 1 < attempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
    if (r != PostOk)
        logf3("PostFilesHTTP: Error. %s not uploaded: %s (http status %s)", fileName, resultText(r), status);
    return r;
}
