// DirectInput under the agent: a game's mouse over the simulated DirectInput, the reading calls
// detoured in this process, the mouse fed by a scripted pointer.
#include "StudioStandIn.h"

#include "ludocap/agent/DIWrapper.h"
#include "platform/d3d/common/Faults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace d3d;

// Where the scripted pointer is and which buttons are down.
PointerState g_pointer;

class DIWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearFaults();
        g_pointer = {};
        setPointerSource([](PointerState& s) {
            s = g_pointer;
            return true;
        });
        sg_Dll->SetInteractiveMode(false);
        ASSERT_TRUE(diWrapper().HookFunctions()) << "trampolines on the simulated DirectInput";
        diWrapper().resetCursor();
        diWrapper().setGameInFront({});
        // The game's own mouse.
        void* input = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &input, nullptr), DI_OK);
        game = static_cast<IDirectInput8*>(input);
        ASSERT_EQ(game->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
        ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        DIPROPDWORD size {};
        size.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
        size.dwData = 64;
        ASSERT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
        mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &(n = 64), 0); // the baseline
    }
    void TearDown() override
    {
        sg_Dll->SetInteractiveMode(false);
        diWrapper().UninstallDI();
        release(mouse);
        release(game);
        setPointerSource({});
        clearFaults();
    }
    // One buffered read of the game; the records it got.
    std::vector<DIDEVICEOBJECTDATA> read(HRESULT* result = nullptr, DWORD flags = 0)
    {
        DIDEVICEOBJECTDATA records[64];
        n = 64;
        const HRESULT r = mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &n, flags);
        if (result)
            *result = r;
        return std::vector<DIDEVICEOBJECTDATA>(records, records + n);
    }
    StudioStandIn studio;
    IDirectInput8* game = nullptr;
    IDirectInputDevice8* mouse = nullptr;
    DWORD n = 0;
};

TEST_F(DIWrapperTest, WithTheHudOffTheGameReadsItsMouseAsWithoutTheAgent)
{
    g_pointer = {7, -3, 1};
    HRESULT result = E_FAIL;
    const auto records = read(&result);
    EXPECT_EQ(result, DI_OK);
    ASSERT_EQ(records.size(), 3u) << "x, y and the button, untouched";
    EXPECT_EQ(records[0].dwOfs, DIMOFS_X);
    EXPECT_EQ(static_cast<int32_t>(records[0].dwData), 7);
    EXPECT_EQ(static_cast<int32_t>(records[1].dwData), -3);
    EXPECT_EQ(records[2].dwData, 0x80u);
    DIMOUSESTATE state {};
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    // The device's own failures reach the game as they are.
    injectFault("IDirectInputDevice8::GetDeviceData", DIERR_INPUTLOST);
    read(&result);
    EXPECT_EQ(result, DIERR_INPUTLOST);
    EXPECT_EQ(diWrapper().mouseX(), 0) << "no cursor moves while the HUD is off";
}

TEST_F(DIWrapperTest, WhileInteractiveTheGameGetsNothingAndTheClicksGoToTheHud)
{
    std::vector<std::pair<std::string, std::pair<int, int>>> clicks;
    static int first, second;
    diWrapper().AddListener(&first, [&](int x, int y) {
        clicks.push_back({"first", {x, y}});
        return true;
    });
    diWrapper().AddListener(&second, [&](int x, int y) {
        clicks.push_back({"second", {x, y}});
        return false;
    });
    const std::size_t listeners = diWrapper().listenerCount();
    diWrapper().AddListener(&first, [](int, int) { return true; });
    EXPECT_EQ(diWrapper().listenerCount(), listeners) << "a listener is kept once";

    sg_Dll->SetInteractiveMode(true);
    DIMOUSESTATE state;
    std::memset(&state, 0x5A, sizeof state);
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), E_ACCESSDENIED);
    EXPECT_EQ(state.rgbButtons[0], 0x5A) << "the caller's buffer is left as it was";

    g_pointer = {-40, 30, 0}; // left past the edge
    EXPECT_TRUE(read().empty());
    EXPECT_EQ(diWrapper().mouseX(), 0);
    EXPECT_EQ(diWrapper().mouseY(), 30);
    g_pointer = {60, 30, 1}; // press: no click yet
    read();
    EXPECT_TRUE(clicks.empty());
    g_pointer = {60, 30, 0}; // release: one click
    read();
    ASSERT_GE(clicks.size(), 2u);
    EXPECT_EQ(clicks[clicks.size() - 2], (std::pair<std::string, std::pair<int, int>> {"first", {100, 30}}));
    EXPECT_EQ(clicks.back().first, "second") << "every listener, in the order added";
    // A click quicker than the reads: the source tells its press and release.
    clicks.clear();
    g_pointer.changeCount = 2;
    g_pointer.changes[0] = 0 * 2 + 1;
    g_pointer.changes[1] = 0 * 2;
    read();
    g_pointer.changeCount = 0;
    EXPECT_EQ(clicks.size(), 2u) << "one click, to both listeners";
    const std::size_t seen = clicks.size();

    // A look at the records and the read that takes them give the same sequence numbers: they
    // count once.
    g_pointer = {70, 30, 0};
    HRESULT result = E_FAIL;
    EXPECT_TRUE(read(&result, 1).empty());
    EXPECT_EQ(result, DI_OK);
    read();
    EXPECT_EQ(diWrapper().mouseX(), 110);
    EXPECT_EQ(clicks.size(), seen);
}

TEST_F(DIWrapperTest, TheReadsOwnResultAndNothingWhenTheGameIsNotInFront)
{
    sg_Dll->SetInteractiveMode(true);
    // The axis-mode question fails: the read itself worked, and that is what the game is told.
    injectFault("IDirectInputDevice8::GetProperty", E_FAIL);
    g_pointer = {5, 0, 0};
    HRESULT result = E_FAIL;
    EXPECT_TRUE(read(&result).empty());
    EXPECT_EQ(result, DI_OK);
    EXPECT_EQ(diWrapper().mouseX(), 0) << "without the axis mode the records are not used";
    // A failed read: nothing, and its failure.
    injectFault("IDirectInputDevice8::GetDeviceData", DIERR_NOTACQUIRED);
    read(&result);
    EXPECT_EQ(result, DIERR_NOTACQUIRED);
    EXPECT_EQ(n, 0u);
    // Another window in front: the records are dropped, the cursor stays.
    diWrapper().setGameInFront([](unsigned long) { return false; });
    g_pointer = {50, 0, 0};
    EXPECT_TRUE(read(&result).empty());
    EXPECT_EQ(result, DI_OK);
    EXPECT_EQ(diWrapper().mouseX(), 0);
}

TEST_F(DIWrapperTest, TheAgentsMouseMovesTheCursorAndALostDeviceIsAskedForABoundedNumberOfTimes)
{
    sg_Dll->SetInteractiveMode(true);
    diWrapper().InstallDI(nullptr, 5);
    ASSERT_TRUE(diWrapper().installed());
    diWrapper().ReadMouseInfo(); // the baseline
    g_pointer.x += 12;
    g_pointer.y += 9;
    diWrapper().ReadMouseInfo();
    EXPECT_EQ(diWrapper().mouseX(), 12);
    EXPECT_EQ(diWrapper().mouseY(), 9);

    // The device is lost for good: each frame asks a few times and goes on.
    int acquires = 0;
    setStepObserver([&](const std::string& step) { acquires += step == "IDirectInputDevice8::Acquire"; });
    injectFault("IDirectInputDevice8::Acquire", DIERR_INPUTLOST, 1000);
    loseMice();
    diWrapper().ReadMouseInfo();
    EXPECT_GT(acquires, 0);
    EXPECT_LE(acquires, 2 * DIWrapper::kAcquireAttempts);
    clearFaults();
    // It comes back: the next frame takes it again, and movement counts from there.
    diWrapper().ReadMouseInfo();
    g_pointer.x += 3;
    diWrapper().ReadMouseInfo();
    EXPECT_EQ(diWrapper().mouseX(), 15);
    diWrapper().UninstallDI();
    EXPECT_FALSE(diWrapper().installed());
}

TEST_F(DIWrapperTest, OffsetsThatAreNotTheEntriesAreRefused)
{
    DIWrapper other;
    sg_Dll->setHookOffset(HookDInputGetDeviceData, 0x10);
    EXPECT_FALSE(other.HookFunctions());
    EXPECT_FALSE(other.hooked());
    sg_Dll->setHookOffset(HookDInputGetDeviceData, 0);
}

} // namespace
