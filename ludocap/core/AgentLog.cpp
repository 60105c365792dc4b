#include "ludocap/core/AgentLog.h"

#include "ludocap/core/SharedSection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ludocap {
namespace {
DebugOutput g_debugOutput = nullptr;
char g_logExeName[260] = "";

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}
} // namespace

void setDebugOutput(DebugOutput output)
{
    g_debugOutput = output;
}

void setLogExeName(const char* name)
{
    copyFieldText(g_logExeName, sizeof g_logExeName, name ? name : "");
}

const char* logExeName()
{
    return g_logExeName;
}

std::string agentLogFolder()
{
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (home && home[0] == '/')
        base = std::string(home) + "/.local/share";
    else
        return {};
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string strevix = base + "/Strevix";
    ::mkdir(base.c_str(), 0700);
    ::mkdir(strevix.c_str(), 0700);
    const std::string folder = strevix + "/GameCapture";
    ::mkdir(folder.c_str(), 0700); // a failure is ignored: the writes then fail quietly
    return folder + "/";
}

long lastErrorCode(long fallback)
{
    const long error = errno;
    if (error == 0)
        return fallback;
    return static_cast<long>(static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu)));
}

long appendSharedLog(const char* text, const char* exeName, const std::string& folder)
{
    const std::string dir = folder.empty() ? agentLogFolder() : folder;
    if (dir.empty())
        return 0;
    char date[64];
    char clock[64];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%d %b %Y", &local);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    char line[323];
    std::snprintf(line, sizeof line, "%s (%s) : %s%s", date, clock, text ? text : "", exeName ? exeName : "");
    const std::string path = dir + "Ludocap.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return lastErrorCode(static_cast<long>(static_cast<int32_t>(0x80070004u)));
    // Every process appends to this one file: a writer that finds it held drops its line.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return static_cast<long>(static_cast<int32_t>(0x80070020u));
    }
    writeAll(fd, line, std::strlen(line));
    writeAll(fd, "\r\n", 2);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return 0;
}
} // namespace ludocap

bool CLogBase::IsLogged(unsigned long, LOGL_TYPE) const
{
    return true;
}

int CLogBase::EventStr(unsigned long group, LOGL_TYPE level, const char* text)
{
    if (!IsLogged(group, level))
        return -1;
    if (!text || text[0] == '\0')
        return 0;
    if (ludocap::g_debugOutput) {
        std::string out = level >= LOGL_ERROR ? "ERROR:" : "";
        out += text;
        const std::size_t n = out.size();
        if ((group & kLogGroupLineEnd) && out[n - 1] != '\r' && out[n - 1] != '\n')
            out += "\r\n";
        ludocap::g_debugOutput(out.c_str());
    }
    return 0;
}

int CLogBase::VEvent(unsigned long group, LOGL_TYPE level, const char* format, va_list args)
{
    if (!IsLogged(group, level))
        return 0;
    char text[kFormatLimit + 1];
    std::vsnprintf(text, sizeof text, format, args);
    return EventStr(group, level, text);
}

int CLogBase::Event(unsigned long group, LOGL_TYPE level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int rc = VEvent(group, level, format, args);
    va_end(args);
    return rc;
}

int CLogBase::VDebugEvent(unsigned long group, LOGL_TYPE level, const char* format, va_list args)
{
    char text[kFormatLimit + 1];
    std::vsnprintf(text, sizeof text, format, args);
    if (ludocap::g_debugOutput && text[0] != '\0') {
        std::string out = level >= LOGL_ERROR ? "ERROR:" : "";
        out += text;
        if ((group & kLogGroupLineEnd) && out.back() != '\n' && out.back() != '\r')
            out += "\r\n";
        ludocap::g_debugOutput(out.c_str());
    }
    return 0;
}

void CLogBase::Assert_CheckFail(const char* expression, const char* file, unsigned line)
{
    Event(1, LOGL_ASSERT, "Assert Fail:'%s' file '%s', line %u\r\n", expression, file, line);
}

CLogFiltered::CLogFiltered(unsigned long mask, LOGL_TYPE level)
{
    m_filter.put_LogGroupMask(mask);
    m_filter.put_LogLevel(level);
    if (!g_pLog)
        g_pLog = this;
}

CLogFiltered::~CLogFiltered()
{
    m_filter.put_LogLevel(LOGL_DESTROYED);
}

CKestruneLogFile::CKestruneLogFile()
    : CLogFiltered(0x7FFFFFFFul, LOGL_INFO)
{
    g_pLog = this;
}

CKestruneLogFile::~CKestruneLogFile()
{
    CloseLogFile();
    if (g_pLog == this)
        g_pLog = nullptr;
}

long CKestruneLogFile::OpenLogFile(const char* path)
{
    if (m_file.IsValidHandle()) {
        Debug_Info("Closing log.\r\n");
        m_file.CloseHandle();
    }
    errno = 0;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return ludocap::lastErrorCode(static_cast<long>(static_cast<int32_t>(0x80070052u)));
    m_file.AttachHandle(fd);
    return 0;
}

void CKestruneLogFile::CloseLogFile()
{
    if (!m_file.IsValidHandle())
        return;
    Debug_Info("Closing log.\r\n");
    m_file.CloseHandle();
}

std::string CKestruneLogFile::writeLine(const char* text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char clock[12];
    std::snprintf(clock, sizeof clock, "%d:%d:%d", local.tm_hour % 100, local.tm_min % 100, local.tm_sec % 100);
    char line[kLineLimit + 3];
    int n = std::snprintf(line, kLineLimit + 1, "GCapture-%s:%s:%s", clock, ludocap::logExeName(), text);
    n = n < 0 ? 0 : n > kLineLimit ? kLineLimit : n;
    std::string written(line, static_cast<std::size_t>(n));
    if (n == 0 || (line[n - 1] != '\n' && line[n - 1] != '\r')) {
        line[n++] = '\r';
        line[n++] = '\n';
    }
    if (m_file.IsValidHandle())
        ludocap::writeAll(m_file.get(), line, static_cast<std::size_t>(n));
    return written;
}

int CKestruneLogFile::EventStr(unsigned long group, LOGL_TYPE level, const char* text)
{
    text = text ? text : "";
    const long now = m_clock ? m_clock() : static_cast<long>(std::time(nullptr));
    if (std::strncmp(text, m_last, kLineLimit) == 0) {
        if (++m_repeats == 1)
            m_repeatsSince = now;
        if (now - m_repeatsSince >= kRepeatReportSeconds) {
            char count[64];
            std::snprintf(count, sizeof count, "(the line above came %ld more times)", m_repeats);
            writeLine(count);
            m_repeats = 0;
        }
        return 0;
    }
    if (m_repeats > 0) {
        char count[64];
        std::snprintf(count, sizeof count, "(the line above came %ld more times)", m_repeats);
        writeLine(count);
        m_repeats = 0;
    }
    copyFieldText(m_last, sizeof m_last, text);
    return CLogFiltered::EventStr(group, level, writeLine(text).c_str());
}

CLogBase* g_pLog = nullptr;
CKestruneLogFile g_Log __attribute__((init_priority(200)));

namespace {
int debugEvent(LOGL_TYPE level, const char* format, va_list args)
{
    if ((level == LOGL_INFO || level == LOGL_TRACE) && sg_SharedFrame->m_bDebugLog == 0)
        return 0;
    if (g_pLog)
        return g_pLog->VEvent(kLogGroupDebug, level, format, args);
    return CLogBase::VDebugEvent(kLogGroupDebug, level, format, args);
}
} // namespace

#define LUDOCAP_DEBUG_EVENT(level)              \
    va_list args;                               \
    va_start(args, format);                     \
    const int rc = debugEvent(level, format, args); \
    va_end(args);                               \
    return rc

int Debug_Error(const char* format, ...) { LUDOCAP_DEBUG_EVENT(LOGL_ERROR); }
int Debug_Warn(const char* format, ...) { LUDOCAP_DEBUG_EVENT(LOGL_WARNING); }
int Debug_Info(const char* format, ...) { LUDOCAP_DEBUG_EVENT(LOGL_INFO); }
int Debug_Trace(const char* format, ...) { LUDOCAP_DEBUG_EVENT(LOGL_TRACE); }
#undef LUDOCAP_DEBUG_EVENT
