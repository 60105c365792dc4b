#include "gamehost/GameWatchDog.h"

#include "tests/core/support/PeerGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A child process that lives until it is killed.
pid_t startSleeper()
{
    const pid_t pid = testpeer::forkPeer();
    if (pid == 0) {
        ::pause();
        ::_exit(0);
    }
    return pid;
}

void endProcess(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool waitUntil(const std::function<bool()>& done, int ms = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class GameWatchDogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(watch.init([this] { ++reports; })); }
    std::atomic<int> reports {0};
    GameWatchDog watch;
};

TEST_F(GameWatchDogTest, AGameThatEndsIsReportedOnce)
{
    const pid_t game = startSleeper();
    ASSERT_EQ(watch.start(game), GameWatchDog::Started);
    EXPECT_TRUE(watch.isRunning());
    endProcess(game);
    EXPECT_TRUE(waitUntil([&] { return reports.load() == 1 && !watch.isRunning(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reports.load(), 1);
}

TEST_F(GameWatchDogTest, TheWatchTable)
{
    const pid_t first = startSleeper();
    const pid_t second = startSleeper();
    EXPECT_EQ(watch.start(first), GameWatchDog::Started);
    EXPECT_EQ(watch.start(second), GameWatchDog::AlreadyWatching) << "only the first game is watched";
    EXPECT_TRUE(watch.stop());
    EXPECT_TRUE(waitUntil([&] { return !watch.isRunning(); }));
    endProcess(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reports.load(), 0) << "a stopped watch reports nothing";
    EXPECT_EQ(watch.start(999999999), GameWatchDog::OpenFailed);
    EXPECT_FALSE(watch.init([] {})) << "a second init keeps the first signal";
    endProcess(second);
}

TEST_F(GameWatchDogTest, AStopWhileIdleDoesNotEndTheNextWatch)
{
    EXPECT_TRUE(watch.stop());
    const pid_t game = startSleeper();
    ASSERT_EQ(watch.start(game), GameWatchDog::Started);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(watch.isRunning());
    endProcess(game);
    EXPECT_TRUE(waitUntil([&] { return reports.load() == 1; }));
}

TEST_F(GameWatchDogTest, CloseStopsAndJoinsARunningWatch)
{
    const pid_t game = startSleeper();
    ASSERT_EQ(watch.start(game), GameWatchDog::Started);
    EXPECT_TRUE(watch.close());
    EXPECT_FALSE(watch.isRunning());
    EXPECT_FALSE(watch.close());
    EXPECT_EQ(watch.start(game), GameWatchDog::OpenFailed) << "no signal after close";
    endProcess(game);
    EXPECT_EQ(reports.load(), 0);
}
} // namespace
