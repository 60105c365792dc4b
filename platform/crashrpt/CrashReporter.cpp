#include "platform/crashrpt/CrashReporter.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace crashrpt {
namespace {

constexpr int kPathMax = 1024;
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Everything the handler needs is copied here at install time: it may not allocate.
struct State {
    char name[128];
    char version[64];
    char reportRoot[kPathMax];
    char dataFolder[kPathMax];
    struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
};
State g_state;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_reporting{false};

bool copyText(char* to, int size, const char* from)
{
    const std::size_t length = std::strlen(from);
    if (length + 1 > static_cast<std::size_t>(size))
        return false;
    std::memcpy(to, from, length + 1);
    return true;
}

// Small async-signal-safe text helpers.
void append(char* to, int size, const char* text)
{
    std::size_t used = std::strlen(to);
    for (; *text && used + 1 < static_cast<std::size_t>(size); ++text)
        to[used++] = *text;
    to[used] = '\0';
}

void appendNumber(char* to, int size, long long value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    char text[26];
    int k = 0;
    if (negative)
        text[k++] = '-';
    while (n)
        text[k++] = digits[--n];
    text[k] = '\0';
    append(to, size, text);
}

void writeAll(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool isReportFile(const char* name)
{
    const std::size_t length = std::strlen(name);
    auto endsWith = [&](const char* suffix) {
        const std::size_t s = std::strlen(suffix);
        return length >= s && std::strcmp(name + length - s, suffix) == 0;
    };
    return endsWith(".log") || endsWith(".xml");
}

void copyFile(const char* from, const char* to)
{
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out >= 0) {
        char buffer[8192];
        ssize_t n;
        while ((n = ::read(in, buffer, sizeof buffer)) > 0)
            if (::write(out, buffer, static_cast<std::size_t>(n)) != n)
                break;
        ::close(out);
    }
    ::close(in);
}

// The entries of a directory as the kernel gives them, read into a buffer on the stack: a
// directory stream would allocate, and the crash may have come while the allocator held its lock.
struct DirectoryEntry {
    ino64_t inode;
    off64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

void copyFolder(const char* folder, const char* prefix, const char* report, int depth)
{
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    alignas(DirectoryEntry) char entries[4096];
    long got;
    while ((got = ::syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0) {
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(entries + at);
            at += entry->length;
            const char* name = entry->name;
            if (name[0] == '.')
                continue;
            struct stat info{};
            if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            char from[kPathMax] = "";
            append(from, kPathMax, folder);
            append(from, kPathMax, "/");
            append(from, kPathMax, name);
            if (S_ISDIR(info.st_mode)) {
                if (depth == 0 && std::strcmp(from, g_state.reportRoot) != 0) {
                    char sub[kPathMax] = "";
                    append(sub, kPathMax, prefix);
                    append(sub, kPathMax, name);
                    append(sub, kPathMax, "_");
                    copyFolder(from, sub, report, 1);
                }
                continue;
            }
            if (!S_ISREG(info.st_mode) || !isReportFile(name))
                continue;
            char to[kPathMax] = "";
            append(to, kPathMax, report);
            append(to, kPathMax, "/");
            append(to, kPathMax, prefix);
            append(to, kPathMax, name);
            copyFile(from, to);
        }
    }
    ::close(dir);
}

int reportInto(int signal, char* folder, int folderSize)
{
    char report[kPathMax] = "";
    append(report, kPathMax, g_state.reportRoot);
    ::mkdir(g_state.reportRoot, 0700);
    append(report, kPathMax, "/");
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    appendNumber(report, kPathMax, now.tv_sec);
    append(report, kPathMax, "-");
    appendNumber(report, kPathMax, ::getpid());
    if (::mkdir(report, 0700) != 0)
        return 0;

    char path[kPathMax] = "";
    append(path, kPathMax, report);
    append(path, kPathMax, "/crash.txt");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char line[512] = "";
        append(line, sizeof line, "Error Report from ");
        append(line, sizeof line, g_state.name);
        append(line, sizeof line, " ");
        append(line, sizeof line, g_state.version);
        append(line, sizeof line, "\nsignal: ");
        appendNumber(line, sizeof line, signal);
        append(line, sizeof line, "\nbacktrace:\n");
        writeAll(fd, line);
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    copyFolder(g_state.dataFolder, "", report, 0);
    if (folder && folderSize > 0) {
        folder[0] = '\0';
        append(folder, folderSize, report);
    }
    return static_cast<int>(std::strlen(report));
}

// The signal stack of one thread: made when the thread asks for it, given back as it ends.
constexpr std::size_t kSignalStackSize = 256 * 1024;

class SignalStack {
public:
    ~SignalStack() { release(); }

    bool setUp()
    {
        if (m_memory)
            return true;
        void* memory = ::mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return false;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kSignalStackSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, kSignalStackSize);
            return false;
        }
        m_memory = memory;
        return true;
    }

    void release()
    {
        if (!m_memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(m_memory, kSignalStackSize);
        m_memory = nullptr;
    }

private:
    void* m_memory = nullptr;
};

thread_local SignalStack t_signalStack;

void onFatalSignal(int signal)
{
    if (!g_reporting.exchange(true))
        reportInto(signal, nullptr, 0);
    // Back to the handler that was there before, then die of the same signal.
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        if (kSignals[i] == signal)
            ::sigaction(signal, &g_state.previous[i], nullptr);
    ::raise(signal);
}

} // namespace

int install(const InstallInfo& info)
{
    if (!info.reportRoot || !*info.reportRoot || !info.dataFolder || !*info.dataFolder)
        return -1;
    if (!copyText(g_state.name, sizeof g_state.name, info.applicationName ? info.applicationName : "") ||
        !copyText(g_state.version, sizeof g_state.version, info.applicationVersion ? info.applicationVersion : "") ||
        !copyText(g_state.reportRoot, kPathMax, info.reportRoot) ||
        !copyText(g_state.dataFolder, kPathMax, info.dataFolder))
        return -1;
    // backtrace() loads its helper library on first use: do that now, not in the handler.
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction action{};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    t_signalStack.setUp(); // without one, reports still come from every crash but an overflow
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &action, &g_state.previous[i]);
    g_installed = true;
    return 0;
}

int uninstall()
{
    if (!g_installed.exchange(false))
        return 0;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
    return 0;
}

bool isInstalled()
{
    return g_installed;
}

int installToCurrentThread()
{
    sigset_t fatal;
    sigemptyset(&fatal);
    for (const int signal : kSignals)
        sigaddset(&fatal, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &fatal, nullptr);
    return t_signalStack.setUp() ? 0 : -1;
}

int uninstallFromCurrentThread()
{
    t_signalStack.release();
    return 0;
}

int writeReport(int signal, char* folder, int folderSize)
{
    if (!g_installed)
        return 0;
    return reportInto(signal, folder, folderSize);
}

} // namespace crashrpt
