// The arithmetic of the preferences window: sizes from a ratio (always even), the preset a size
// matches, the typed limits, the frame-rate text, the audio bitrate lists and hot-key conflicts.
#include "dialogs/preferences/PreferencesRules.h"

#include <gtest/gtest.h>

namespace {

using namespace prefs;

TEST(PreferencesRulesTest, HeightFollowsWidthEvenAndWithinTheLimit)
{
    const struct {
        int width;
        double ratio;
        bool is16x9;
        int expectWidth, expectHeight;
    } cases[] = {
        {848, kRatio16x9, true, 848, 480},   // the one size that is not width / ratio
        {1280, kRatio16x9, true, 1280, 720},
        {400, kRatio16x9, true, 400, 226},   // 225 would be odd
        {640, kRatio4x3, false, 640, 480},
        {1000, kRatio4x3, false, 1000, 750},
        {1600, 1.0, false, 1200, 1200},      // a square at full width is too high
        {1366, kRatio16x9, true, 1366, 768},
    };
    for (const auto& c : cases) {
        const OutputSize size = fitHeightToWidth(c.width, c.ratio, c.is16x9);
        EXPECT_EQ(size.width, c.expectWidth) << c.width;
        EXPECT_EQ(size.height, c.expectHeight) << c.width;
        EXPECT_EQ(size.height % 2, 0) << c.width;
    }
}

TEST(PreferencesRulesTest, WidthFollowsHeightEvenAndWithinTheLimit)
{
    const struct {
        int height;
        double ratio;
        bool is16x9;
        int expectWidth, expectHeight;
    } cases[] = {
        {480, kRatio16x9, true, 848, 480},
        {720, kRatio16x9, true, 1280, 720},
        {1000, kRatio4x3, false, 1334, 1000}, // 1333.3 rounds to the even 1334
        {1000, kRatio16x9, true, 1600, 900},  // 1778 is too wide
        {225, kRatio4x3, false, 300, 225},
    };
    for (const auto& c : cases) {
        const OutputSize size = fitWidthToHeight(c.height, c.ratio, c.is16x9);
        EXPECT_EQ(size.width, c.expectWidth) << c.height;
        EXPECT_EQ(size.height, c.expectHeight) << c.height;
    }
}

TEST(PreferencesRulesTest, OtherLevelsGetEvenHeightsForTheirWidths)
{
    EXPECT_EQ(levelHeightFor(640, Aspect4x3), 480);
    EXPECT_EQ(levelHeightFor(848, Aspect16x9), 480);
    EXPECT_EQ(levelHeightFor(848, Aspect4x3), 636);
    EXPECT_EQ(levelHeightFor(1280, Aspect16x9), 720);
    EXPECT_EQ(levelHeightFor(400, Aspect16x9), 226); // 225 rounded up to even
    EXPECT_EQ(levelHeightFor(320, Aspect16x9), 180);
}

TEST(PreferencesRulesTest, TypedSizesAreHeldInsideTheLimits)
{
    EXPECT_EQ(clampTypedWidth(2000).value, 1600);
    EXPECT_EQ(clampTypedWidth(0).value, kMinWidth); // SAVE would refuse anything less
    EXPECT_TRUE(clampTypedWidth(0).clamped);
    EXPECT_EQ(clampTypedWidth(6).value, 6); // still being typed
    EXPECT_FALSE(clampTypedWidth(6).clamped);
    EXPECT_EQ(clampTypedHeight(1300).value, 1200);
    EXPECT_EQ(clampTypedHeight(-5).value, kMinHeight);
}

TEST(PreferencesRulesTest, SizeMatchesItsPreset)
{
    const struct {
        int width, height;
        AspectCode code;
        double ratio;
    } cases[] = {
        {640, 480, Aspect4x3, kRatio4x3},   {1280, 720, Aspect16x9, kRatio16x9}, {848, 480, Aspect16x9, kRatio16x9},
        {1000, 500, AspectCustom, 2.0},     {0, 480, AspectCustom, 1.0},        {1366, 768, Aspect16x9, kRatio16x9},
    };
    for (const auto& c : cases) {
        const AspectMatch match = matchAspect(c.width, c.height);
        EXPECT_EQ(match.code, c.code) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(match.ratio, c.ratio) << c.width << "x" << c.height;
    }
    EXPECT_EQ(customAspectText("Custom", 2.0), "Custom (2.00:1)");
    EXPECT_EQ(customAspectText("Custom", 1.85), "Custom (1.85:1)");
}

TEST(PreferencesRulesTest, FrameRateTextAndLimits)
{
    EXPECT_EQ(frameRateText(29.97), "29.97");
    EXPECT_EQ(frameRateText(30.0004), "30");
    EXPECT_EQ(frameRateText(29.9995), "30");
    EXPECT_EQ(frameRateText(12.5), "12.50");
    bool clamped = false;
    EXPECT_DOUBLE_EQ(clampFrameRate(0.0, &clamped), 2.0);
    EXPECT_TRUE(clamped);
    EXPECT_DOUBLE_EQ(clampFrameRate(75.0, &clamped), 60.0);
    EXPECT_TRUE(clamped);
    EXPECT_DOUBLE_EQ(clampFrameRate(25.0, &clamped), 25.0);
    EXPECT_FALSE(clamped);
}

TEST(PreferencesRulesTest, AudioBitratesPerRateAndChannels)
{
    EXPECT_EQ(audioBitrates(22050, 1), (std::vector<int>{12, 16, 24, 32, 40, 48}));
    EXPECT_EQ(audioBitrates(11025, 2), (std::vector<int>{18, 20, 24, 32}));
    EXPECT_EQ(audioBitrates(48000, 2), audioBitrates(44100, 2));
    EXPECT_EQ(audioBitrates(96000, 1).front(), 48);
    EXPECT_EQ(audioBitrates(44100, 2).back(), 320);
    EXPECT_TRUE(audioBitrates(32000, 2).empty());
    EXPECT_TRUE(audioBitrates(44100, 6).empty());
}

TEST(PreferencesRulesTest, HotKeyConflictsCountSetKeysOnly)
{
    constexpr int ctrl = 0x04000000;
    const struct {
        std::vector<HotKeyCode> codes;
        std::pair<int, int> conflict;
    } cases[] = {
        {{{65, ctrl}, {66, ctrl}, {65, ctrl}}, {0, 2}},
        {{{65, ctrl}, {65, 0}}, {-1, -1}},            // other modifiers
        {{{0, 0}, {0, 0}, {66, 0}}, {-1, -1}},        // never set
        {{{-1, 0}, {-1, 0}}, {-1, -1}},               // disabled
        {{{0, 0}, {70, 0}, {71, 0}, {70, 0}}, {1, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstHotKeyConflict(c.codes), c.conflict);
}

} // namespace
