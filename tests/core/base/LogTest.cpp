#include "core/Assert.h"
#include "core/Log.h"
#include "os/OsLog.h"
#include "tests/core/support/LogCapture.h"

#include <QString>
#include <QtGlobal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::ElementsAre;

namespace {

class RecordingAnswerer : public AssertAnswerer {
public:
    explicit RecordingAnswerer(Answer answer) : m_answer(answer) {}
    Answer ask(const QString& text, const QString& informative) override
    {
        asked.push_back(text.toStdString());
        informativeEmpty = informative.isEmpty();
        return m_answer;
    }
    void beforeAbort() override { std::fputs("quitting in order\n", stderr); }

    std::vector<std::string> asked;
    bool informativeEmpty = false;

private:
    Answer m_answer;
};

class LogTest : public testing::Test {
protected:
    void SetUp() override { previous = setAssertAnswerer(&ignore); }
    void TearDown() override { setAssertAnswerer(previous); }

    RecordingAnswerer ignore { AssertAnswerer::Answer::Ignore };
    AssertAnswerer* previous = nullptr;
};

} // namespace

TEST_F(LogTest, LevelsGetTheirNamesAndOtherLevelsWriteNothing)
{
    LogCapture capture;
    writeLog(LogInfo, "i");
    writeLog(LogWarning, "w");
    writeLog(LogAssert, "a");
    writeLog(LogFatal, "f");
    writeLog(4, "four");
    writeLog(-1, "minus");
    EXPECT_THAT(capture.lines(), ElementsAre("INFO|i", "WARNING|w", "ASSERT|a", "ASSERT|f"));
    EXPECT_THAT(ignore.asked, ElementsAre("a", "f"));
    EXPECT_TRUE(ignore.informativeEmpty);
}

TEST_F(LogTest, FileLineCarriesTheTimeStampPattern)
{
    LogCapture capture;
    log("stamped");
    std::ifstream in(capture.path());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(INFO - \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}  stamped)")))
        << line;
}

TEST_F(LogTest, EveryTextFormBecomesAnInfoLine)
{
    LogCapture capture;
    log("narrow");
    log(QString::fromUtf8("qt \u00e9"));
    log(std::string("std"));
    log(std::wstring(L"wide \u00fc"));
    log(static_cast<const char*>(nullptr));
    EXPECT_THAT(capture.infoTexts(), ElementsAre("narrow", "qt \u00e9", "std", "wide \u00fc", ""));
}

TEST_F(LogTest, LineBeforeOpenDoesNotReachTheFile)
{
    closeLogFile();
    log("too early");
    LogCapture capture;
    log("in time");
    EXPECT_THAT(capture.infoTexts(), ElementsAre("in time"));
}

TEST_F(LogTest, QtMessagesMapOntoTheLevels)
{
    LogCapture capture;
    qDebug("debug");
    qInfo("info");
    qWarning("warning");
    qCritical("critical");
    EXPECT_THAT(capture.lines(), ElementsAre("INFO|debug", "INFO|info", "WARNING|warning", "ASSERT|critical"));
    EXPECT_THAT(ignore.asked, ElementsAre("critical"));
}

// A warning the program expects (of a choice it made) is written at INFO, whatever line ends it
// carries; every other warning, one that only begins the same way included, stays a warning.
TEST_F(LogTest, AnExpectedQtWarningIsAnInfoLine)
{
    expectQtWarning("No backend, as chosen\n");
    LogCapture capture;
    qWarning("No backend, as chosen\n");
    qWarning("No backend, as chosen");
    qWarning("No backend, as chosen, and more");
    qWarning("another warning");
    qDebug("No backend, as chosen");
    // (The line end of the first is written as it came: an empty line follows it.)
    EXPECT_THAT(capture.lines(), ElementsAre("INFO|No backend, as chosen", "", "INFO|No backend, as chosen",
                                             "WARNING|No backend, as chosen, and more", "WARNING|another warning",
                                             "INFO|No backend, as chosen"));
}

TEST_F(LogTest, OsLayerLinesReachTheLog)
{
    LogCapture capture;
    osLog("from the os layer");
    EXPECT_THAT(capture.infoTexts(), ElementsAre("from the os layer"));
}

TEST_F(LogTest, AssertFailedWithIgnoreReturnsOne)
{
    LogCapture capture;
    EXPECT_EQ(assertFailed("Pins.cpp", 12), 1);
    EXPECT_THAT(ignore.asked, ElementsAre("Assertion failed at Pins.cpp 12"));
    EXPECT_THAT(capture.lines(), ElementsAre("WARNING|Assertion failed at Pins.cpp 12"));
}

TEST_F(LogTest, AnInternalCheckNamesTheFileAndLineOfItsCall)
{
    LogCapture capture;
    const int line = __LINE__ + 1;
    EXPECT_EQ(assertFailed(), 1);
    ASSERT_EQ(ignore.asked.size(), 1u);
    EXPECT_THAT(ignore.asked[0], testing::StartsWith("Assertion failed at "));
    EXPECT_THAT(ignore.asked[0], testing::EndsWith("LogTest.cpp " + std::to_string(line)));
}

TEST(SourcePathInTree, StartsAtTheFolderUnderSrc)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        { "/work/tree/src/core/CommandTarget.cpp", "core/CommandTarget.cpp" },
        { "../src/publish/rtmp/RtmpStream.cpp", "publish/rtmp/RtmpStream.cpp" },
        { "src/os/Clock.cpp", "os/Clock.cpp" },
        { "/home/a/src/tree/src/video/Kernel.cpp", "video/Kernel.cpp" },
        { "/work/tree/tests/core/LogTest.cpp", "/work/tree/tests/core/LogTest.cpp" },
        { "/work/mysrc/x.cpp", "/work/mysrc/x.cpp" },
        { "/work/tree/build/include/strevix_core/core/Log.h", "core/Log.h" },
        { "/work/tree/build/include/platform_ipp/platform/ipp/IppApi.h", "platform/ipp/IppApi.h" },
        { "/work/tree/src/core/Log.h", "core/Log.h" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(sourcePathInTree(c.path), c.expected) << c.path;
}

// Try Again stops in an attached debugger and then goes on; without one it is Continue.
TEST_F(LogTest, TryAgainOfAnInternalCheckBreaksIntoAnAttachedDebugger)
{
    RecordingAnswerer tryAgain(AssertAnswerer::Answer::TryAgain);
    setAssertAnswerer(&tryAgain);
    ASSERT_FALSE(debuggerAttached());
    EXPECT_EQ(assertFailed("Pins.cpp", 30), 1);
    EXPECT_THAT(tryAgain.asked, ElementsAre("Assertion failed at Pins.cpp 30"));

    // A child that a tracer (this process) watches stops with SIGTRAP, and goes on when the
    // tracer lets it.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(2);
        raise(SIGSTOP);
        if (!debuggerAttached())
            _exit(3);
        assertFailed("Pins.cpp", 31);
        _exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no tracing here";
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(WSTOPSIG(status), SIGSTOP);
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0); // the debugger swallows the trap
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(LogTest, WithoutAnAnswererAssertLinesGoOn)
{
    LogCapture capture;
    setAssertAnswerer(nullptr);
    writeLog(LogAssert, "nobody asked");
    EXPECT_THAT(capture.lines(), ElementsAre("ASSERT|nobody asked"));
}

TEST(LogDeathTest, AbortAnswerEndsTheProcessWithNonZeroCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static RecordingAnswerer abort(AssertAnswerer::Answer::Abort);
            setAssertAnswerer(&abort);
            writeLog(LogAssert, "fatal state");
        },
        testing::ExitedWithCode(assertAbortExitCode), "quitting in order");
}

TEST(LogDeathTest, AbortOfAnInternalCheckExitsWith255)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static RecordingAnswerer abort(AssertAnswerer::Answer::Abort);
            setAssertAnswerer(&abort);
            assertFailed("Commander.cpp", 7);
        },
        testing::ExitedWithCode(255), "Assertion failed at Commander.cpp 7");
}
