#include "os/UserPaths.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString buildUserDataFolder()
{
    QString base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base = QString::fromLocal8Bit(xdg);
    } else {
        const char* home = std::getenv("HOME");
        base = (home && home[0] == '/' ? QString::fromLocal8Bit(home) : QDir::homePath())
               + QStringLiteral("/.local/share");
    }
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/Strevix/");
}

QString getUserDataFolder()
{
    return buildUserDataFolder();
}

namespace {

// The folder above path ("/" above "/a"), empty above "/" and above a name without one.
std::string parentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path == "/")
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The nearest existing folder at or above path belongs to another user.
bool ownedByAnother(const std::string& path)
{
    struct stat info {};
    for (std::string at = path; !at.empty(); at = parentOf(at))
        if (::stat(at.c_str(), &info) == 0)
            return info.st_uid != ::geteuid();
    return false;
}

FolderCheck failed(FolderCheck::Step step, int error, const std::string& path)
{
    FolderCheck check;
    check.step = step;
    check.error = error;
    check.otherOwner = (error == EACCES || error == EPERM) && ownedByAnother(path);
    return check;
}

// mkdir -p, 0700: 0, or the errno of the first folder that could not be made (ENOTDIR when
// something else is in the place of one).
int makeFolders(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (const std::string parent = parentOf(path); !parent.empty())
        if (const int error = makeFolders(parent))
            return error;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

} // namespace

FolderCheck prepareUserFolder(const QString& folder)
{
    using Step = FolderCheck::Step;
    std::string path = QFile::encodeName(QDir::cleanPath(folder)).toStdString();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        return failed(Step::NotAFolder, ENOTDIR, path);
    if (const int error = makeFolders(path))
        return failed(Step::Create, error, path);

    const int listing = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return failed(Step::Read, errno, path);
    ::close(listing);

    const std::string probe = path + "/.strevix-probe-" + std::to_string(::getpid());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(probe.c_str()) == 0) // left by a run that was killed
        fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(Step::Write, errno, path);
    const char byte = 0;
    int error = ::write(fd, &byte, 1) == 1 ? 0 : (errno ? errno : ENOSPC);
    if (::close(fd) != 0 && !error)
        error = errno;
    ::unlink(probe.c_str());
    if (error)
        return failed(Step::Write, error, path);
    return {};
}
