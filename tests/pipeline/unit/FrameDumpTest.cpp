#include "pipeline/FrameDump.h"

#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/pipeline/unit/LoggedLines.h"
#include "tests/pipeline/unit/FrameDumpTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace {

LocalTime at(int year, int month, int day, int hour, int minute, int second)
{
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// A dump whose clock the test sets.
struct Dump {
    explicit Dump(const LocalTime& start) : now(start), dump([this] { return now; }) {}
    LocalTime now;
    FrameDump dump;
};

TEST(FrameDump, SavesNumberedPicturesInASubFolderNamedByTheStartAndFilesNamedByTheSave)
{
    TempFolder temp;
    const std::string folder = temp.path() + "dump";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    Dump d(at(2012, 3, 5, 14, 30, 1));
    d.dump.begin(folder);
    ASSERT_TRUE(d.dump.enabled());
    const std::string dated = folder + "/jpeg_20120305-143001/";
    EXPECT_EQ(d.dump.folder(), dated);

    // Rows padded beyond the width: the stride, not the width, leads from row to row.
    std::unique_ptr<VideoFrame> picture(testPicture(640, 360, 704));
    ASSERT_TRUE(d.dump.save(*picture));
    d.now = at(2012, 3, 5, 14, 30, 2);
    ASSERT_TRUE(d.dump.save(*picture));
    EXPECT_EQ(d.dump.count(), 2);
    expectTestPicture(decodeJpeg(dated + "frame_00000_640x360_2012.03.05_14.30.01.jpg"), 640, 360);
    expectTestPicture(decodeJpeg(dated + "frame_00001_640x360_2012.03.05_14.30.02.jpg"), 640, 360);
    EXPECT_EQ(filesBelow(temp.path()).size(), 2u);
}

TEST(FrameDump, ANewStartCountsFromZeroInANewFolderAndTheBufferGrowsForLargerPictures)
{
    TempFolder temp;
    Dump d(at(2012, 3, 5, 14, 30, 1));
    d.dump.begin(temp.path());
    std::unique_ptr<VideoFrame> large(testPicture(320, 180, 320));
    ASSERT_TRUE(d.dump.save(*large));
    ASSERT_TRUE(d.dump.save(*large));

    d.now = at(2013, 11, 9, 8, 7, 6);
    d.dump.begin(temp.path());
    EXPECT_EQ(d.dump.count(), 0);
    const std::string dated = temp.path() + "/jpeg_20131109-080706/";
    EXPECT_EQ(d.dump.folder(), dated);
    std::unique_ptr<VideoFrame> small(testPicture(64, 36, 64));
    std::unique_ptr<VideoFrame> larger(testPicture(1280, 720, 1280));
    ASSERT_TRUE(d.dump.save(*small));
    ASSERT_TRUE(d.dump.save(*larger));
    expectTestPicture(decodeJpeg(dated + "frame_00000_64x36_2013.11.09_08.07.06.jpg"), 64, 36);
    expectTestPicture(decodeJpeg(dated + "frame_00001_1280x720_2013.11.09_08.07.06.jpg"), 1280, 720);
}

class OtherPixelTypes : public ::testing::TestWithParam<int> {};

TEST_P(OtherPixelTypes, AreNotSavedAndDoNotAdvanceTheCounter)
{
    TempFolder temp;
    Dump d(at(2012, 3, 5, 14, 30, 1));
    d.dump.begin(temp.path());
    std::unique_ptr<VideoFrame> picture(testPicture(64, 36, 64));
    picture->pixelFormat = GetParam();
    EXPECT_FALSE(d.dump.save(*picture));
    EXPECT_EQ(d.dump.count(), 0);
    EXPECT_TRUE(filesBelow(temp.path()).empty());
    // The next planar picture is still the first.
    picture->pixelFormat = PixelYUV12;
    ASSERT_TRUE(d.dump.save(*picture));
    EXPECT_TRUE(decodeJpeg(d.dump.folder() + "frame_00000_64x36_2012.03.05_14.30.01.jpg").ok);
}

INSTANTIATE_TEST_SUITE_P(Types, OtherPixelTypes,
                         ::testing::Values(PixelNone, PixelRGB24, PixelRGB32, PixelUYVY, PixelH264VSOFTS));

TEST(FrameDump, AnEmptyFolderTurnsTheDumpOff)
{
    TempFolder temp;
    Dump d(at(2012, 3, 5, 14, 30, 1));
    d.dump.begin(temp.path());
    ASSERT_TRUE(d.dump.enabled());
    d.dump.begin("");
    EXPECT_FALSE(d.dump.enabled());
    std::unique_ptr<VideoFrame> picture(testPicture(64, 36, 64));
    EXPECT_FALSE(d.dump.save(*picture));
    EXPECT_TRUE(filesBelow(temp.path()).empty());
}

TEST(FrameDump, WhenTheSubFolderCannotBeMadeThePicturesGoIntoTheFolderItself)
{
    TempFolder temp;
    // A file already holds the sub-folder's name.
    std::ofstream(temp.path() + "jpeg_20120305-143001") << "taken";
    LogCapture capture;
    Dump d(at(2012, 3, 5, 14, 30, 1));
    d.dump.begin(temp.path());
    EXPECT_EQ(d.dump.folder(), temp.path() + "/");
    EXPECT_EQ(linesContaining(capture, "cannot make the dump folder"), 1);
    std::unique_ptr<VideoFrame> picture(testPicture(64, 36, 64));
    ASSERT_TRUE(d.dump.save(*picture));
    EXPECT_TRUE(decodeJpeg(temp.path() + "frame_00000_64x36_2012.03.05_14.30.01.jpg").ok);
}

TEST(FrameDump, AFolderThatCannotBeWrittenCostsOneLogLineAndNoCount)
{
    TempFolder temp;
    // A regular file in place of the folder fails for every user, root included.
    const std::string notAFolder = temp.path() + "plain-file";
    std::ofstream(notAFolder) << "x";
    LogCapture capture;
    Dump d(at(2012, 3, 5, 14, 30, 1));
    d.dump.begin(notAFolder);
    std::unique_ptr<VideoFrame> picture(testPicture(64, 36, 64));
    EXPECT_FALSE(d.dump.save(*picture));
    EXPECT_FALSE(d.dump.save(*picture));
    EXPECT_EQ(d.dump.count(), 0);
    EXPECT_EQ(linesContaining(capture, "cannot save the debug image"), 1);

    // The next start into a usable folder saves again.
    d.dump.begin(temp.path());
    EXPECT_TRUE(d.dump.save(*picture));
    EXPECT_EQ(d.dump.count(), 1);
}

struct BadPicture {
    const char* what;
    int width, height, stride, lengthCut;
};
void PrintTo(const BadPicture& c, std::ostream* out) { *out << c.what; }
class BadPictures : public ::testing::TestWithParam<BadPicture> {};

TEST_P(BadPictures, AreRefusedWithALogLineAndNotRead)
{
    const BadPicture& c = GetParam();
    TempFolder temp;
    LogCapture capture;
    Dump d(at(2012, 3, 5, 14, 30, 1));
    d.dump.begin(temp.path());
    std::unique_ptr<VideoFrame> picture(testPicture(64, 36, 64));
    picture->width = c.width;
    picture->height = c.height;
    picture->stride = c.stride;
    picture->length -= c.lengthCut;
    EXPECT_FALSE(d.dump.save(*picture)) << c.what;
    EXPECT_EQ(d.dump.count(), 0);
    EXPECT_TRUE(filesBelow(temp.path()).empty());
    EXPECT_EQ(linesContaining(capture, "cannot save the debug image"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPictures,
                         ::testing::Values(BadPicture{"buffer one byte short", 64, 36, 64, 1},
                                           BadPicture{"taller than the buffer", 64, 72, 64, 0},
                                           BadPicture{"rows shorter than the width", 64, 36, 32, 0},
                                           BadPicture{"no width", 0, 36, 64, 0},
                                           BadPicture{"negative height", 64, -36, 64, 0}));

} // namespace
