#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// One log file with its rotation: the stamped lines of one process. The process log
// (core/Log.h) keeps one instance; tests make their own and may replace how the file is
// opened.
class LogFile {
public:
    static constexpr long rotationLimit = 5242880; // bytes; rotated when strictly greater

    LogFile() = default;
    virtual ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Closes any open file and opens path for appending; the path is kept only when the open
    // succeeded.
    bool open(const char* path);
    void close();
    void flush();

    // Writes one line: the stamped text to stderr (when echo is on) and
    // "<levelName> - <stampedLine>" to the file, after rotating the file when it has grown past
    // the limit. After a failed reopen the open is retried on each later line.
    void write(const std::string& stampedLine, const char* levelName);

    bool isOpen() const;
    std::string path() const;
    // The echo to stderr is off unless the environment asks for it with
    // STREVIX_LOG_TO_TERMINAL=1 (a show writes tens of kilobytes a second); WARNING and
    // ASSERT lines are echoed always.
    void setStderrEcho(bool echo);
    static bool echoAskedByEnvironment();

    // Name of the older generation: the whole path followed by "_old.log".
    static std::string oldGenerationName(const std::string& path);

protected:
    // Opens the file for appending (created 0600 when missing); tests override it to simulate
    // failures.
    virtual std::FILE* openFile(const char* path);

private:
    void rotateIfNeeded();

    mutable std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    std::string m_path;
    bool m_echo = echoAskedByEnvironment();
};
