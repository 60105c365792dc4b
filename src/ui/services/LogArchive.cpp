#include "ui/services/LogArchive.h"

#include "core/Log.h"
#include "os/UserPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <zip.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBlockSize = 4096;
constexpr int kCompressionLevel = 9;
constexpr unsigned long kUtf8NamesFlag = 1ul << 11;

zipFile zipOf(void* handle)
{
    return static_cast<zipFile>(handle);
}

bool isExcludedName(const QString& name)
{
    return name.contains(".exe") || name.contains(".pkg");
}

QString withSlash(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + "/";
}

} // namespace

CZLib::~CZLib()
{
    close();
}

bool CZLib::open(const QString& path, int append)
{
    close();
    m_zip = zipOpen64(QFile::encodeName(path).constData(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    return m_zip != nullptr;
}

void CZLib::close()
{
    if (m_zip)
        zipClose(zipOf(m_zip), nullptr);
    m_zip = nullptr;
}

bool CZLib::addFile(const QString& path, const QString& prefix)
{
    if (!m_zip)
        return false;
    // Read through a descriptor that is no link and no special file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const QString name = prefix + path.section('/', -1);
    // The entry carries its file's time (local, as the archive's DOS date counts it).
    zip_fileinfo info{};
    std::tm local{};
    const std::time_t modified = st.st_mtime;
    if (localtime_r(&modified, &local)) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    if (zipOpenNewFileInZip4_64(zipOf(m_zip), name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, kCompressionLevel, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                nullptr, 0, 0, kUtf8NamesFlag, 0)
        != ZIP_OK) {
        ::close(fd);
        return false;
    }
    bool whole = true;
    char block[kBlockSize];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = whole && n == 0;
            break;
        }
        whole = whole && zipWriteInFileInZip(zipOf(m_zip), block, static_cast<unsigned>(n)) == ZIP_OK;
    }
    ::close(fd);
    return zipCloseFileInZip(zipOf(m_zip)) == ZIP_OK && whole;
}

bool CZLib::addFolder(const QString& folder, const QString& prefix)
{
    bool added = false;
    const QDir dir(folder);
    // Links are listed as what they are (System) and never followed.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            addFolder(folder + name + "/", prefix.isEmpty() ? name : prefix + "/" + name);
            continue;
        }
        if (isExcludedName(name))
            continue;
        if (addFile(folder + name, prefix.isEmpty() ? QString() : prefix + "/"))
            added = true;
    }
    return added;
}

namespace SaveLogs {

bool SaveAllLogs()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        desktop = QDir::homePath() + "/Desktop";
    QDir().mkpath(desktop);
    return SaveAllLogs(desktop, buildUserDataFolder());
}

bool SaveAllLogs(const QString& desktopFolder, const QString& userDataFolder)
{
    const QString archive = withSlash(desktopFolder) + kArchiveName;
    const QString partial = archive + ".part";
    log("SaveLogs::SaveAllLogs (" + QDateTime::currentDateTime().toString("MM.dd.yyyy hh:mm") + ")");
    QFile::remove(partial);
    CZLib zip;
    if (!zip.open(partial, 0))
        return false;
    const bool added = zip.addFolder(withSlash(userDataFolder), QString());
    zip.close();
    // The old archive goes only when the new one takes its place.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(archive).constData()) != 0) {
        QFile::remove(partial);
        return false;
    }
    return added;
}

} // namespace SaveLogs
