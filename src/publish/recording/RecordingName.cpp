#include "publish/recording/RecordingName.h"

#include "core/DebugLog.h"
#include "core/Log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kLockPrefix = ".";
constexpr std::string_view kLockSuffix = ".lock";
// A lock file made without O_TMPFILE is flocked just after its creation, then given its
// holder's process id: an empty one nobody holds is being made unless it is older than this.
constexpr time_t kLockBeingMadeSeconds = 10;

std::mutex g_mutex;
std::set<std::string>& heldNames()
{
    static std::set<std::string> names;
    return names;
}

enum class Made { Locked, Exists, Failed };

void writeHolder(int fd)
{
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::write(fd, pid.data(), pid.size()) < 0) {
        // The pid is for a person looking at the folder; the flock is what holds the name.
    }
}

// Puts the lock file there, flocked by the caller (fd), unless one is there already.
Made makeLock(const std::string& lock, int& fd)
{
    fd = -1;
    const std::string folder = std::filesystem::path(lock).parent_path().string();
    // Whole from the start: flocked and filled while nameless, then linked in under its name.
    const int tmp = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (tmp >= 0) {
        ::flock(tmp, LOCK_EX);
        writeHolder(tmp);
        const std::string self = "/proc/self/fd/" + std::to_string(tmp);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, lock.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            fd = tmp;
            return Made::Locked;
        }
        const int error = errno;
        ::close(tmp);
        if (error == EEXIST)
            return Made::Exists;
    }
    // A file system without nameless files: created exclusively, then flocked.
    const int made = ::open(lock.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (made < 0)
        return errno == EEXIST ? Made::Exists : Made::Failed;
    ::flock(made, LOCK_EX);
    writeHolder(made);
    fd = made;
    return Made::Locked;
}

bool sameFile(int fd, const std::string& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

enum class Probe { NoLock, Held, Stale };

// Who holds the lock file: nobody has one, a live process, or nobody (the caller holds it now, fd).
Probe probeLock(const std::string& lock, int& fd)
{
    fd = -1;
    for (int tries = 0; tries < 8; ++tries) {
        const int open = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (open < 0) {
            if (errno == ENOENT)
                return Probe::NoLock;
            return Probe::Held; // there, and not ours to judge
        }
        if (::flock(open, LOCK_EX | LOCK_NB) != 0) {
            ::close(open);
            return Probe::Held;
        }
        if (!sameFile(open, lock)) {
            ::close(open); // let go (or replaced) as it was looked at: look again
            continue;
        }
        struct stat st {};
        if (::fstat(open, &st) == 0 && st.st_size == 0 && std::time(nullptr) - st.st_mtime < kLockBeingMadeSeconds) {
            ::close(open);
            return Probe::Held;
        }
        fd = open;
        return Probe::Stale;
    }
    return Probe::Held;
}

void dropLock(const std::string& lock, int fd)
{
    if (fd < 0)
        return;
    if (sameFile(fd, lock))
        ::unlink(lock.c_str());
    ::close(fd);
}

bool existsOnDisk(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

} // namespace

std::string RecordingName::lockPath(const std::string& path)
{
    const std::filesystem::path p(path);
    const std::string name = std::string(kLockPrefix) + p.filename().string() + std::string(kLockSuffix);
    return p.has_parent_path() ? (p.parent_path() / name).string() : name;
}

bool RecordingName::isLockFile(const std::string& file, std::string* recording)
{
    const std::filesystem::path p(file);
    const std::string name = p.filename().string();
    if (name.size() <= kLockPrefix.size() + kLockSuffix.size() || name.compare(0, kLockPrefix.size(), kLockPrefix) != 0 ||
        name.compare(name.size() - kLockSuffix.size(), kLockSuffix.size(), kLockSuffix) != 0)
        return false;
    if (recording) {
        const std::string held = name.substr(kLockPrefix.size(), name.size() - kLockPrefix.size() - kLockSuffix.size());
        *recording = p.has_parent_path() ? (p.parent_path() / held).string() : held;
    }
    return true;
}

std::unique_ptr<RecordingName> RecordingName::claim(const std::string& stem, const std::string& extension)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int n = 1;; ++n) {
        std::string suffix = n == 1 ? std::string() : "_" + std::to_string(n);
        std::string path = stem + suffix + extension;
        if (heldNames().count(path) || existsOnDisk(path))
            continue;
        int fd = -1;
        const Made made = makeLock(lockPath(path), fd);
        if (made == Made::Exists)
            continue; // another studio's, or one whose holder died (recovery takes it back)
        if (made == Made::Locked && existsOnDisk(path)) {
            // Written whole and let go by another process since the look above.
            dropLock(lockPath(path), fd);
            continue;
        }
        if (made == Made::Failed)
            logf1("RecordingName: Error. Can't put the lock file beside %s; the name is held in this program only",
                  path);
        heldNames().insert(path);
        return std::unique_ptr<RecordingName>(new RecordingName(std::move(path), std::move(suffix), fd));
    }
}

std::unique_ptr<RecordingName> RecordingName::takeBack(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (heldNames().count(path))
        return nullptr;
    const std::string lockFile = lockPath(path);
    for (int tries = 0; tries < 8; ++tries) {
        int fd = -1;
        const Probe probe = probeLock(lockFile, fd);
        if (probe == Probe::Held)
            return nullptr;
        if (probe == Probe::NoLock) {
            const Made made = makeLock(lockFile, fd);
            if (made == Made::Exists)
                continue; // just taken: look at it again
            // A folder that takes no lock file takes no recovered file either; the recovery says so.
        }
        heldNames().insert(path);
        return std::unique_ptr<RecordingName>(new RecordingName(path, std::string(), fd));
    }
    return nullptr;
}

RecordingName::~RecordingName()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    heldNames().erase(m_path);
    dropLock(lockPath(m_path), m_lockFd);
}

bool RecordingName::isHeld(const std::string& path)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (heldNames().count(path))
            return true;
    }
    int fd = -1;
    const Probe probe = probeLock(lockPath(path), fd);
    if (fd >= 0)
        ::close(fd);
    return probe == Probe::Held;
}
