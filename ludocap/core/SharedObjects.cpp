#include "ludocap/core/SharedObjects.h"

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <linux/futex.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace ludocap {

namespace {
constexpr std::size_t kMaxNameLength = 200;

bool isPrivateFolder(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}
} // namespace

std::string privateFolder()
{
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        base = std::string(runtime) + "/strevix";
    else
        base = "/tmp/strevix-" + std::to_string(::getuid());
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(base) ? base + "/" : std::string();
}

bool isSafeObjectName(const char* name)
{
    if (!name || name[0] == '\0' || name[0] == '.')
        return false;
    std::size_t n = 0;
    for (; name[n] != '\0'; ++n) {
        if (n >= kMaxNameLength)
            return false;
        const char c = name[n];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::string objectPath(const char* name)
{
    if (!isSafeObjectName(name))
        return {};
    const std::string folder = privateFolder();
    return folder.empty() ? std::string() : folder + name;
}

bool objectSocketAddress(const char* name, sockaddr_un& address)
{
    const std::string path = objectPath(name);
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool SharedMapping::mapFd(int fd, std::size_t size, bool readOnly)
{
    void* data = ::mmap(nullptr, size, readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_data = data;
    m_size = size;
    return true;
}

namespace {
// A new memory file of size bytes labelled name, 0600 and sealed against any change of size, or -1.
int makeSealedFile(const char* name, std::size_t size)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the descriptor table shows for a memory file of that label.
std::string memoryFileLink(const char* name)
{
    return std::string("/memfd:") + name + " (deleted)";
}

std::string linkText(const std::string& path)
{
    char text[512];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    return n > 0 && static_cast<std::size_t>(n) < sizeof text ? std::string(text, static_cast<std::size_t>(n))
                                                              : std::string();
}

// Opens entry (a path under /proc/<pid>/fd/) anew; the descriptor only when it is the memory file
// labelled name (the number may have been closed and reused between the look and the open), else -1.
int openMemoryFileAt(const std::string& entry, const char* name, bool readOnly)
{
    const int fd = ::open(entry.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (linkText("/proc/self/fd/" + std::to_string(fd)) == memoryFileLink(name))
        return fd;
    ::close(fd);
    return -1;
}

// A new descriptor of the memory file labelled name among the descriptors of process pid, or -1.
int openMemoryFileOf(int pid, const char* name, bool readOnly)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    const std::string wanted = memoryFileLink(name);
    DIR* table = ::opendir(folder.c_str());
    if (!table)
        return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(table)) {
        if (entry->d_name[0] == '.' || linkText(folder + entry->d_name) != wanted)
            continue;
        found = openMemoryFileAt(folder + entry->d_name, name, readOnly);
        if (found >= 0)
            break;
    }
    ::closedir(table);
    return found;
}

// The text of a meeting file: where the creator holds the memory file, "<pid> <descriptor>".
std::string meetingText(int pid, int fd)
{
    return std::to_string(pid) + " " + std::to_string(fd) + "\n";
}

// Reads a meeting file: a small regular file of this user, open to nobody else. A file cut short
// or rewritten by someone else reads as no meeting (or names a descriptor that the checks refuse).
bool readMeeting(const std::string& path, int& pid, int& fd)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    struct stat st {};
    char text[64] = {};
    const bool fits = ::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                      (st.st_mode & 077) == 0 && st.st_size > 0 && st.st_size < static_cast<off_t>(sizeof text);
    const ssize_t n = fits ? ::read(file, text, sizeof text - 1) : -1;
    ::close(file);
    if (n <= 0)
        return false;
    char* end = nullptr;
    const long p = std::strtol(text, &end, 10);
    if (end == text || *end != ' ')
        return false;
    const char* second = end + 1;
    const long f = std::strtol(second, &end, 10);
    if (end == second || *end != '\n' || p <= 0 || p > INT32_MAX || f < 0 || f > INT32_MAX)
        return false;
    pid = static_cast<int>(p);
    fd = static_cast<int>(f);
    return true;
}

// Writes text as the meeting file path: whole or not at all (a file of its own, then renamed or
// linked into place). replace takes the place of an older one; otherwise an existing one stays.
bool writeMeeting(const std::string& folder, const char* name, const std::string& text, bool replace)
{
    static std::atomic<unsigned> serial {0};
    // A name that starts with '.' is no object's.
    const std::string draft = folder + "." + name + "." + std::to_string(::getpid()) + "." +
                              std::to_string(serial.fetch_add(1));
    const int file = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(file);
    const std::string path = folder + name;
    const bool placed = written && (replace ? ::rename(draft.c_str(), path.c_str()) == 0
                                            : ::link(draft.c_str(), path.c_str()) == 0);
    if (!replace || !placed)
        ::unlink(draft.c_str());
    return placed;
}

// The named mappings this process created and holds, for renewSharedNames.
struct Creators {
    std::mutex lock;
    std::vector<SharedMapping*> held;
};
Creators& creators()
{
    static auto& all = *new Creators; // kept until the process ends: closes may come late
    return all;
}

std::string meetingContent(const std::string& path)
{
    int pid = 0, fd = -1;
    return readMeeting(path, pid, fd) ? meetingText(pid, fd) : std::string();
}
} // namespace

bool SharedMapping::create(const char* name, std::size_t size, bool replaceStale)
{
    close();
    if (!isSafeObjectName(name) || size == 0)
        return false;
    const std::string folder = privateFolder();
    if (folder.empty())
        return false;
    const int fd = makeSealedFile(name, size);
    if (fd < 0 || !mapFd(fd, size))
        return false;
    const std::string meeting = meetingText(::getpid(), fd);
    if (!writeMeeting(folder, name, meeting, replaceStale)) {
        close();
        return false;
    }
    m_name = name;
    m_meeting = meeting;
    Creators& all = creators();
    const std::lock_guard<std::mutex> hold(all.lock);
    all.held.push_back(this);
    return true;
}

SealedOpen SharedMapping::mapSealed(int fd, const char* name, std::size_t minSize, bool exactSize, bool readOnly)
{
    struct stat st {};
    const bool fits = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                      (st.st_mode & 077) == 0 && st.st_size > 0 && static_cast<std::size_t>(st.st_size) >= minSize &&
                      (!exactSize || static_cast<std::size_t>(st.st_size) == minSize);
    if (!fits) {
        ::close(fd);
        return SealedOpen::Unfit;
    }
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) {
        ::close(fd);
        return SealedOpen::NotSealed;
    }
    if (!mapFd(fd, static_cast<std::size_t>(st.st_size), readOnly))
        return SealedOpen::Unmapped;
    m_name = name;
    return SealedOpen::Opened;
}

bool SharedMapping::open(const char* name, std::size_t minSize, bool exactSize, bool readOnly)
{
    close();
    const std::string path = objectPath(name);
    int pid = 0, descriptor = -1;
    if (path.empty() || !readMeeting(path, pid, descriptor))
        return false;
    const int fd =
        openMemoryFileAt("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor), name, readOnly);
    return fd >= 0 && mapSealed(fd, name, minSize, exactSize, readOnly) == SealedOpen::Opened;
}

bool SharedMapping::createSealed(const char* name, std::size_t size)
{
    close();
    if (!isSafeObjectName(name) || size == 0)
        return false;
    const int fd = makeSealedFile(name, size);
    if (fd < 0 || !mapFd(fd, size))
        return false;
    m_name = name;
    return true;
}

SealedOpen SharedMapping::openSealed(int ownerPid, const char* name, std::size_t minSize, bool exactSize,
                                     bool readOnly)
{
    close();
    if (ownerPid <= 0 || !isSafeObjectName(name))
        return SealedOpen::NotFound;
    const int fd = openMemoryFileOf(ownerPid, name, readOnly);
    if (fd < 0)
        return SealedOpen::NotFound;
    return mapSealed(fd, name, minSize, exactSize, readOnly);
}

void SharedMapping::close()
{
    if (!m_meeting.empty()) {
        Creators& all = creators();
        const std::lock_guard<std::mutex> hold(all.lock);
        std::erase(all.held, this);
    }
    if (m_data)
        ::munmap(m_data, m_size);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_data = nullptr;
    m_size = 0;
    m_name.clear();
    m_meeting.clear();
}

void SharedMapping::unlinkName()
{
    if (m_name.empty() || m_meeting.empty())
        return;
    const std::string path = objectPath(m_name.c_str());
    // A later creator of the name has its own meeting file there: that one stays.
    if (!path.empty() && meetingContent(path) == m_meeting)
        ::unlink(path.c_str());
}

bool SharedMapping::renewName()
{
    if (m_name.empty() || m_meeting.empty() || m_data == nullptr)
        return false;
    const std::string path = objectPath(m_name.c_str());
    int pid = 0, fd = -1;
    if (path.empty() || readMeeting(path, pid, fd))
        return false; // still ours, or a later creator's
    const std::string folder = privateFolder();
    return !folder.empty() && writeMeeting(folder, m_name.c_str(), m_meeting, true);
}

int renewSharedNames()
{
    Creators& all = creators();
    const std::lock_guard<std::mutex> hold(all.lock);
    int renewed = 0;
    for (SharedMapping* mapping : all.held)
        renewed += mapping->renewName() ? 1 : 0;
    return renewed;
}

struct NamedEvent::State {
    static constexpr uint32_t kMagic = 0x4c444556; // "LDEV"
    std::atomic<uint32_t> magic;
    uint32_t manualReset;
    uint32_t signalled; // also the word a wait sleeps on
    uint32_t reserved;
    pthread_mutex_t mutex;
    pthread_cond_t cond; // kept for the layout: a wait sleeps on signalled, never with the mutex
};

namespace {
timespec clockIn(clockid_t clock, unsigned ms)
{
    timespec t {};
    ::clock_gettime(clock, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

int64_t monotonicMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::atomic_ref<uint32_t> word(uint32_t& field)
{
    return std::atomic_ref<uint32_t>(field);
}

// Sleeps until *address is no longer expected, a wake, or ms have passed (any process).
void sleepOnWord(uint32_t* address, uint32_t expected, unsigned ms)
{
    const timespec relative {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    ::syscall(SYS_futex, address, FUTEX_WAIT, expected, &relative, nullptr, 0);
}

void wakeOnWord(uint32_t* address, int count)
{
    ::syscall(SYS_futex, address, FUTEX_WAKE, count, nullptr, nullptr, 0);
}

std::string eventFileName(const char* name)
{
    return std::string("event-") + (name ? name : "");
}
} // namespace

bool lockSharedMutex(pthread_mutex_t* mutex, unsigned ms)
{
    // Free at once in the ordinary case; a holder that died is found there too.
    int rc = ::pthread_mutex_trylock(mutex);
    if (rc == EBUSY) {
#if defined(__SANITIZE_THREAD__)
        // The thread checker knows the timed lock, not the clock lock.
        const timespec deadline = clockIn(CLOCK_REALTIME, ms);
        rc = ::pthread_mutex_timedlock(mutex, &deadline);
#else
        const timespec deadline = clockIn(CLOCK_MONOTONIC, ms);
        rc = ::pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
#endif
    }
    if (rc == EOWNERDEAD) {
        // The one word the mutex guards is never left half-written.
        ::pthread_mutex_consistent(mutex);
        return true;
    }
    return rc == 0;
}

bool NamedEvent::create(const char* name, bool manualReset, bool initiallySet)
{
    static_assert(offsetof(State, mutex) == kMutexOffset);
    close();
    if (!m_mapping.create(eventFileName(name).c_str(), sizeof(State), true))
        return false;
    auto* state = static_cast<State*>(m_mapping.data());
    pthread_mutexattr_t mutexAttr;
    ::pthread_mutexattr_init(&mutexAttr);
    ::pthread_mutexattr_setpshared(&mutexAttr, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&mutexAttr, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&state->mutex, &mutexAttr);
    ::pthread_mutexattr_destroy(&mutexAttr);
    pthread_condattr_t condAttr;
    ::pthread_condattr_init(&condAttr);
    ::pthread_condattr_setpshared(&condAttr, PTHREAD_PROCESS_SHARED);
    ::pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
    ::pthread_cond_init(&state->cond, &condAttr);
    ::pthread_condattr_destroy(&condAttr);
    state->manualReset = manualReset ? 1 : 0;
    word(state->signalled).store(initiallySet ? 1 : 0);
    state->magic.store(State::kMagic, std::memory_order_release);
    m_state = state;
    m_owner = true;
    m_retryAt.store(0);
    return true;
}

bool NamedEvent::open(const char* name)
{
    close();
    if (!m_mapping.open(eventFileName(name).c_str(), sizeof(State), true))
        return false;
    auto* state = static_cast<State*>(m_mapping.data());
    if (state->magic.load(std::memory_order_acquire) != State::kMagic) {
        m_mapping.close();
        return false;
    }
    m_state = state;
    m_owner = false;
    m_retryAt.store(0);
    return true;
}

void NamedEvent::close()
{
    if (m_owner)
        m_mapping.unlinkName();
    m_mapping.close();
    m_state = nullptr;
    m_owner = false;
}

bool NamedEvent::stuck() const
{
    return m_retryAt.load() > monotonicMs();
}

bool NamedEvent::lock(unsigned ms)
{
    if (!m_state || stuck())
        return false;
    if (lockSharedMutex(&m_state->mutex, ms))
        return true;
    m_retryAt.store(monotonicMs() + kStuckRetryMs);
    return false;
}

void NamedEvent::unlock()
{
    ::pthread_mutex_unlock(&m_state->mutex);
}

bool NamedEvent::set()
{
    if (!lock(kLockPatienceMs))
        return false;
    word(m_state->signalled).store(1);
    const bool all = m_state->manualReset != 0;
    unlock();
    wakeOnWord(&m_state->signalled, all ? INT_MAX : 1);
    return true;
}

bool NamedEvent::reset()
{
    if (!lock(kLockPatienceMs))
        return false;
    word(m_state->signalled).store(0);
    unlock();
    return true;
}

EventWait NamedEvent::waitFor(unsigned ms)
{
    if (!m_state)
        return EventWait::NotSet;
    const int64_t deadline = monotonicMs() + ms;
    for (;;) {
        if (!lock(kLockPatienceMs))
            return EventWait::Stuck;
        const bool got = word(m_state->signalled).load() != 0;
        if (got && !m_state->manualReset)
            word(m_state->signalled).store(0);
        unlock();
        if (got)
            return EventWait::Set;
        const int64_t left = deadline - monotonicMs();
        if (left <= 0)
            return EventWait::NotSet;
        // A set between the unlock and the sleep changed the word: the sleep ends at once.
        sleepOnWord(&m_state->signalled, 0, static_cast<unsigned>(left));
    }
}

uint32_t nextHandleId()
{
    static std::atomic<uint32_t> next {0};
    uint32_t id = next.fetch_add(1) + 1;
    if (id == 0)
        id = next.fetch_add(1) + 1;
    return id;
}

} // namespace ludocap
