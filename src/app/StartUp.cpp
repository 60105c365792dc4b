#include "app/StartUp.h"

#include "app/GlobalCommander.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "os/SystemHelpers.h"
#include "os/Thread.h"
#include "os/UserPaths.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "core/settings/XMLManager.h"
#include "ui/services/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int g_lockFd = -1;

bool tryLock(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // no lock file can be made: do not keep the user out
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    g_lockFd = fd;
    return true;
}
} // namespace

std::string getApplicationDirStd()
{
    return QCoreApplication::applicationDirPath().toStdString();
}

bool isAnotherInstanceRunning(const QString& userDataFolder, bool waitForOld, int waitMs)
{
    QDir().mkpath(userDataFolder);
    ::chmod(QFile::encodeName(userDataFolder).constData(), 0700);
    const QString path = QDir(userDataFolder).filePath("strevix.lock");
    if (g_lockFd >= 0)
        return false;
    for (int waited = 0;; waited += 100) {
        if (tryLock(path))
            return false;
        if (!waitForOld || waited >= waitMs)
            return true;
        QThread::msleep(100);
    }
}

void releaseInstanceLock()
{
    if (g_lockFd >= 0) {
        ::close(g_lockFd);
        g_lockFd = -1;
    }
}

bool copyFileIfNeeded(const QString& source, const QString& target, bool overwrite)
{
    if (!overwrite && QFileInfo::exists(target))
        return true;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        log(QString("copyFileIfNeeded: cannot read %1").arg(source));
        return QFileInfo::exists(target);
    }
    const QByteArray bytes = in.readAll();
    // A file that replaces one is written beside it, flushed to the disk and renamed over it.
    // One where none was is only renamed into place: a crash that loses it leaves the file
    // missing or damaged, and the next start copies the shipped one again (a first start
    // saves a flush a file).
    if (!QFileInfo::exists(target)) {
        const QString beside = target + ".new";
        QFile out(beside);
        const bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
        out.close();
        if (written && ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(target).constData()) == 0)
            return true;
        QFile::remove(beside);
        log(QString("copyFileIfNeeded: cannot write %1").arg(target));
        return QFileInfo::exists(target);
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit()) {
        log(QString("copyFileIfNeeded: cannot write %1").arg(target));
        return QFileInfo::exists(target);
    }
    return true;
}

namespace {

// Whether a settings section (or an element of one) holds a value: text in any of its elements.
// The readers of keys without a default leave an empty element for each key they read that the
// file lacks: those are no values of the user's.
bool holdsValue(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) &&
            !QString::fromUtf8(child.value()).trimmed().isEmpty())
            return true;
        if (child.type() == pugi::node_element && holdsValue(child))
            return true;
    }
    return false;
}

// Writes the document over target through a file beside it and a rename.
bool saveSettingsDocument(const pugi::xml_document& document, const QString& target)
{
    const QString temporary = target + ".new";
    if (!document.save_file(QFile::encodeName(temporary).constData(), "\t", pugi::format_default,
                            pugi::encoding_utf8) ||
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

QStringList takeShippedSectionsWithoutValues(const QString& source, const QString& target)
{
    pugi::xml_document shipped, user;
    if (!shipped.load_file(QFile::encodeName(source).constData(), pugi::parse_default | pugi::parse_comments) ||
        !user.load_file(QFile::encodeName(target).constData(), pugi::parse_default | pugi::parse_comments))
        return {};
    pugi::xml_node into = user.child("settings");
    if (!into)
        return {};
    QStringList taken;
    for (pugi::xml_node from = shipped.child("settings").first_child(); from; from = from.next_sibling()) {
        const std::string section = from.name();
        if (from.type() != pugi::node_element || section == "version" || !holdsValue(from))
            continue;
        pugi::xml_node old = into.child(section.c_str());
        if (old && holdsValue(old))
            continue;
        if (old)
            into.insert_copy_after(from, old);
        else
            into.append_copy(from);
        into.remove_child(old);
        taken << QString::fromStdString(section);
    }
    if (taken.isEmpty())
        return {};
    if (!saveSettingsDocument(user, target)) {
        log(QString("takeShippedSectionsWithoutValues: cannot write %1").arg(target));
        return {};
    }
    for (const QString& section : taken)
        log(QString("copyDefaultFiles: the section %1 of %2 held no value; it takes the shipped values")
                .arg(section, QFileInfo(target).fileName()));
    return taken;
}

bool carryOverSettingsFile(const QString& source, const QString& target)
{
    pugi::xml_document shipped;
    if (!shipped.load_file(QFile::encodeName(source).constData(), pugi::parse_default | pugi::parse_comments)) {
        log(QString("carryOverSettingsFile: cannot read %1").arg(source));
        return QFileInfo::exists(target);
    }
    pugi::xml_document user;
    const bool haveUser = user.load_file(QFile::encodeName(target).constData(),
                                         pugi::parse_default | pugi::parse_comments);
    pugi::xml_node into = shipped.child("settings");
    for (pugi::xml_node from = user.child("settings").first_child(); haveUser && from; from = from.next_sibling()) {
        const std::string section = from.name();
        if (from.type() != pugi::node_element || section == "version")
            continue;
        // A section the user has no value in keeps the shipped values.
        if (!holdsValue(from) && holdsValue(into.child(section.c_str()))) {
            log(QString("carryOverSettingsFile: the section %1 of %2 held no value; it takes the shipped values")
                    .arg(QString::fromStdString(section), QFileInfo(target).fileName()));
            continue;
        }
        pugi::xml_node to = into.child(section.c_str());
        if (!to)
            to = into.append_child(section.c_str());
        std::vector<std::string> done;
        for (pugi::xml_node node = from.first_child(); node; node = node.next_sibling()) {
            const std::string name = node.name();
            if (node.type() != pugi::node_element || std::find(done.begin(), done.end(), name) != done.end())
                continue;
            done.push_back(name);
            while (pugi::xml_node old = to.child(name.c_str()))
                to.remove_child(old);
            for (pugi::xml_node same = from.child(name.c_str()); same; same = same.next_sibling(name.c_str()))
                to.append_copy(same);
        }
    }
    if (!saveSettingsDocument(shipped, target)) {
        log(QString("carryOverSettingsFile: cannot write %1").arg(target));
        return QFileInfo::exists(target);
    }
    return true;
}

namespace {

// The user's settings files that the program ships, with the level each holds (-1: global).
struct ShippedSettingsFile {
    const char* name;
    int level;
};
constexpr ShippedSettingsFile kShippedSettingsFiles[] = {
    {"strevix_global.xml", -1}, {"level_mobile.xml", 0}, {"level_normal.xml", 1}, {"level_medium.xml", 2},
    {"level_high.xml", 3},      {"level_hd.xml", 4},     {"level_game.xml", 9},   {"level_custom.xml", 10},
};

// Copies the user's file beside itself ("<file>.old", numbered when that exists); the copy's
// name, or empty when none could be made.
QString backUp(const QString& path)
{
    for (int n = 0; n < 1000; ++n) {
        const QString name = path + ".old" + (n ? "." + QString::number(n) : QString());
        if (QFileInfo::exists(name))
            continue;
        return QFile::copy(path, name) ? name : QString();
    }
    return {};
}

} // namespace

QString unusableFolderNotice(const QString& folder, const FolderCheck& check)
{
    using Step = FolderCheck::Step;
    struct Reason {
        int error;
        const char* text;
    };
    static constexpr Reason kReasons[] = {
        {EACCES, QT_TRANSLATE_NOOP("GlobalCommander", "permission is denied")},
        {EPERM, QT_TRANSLATE_NOOP("GlobalCommander", "permission is denied")},
        {EROFS, QT_TRANSLATE_NOOP("GlobalCommander", "it is on a read-only file system")},
        {ENOSPC, QT_TRANSLATE_NOOP("GlobalCommander", "there is no space left on its disk")},
        {EDQUOT, QT_TRANSLATE_NOOP("GlobalCommander", "the disk quota is used up")},
        {ENOTDIR, QT_TRANSLATE_NOOP("GlobalCommander", "a file is in the place of a folder of its path")},
        {ELOOP, QT_TRANSLATE_NOOP("GlobalCommander", "its path has too many symbolic links")},
    };
    QString reason;
    if (check.otherOwner)
        reason = GlobalCommander::tr("it belongs to another user");
    else if (check.step == Step::NotAFolder)
        reason = GlobalCommander::tr("a file is in its place");
    for (const Reason& known : kReasons)
        if (reason.isEmpty() && known.error == check.error)
            reason = GlobalCommander::tr(known.text);
    if (reason.isEmpty()) {
        reason = QString::fromLocal8Bit(std::strerror(check.error));
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
    }
    const char* what = QT_TRANSLATE_NOOP("GlobalCommander", "The data folder %1 cannot be written: %2.");
    if (check.step == Step::Create)
        what = QT_TRANSLATE_NOOP("GlobalCommander", "The data folder %1 cannot be created: %2.");
    else if (check.step == Step::NotAFolder)
        what = QT_TRANSLATE_NOOP("GlobalCommander", "The data folder %1 is not a folder: %2.");
    else if (check.step == Step::Read)
        what = QT_TRANSLATE_NOOP("GlobalCommander", "The data folder %1 cannot be read: %2.");
    return GlobalCommander::tr(what).arg(QDir::cleanPath(folder), reason) + "||"
           + GlobalCommander::tr("The program goes on, but it saves no settings and writes no log there until the "
                                 "folder can be used.");
}

QString openFilesShortNotice(long limit, long needed)
{
    return GlobalCommander::tr("Strevix may open only %1 files at once on this system, and a show needs %2:||"
                               "going live is not possible until the limit is raised.")
               .arg(limit)
               .arg(needed) +
           "||" +
           GlobalCommander::tr("Raise the hard limit of open files to %1 or more (\"nofile\" in "
                               "/etc/security/limits.conf, or DefaultLimitNOFILE= in /etc/systemd/user.conf and "
                               "system.conf), log in again and start Strevix again.")
               .arg(needed);
}

QString settingsCarriedOverNotice(const QString& userVersion, const QStringList& backups)
{
    const bool newer = isNewerVersion(userVersion.toStdString(), kProgramVersion);
    QString text = newer ? GlobalCommander::tr("Your settings are of version %1, newer than this program (%2).")
                               .arg(userVersion, QString(kProgramVersion))
                         : GlobalCommander::tr("Your settings of version %1 were brought to version %2.")
                               .arg(userVersion, QString(kProgramVersion));
    text += "||" + GlobalCommander::tr("Your values were kept, with the defaults of this version for the settings "
                                       "your files did not have.");
    text += "||" + GlobalCommander::tr("Your files are saved as they were: %1.").arg(backups.join(", "));
    return text;
}

bool copyDefaultFiles(const QString& programFolder, const QString& userDataFolder, std::function<QString()>* notice)
{
    QDir().mkpath(userDataFolder);
    if (!QDir(userDataFolder).exists())
        return false;
    settings::QuorvanSettings* root = getSettingsRoot();
    const QString from = programFolder + "/";
    const QString to = QDir(userDataFolder).path() + "/";
    settings::XMLManager& store = settings::XMLManager::instance();
    using FileState = settings::XMLManager::FileState;

    auto sectionOf = [root](const ShippedSettingsFile& file) -> std::shared_ptr<settings::SettingsBase> {
        if (file.level < 0)
            return root->getGlobalSettings();
        return root->getGeneralSettings(file.level);
    };
    // Only a file that was read takes part in the version check: a damaged file (set aside,
    // read as empty) or a missing one has no version of its own and is simply replaced.
    bool versionChange = false;
    QString userVersion;
    for (const ShippedSettingsFile& file : kShippedSettingsFiles) {
        auto section = sectionOf(file);
        if (QFileInfo::exists(to + file.name) && store.fileState(section->filePath()) == FileState::Read &&
            section->version() != kProgramVersion) {
            versionChange = true;
            if (userVersion.isEmpty())
                userVersion = QString::fromStdString(section->version());
        }
    }
    QStringList backups;

    bool replaced = false;
    auto copySettingsFile = [&](const ShippedSettingsFile& file) {
        const QString target = to + file.name;
        auto section = sectionOf(file);
        const FileState state = store.fileState(section->filePath());
        // A file that was missing when the settings were read takes the shipped copy even when
        // the program has written its defaults there since.
        if (!QFileInfo::exists(target) || state == FileState::SetAside || state == FileState::Missing) {
            if (state == FileState::SetAside)
                log(QString("copyDefaultFiles: %1 was damaged; the shipped copy takes its place").arg(file.name));
            replaced = true;
            return copyFileIfNeeded(from + file.name, target, true);
        }
        if (state == FileState::Protected)
            return true;
        if (!versionChange) {
            // Sections of the global file that hold no value of the user's (a file of an
            // earlier build whose shipped section was empty) take the shipped values, once.
            if (file.level < 0 && !takeShippedSectionsWithoutValues(from + file.name, target).isEmpty())
                replaced = true;
            return true;
        }
        const QString backup = backUp(target);
        if (backup.isEmpty()) {
            log(QString("copyDefaultFiles: %1 cannot be backed up; it is kept as it is").arg(file.name));
            return true;
        }
        replaced = true;
        const bool done = carryOverSettingsFile(from + file.name, target);
        log(QString("copyDefaultFiles: %1 of version \"%2\" is carried over into the shipped copy of version %3; "
                    "the user's file is kept as %4")
                .arg(file.name, QString::fromStdString(section->version()), QString(kProgramVersion), backup));
        backups.append(QFileInfo(backup).fileName());
        return done;
    };

    const char* const others[] = {"v4enc_custom.cfg", "v4enc_mobile.cfg", "v4enc_normal.cfg", "v4enc_medium.cfg",
                                  "v4enc_high.cfg",   "v4enc_hd.cfg",     "strevix_updates.xml"};
    auto copyAll = [&] {
        for (const ShippedSettingsFile& file : kShippedSettingsFiles)
            if (!copySettingsFile(file)) {
                log(QString("copyDefaultFiles: cannot copy %1").arg(file.name));
                return false;
            }
        for (const char* name : others)
            if (!copyFileIfNeeded(from + name, to + name, false)) {
                log(QString("copyDefaultFiles: cannot copy %1").arg(name));
                return false;
            }
        return true;
    };
    const bool result = copyAll();
    if (notice && !backups.isEmpty())
        *notice = [userVersion, backups] { return settingsCarriedOverNotice(userVersion, backups); };
    // Whatever stopped the copy, the settings in memory follow the files that were replaced.
    if (replaced) {
        root->reloadAll();
        return result && root->allVersionsEqual(kProgramVersion);
    }
    return result;
}

void writeSystemInfo(const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const std::vector<std::string>& program :
         {std::vector<std::string> {"uname", "-a"}, {"lscpu"}, {"free", "-b"}}) {
        std::string text;
        os::runForOutput(program, text, 5000);
        // "$ <program> <arguments>": a program without arguments keeps the space after its name.
        std::string command = "$ " + program.front() + " ";
        for (std::size_t i = 1; i < program.size(); ++i)
            command += (i > 1 ? " " : "") + program[i];
        out.write((command + "\n").c_str());
        out.write(text.data(), static_cast<qint64>(text.size()));
        out.write("\n");
    }
    QFile release("/etc/os-release");
    if (release.open(QIODevice::ReadOnly)) {
        out.write("$ cat /etc/os-release\n");
        out.write(release.readAll());
    }
}

SystemInfoWriter::SystemInfoWriter(QString path) : m_path(std::move(path)) {}

SystemInfoWriter::~SystemInfoWriter()
{
    finish();
}

void SystemInfoWriter::startFromEventLoop()
{
    QMetaObject::invokeMethod(&m_context, [this] { start(); }, Qt::QueuedConnection);
}

void SystemInfoWriter::start()
{
    if (m_started)
        return;
    m_started = true;
    m_thread = startReportedThread([path = m_path] { writeSystemInfo(path); });
}

void SystemInfoWriter::finish()
{
    if (!m_started) {
        m_started = true;
        writeSystemInfo(m_path);
    }
    if (m_thread.joinable())
        m_thread.join();
}

void onPluginInstalled()
{
    GlobalCommander* root = GlobalCommanderAccessor::get();
    MessageBoxCmd question;
    question.text = GlobalCommander::tr("Strevix should be restarted||after plugin installation.");
    question.title = GlobalCommander::tr("Plugin installer");
    question.kind = MessageBoxKind::YesNo;
    root->execCommand(&question);
    if (question.result != MessageBoxAnswer::Yes)
        return;
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {"-restart"});
    QCoreApplication::exit(0);
}

void onPluginInstallFailed()
{
    auto* box = new MessageBoxCmd();
    box->text = GlobalCommander::tr("Can't install plugin");
    box->title = GlobalCommander::tr("Plugin installer error");
    box->kind = MessageBoxKind::Ok;
    GlobalCommanderAccessor::get()->postCommand(box);
}

void setAutostart(bool enable)
{
    os::setAutostart(enable, QCoreApplication::applicationFilePath().toStdString());
}

bool isAutostartEnabled()
{
    return os::isAutostartEnabled();
}

void collectReportFiles(QStringList& list, const QString& folder)
{
    QStringList folders{folder};
    for (int i = 0; i < folders.size(); ++i) {
        const QFileInfoList entries = QDir(folders[i]).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir() && !entry.isSymLink())
                folders.append(entry.absoluteFilePath());
            else if (entry.fileName().contains(".log", Qt::CaseInsensitive) ||
                     entry.fileName().contains(".xml", Qt::CaseInsensitive))
                list.append(entry.absoluteFilePath());
        }
    }
}

DisplayEnvironment displayEnvironment(int argc, char** argv)
{
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    DisplayEnvironment environment;
    environment.x11Display = variable("DISPLAY");
    environment.waylandDisplay = variable("WAYLAND_DISPLAY");
    environment.platform = variable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] && argv[i + 1] && std::strcmp(argv[i], "-platform") == 0)
            environment.platform = argv[i + 1];
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    environment.waylandPlatform = !platforms.entryList({"libqwayland*.so"}, QDir::Files).isEmpty();
    return environment;
}

std::string noDisplayNotice(const DisplayEnvironment& environment)
{
    const bool x11 = !environment.x11Display.empty();
    const bool wayland = !environment.waylandDisplay.empty() && environment.waylandPlatform;
    // Each platform asked for in turn ("wayland;xcb"), with its options after ':' left aside.
    const QStringList asked = QString::fromStdString(environment.platform).split(';', Qt::SkipEmptyParts);
    for (const QString& entry : asked) {
        const QString name = entry.section(':', 0, 0).trimmed();
        if (name == "xcb" ? x11 : name.startsWith("wayland") ? wayland : !name.isEmpty())
            return {};
    }
    if (asked.isEmpty() && (x11 || wayland))
        return {};
    if (!environment.waylandDisplay.empty() && !x11)
        return "Strevix needs an X11 display: this Wayland session offers it none (DISPLAY is not set); start it "
               "in a desktop session with Xwayland.";
    if (!asked.isEmpty() && (x11 || wayland))
        return "Strevix cannot show its windows: the display platform asked for (" + environment.platform +
               ") has no display of its kind in this session.";
    return "Strevix needs a desktop session: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "start it from a desktop session, not from a text console or a remote shell.";
}
