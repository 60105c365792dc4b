#include "platform/crashrpt/CrashReporter.h"
#include "tests/platform/crashrpt/StackOverflow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <malloc.h>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
fs::path makeDataFolder()
{
    const fs::path data = fs::temp_directory_path() / ("strevix-crash-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data / "GameCapture");
    std::ofstream(data / "qt.log") << "INFO - last line before the crash\n";
    std::ofstream(data / "strevix_global.xml") << "<settings/>\n";
    std::ofstream(data / "v4enc_hd.cfg") << "not a report file\n";
    std::ofstream(data / "GameCapture" / "game.log") << "agent log\n";
    return data;
}
using crashtest::deeper;

crashrpt::InstallInfo infoFor(const std::string& root, const std::string& folder)
{
    crashrpt::InstallInfo info;
    info.applicationName = "Strevix";
    info.applicationVersion = "20.2.61";
    info.reportRoot = root.c_str();
    info.dataFolder = folder.c_str();
    return info;
}

// Forks; the child (given 0) has the reporter installed for `data`, or ends with status 2.
pid_t forkReporting(const fs::path& data, const fs::path& reports)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string root = reports.string(), folder = data.string();
        if (crashrpt::install(infoFor(root, folder)) != 0)
            _exit(2);
    }
    return child;
}

std::string read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(CrashReporter, RefusesIncompleteInformation)
{
    crashrpt::InstallInfo info;
    EXPECT_EQ(crashrpt::install(info), -1);
    EXPECT_FALSE(crashrpt::isInstalled());
}

TEST(CrashReporter, ACrashWritesAReportWithTheLogsAndEndsBySignal)
{
    const fs::path data = makeDataFolder();
    const fs::path reports = data / "CrashReports";
    const pid_t child = ::fork();
    if (child == 0) {
        crashrpt::InstallInfo info;
        info.applicationName = "Strevix";
        info.applicationVersion = "20.2.61";
        const std::string root = reports.string(), folder = data.string();
        info.reportRoot = root.c_str();
        info.dataFolder = folder.c_str();
        if (crashrpt::install(info) != 0)
            _exit(2);
        std::raise(SIGABRT); // the memory checkers of sanitizer builds take SIGSEGV for themselves
        _exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);

    ASSERT_TRUE(fs::exists(reports));
    const fs::path report = fs::directory_iterator(reports)->path();
    const std::string crash = read(report / "crash.txt");
    EXPECT_NE(crash.find("Error Report from Strevix 20.2.61"), std::string::npos);
    EXPECT_NE(crash.find("signal: 6"), std::string::npos);
    EXPECT_EQ(read(report / "qt.log"), "INFO - last line before the crash\n");
    EXPECT_TRUE(fs::exists(report / "strevix_global.xml"));
    EXPECT_TRUE(fs::exists(report / "GameCapture_game.log"));
    EXPECT_FALSE(fs::exists(report / "v4enc_hd.cfg"));
    fs::remove_all(data);
}

// The handler has a stack of its own: a thread that overflowed its stack still leaves a report,
// on the main thread and on a thread started later.
TEST(CrashReporter, AStackOverflowLeavesAReport)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the memory checkers take SIGSEGV for themselves";
#endif
    for (const bool onLaterThread : {false, true}) {
        SCOPED_TRACE(onLaterThread ? "a later thread" : "the main thread");
        const fs::path data = makeDataFolder();
        const fs::path reports = data / "CrashReports";
        const pid_t child = forkReporting(data, reports);
        if (child == 0) {
            static volatile int depth = 0;
            if (!onLaterThread) {
                deeper(&depth);
                _exit(3);
            }
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            pthread_attr_setstacksize(&attributes, 256 * 1024);
            pthread_t thread;
            pthread_create(
                &thread, &attributes,
                [](void*) -> void* {
                    if (crashrpt::installToCurrentThread() != 0)
                        _exit(4);
                    deeper(&depth);
                    return nullptr;
                },
                nullptr);
            pthread_join(thread, nullptr);
            _exit(3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        ASSERT_TRUE(fs::exists(reports));
        ASSERT_FALSE(fs::is_empty(reports));
        const fs::path report = fs::directory_iterator(reports)->path();
        EXPECT_NE(read(report / "crash.txt").find("signal: 11"), std::string::npos);
        EXPECT_EQ(read(report / "qt.log"), "INFO - last line before the crash\n");
        fs::remove_all(data);
    }
}

// A crash while the allocator holds its lock: a handler that allocates (a directory stream,
// say) waits for that lock for ever and leaves no report. The allocator's statistics print
// to stderr with the arena locked; a stderr whose writes crash gives that moment.
TEST(CrashReporter, ACrashInsideTheAllocatorStillLeavesAReport)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the memory checkers replace the allocator";
#endif
    const fs::path data = makeDataFolder();
    const fs::path reports = data / "CrashReports";
    const pid_t child = forkReporting(data, reports);
    if (child == 0) {
        // With a second thread ever started the allocator locks its arena on every call.
        std::thread([] {}).join();
        cookie_io_functions_t crashing{};
        crashing.write = [](void*, const char*, std::size_t) -> ssize_t {
            std::raise(SIGABRT);
            return -1;
        };
        FILE* stream = ::fopencookie(nullptr, "w", crashing);
        ::setvbuf(stream, nullptr, _IONBF, 0);
        stderr = stream;
        ::malloc_stats();
        _exit(3);
    }
    // The child either ends by its signal or hangs in its handler: a minute is far more than a
    // report takes on a loaded machine.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            fs::remove_all(data);
            FAIL() << "the crash handler hung";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    ASSERT_TRUE(fs::exists(reports));
    ASSERT_FALSE(fs::is_empty(reports));
    const fs::path report = fs::directory_iterator(reports)->path();
    EXPECT_NE(read(report / "crash.txt").find("signal: 6"), std::string::npos);
    EXPECT_EQ(read(report / "qt.log"), "INFO - last line before the crash\n");
    EXPECT_TRUE(fs::exists(report / "GameCapture_game.log"));
    fs::remove_all(data);
}
