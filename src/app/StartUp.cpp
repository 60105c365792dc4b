#include "app/StartUp.h"

#include "app/GlobalCommander.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "os/SystemHelpers.h"
#include "core/settings/QuorvanSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <pugixml.hpp>

#include <cerrno>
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
    QSaveFile out(target); // written beside the target and renamed over it
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit()) {
        log(QString("copyFileIfNeeded: cannot write %1").arg(target));
        return QFileInfo::exists(target);
    }
    return true;
}

bool replaceGlobalSettingsFile(const QString& source, const QString& target)
{
    pugi::xml_document shipped;
    if (!shipped.load_file(QFile::encodeName(source).constData(), pugi::parse_default | pugi::parse_comments)) {
        log(QString("replaceGlobalSettingsFile: cannot read %1").arg(source));
        return QFileInfo::exists(target);
    }
    pugi::xml_document user;
    const bool haveUser = user.load_file(QFile::encodeName(target).constData(),
                                         pugi::parse_default | pugi::parse_comments);
    if (haveUser) {
        pugi::xml_node from = user.child("settings").child("global");
        pugi::xml_node to = shipped.child("settings").child("global");
        if (!to)
            to = shipped.child("settings").append_child("global");
        auto kept = [](const std::string& name) {
            static const char* const names[] = {"user_name", "remember_user", "capture_device", "audio_devices",
                                                "cam_settings", "camera_crash_id", "camera_crash_name"};
            if (name.rfind("SH_", 0) == 0)
                return true;
            for (const char* keep : names)
                if (name == keep)
                    return true;
            return false;
        };
        for (pugi::xml_node node = from.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element || !kept(node.name()))
                continue;
            to.remove_child(node.name());
            to.append_copy(node);
        }
    }
    const QString temporary = target + ".new";
    if (!shipped.save_file(QFile::encodeName(temporary).constData(), "\t",
                           pugi::format_default, pugi::encoding_utf8) ||
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        log(QString("replaceGlobalSettingsFile: cannot write %1").arg(target));
        return QFileInfo::exists(target);
    }
    return true;
}

bool copyDefaultFiles(const QString& programFolder, const QString& userDataFolder)
{
    QDir().mkpath(userDataFolder);
    if (!QDir(userDataFolder).exists())
        return false;
    settings::QuorvanSettings* root = getSettingsRoot();
    const bool overwrite = !root->allVersionsEqual(kProgramVersion);
    const QString from = programFolder + "/";
    const QString to = QDir(userDataFolder).path() + "/";

    const char* const levels[] = {"strevix_global.xml", "level_mobile.xml", "level_normal.xml",
                                  "level_medium.xml", "level_high.xml", "level_hd.xml",
                                  "level_game.xml", "level_custom.xml"};
    const char* const others[] = {"v4enc_custom.cfg", "v4enc_mobile.cfg", "v4enc_normal.cfg", "v4enc_medium.cfg",
                                  "v4enc_high.cfg",   "v4enc_hd.cfg",     "strevix_updates.xml"};
    auto copyAll = [&] {
        for (const char* name : levels) {
            const bool global = QString(name) == "strevix_global.xml";
            const bool copied = global && overwrite && QFileInfo::exists(to + name)
                                    ? replaceGlobalSettingsFile(from + name, to + name)
                                    : copyFileIfNeeded(from + name, to + name, overwrite);
            if (!copied) {
                log(QString("copyDefaultFiles: cannot copy %1").arg(name));
                return false;
            }
        }
        for (const char* name : others)
            if (!copyFileIfNeeded(from + name, to + name, false)) {
                log(QString("copyDefaultFiles: cannot copy %1").arg(name));
                return false;
            }
        return true;
    };
    const bool result = copyAll();
    // Whatever stopped the copy, the settings in memory follow the files that were replaced.
    if (overwrite) {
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
    auto run = [&](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(1000);
        }
        out.write(QString("$ %1 %2\n").arg(program, arguments.join(' ')).toUtf8());
        out.write(process.readAllStandardOutput());
        out.write("\n");
    };
    run("uname", {"-a"});
    run("lscpu", {});
    run("free", {"-b"});
    QFile release("/etc/os-release");
    if (release.open(QIODevice::ReadOnly)) {
        out.write("$ cat /etc/os-release\n");
        out.write(release.readAll());
    }
}

void onPluginInstalled()
{
    GlobalCommander* root = GlobalCommanderAccessor::get();
    MessageBoxCmd question;
    question.text = GlobalCommander::tr("Strevix should be restarted||after plugin installation.");
    question.title = GlobalCommander::tr("Plugin installer");
    question.kind = 4;
    root->execCommand(&question);
    if (question.result != 3)
        return;
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {"-restart"});
    QCoreApplication::exit(0);
}

void onPluginInstallFailed()
{
    auto* box = new MessageBoxCmd();
    box->text = GlobalCommander::tr("Can't install plugin");
    box->title = GlobalCommander::tr("Plugin installer error");
    box->kind = 7;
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
