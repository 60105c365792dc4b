#include "core/LogFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Log file whose opens fail while failures remain.
class FlakyLogFile : public LogFile {
public:
    int failuresLeft = 0;
    int opens = 0;

protected:
    std::FILE* openFile(const char* path) override
    {
        ++opens;
        if (failuresLeft > 0) {
            --failuresLeft;
            return nullptr;
        }
        return LogFile::openFile(path);
    }
};

class LogFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("strevix-logfile-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "qt.log";
        old = dir / "qt.log_old.log";
    }
    void TearDown() override { fs::remove_all(dir); }

    // A file of exactly bytes bytes at the log path.
    void fill(std::size_t bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(bytes, 'x');
    }

    fs::path dir, path, old;
};

} // namespace

TEST_F(LogFileTest, LineHasLevelDashAndStampedText)
{
    LogFile log;
    log.setStderrEcho(false);
    ASSERT_TRUE(log.open(path.c_str()));
    log.write("01.02.2026 03:04:05.006  hello", "INFO");
    log.write("01.02.2026 03:04:05.007  careful", "WARNING");
    EXPECT_EQ(readAll(path), "INFO - 01.02.2026 03:04:05.006  hello\n"
                             "WARNING - 01.02.2026 03:04:05.007  careful\n");
}

// The terminal gets the lines only when the environment asks for them.
TEST_F(LogFileTest, TheEchoToTheTerminalIsOnOnlyWhenAsked)
{
    struct Case {
        const char* value; // nullptr: not set
        bool echoed;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        if (c.value)
            setenv("STREVIX_LOG_TO_TERMINAL", c.value, 1);
        else
            unsetenv("STREVIX_LOG_TO_TERMINAL");
        LogFile log;
        ASSERT_TRUE(log.open(path.c_str()));
        testing::internal::CaptureStderr();
        log.write("01.02.2026 03:04:05.006  hello", "INFO");
        const std::string terminal = testing::internal::GetCapturedStderr();
        EXPECT_EQ(terminal, c.echoed ? "01.02.2026 03:04:05.006  hello\n" : "");
        // Warnings and assertions (which may end the program) are told in any case.
        for (const char* level : {"WARNING", "ASSERT"}) {
            testing::internal::CaptureStderr();
            log.write("01.02.2026 03:04:05.007  careful", level);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "01.02.2026 03:04:05.007  careful\n") << level;
        }
    }
    unsetenv("STREVIX_LOG_TO_TERMINAL");
    EXPECT_NE(readAll(path).find("hello"), std::string::npos) << "the file gets every line";
}

TEST_F(LogFileTest, NewFileIsPrivateToItsOwner)
{
    LogFile log;
    log.setStderrEcho(false);
    ASSERT_TRUE(log.open(path.c_str()));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LogFileTest, OldGenerationIsTheWholePathWithSuffix)
{
    EXPECT_EQ(LogFile::oldGenerationName("/a/qt.log"), "/a/qt.log_old.log");
}

TEST_F(LogFileTest, FileAtTheLimitIsAppendedThenRotatedOnceLarger)
{
    fill(LogFile::rotationLimit);
    {
        std::ofstream previous(old);
        previous << "older generation\n";
    }
    LogFile log;
    log.setStderrEcho(false);
    ASSERT_TRUE(log.open(path.c_str()));
    log.write("first", "INFO");
    EXPECT_EQ(fs::file_size(path), std::uintmax_t(LogFile::rotationLimit) + 13);
    EXPECT_EQ(readAll(old), "older generation\n");

    log.write("second", "INFO");
    EXPECT_EQ(readAll(path), "INFO - second\n");
    const std::string moved = readAll(old);
    EXPECT_EQ(moved.size(), std::size_t(LogFile::rotationLimit) + 13);
    EXPECT_EQ(moved.substr(moved.size() - 13), "INFO - first\n");
}

TEST_F(LogFileTest, FailedReopenAtRotationIsRetriedOnLaterLines)
{
    fill(LogFile::rotationLimit + 1);
    FlakyLogFile log;
    log.setStderrEcho(false);
    ASSERT_TRUE(log.open(path.c_str()));
    log.failuresLeft = 2;
    log.write("lost to stderr", "INFO");  // rotation: the reopen fails
    EXPECT_FALSE(log.isOpen());
    log.write("still lost", "INFO");       // the retry fails as well
    log.write("back", "INFO");             // the next retry succeeds
    EXPECT_TRUE(log.isOpen());
    EXPECT_EQ(readAll(path), "INFO - back\n");
    EXPECT_EQ(fs::file_size(old), std::uintmax_t(LogFile::rotationLimit) + 1);
    EXPECT_EQ(log.path(), path.string());
}

TEST_F(LogFileTest, FailedOpenKeepsNoPathAndWritesNoFile)
{
    LogFile log;
    log.setStderrEcho(false);
    EXPECT_FALSE(log.open((dir / "missing" / "qt.log").c_str()));
    EXPECT_EQ(log.path(), "");
    log.write("nowhere", "INFO");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(LogFileTest, ClosedLogWritesNothingToTheFile)
{
    LogFile log;
    log.setStderrEcho(false);
    ASSERT_TRUE(log.open(path.c_str()));
    log.close();
    log.write("after close", "INFO");
    EXPECT_EQ(readAll(path), "");
}
