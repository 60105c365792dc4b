// The interactive HUD of the Direct3D 10 back end in a game that allows it: the game dimmed
// behind the panel, the HUD cursor on the agent's own DirectInput mouse, clicks that switch
// tabs and send what was typed to the studio, the game's device state as it was after every
// HUD draw, and the mouse given back when the HUD no longer needs it; and while the HUD is
// hidden, the indicator (the round button and its line, or in such a game the small logo panel).
#include "tests/ludocap/agent/InteractiveHudSupport.h"
#include "DxgiBackEnds.h"

#include "ludocap/agent/KeyboardHook.h"

#include <fstream>

namespace dxgi_test {
namespace {

using namespace d3d;

// What the game's window shows, against the game's own frames.
class Dx10Screen : public DxgiBackEnds {
protected:
    int n = 0;
    void next() { ASSERT_EQ(frame(++n), S_OK); }
    // What the window shows at (x, y), as 0xRRGGBB.
    static uint32_t screenPixel(const dxgi_sim::Screen& screen, UINT x, UINT y)
    {
        const uint8_t* p = &screen.rgba[(static_cast<std::size_t>(y) * screen.width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    // The game's own frame n at (x, y), as 0xRRGGBB.
    static uint32_t gameColour(UINT x, UINT y, int frameNumber)
    {
        uint8_t rgb[3];
        gamePixel(x, y, frameNumber, rgb);
        return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    // Pixels of the w x h area at (left, top) that are not the game's frame under the dimmer.
    int notDimmedGame(const dxgi_sim::Screen& screen, UINT left, UINT top, UINT w, UINT h) const
    {
        int count = 0;
        for (UINT y = top; y < top + h; ++y)
            for (UINT x = left; x < left + w; ++x)
                count += !nearColour(screenPixel(screen, x, y), dimmedColour(gameColour(x, y, n)));
        return count;
    }
    void save(const dxgi_sim::Screen& screen, const std::string& name)
    {
        std::ofstream ppm(besideTestProgram(name + ".ppm"), std::ios::binary);
        ppm << "P6 " << screen.width << " " << screen.height << " 255\n";
        for (std::size_t i = 0; i < screen.rgba.size(); i += 4)
            ppm.write(reinterpret_cast<const char*>(&screen.rgba[i]), 3);
    }
};

class Dx10InteractiveHud : public Dx10Screen {
protected:
    static constexpr UINT kWidth = 640, kHeight = 480;

    void SetUp() override
    {
        Dx10Screen::SetUp();
        if (HasFatalFailure())
            return;
        hook();
        ASSERT_TRUE(g_Proc.isInteractiveAllowed());
        game10(kWidth, kHeight, DXGI_FORMAT_R8G8B8A8_UNORM);
        sg_Dll->SetIndicatorPosition(IconTopLeft);
        next();
        ASSERT_FALSE(dx10BackEnd().interactiveHudActive()) << "the first frame is without interactive mode";
        sg_Dll->SetInteractiveMode(true);
    }
    int panelX() const { return static_cast<int>(dx10BackEnd().placement().chatPanel.x); }
    int tabY() const { return static_cast<int>(dx10BackEnd().placement().chatPanel.y) + 157; }
    InteractiveSettings settings;
    ScriptedMouse mouse {[this] { next(); }};
};

TEST_F(Dx10InteractiveHud, TheGameIsDimmedAndTheCursorFollowsTheMouseWithTheGamesStateKept)
{
    bindGameState10();
    studio.startCapture();
    studio.sendReady.set();
    next();
    ASSERT_TRUE(dx10BackEnd().interactiveHudActive());
    EXPECT_TRUE(diWrapper().installed()) << "the agent's own mouse serves the HUD";
    EXPECT_EQ(diWrapper().mouseX(), 0) << "the cursor is not moved on entering";
    studio.sendReady.set();
    mouse.moveTo(500, 100);
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    ASSERT_EQ(screen.width, kWidth);
    save(screen, "hud10-interactive");
    EXPECT_EQ(notDimmedGame(screen, 320, 300, 300, 160), 0) << "the game behind the HUD is dimmed";
    EXPECT_TRUE(nearColour(screenPixel(screen, kWidth - 1, kHeight - 1), dimmedColour(gameColour(kWidth - 1, kHeight - 1, n))))
        << "to the last pixel";
    EXPECT_GT(notDimmedGame(screen, 500, 100, 32, 32), 60) << "the HUD cursor at the mouse";
    EXPECT_EQ(notDimmedGame(screen, 440, 100, 40, 32), 0) << "and nothing beside it";
    EXPECT_GT(notDimmedGame(screen, panelX() + 10, tabY() - 140, 260, 400), 260 * 400 / 2) << "the panel";
    EXPECT_EQ(mismatches(delivered(dx10BackEnd()), kWidth, kHeight, n - 1), 0) << "the studio's frame is the game's alone";

    expectGameState10();
    releaseGameState10();
    dx10BackEnd().RecordStop();
}

TEST_F(Dx10InteractiveHud, ClicksSwitchTabsAndTheChatButtonSendsWhatWasTyped)
{
    next();
    EXPECT_EQ(dx10BackEnd().hudMode(), 2) << "the panel opens on the hot keys";
    StudioChannel chat(studio, ludocap::kChatMailslot);
    // The hot-keys page's CHAT tab button at (1, 0) of the tab pages.
    mouse.clickAt(panelX() + 1 + 30, tabY() + 10);
    EXPECT_EQ(dx10BackEnd().hudMode(), 0);
    EXPECT_TRUE(sg_Dll->GetKeyboardFocus()) << "the chat edit box takes the keyboard";
    EXPECT_EQ(sg_Dll->GetKeyboardCaptureControl(), CaptureChat);
    // The Chat button (85 x 44) at (192, 243): nothing typed, nothing sent.
    const int sendX = panelX() + 192 + 40, sendY = tabY() + 243 + 20;
    mouse.clickAt(sendX, sendY);
    EXPECT_EQ(chat.take(), "");
    EXPECT_EQ(chat.notices(), 0);
    for (char c : {'g', 'g'})
        EXPECT_TRUE(ludocap::HookKeyboardProc(ludocap::KeyEventRemoved, 0x47, 0, c, 0));
    mouse.clickAt(sendX, sendY);
    EXPECT_EQ(chat.take(), std::string("gg", 3));
    EXPECT_EQ(chat.take(), "") << "sent once";
    EXPECT_EQ(chat.notices(), 1);
    EXPECT_EQ(ludocap::typedText().text(), "");
    // The chat page's HOTKEYS button at (191, 0) leads back and lets the keyboard go.
    mouse.clickAt(panelX() + 191 + 30, tabY() + 10);
    EXPECT_EQ(dx10BackEnd().hudMode(), 2);
    EXPECT_FALSE(sg_Dll->GetKeyboardFocus());
}

TEST_F(Dx10InteractiveHud, ThePlayerLoggedInToTwitterTweetsFromTheTwitterPage)
{
    sg_Dll->SetTwitterStatus(true);
    next();
    StudioChannel twitter(studio, ludocap::kTwitterMailslot);
    // The hot-keys page's TWITTER tab button at (96, 0).
    mouse.clickAt(panelX() + 96 + 30, tabY() + 10);
    EXPECT_EQ(dx10BackEnd().hudMode(), 1);
    EXPECT_TRUE(sg_Dll->GetKeyboardFocus()) << "logged in: the Twitter edit box takes the keyboard";
    EXPECT_EQ(sg_Dll->GetKeyboardCaptureControl(), CaptureTwitter);
    for (char c : {'o', 'k'})
        ludocap::HookKeyboardProc(ludocap::KeyEventRemoved, 0x4F, 0, c, 0);
    // The Tweet button at (192, 243).
    mouse.clickAt(panelX() + 192 + 40, tabY() + 243 + 20);
    EXPECT_EQ(twitter.take(), std::string("ok", 3));
    EXPECT_EQ(twitter.notices(), 1);
    EXPECT_EQ(ludocap::typedText().text(), "");
    sg_Dll->SetTwitterStatus(false);
}

TEST_F(Dx10InteractiveHud, TheMouseIsGivenBackWhenInteractiveModeEndsOrTheHudHides)
{
    next();
    mouse.clickAt(panelX() + 1 + 30, tabY() + 10);
    ASSERT_TRUE(sg_Dll->GetKeyboardFocus());
    sg_Dll->SetInteractiveMode(false);
    next();
    EXPECT_FALSE(dx10BackEnd().interactiveHudActive());
    EXPECT_FALSE(diWrapper().installed());
    EXPECT_FALSE(sg_Dll->GetKeyboardFocus()) << "the edit box lets the keyboard go";
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    EXPECT_EQ(screenPixel(screen, 600, 400), gameColour(600, 400, n)) << "no dimmer";
    // Hidden while interactive: the indicator's frame gives the mouse back.
    sg_Dll->SetInteractiveMode(true);
    next();
    ASSERT_TRUE(diWrapper().installed());
    sg_Dll->SetHUDVisible(false);
    next();
    EXPECT_FALSE(diWrapper().installed());
    // At position code 8 once interactive mode is off.
    sg_Dll->SetHUDVisible(true);
    sg_Dll->SetInteractiveMode(true);
    next();
    ASSERT_TRUE(diWrapper().installed());
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    sg_Dll->SetInteractiveMode(false);
    next();
    EXPECT_FALSE(diWrapper().installed());
    sg_Dll->SetIndicatorPosition(IconTopLeft);
}

// Position code 8 shows no HUD: interactive mode is suspended there, so the game has its keys
// again, and it comes back when the icon moves to another position; interactive mode the
// player had left before the move stays off.
TEST_F(Dx10InteractiveHud, PositionEightSuspendsInteractiveModeUntilTheIconMovesOn)
{
    const auto typedKeyIsSwallowed = [] { return HookKeyboardProc(ludocap::KeyEventRemoved, 0x41, 0, 'a', 0); };
    sg_Dll->SetHUDVisible(true);
    next();
    ASSERT_TRUE(sg_Dll->GetInteractiveMode());
    EXPECT_TRUE(typedKeyIsSwallowed()) << "the HUD takes the keys";
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    next();
    EXPECT_FALSE(sg_Dll->GetInteractiveMode());
    EXPECT_TRUE(dx10BackEnd().interactiveSuspended());
    EXPECT_FALSE(typedKeyIsSwallowed()) << "the game has its keys while no HUD is drawn";
    next();
    EXPECT_FALSE(sg_Dll->GetInteractiveMode()) << "suspended, not toggled";
    sg_Dll->SetIndicatorPosition(IconTopRight);
    next();
    EXPECT_TRUE(sg_Dll->GetInteractiveMode());
    EXPECT_FALSE(dx10BackEnd().interactiveSuspended());
    EXPECT_TRUE(typedKeyIsSwallowed());

    sg_Dll->SetInteractiveMode(false);
    next();
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    next();
    EXPECT_FALSE(dx10BackEnd().interactiveSuspended()) << "nothing to suspend";
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    next();
    EXPECT_FALSE(sg_Dll->GetInteractiveMode()) << "left off by the player";
    ludocap::typedText().clear();
}

TEST_F(Dx10InteractiveHud, WhileTheHudIsHiddenTheSmallLogoPanelShows)
{
    sg_Dll->SetHUDVisible(false);
    next();
    next();
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    save(screen, "hud10-interactive-indicator");
    const int x = static_cast<int>(dx10BackEnd().placement().smallPanel.x);
    const int y = static_cast<int>(dx10BackEnd().placement().smallPanel.y);
    // The panel (227 x 76) with "Start: " centred at y 41 in white; the game around it as it is.
    int panel = 0, white = 0;
    for (int py = y + 10; py < y + 70; ++py)
        for (int px = x + 40; px < x + 220; ++px) {
            panel += screenPixel(screen, px, py) != gameColour(px, py, n);
            white += py >= y + 41 && screenPixel(screen, px, py) == 0xFFFFFFu;
        }
    EXPECT_GT(panel, 180 * 60 / 2);
    EXPECT_GT(white, 10) << "\"Start: \" in white";
    EXPECT_EQ(screenPixel(screen, 600, 400), gameColour(600, 400, n));
}

// A game without interactive mode: the round button at the indicator position with its line.
class Dx10Indicator : public Dx10Screen {
protected:
    void SetUp() override
    {
        Dx10Screen::SetUp();
        if (HasFatalFailure())
            return;
        hook();
        game10(320, 240, DXGI_FORMAT_R8G8B8A8_UNORM);
        sg_Dll->SetKRTextColor(TextColorWhite);
        sg_Dll->SetIndicatorPosition(IconTopLeft);
        bindGameState10();
        studio.startCapture();
    }
};

TEST_F(Dx10Indicator, TheButtonAndItsLineAreInTheWindowAndNotInTheFramesWithTheGamesStateKept)
{
    for (int i = 0; i < 3; ++i) {
        studio.sendReady.set();
        next();
    }
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    save(screen, "hud10-indicator");
    // The button (22 x 22) at (8, 8): red while recording; the line 27 below its top, white.
    int red = 0, white = 0, elsewhere = 0;
    for (UINT y = 0; y < 240; ++y)
        for (UINT x = 0; x < 320; ++x) {
            const uint32_t c = screenPixel(screen, x, y);
            const bool button = x >= 8 && x < 30 && y >= 8 && y < 30, line = x >= 8 && x < 120 && y >= 35 && y < 50;
            red += button && (c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x60;
            white += line && c == 0xFFFFFFu;
            elsewhere += !button && !line && c != gameColour(x, y, n);
        }
    EXPECT_GT(red, 150) << "the button";
    EXPECT_GT(white, 10) << "\"Show HUD: \" under it";
    EXPECT_EQ(elsewhere, 0) << "and nothing else";
    EXPECT_EQ(mismatches(delivered(dx10BackEnd()), 320, 240, n - 1), 0) << "the studio's frame is the game's alone";
    expectGameState10();
    // Position 8 shows no indicator.
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    studio.sendReady.set();
    next();
    EXPECT_EQ(dx10BackEnd().DrawIndicator(0), KR_E_FAIL);
    const dxgi_sim::Screen none = dxgi_sim::lastScreen();
    int changed = 0;
    for (UINT y = 0; y < 240; ++y)
        for (UINT x = 0; x < 320; ++x)
            changed += screenPixel(none, x, y) != gameColour(x, y, n);
    EXPECT_EQ(changed, 0);
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    releaseGameState10();
    dx10BackEnd().RecordStop();
}

} // namespace
} // namespace dxgi_test
