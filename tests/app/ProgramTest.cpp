// Runs the real program on the offscreen platform with its own data folder.
#include "tests/core/support/PeerGroup.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitForText(const QString& path, const QString& text, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (readAll(path).contains(text))
            return true;
        QThread::msleep(50);
    }
    return false;
}

class Program : public testing::Test {
protected:
    // The program echoes its log on its output: a long-running instance writes it to a file, as
    // a pipe nobody reads fills up and stops the program in its next write.
    void start(QProcess& process, bool outputToFile = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // An English locale: start-up finds the shipped English catalogue.
        env.insert("LC_ALL", "en_US.UTF-8");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (outputToFile)
            process.setStandardOutputFile(home.path() + "/program-" + QString::number(++m_starts) + ".out");
        testpeer::startAsPeer(process);
        process.start(STREVIX_PROGRAM, {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    QString data(const char* name) const { return home.path() + "/Strevix/" + name; }

    QTemporaryDir home;
    int m_starts = 0;
};
} // namespace

TEST_F(Program, StartsWritesItsFilesAndShutsDownInOrderOnSigterm)
{
    QProcess strevix;
    start(strevix);
    ASSERT_TRUE(waitForText(data("qt.log"), "savePowerScheme", 30000)) << readAll(data("qt.log")).toStdString();
    const QString log = readAll(data("qt.log"));
    EXPECT_TRUE(log.contains("------- PROGRAM START -------"));
    EXPECT_TRUE(log.contains("Program ver: 20.2.61"));
    EXPECT_TRUE(log.contains("GlobalCommanderAccessor: createGlobalCommander Done"));
    EXPECT_TRUE(log.contains("Successfully loaded locale (")) << log.toStdString();
    // The machine's description is written once the windows are up, off the way to them.
    EXPECT_TRUE(waitForText(data("systeminfo.log"), "$ cat /etc/os-release", 30000));
    for (const char* line : {"$ uname -a", "$ lscpu", "$ free -b"})
        EXPECT_TRUE(readAll(data("systeminfo.log")).contains(line)) << line;
    // The first run copied the shipped settings, with the streams of the multi-stream levels.
    EXPECT_TRUE(readAll(data("strevix_global.xml")).contains("<version>20.2.61</version>"));
    EXPECT_TRUE(readAll(data("strevix_global.xml")).contains("<high_med_mobile>"));
    EXPECT_TRUE(QFile::exists(data("level_hd.xml")));
    EXPECT_TRUE(QFile::exists(data("v4enc_medium.cfg")));

    // A second start of the same user ends at once.
    QProcess second;
    start(second, false);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAll().contains("second application instance can not run"));

    ::kill(static_cast<pid_t>(strevix.processId()), SIGTERM);
    ASSERT_TRUE(strevix.waitForFinished(30000));
    EXPECT_EQ(strevix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(strevix.exitCode(), 0);
    EXPECT_TRUE(readAll(data("qt.log")).contains("------- PROGRAM END -------"));
    EXPECT_TRUE(QFile::exists(data("strevix_global.xml")));
    EXPECT_FALSE(readAll(data("strevix_global.xml")).contains("<password>"));
    EXPECT_TRUE(readAll(data("systeminfo.log")).contains("Linux"));
}

TEST_F(Program, ATerminationSignalWhileAStartUpQuestionIsOpenEndsTheProgram)
{
    QProcess first;
    start(first);
    ASSERT_TRUE(waitForText(data("qt.log"), "savePowerScheme", 30000)) << readAll(data("qt.log")).toStdString();
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));

    // The previous run crashed in OpenGL: start-up asks about it in a box before the main loop.
    QFile global(data("strevix_global.xml"));
    ASSERT_TRUE(global.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(global.readAll());
    global.close();
    ASSERT_TRUE(xml.contains("<opengl_crash_fail>false</opengl_crash_fail>"));
    xml.replace("<opengl_crash_fail>false</opengl_crash_fail>", "<opengl_crash_fail>true</opengl_crash_fail>");
    ASSERT_TRUE(global.open(QIODevice::WriteOnly | QIODevice::Truncate));
    global.write(xml.toUtf8());
    global.close();

    QProcess second;
    start(second);
    const QString asked = "execCommand(MessageBoxCmd) \"GlobalCommander[UICommander]\" to \"MessageBoxCommander\" enter";
    ASSERT_TRUE(waitForText(data("qt.log"), asked, 30000)) << readAll(data("qt.log")).toStdString();
    QThread::msleep(300);
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(30000)) << "the program went on after the signal";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(readAll(data("qt.log")).count("------- PROGRAM END -------"), 2);
}

// Started where there is no display (a text console, a remote shell), or only a Wayland one that
// offers no X11 display to a program without the toolkit's Wayland platform: one line says what
// is missing, and the program ends with status 1 before it writes anything (the toolkit, started
// without a display, would abort advising a reinstall).
struct NoDisplayCase {
    const char* name;
    const char* waylandDisplay; // null: none
    const char* said;
};
class NoDisplayProgram : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayProgram, SaysInOneLineWhatIsMissing)
{
    if (GetParam().waylandDisplay &&
        !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms").entryList({"libqwayland*.so"}).isEmpty())
        GTEST_SKIP() << "the toolkit has its Wayland platform here: a Wayland display is one the program uses";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(name);
    if (GetParam().waylandDisplay)
        env.insert("WAYLAND_DISPLAY", GetParam().waylandDisplay);
    env.insert("XDG_DATA_HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    QProcess strevix;
    strevix.setProcessEnvironment(env);
    testpeer::startAsPeer(strevix);
    strevix.start(STREVIX_PROGRAM, {});
    ASSERT_TRUE(strevix.waitForFinished(30000));
    const QString out = QString::fromUtf8(strevix.readAllStandardOutput());
    const QString err = QString::fromUtf8(strevix.readAllStandardError());
    EXPECT_EQ(strevix.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(strevix.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith(GetParam().said)) << err.toStdString();
    EXPECT_FALSE(err.contains("reinstall")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(home.path() + "/Strevix/qt.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, NoDisplayProgram,
    testing::Values(NoDisplayCase{"TextConsole", nullptr, "Strevix needs a desktop session: no display was found"},
                    NoDisplayCase{"WaylandWithoutXwayland", "wayland-strevix-test",
                                  "Strevix needs an X11 display: this Wayland session offers it none"}),
    [](const testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });
