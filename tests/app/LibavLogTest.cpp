#include "app/LibavLog.h"

#include "tests/core/support/LogCapture.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using testing::ElementsAre;

// The codec libraries' lines reach the log, each whole, at the level they deserve: an encoder's
// statistics are a line of the log (not of the terminal), an error a warning, the libraries'
// verbose texts nothing. A line given in pieces is one line, written when its end comes, also
// when another thread logs meanwhile.
TEST(LibavLog, LinesReachTheLogAtTheirLevels)
{
    LogCapture capture;
    routeLibavLogToLog();
    av_log(nullptr, AV_LOG_INFO, "Qavg: %.3f\n", 568.642);
    av_log(nullptr, AV_LOG_WARNING, "a frame ");
    std::thread([] { av_log(nullptr, AV_LOG_ERROR, "could not open\n"); }).join();
    av_log(nullptr, AV_LOG_WARNING, "was late\n");
    av_log(nullptr, AV_LOG_VERBOSE, "verbose\n");
    av_log(nullptr, AV_LOG_DEBUG, "debug\n");
    av_log(nullptr, AV_LOG_FATAL, "fatal\n");
    EXPECT_THAT(capture.lines(), ElementsAre("INFO|libav: Qavg: 568.642", "WARNING|libav: could not open",
                                             "INFO|libav: a frame was late", "WARNING|libav: fatal"));
    av_log_set_callback(&av_log_default_callback);
}

TEST(LibavLog, LevelsOfTheLibrariesLevels)
{
    EXPECT_EQ(libavLogLevel(AV_LOG_QUIET), -1);
    EXPECT_EQ(libavLogLevel(AV_LOG_PANIC), LogWarning);
    EXPECT_EQ(libavLogLevel(AV_LOG_ERROR), LogWarning);
    EXPECT_EQ(libavLogLevel(AV_LOG_WARNING), LogInfo);
    EXPECT_EQ(libavLogLevel(AV_LOG_INFO), LogInfo);
    EXPECT_EQ(libavLogLevel(AV_LOG_VERBOSE), -1);
    EXPECT_EQ(libavLogLevel(AV_LOG_TRACE), -1);
}
