#include "capture/decklink/BlackMagicMediaType.h"
#include "capture/decklink/DeckLinkTables.h"
#include "core/PixelFormat.h"
#include "platform/decklink/DeckLinkSimulator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(DeckLinkModes, TwentyTwoDistinctModesWhoseNamesLeadBackToThem)
{
    std::set<std::uint32_t> codes;
    std::set<std::string> configNames, displayNames;
    for (int i = 0; i < kDeckLinkDisplayModeCount; ++i) {
        const DeckLinkDisplayModeRow& row = deckLinkDisplayModes()[i];
        codes.insert(row.code);
        configNames.insert(row.configName);
        displayNames.insert(row.displayName);
        EXPECT_EQ(deckLinkDisplayModeByName(row.configName, 0), row.code) << row.configName;
        EXPECT_EQ(&deckLinkDisplayMode(row.code), &row);
    }
    EXPECT_EQ(codes.size(), 22u);
    EXPECT_EQ(configNames.size(), 22u);
    EXPECT_EQ(displayNames.size(), 22u);
    EXPECT_EQ(deckLinkDisplayModeByName("hd1080i@25", bmdModeNTSC), bmdModeNTSC) << "names are case-sensitive";
    EXPECT_EQ(deckLinkDisplayModeByName("", bmdModePAL), bmdModePAL);
}

// The driver's own size and rate of each mode agree with what the studio offers.
TEST(DeckLinkModes, SizesAndRatesAgreeWithTheDriver)
{
    for (int i = 0; i < kDeckLinkDisplayModeCount; ++i) {
        const DeckLinkDisplayModeRow& row = deckLinkDisplayModes()[i];
        int w = 0, h = 0, tpf = 0, tps = 0;
        ASSERT_TRUE(decklink_sim::modeGeometry(row.code, w, h, tpf, tps)) << row.configName;
        EXPECT_EQ(w, row.width) << row.configName;
        EXPECT_EQ(h, row.height) << row.configName;
        EXPECT_EQ(tpf, row.ticksPerFrame) << row.configName;
        EXPECT_EQ(tps, row.ticksPerSecond) << row.configName;
        EXPECT_EQ(row.hd, row.height >= 720) << row.configName;
    }
}

struct ModeCase {
    std::uint32_t code;
    const char* name;
    int width, height, tpf, tps;
    bool interlaced;
    int pixelType;
};
class DeckLinkMediaTypes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DeckLinkMediaTypes, DescribeTheirMode)
{
    const ModeCase& c = GetParam();
    BlackMagicMediaType type(c.code, bmdFormat8BitYUV, 0);
    EXPECT_EQ(type.GetName(), c.name);
    EXPECT_EQ(type.GetWidth(), c.width);
    EXPECT_EQ(type.GetHeight(), c.height);
    int tpf = -1, tps = -1;
    type.GetFrameDuration(tpf, tps);
    EXPECT_EQ(tpf, c.tpf);
    EXPECT_EQ(tps, c.tps);
    EXPECT_EQ(type.IsInterlaced(), c.interlaced);
    EXPECT_EQ(type.GetFormat(), c.pixelType);
    EXPECT_FALSE(type.Has3D());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeckLinkMediaTypes,
    ::testing::Values(
        // Interlaced 1080 modes: field rate in the name, the duration of a whole frame.
        ModeCase{bmdModeHD1080i50, "HD1080i 50", 1920, 1080, 1000, 25000, true, PixelHDYC},
        ModeCase{bmdModeHD1080i5994, "HD1080i 59.94", 1920, 1080, 1001, 30000, true, PixelHDYC},
        ModeCase{bmdModeNTSC, "NTSC", 720, 486, 1001, 30000, true, PixelUYVY},
        ModeCase{bmdModePALp, "PALp", 720, 576, 1000, 25000, false, PixelUYVY},
        ModeCase{bmdModeHD720p5994, "HD720p 59.94", 1280, 720, 1001, 60000, false, PixelHDYC},
        ModeCase{bmdMode2k25, "HD2K 25", 2048, 1556, 1000, 25000, true, PixelHDYC},
        ModeCase{deckLinkCode("xxxx"), "No Signal", 0, 0, 0, 0, false, PixelUYVY}));

TEST(DeckLinkMediaTypes, PixelFormatsAndThreeD)
{
    BlackMagicMediaType v210(bmdModeHD1080p6000, bmdFormat10BitYUV, 0);
    EXPECT_EQ(v210.GetFormat(), PixelV210);
    EXPECT_EQ(v210.GetFormatName(), "10-bit YUV");
    EXPECT_EQ(BlackMagicMediaType(bmdModeNTSC, bmdFormat8BitARGB, 0).GetFormat(), PixelARGB32);
    EXPECT_EQ(BlackMagicMediaType(bmdModeNTSC, bmdFormat8BitBGRA, 0).GetFormat(), PixelRGB32);
    BlackMagicMediaType unknown(bmdModeNTSC, deckLinkCode("yuv9"), 0);
    EXPECT_EQ(unknown.GetFormat(), PixelNone);
    EXPECT_EQ(unknown.GetFormatName(), "");
    EXPECT_STREQ(deckLinkPixelFormat(deckLinkCode("yuv9")).configName, "UNKNOWN_PIXEL_FORMAT");

    BlackMagicMediaType stereo(bmdModeHD1080i50, bmdFormat8BitYUV, bmdVideoInputDualStream3D);
    EXPECT_EQ(stereo.GetName(), "HD1080i 50 (3D)");
    EXPECT_TRUE(stereo.Has3D());
    EXPECT_STREQ(deckLinkVideoInputFlagsName(stereo.flags()), "3D");
    EXPECT_STREQ(deckLinkVideoInputFlagsName(0), "Default");

    EXPECT_TRUE(deckLinkPixelFormatDeliverable(bmdFormat8BitARGB));
    EXPECT_TRUE(deckLinkPixelFormatDeliverable(bmdFormat10BitYUV));
    EXPECT_FALSE(deckLinkPixelFormatDeliverable(bmdFormat10BitRGB)) << "no converter takes 10-bit RGB";
    EXPECT_FALSE(deckLinkPixelFormatDeliverable(0));
}

TEST(DeckLinkConnections, NamesBothWays)
{
    for (int i = 0; i < kDeckLinkVideoConnectionCount; ++i) {
        const auto& row = deckLinkVideoConnections()[i];
        EXPECT_EQ(deckLinkVideoConnectionByName(row.configName, -1), row.value) << row.configName;
        EXPECT_STREQ(deckLinkVideoConnectionName(row.value), row.configName);
    }
    for (int i = 0; i < kDeckLinkAudioConnectionCount; ++i) {
        const auto& row = deckLinkAudioConnections()[i];
        EXPECT_EQ(deckLinkAudioConnectionByName(row.configName, -1), row.value) << row.configName;
        EXPECT_STREQ(deckLinkAudioConnectionName(row.value), row.configName);
    }
    EXPECT_STREQ(deckLinkVideoConnectionName(64), "UNKNOWN_VIDEO_CONNECTION");
    EXPECT_STREQ(deckLinkVideoConnectionName(-1), "UNKNOWN_VIDEO_CONNECTION");
    EXPECT_STREQ(deckLinkAudioConnectionName(0), "UNKNOWN_AUDIO_CONNECTION");
    EXPECT_EQ(deckLinkVideoConnectionByName("Optical SDI", -1), -1) << "the list name is not the configuration name";
}

} // namespace
