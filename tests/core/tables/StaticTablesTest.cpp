// The constant tables.
#include "core/tables/RtmpVideoCodec.h"
#include "core/tables/StaticTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FrameRateTableTest, LookupsByRateAndCode)
{
    const FrameRateMatch ntsc = findStandardFrameRate(29.97, 0.01);
    EXPECT_EQ(ntsc.code, 2997);
    EXPECT_EQ(ntsc.index, 1);
    const FrameRateMatch none = findStandardFrameRate(29.0, 0.01);
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.index, tables::kFrameRateCount);
    EXPECT_EQ(findStandardFrameRate(25.0, 0.0).code, 0) << "the difference must be strictly below";
    double fps = 0;
    int num = 0, den = 0;
    const char* label = nullptr;
    ASSERT_TRUE(getStandardFrameRate(2997, &fps, &num, &den, &label));
    EXPECT_EQ(num, 30000);
    EXPECT_EQ(den, 1001);
    EXPECT_STREQ(label, "NTSC 29.97");
    EXPECT_TRUE(getStandardFrameRate(25, nullptr, &num, nullptr, nullptr));
    EXPECT_EQ(num, 25000);
    EXPECT_STREQ(tables::kFrameRates[0].label, "PAL  25.00");
    num = 7;
    EXPECT_FALSE(getStandardFrameRate(31, &fps, &num, &den, &label));
    EXPECT_EQ(num, 7);
}

TEST(KnownDeviceTest, FirstMatchingFragmentGivesTheKind)
{
    EXPECT_EQ(tables::findKnownDevice("\\\\?\\usb#vid_046d&pid_0821&mi_00#7&1b4"), 2);
    EXPECT_EQ(tables::findKnownDeviceRow("x vid_045e&pid_075d")->rule, tables::CaptureRule::PreferMjpgHdOnly);
    EXPECT_EQ(tables::findKnownDevice("usb#vid_1234&pid_5678"), 0);
    EXPECT_EQ(tables::findKnownDevice(""), 0);
    EXPECT_EQ(tables::findKnownDevice(nullptr), 0);
}

TEST(StaticTablesTest, LanguagesAspectsStylesAndModes)
{
    EXPECT_EQ(languageIndex("ru"), 1);
    EXPECT_EQ(languageIndex("eng"), 0);
    EXPECT_EQ(languageIndex("de"), 0);
    EXPECT_DOUBLE_EQ(tables::kAspectPresets[1].ratio, 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(tables::kDegreesToRadians * 180.0, M_PI);
    EXPECT_DOUBLE_EQ(tables::kRadiansToDegrees * M_PI, 180.0);
    EXPECT_EQ(tables::kTextStyles[16].shadowColor, 0x30202020u);
    EXPECT_EQ(tables::kTextStyles[16].shadowDy, -1);
    EXPECT_FALSE(tables::kTextStyles[21].doubleSize);
    EXPECT_EQ(tables::kTextStyles[18].shadowColor, 0u);
    EXPECT_EQ(tables::kTextStyles[20].pixelSize, 35);
    EXPECT_STREQ(tables::kSourceKindNames[3], "Capture card");
    for (const tables::MatroxVideoMode& mode : tables::kMatroxVideoModes) {
        EXPECT_EQ(mode.standard.size, 28u);
        EXPECT_EQ(mode.extra2, mode.standard.width > 720 ? 2u : 1u) << mode.name;
    }
    EXPECT_STREQ(tables::kMatroxVideoModes[26].name, "1080p 59.94fps");
    EXPECT_EQ(tables::kMatroxVideoModes[26].standard.rateCode, 8u);
}

} // namespace

// The stored codec setting decides the metadata's codec code, whether it carries the H.264
// bitrate and whether the profile may be recorded; values outside the family give nothing.
TEST(RtmpVideoCodecTable, EachStoredValueGivesItsMetaDataAndRecording)
{
    const struct {
        int stored;
        int metaData;
        bool bitrate;
        bool recordable;
        const char* name;
    } cases[] = {
        { 200, 0, false, false, "Unset" },     { 201, 3, false, false, "ScreenVideo" },
        { 202, 99, true, true, "H264" },       { 203, 5, false, false, "Vp6Alpha" },
        { 204, 0, false, false, "Unknown" },   { 206, 99, true, true, "H264Psnr" },
        { 207, 0, false, true, "H264FromRgb" }, { 208, 99, true, true, "H264PsnrAlt" },
        { 0, 0, false, false, "Unknown" },
    };
    for (const auto& c : cases) {
        const auto codec = static_cast<RtmpVideoCodec>(c.stored);
        EXPECT_EQ(metaDataVideoCodecId(codec), c.metaData) << c.stored;
        EXPECT_EQ(metaDataCarriesBitrate(codec), c.bitrate) << c.stored;
        EXPECT_EQ(isRecordableCodec(codec), c.recordable) << c.stored;
        EXPECT_STREQ(rtmpVideoCodecName(codec), c.name) << c.stored;
    }
}
