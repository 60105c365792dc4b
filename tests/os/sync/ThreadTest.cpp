#include "os/Event.h"
#include "os/OsLog.h"
#include "os/Semaphore.h"
#include "os/Thread.h"
#include "platform/crashrpt/CrashReporter.h"
#include "tests/platform/crashrpt/StackOverflow.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void captureLine(const char* text)
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back(text);
}

// Routes the os layer's lines into g_lines for the life of the object.
struct OsLogCapture {
    OsLogCapture()
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
        setOsLogSink(&captureLine);
    }
    ~OsLogCapture() { setOsLogSink(nullptr); }
    int count(const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        int n = 0;
        for (const std::string& line : g_lines)
            n += line.find(part) != std::string::npos;
        return n;
    }
};

} // namespace

TEST(Thread, RunsTheRoutineWithTheUserPointerAndKeepsItsResult)
{
    Thread thread;
    Semaphore started(0);
    std::atomic<bool> currentInside { false };
    int value = 41;
    thread.setStartSemaphore(&started);
    thread.setFunction([&](void* user) {
        currentInside = thread.isCurrent();
        return *static_cast<int*>(user) + 1;
    });
    thread.start(&value);
    EXPECT_TRUE(started.waitFor(60000));
    ASSERT_TRUE(thread.join(60000));
    EXPECT_EQ(thread.result(), 42);
    EXPECT_TRUE(currentInside.load());
    EXPECT_FALSE(thread.isCurrent());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_NE(thread.threadId(), 0);
    EXPECT_NE(thread.threadId(), Thread::currentId());
}

TEST(Thread, CooperativeStopEndsALoopingRoutine)
{
    Thread thread;
    Event running;
    thread.setFunction([&](void*) {
        running.set();
        while (!thread.stopRequested()) {
        }
        return 1;
    });
    thread.start(nullptr);
    ASSERT_TRUE(running.waitFor(60000));
    EXPECT_TRUE(thread.isRunning());
    thread.requestStop();
    EXPECT_TRUE(thread.join(60000));
    EXPECT_EQ(thread.result(), 1);
}

TEST(Thread, JoinTimesOutDetachesAndAllowsANewRun)
{
    // The stuck routine's event outlives the test, as a detached thread may outlive its owner.
    auto release = std::make_shared<Event>();
    auto finished = std::make_shared<Event>();
    Thread thread;
    thread.setName("stuck");
    thread.setFunction([release, finished](void*) {
        release->wait();
        finished->set();
        return 0;
    });
    thread.start(nullptr);
    OsLogCapture capture;
    EXPECT_FALSE(thread.join(5));
    EXPECT_EQ(capture.count("Thread stuck ("), 1);
    EXPECT_EQ(capture.count(") did not stop within 5 ms, detached"), 1);
    // The detached run does not block the next one.
    thread.setFunction([](void*) { return 7; });
    thread.start(nullptr);
    EXPECT_TRUE(thread.join(60000));
    EXPECT_EQ(thread.result(), 7);
    release->set();
    EXPECT_TRUE(finished->waitFor(60000));
}

// Waiting for the end never gives the thread up: a run still going (here one detached by a
// timed join) answers false, without a log line, until it has really ended.
TEST(Thread, AwaitEndWaitsWithoutDetachingAndSeesADetachedRunEnd)
{
    auto release = std::make_shared<Event>();
    Thread thread;
    thread.setName("slow");
    EXPECT_TRUE(thread.awaitEnd(0)); // never started
    thread.setFunction([release](void*) {
        release->wait();
        return 3;
    });
    thread.start(nullptr);
    OsLogCapture capture;
    EXPECT_FALSE(thread.awaitEnd(5));
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(capture.count("did not stop"), 0);
    EXPECT_FALSE(thread.join(5));
    EXPECT_FALSE(thread.awaitEnd(5));
    release->set();
    EXPECT_TRUE(thread.awaitEnd(60000));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.result(), 3);
}

TEST(Thread, StartingTwiceWithoutJoinThrows)
{
    Event release;
    Thread thread;
    thread.setFunction([&](void*) { release.wait(); return 0; });
    thread.start(nullptr);
    EXPECT_THROW(thread.start(nullptr), std::runtime_error);
    release.set();
    EXPECT_TRUE(thread.join(60000));
}

TEST(Thread, NeverStartedThreadCountsAsJoined)
{
    Thread thread;
    EXPECT_TRUE(thread.join(0));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isCurrent());
}

TEST(Thread, TimeCriticalRequestRunsWithOrWithoutTheRightAndLogsARefusalOnce)
{
    OsLogCapture capture;
    for (int i = 0; i < 3; ++i) {
        Thread thread;
        thread.setTimeCritical(true);
        thread.setFunction([](void*) { return 3; });
        thread.start(nullptr);
        ASSERT_TRUE(thread.join(60000));
        EXPECT_EQ(thread.result(), 3);
    }
    EXPECT_LE(capture.count("time-critical priority refused"), 1);
}

TEST(Thread, DestructorStopsARunningThread)
{
    std::atomic<bool> ended { false };
    {
        Thread thread;
        thread.setFunction([&](void*) {
            while (!thread.stopRequested()) {
            }
            ended = true;
            return 0;
        });
        thread.start(nullptr);
    }
    EXPECT_TRUE(ended.load());
}

namespace {

void overflow()
{
    static volatile int depth = 0;
    crashtest::deeper(&depth);
}

enum class StartedBy { ThreadObject, ReportedThread, PlainStdThread };

struct OverflowCase {
    const char* name;
    StartedBy startedBy;
    bool reported;
};
// Its name, in the test lists.
inline void PrintTo(const OverflowCase& c, std::ostream* out)
{
    *out << c.name;
}

class ThreadCrashReport : public testing::TestWithParam<OverflowCase> {};

} // namespace

// A stack overflow on a thread the program starts still leaves a crash report: the report's
// handler needs a signal stack of the thread's own, which Thread and startReportedThread give
// and a plain std::thread lacks.
TEST_P(ThreadCrashReport, AStackOverflowOnTheThreadLeavesAReport)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the memory checkers take SIGSEGV for themselves";
#endif
    const OverflowCase& c = GetParam();
    const std::string data = testing::TempDir() + "strevix-thread-crash-" + std::to_string(::getpid()) + "-" + c.name;
    const std::string reports = data + "/CrashReports";
    std::filesystem::remove_all(data);
    ASSERT_TRUE(std::filesystem::create_directories(data));
    { std::ofstream(data + "/qt.log") << "INFO - before the overflow\n"; }
    const pid_t child = ::fork();
    if (child == 0) {
        crashrpt::InstallInfo info;
        info.applicationName = "Strevix";
        info.applicationVersion = "20.2.61";
        info.reportRoot = reports.c_str();
        info.dataFolder = data.c_str();
        if (crashrpt::install(info) != 0)
            _exit(2);
        switch (c.startedBy) {
        case StartedBy::ThreadObject: {
            Thread thread;
            thread.setFunction([](void*) {
                overflow();
                return 0;
            });
            thread.start(nullptr);
            thread.join(60000);
            break;
        }
        case StartedBy::ReportedThread:
            startReportedThread(overflow).join();
            break;
        case StartedBy::PlainStdThread:
            std::thread(overflow).join();
            break;
        }
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const bool reported = std::filesystem::exists(reports) && !std::filesystem::is_empty(reports);
    EXPECT_EQ(reported, c.reported);
    if (reported) {
        std::ifstream crash(std::filesystem::directory_iterator(reports)->path() / "crash.txt");
        std::stringstream text;
        text << crash.rdbuf();
        EXPECT_NE(text.str().find("signal: 11"), std::string::npos) << text.str();
    }
    std::filesystem::remove_all(data);
}

INSTANTIATE_TEST_SUITE_P(Starts, ThreadCrashReport,
                         testing::Values(OverflowCase{"ThreadObject", StartedBy::ThreadObject, true},
                                         OverflowCase{"ReportedThread", StartedBy::ReportedThread, true},
                                         OverflowCase{"PlainStdThread", StartedBy::PlainStdThread, false}),
                         [](const testing::TestParamInfo<OverflowCase>& info) { return std::string(info.param.name); });

// The program's threads are started through Thread or startReportedThread only: a thread made
// with std::thread anywhere else would overflow its stack without a report.
TEST(ThreadCrashReportSources, NoThreadOfTheProgramIsAPlainStdThread)
{
    const std::filesystem::path src = std::filesystem::path(STREVIX_SOURCE_DIR) / "src";
    const std::filesystem::path own = src / "os" / "Thread.cpp";
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h") || entry.path() == own)
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const size_t comment = line.find("//");
            const std::string code = line.substr(0, comment);
            if (code.find("std::thread(") != std::string::npos || code.find("std::jthread(") != std::string::npos ||
                code.find("pthread_create") != std::string::npos)
                found.push_back(entry.path().string() + ":" + std::to_string(number) + ": " + line);
        }
    }
    std::string list;
    for (const std::string& place : found)
        list += place + "\n";
    EXPECT_TRUE(found.empty()) << list;
}
