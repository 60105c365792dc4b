#include "core/LogFile.h"

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LogFile::~LogFile()
{
    close();
}

std::string LogFile::oldGenerationName(const std::string& path)
{
    return path + "_old.log";
}

std::FILE* LogFile::openFile(const char* path)
{
    // Mode "a+", but a new file is readable by its owner only and the handle does not leak
    // into the programs we start.
    const int fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "a+");
    if (!file)
        ::close(fd);
    return file;
}

bool LogFile::open(const char* path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_path.clear();
    if (!path || !*path)
        return false;
    m_file = openFile(path);
    if (m_file)
        m_path = path;
    return m_file != nullptr;
}

void LogFile::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_path.clear();
}

void LogFile::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        std::fflush(m_file);
}

bool LogFile::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file != nullptr;
}

std::string LogFile::path() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

bool LogFile::echoAskedByEnvironment()
{
    const char* asked = std::getenv("STREVIX_LOG_TO_TERMINAL");
    return asked && *asked && std::strcmp(asked, "0") != 0;
}

void LogFile::setStderrEcho(bool echo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echo = echo;
}

void LogFile::rotateIfNeeded()
{
    struct stat info {};
    if (fstat(fileno(m_file), &info) != 0 || info.st_size <= rotationLimit)
        return;
    std::fclose(m_file);
    const std::string old = oldGenerationName(m_path);
    std::remove(old.c_str());
    std::rename(m_path.c_str(), old.c_str());
    m_file = openFile(m_path.c_str());
}

void LogFile::write(const std::string& stampedLine, const char* levelName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Warnings and assertions are told on the terminal in any case (an assertion may end the
    // program); the INFO lines only when asked.
    if (m_echo || std::strcmp(levelName, "INFO") != 0) {
        std::string line = stampedLine;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    // A file lost by a failed reopen is opened again on a later line.
    if (!m_file && !m_path.empty())
        m_file = openFile(m_path.c_str());
    if (!m_file)
        return;
    rotateIfNeeded();
    if (!m_file)
        return;
    std::fprintf(m_file, "%s - %s\n", levelName, stampedLine.c_str());
    std::fflush(m_file);
}
