// The login given on the real program's command line: the password leaves the arguments of the
// program (and of every process it starts) as it starts, where every local user's ps reads them,
// or never stands there at all (-password-stdin); a publishing point's token is never written to
// the log.
#include "tests/app/ShowProgramUnderTest.h"

#include <QByteArray>
#include <QDir>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

using namespace programtest;

namespace {

constexpr char kToken[] = "tok-4f9a1c77e2";

// The processes below pid, by their parents in /proc.
std::vector<qint64> descendantsOf(qint64 pid)
{
    std::multimap<qint64, qint64> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QString stat = readAll("/proc/" + entry + "/stat");
        const QStringList after = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            children.emplace(after[1].toLongLong(), child);
    }
    std::vector<qint64> found;
    std::vector<qint64> next{pid};
    while (!next.empty()) {
        const qint64 parent = next.back();
        next.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            found.push_back(it->second);
            next.push_back(it->second);
        }
    }
    return found;
}

QByteArray commandLineOf(qint64 pid)
{
    QFile file(QString("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CommandLineProgram : public ShowProgram {
protected:
    CommandLineProgram() : ShowProgram("command-line-program") {}

    // The program and every process it started, each with the arguments any local user reads.
    std::vector<std::pair<qint64, QByteArray>> argumentsOfTheProgramsProcesses() const
    {
        std::vector<std::pair<qint64, QByteArray>> out{{program.processId(), commandLineOf(program.processId())}};
        for (qint64 pid : descendantsOf(program.processId()))
            out.emplace_back(pid, commandLineOf(pid));
        return out;
    }
    void expectNoPasswordInAnyArguments() const
    {
        const auto processes = argumentsOfTheProgramsProcesses();
        ASSERT_FALSE(processes.front().second.isEmpty()) << "the program's arguments could not be read";
        for (const auto& [pid, arguments] : processes)
            EXPECT_FALSE(arguments.contains(LocalService::kDemoPassword))
                << "process " << pid << ": " << QByteArray(arguments).replace('\0', ' ').toStdString();
    }
    // Logged in with the command line's login, without the login window: the panel.
    void expectLoggedInToThePanel()
    {
        ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 60000)) << log().toStdString();
        ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 30000)) << log().toStdString();
    }
};

// "-password=" on the command line: gone from the program's arguments a second after its start,
// and from those of the processes it started (the web engine's among them, by the panel's
// time); the show then goes on air through a publishing point with a token, which the log
// never holds, nor the password.
TEST_F(CommandLineProgram, ThePasswordLeavesTheArgumentsAndTheTokenStaysOutOfTheLog)
{
    // The publishing point is the service's (no window sets it): here the test's ingest, with a token.
    setGlobal({{"lan_publish_server", QString::fromStdString(nginx.url("live")) + "?token=" + kToken}});
    startProgram({"-username=" + QString(LocalService::kDemoUser), "-password=" + QString(LocalService::kDemoPassword)});
    // The arguments are read as they stand a second after the start.
    QThread::msleep(1000);
    expectNoPasswordInAnyArguments();
    // What is left of the argument shows that a password was given, not which.
    EXPECT_TRUE(commandLineOf(program.processId()).contains(QByteArray("-password=\0", 11)));
    EXPECT_TRUE(commandLineOf(program.processId()).contains("-username=demo"));

    ASSERT_NO_FATAL_FAILURE(expectLoggedInToThePanel());
    expectNoPasswordInAnyArguments();
    ASSERT_NO_FATAL_FAILURE(pressGoLive());
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 30000)) << "not on air\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(QString::fromStdString(nginx.recording("demo"))).size() > 0; }, 10000))
        << "nothing reached the ingest";
    expectNoPasswordInAnyArguments();
    expectCleanExitOnTerm();

    const QString text = wholeLog();
    EXPECT_TRUE(text.contains("RTMPWriterCommander::Connect Server: ")) << text.toStdString();
    EXPECT_FALSE(text.contains(kToken));
    EXPECT_TRUE(text.contains("?token=" + QString(int(std::strlen(kToken)), '*'))) << "the masked address";
    EXPECT_FALSE(text.contains(LocalService::kDemoPassword));
}

// "-password-stdin": the password comes from the first line of the standard input, logs in and
// stands in no process's arguments; --help names the option.
TEST_F(CommandLineProgram, APasswordFromStandardInputLogsIn)
{
    QProcess help;
    help.start(STREVIX_PROGRAM, {"--help"});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(usage.contains("-password-stdin")) << usage.toStdString();

    startProgram({"-username=" + QString(LocalService::kDemoUser), "-password-stdin"});
    // (No event loop runs here to write it: the write is waited for.)
    program.write(QByteArray(LocalService::kDemoPassword) + "\n");
    ASSERT_TRUE(program.waitForBytesWritten(10000));
    program.closeWriteChannel();
    ASSERT_NO_FATAL_FAILURE(expectLoggedInToThePanel());
    expectNoPasswordInAnyArguments();
    expectCleanExitOnTerm();
    EXPECT_FALSE(wholeLog().contains(LocalService::kDemoPassword));
    // A login for this run only: nothing of it is stored.
    EXPECT_FALSE(readAll(data + "strevix_global.xml").contains(LocalService::kDemoPassword));
}

// What --help says of a login on the command line is what the program does: it holds for that
// run, and the next start without options asks for a login in the login window again.
TEST_F(CommandLineProgram, ACommandLineLoginHoldsForThatRunOnlyAsHelpSays)
{
    QProcess help;
    help.start(STREVIX_PROGRAM, {"--help"});
    ASSERT_TRUE(help.waitForFinished(30000));
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(usage.contains("Every option holds for this run only")) << usage.toStdString();
    EXPECT_TRUE(usage.contains("log in as NAME, for this run only")) << usage.toStdString();
    EXPECT_FALSE(usage.contains("remembered for the next start")) << usage.toStdString();

    for (const QString& remember : {QString(), QString("-rememberuser=true")}) {
        SCOPED_TRACE(remember.isEmpty() ? "without -rememberuser" : "with -rememberuser=true");
        QStringList arguments{"-username=" + QString(LocalService::kDemoUser), "-password=" + QString(LocalService::kDemoPassword)};
        if (!remember.isEmpty())
            arguments << remember;
        startProgram(arguments);
        ASSERT_NO_FATAL_FAILURE(expectLoggedInToThePanel());
        expectCleanExitOnTerm();

        const qsizetype before = log().size();
        startProgram();
        WindowBox login;
        EXPECT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << "no login window at the next start\n"
                                                                            << log().mid(before).toStdString();
        QThread::msleep(3000); // time for a login of its own to show
        EXPECT_FALSE(log().mid(before).contains("Channels received number")) << "the next start logged in by itself";
        EXPECT_FALSE(readAll(data + "strevix_global.xml").contains(QString::fromStdString(scrambleCredential(LocalService::kDemoUser))))
            << "the user is remembered";
        expectCleanExitOnTerm();
    }
}

} // namespace
