#include "platform/dshow/CaptureTimes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string readAll(const std::string& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// What the log writes, the table reads back; a picture is found under its number for a sighting
// after it was taken, the latest taking of that number first (a camera opened again).
TEST(CaptureTimes, WrittenTimesAreFoundForLaterSightings)
{
    const std::string path = testing::TempDir() + "capture-times-" + std::to_string(::getpid());
    std::remove(path.c_str());
    {
        CaptureTimeLog log(path.c_str());
        ASSERT_TRUE(log.open());
        log.stamp(0, 100);
        log.stamp(1, 133);
        log.stamp(4294967295u, 150);
        log.stamp(0, 1000); // opened again
    }
    const CaptureTimeTable table = CaptureTimeTable::parse(readAll(path));
    std::remove(path.c_str());
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(table.malformed(), 0);
    EXPECT_EQ(table.takenAt(0, 500), 100);
    EXPECT_EQ(table.takenAt(0, 1000), 1000);
    EXPECT_EQ(table.takenAt(0, 5000), 1000);
    EXPECT_EQ(table.takenAt(1, 140), 133);
    EXPECT_EQ(table.takenAt(4294967295u, 151), 150);
    EXPECT_FALSE(table.takenAt(1, 120)) << "seen before it was taken";
    EXPECT_FALSE(table.takenAt(0, 99));
    EXPECT_FALSE(table.takenAt(2, 5000)) << "never taken";
}

TEST(CaptureTimes, UnreadableLinesAreCountedAndSkipped)
{
    struct Case {
        const char* text;
        std::size_t entries;
        int malformed;
    };
    for (const Case& c : {Case{"", 0, 0}, Case{"\n\n", 0, 0}, Case{"5 10\n", 1, 0},
                          Case{"5 10\n6 2", 1, 1},      // a last line still being written
                          Case{"x 3\n7\n8 -1\n9 12abc\n-1 4\n5  10\n4294967296 1\n", 0, 7},
                          Case{"1 2\r\n3 4\n", 1, 1}}) {
        const CaptureTimeTable table = CaptureTimeTable::parse(c.text);
        EXPECT_EQ(table.size(), c.entries) << c.text;
        EXPECT_EQ(table.malformed(), c.malformed) << c.text;
    }
    EXPECT_EQ(CaptureTimeTable::parse("7 70\n3 30\n7 20\n").takenAt(7, 50), 20) << "any order in the file";
}

TEST(CaptureTimes, AnUnopenableLogKeepsNothing)
{
    CaptureTimeLog log("/nonexistent-folder/times");
    EXPECT_FALSE(log.open());
    log.stamp(1, 2); // nothing to write to, and no harm
    CaptureTimeLog none;
    EXPECT_FALSE(none.open());
}

} // namespace
