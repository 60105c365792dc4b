// The codes that cross into the UI and the stages: the one mapping between the stored source
// and the broadcasting mode, and the window mask that takes names only.
#include "core/BroadcastCodes.h" // first: it must stand on its own
#include "core/CaptureDeviceInfo.h"
#include "core/Commands.h"
#include "core/HubWindow.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// A bare number is no window set; the numbers of a set are the ones that cross.
static_assert(!std::is_convertible_v<int, HubWindows>);
static_assert(!std::is_constructible_v<HubWindows, int>);
static_assert(!std::is_convertible_v<HubWindows, int>);
static_assert((HubWindow::WaitBox | HubWindow::ControlBar | HubWindow::CaptureFrame).bits() == 41);
static_assert((HubWindow::WaitBox | HubWindow::ControlBar | HubWindow::CaptureFrame | HubWindow::OwnPreview).bits()
              == 105);

// The codes of the stage commands take names only; the numbers behind them are the ones the
// stages always used.
static_assert(!std::is_convertible_v<int, VideoSources>);
static_assert(!std::is_constructible_v<StartSourceCmd, int>);
static_assert(!std::is_constructible_v<StopSourceCmd, unsigned char>);
static_assert((VideoSource::Camera | VideoSource::Desktop).bits() == 3);
static_assert(!std::is_constructible_v<MemoryShortageAlertCmd, int>);
static_assert(!std::is_constructible_v<DeviceStateEventCmd, std::string, int>);
static_assert(!std::is_constructible_v<InteractiveMessageFromGameCmd, std::string, int>);
static_assert(!std::is_constructible_v<TestCmd, CommandTarget*, int>);
static_assert(!std::is_constructible_v<SetMonoModeCmd, int>);
static_assert(!std::is_constructible_v<ColorCorrectionSettingsCmd, double, double, double, int>);
static_assert(static_cast<int>(MemoryShortage::Critical) == 3 && static_cast<int>(DeviceState::ModeChanged) == 2);
static_assert(static_cast<int>(GameText::Twitter) == 1 && static_cast<int>(UiController::ControlBar) == 3);

TEST(CodesTest, TheStoredSourceGivesTheBroadcastingModeAndBack)
{
    using M = BroadcastingMode;
    struct Case {
        int stored;
        M mode;
        bool set;
    } cases[] = {
        {1, M::Screen, true}, {2, M::Camera, true},  {3, M::Mix2d, true},  {4, M::Mix3d, true},
        {0, M::Screen, false}, {5, M::Screen, false}, {-1, M::Screen, false}, {7, M::Screen, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(broadcastingModeOfEffect(c.stored), c.mode) << c.stored;
        EXPECT_EQ(isEffectModeSet(c.stored), c.set) << c.stored;
        if (c.set) {
            EXPECT_EQ(static_cast<int>(effectModeOf(c.mode)), c.stored) << c.stored;
        }
    }
    // The numbers the stages are told.
    EXPECT_EQ(static_cast<int>(M::Screen), 0);
    EXPECT_EQ(static_cast<int>(M::Camera), 1);
    EXPECT_EQ(static_cast<int>(M::Mix2d), 2);
    EXPECT_EQ(static_cast<int>(M::Mix3d), 4);
    // No mode has the number 3: it stores nothing.
    EXPECT_EQ(effectModeOf(static_cast<M>(3)), EffectMode::Unset);
}

TEST(CodesTest, AWindowSetHasAWindowOnlyWhenAllItsBitsAreIn)
{
    const HubWindows shown = HubWindow::Main | HubWindow::ControlBar;
    EXPECT_TRUE(shown.has(HubWindow::Main));
    EXPECT_FALSE(shown.has(HubWindow::WaitBox));
    EXPECT_TRUE(shown.has(HubWindow::Main | HubWindow::ControlBar));
    EXPECT_FALSE(shown.has(HubWindow::Main | HubWindow::WaitBox));
    EXPECT_EQ(shown & (HubWindow::Main | HubWindow::WaitBox), HubWindow::Main);
    EXPECT_TRUE(HubWindows().empty());
    EXPECT_FALSE(static_cast<bool>(shown & HubWindow::WaitBox));
    EXPECT_EQ(HubWindows::fromBits(shown.bits()), shown);
}

} // namespace
