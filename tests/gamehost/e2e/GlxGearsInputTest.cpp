// The player's keyboard and mouse inside a GLX program none of us wrote (glxgears, which selects
// key presses only), driven with xdotool on an Xvfb server: the start hot key pressed in the game
// reaches the studio's game-capture controller, the interactive hot key gives the keyboard and
// mouse to the HUD, a click on the HUD's chat tab and a typed line reach the studio, and the
// studio's echo of that line shows in the HUD.
#include "GlxGearsGame.h"

#include "core/keys/HotKeyText.h"

#include <algorithm>

namespace {

constexpr int kHotKeyWindow = 5;
constexpr int kInteractiveSlot = 17;

class GlxGearsInputTest : public GlxGearsGame {
protected:
    std::string geometry() const override { return "500x600+0+0"; }
    void seams(GameCaptureCommander::Seams& s) override
    {
        // The shipped keys (GlxGearsGame): start Shift+Ctrl+F1, interactive Shift+Ctrl+F4.
        // The studio's global hot-key machinery: what the controller hands it, by slot.
        s.replayShortcut = [this](int window, int slot) {
            if (window == kHotKeyWindow)
                replayed.push_back(slot);
        };
    }
    std::string screenshot(const std::string& window, const std::string& name)
    {
        const std::string png = shots + name + ".png";
        shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + png);
        shellOutput("convert " + png + " " + shots + name + ".ppm");
        return shots + name + ".ppm";
    }
    std::vector<int> replayed;
};

TEST_F(GlxGearsInputTest, HotKeysClicksAndTypingInsideTheGameReachTheStudio)
{
    root.chatTo = commander.get();
    HotKeyWidgetIdCmd hotKeyWindow;
    hotKeyWindow.window = kHotKeyWindow;
    commander->execCommand(&hotKeyWindow);
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    ticks(20);
    const std::string window = xdotool("search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    xdotool("mousemove 0 0");
    xdotool("windowfocus --sync " + window);

    // Shift+Ctrl held over two presses of F1: the studio is asked to start twice; F1 alone or
    // with Ctrl alone asks nothing.
    xdotool("keydown ctrl keydown shift key F1 key F1 keyup shift keyup ctrl");
    EXPECT_TRUE(within(60, [&] { return replayed.size() >= 2; }));
    xdotool("key F1 key ctrl+F1");
    ticks(10);
    EXPECT_EQ(replayed, (std::vector<int> {0, 0})) << "the start slot, once per release with Shift+Ctrl held";

    // Shift+Ctrl+F4: the studio's hot-key machinery turns interactive mode on (as its global hot
    // key does).
    replayed.clear();
    xdotool("key ctrl+shift+F4");
    ASSERT_TRUE(within(60, [&] { return !replayed.empty(); }));
    EXPECT_EQ(replayed, (std::vector<int> {kInteractiveSlot}));
    GameInteractiveModeCmd interactive;
    commander->execCommand(&interactive);
    ASSERT_TRUE(sg_Dll->GetInteractiveMode());
    ticks(20);
    const std::string hotKeysPage = screenshot(window, "input-interactive");
    EXPECT_FALSE(sg_Dll->GetKeyboardFocus()) << hotKeysPage << ": the HUD opens on its hot-key page";
    // The game's keys are the HUD's now: the start hot key does nothing.
    xdotool("key ctrl+shift+F1");
    ticks(10);
    EXPECT_EQ(replayed, (std::vector<int> {kInteractiveSlot}));

    // The chat tab's button on the hot-key page; the HUD cursor follows the X pointer from the
    // top-left corner where it stood when the HUD took the mouse.
    xdotool("mousemove 55 178");
    ticks(5);
    xdotool("click 1");
    ticks(10);
    const std::string chatPage = screenshot(window, "input-chat-page");
    EXPECT_TRUE(within(20, [] { return sg_Dll->GetKeyboardFocus(); }))
        << chatPage << ": the click opened the chat page and its edit box took the keyboard";

    xdotool("type --delay 40 'a b'");
    xdotool("key BackSpace");
    xdotool("type c");
    ticks(10);
    xdotool("key Return");
    EXPECT_TRUE(within(80, [&] { return !root.typed.empty(); }));
    EXPECT_EQ(root.typed, (std::vector<std::string> {"a c"})) << "the typed line, over the mailslot";
    // The studio's echo ("me : a c") is drawn in the chat list, white on the panel's dark blue; a
    // loaded machine draws the game's frames slowly, so the window is looked at a bounded number
    // of times.
    std::string echoed;
    for (int look = 0; look < 20; ++look) {
        ticks(10);
        echoed = screenshot(window, "input-echo");
        if (countNear(echoed, 255, 255, 255, 40, 10, 200, 290, 395) > 8)
            break;
    }
    EXPECT_GT(countNear(echoed, 255, 255, 255, 40, 10, 200, 290, 395), 8) << echoed;
    EXPECT_EQ(countNear(chatPage, 255, 255, 255, 40, 10, 200, 290, 395), 0) << chatPage << ": empty before";
    EXPECT_EQ(replayed.size(), 1u) << "typing fires no hot key";
    marker(CommandPacket::Stop);
}

} // namespace
