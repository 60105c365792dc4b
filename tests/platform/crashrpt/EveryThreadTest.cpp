// A stack overflow on any thread of a program that links the crash reporter's thread start
// (as Strevix does) leaves the same report as on the threads that set their signal stack up
// themselves: plain std::threads, raw pthreads with a small stack, a thread that started before
// the reporter was installed, and a thread that a library starts for itself (the sound server's
// threaded main loop, which runs the program's sound callbacks and blocks every signal).
#include "audio/pulse/PulseConnection.h"
#include "platform/crashrpt/CrashReporter.h"
#include "tests/platform/crashrpt/StackOverflow.h"

#include <gtest/gtest.h>

#include <pulse/thread-mainloop.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <pthread.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void overflow()
{
    static volatile int depth = 0;
    crashtest::deeper(&depth);
}

enum class Kind { StdThread, SmallStackPthread, StartedBeforeInstall, SoundMainLoop };

struct Case {
    const char* name;
    Kind kind;
};
// Its name, in the test lists.
inline void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class EveryThread : public testing::TestWithParam<Case> {};

bool installReporter(const std::string& reports, const std::string& data)
{
    crashrpt::InstallInfo info;
    info.applicationName = "Strevix";
    info.applicationVersion = "20.2.61";
    info.reportRoot = reports.c_str();
    info.dataFolder = data.c_str();
    return crashrpt::install(info) == 0;
}

// In the child: starts the thread of that kind, which overflows its stack. Returns only when
// the overflow did not end the process.
void overflowOn(Kind kind, const std::string& reports, const std::string& data)
{
    switch (kind) {
    case Kind::StdThread:
        if (!installReporter(reports, data))
            _exit(2);
        std::thread(overflow).join();
        break;
    case Kind::SmallStackPthread: {
        if (!installReporter(reports, data))
            _exit(2);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 128 * 1024);
        pthread_t thread;
        if (pthread_create(&thread, &attributes, [](void*) -> void* { overflow(); return nullptr; }, nullptr) != 0)
            _exit(5);
        pthread_join(thread, nullptr);
        break;
    }
    case Kind::StartedBeforeInstall: {
        std::atomic<bool> installed{false};
        std::thread thread([&installed] {
            while (!installed)
                std::this_thread::yield();
            overflow();
        });
        if (!installReporter(reports, data))
            _exit(2);
        installed = true;
        thread.join();
        break;
    }
    case Kind::SoundMainLoop: {
        if (!installReporter(reports, data))
            _exit(2);
        // Started as the program starts it; no sound server is needed for the loop to run.
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        if (!loop || !PulseConnection::startLoop(loop))
            _exit(5);
        // The callbacks the loop runs after its first pass (the start's own comes first there).
        pa_threaded_mainloop_lock(loop);
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        pa_mainloop_api_once(api, [](pa_mainloop_api*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        }, loop);
        pa_threaded_mainloop_wait(loop);
        pa_mainloop_api_once(api, [](pa_mainloop_api*, void*) { overflow(); }, nullptr);
        pa_threaded_mainloop_unlock(loop);
        for (;;)
            ::pause();
    }
    }
}

} // namespace

TEST_P(EveryThread, AStackOverflowOnTheThreadLeavesAReport)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the memory checkers take SIGSEGV for themselves";
#endif
    const Case& c = GetParam();
    const fs::path data = fs::temp_directory_path() / ("strevix-every-thread-" + std::to_string(::getpid()) + "-" + c.name);
    const fs::path reports = data / "CrashReports";
    fs::remove_all(data);
    ASSERT_TRUE(fs::create_directories(data));
    std::ofstream(data / "qt.log") << "INFO - before the overflow\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        overflowOn(c.kind, reports.string(), data.string());
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    ASSERT_TRUE(fs::exists(reports) && !fs::is_empty(reports)) << "no report";
    const fs::path report = fs::directory_iterator(reports)->path();
    std::ifstream crash(report / "crash.txt");
    std::stringstream text;
    text << crash.rdbuf();
    EXPECT_NE(text.str().find("Error Report from Strevix 20.2.61\nsignal: 11\nbacktrace:\n"), std::string::npos)
        << text.str();
    std::ifstream log(report / "qt.log");
    std::stringstream copied;
    copied << log.rdbuf();
    EXPECT_EQ(copied.str(), "INFO - before the overflow\n");
    fs::remove_all(data);
}

INSTANTIATE_TEST_SUITE_P(Threads, EveryThread,
                         testing::Values(Case{"StdThread", Kind::StdThread},
                                         Case{"SmallStackPthread", Kind::SmallStackPthread},
                                         Case{"StartedBeforeInstall", Kind::StartedBeforeInstall},
                                         Case{"SoundMainLoop", Kind::SoundMainLoop}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
