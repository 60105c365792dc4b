// The in-game HUD over a GLX program none of us wrote (glxgears), started through the game
// launcher on an Xvfb server and captured by the studio's game-capture controller: the player
// sees the HUD in the window, with a chat line the studio sent; the broadcast never shows it.
#include "GlxGearsGame.h"

#include <QTranslator>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

class GlxGearsHudTest : public GlxGearsGame {
protected:
    std::string geometry() const override { return "500x500+0+0"; }
    // The light texts of the HUD's panel (titles, the hot keys' names; the game's gears have no
    // grey or white) in a PPM picture, as a mask of the box (top-left origin).
    static std::vector<bool> whiteMask(const std::string& ppm, int x1, int y1)
    {
        int w = 0, h = 0;
        const std::vector<unsigned char> px = readPpm(ppm, w, h);
        std::vector<bool> mask;
        for (int y = 0; y < std::min(y1, h); ++y)
            for (int x = 0; x < std::min(x1, w); ++x) {
                const unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
                mask.push_back(p[0] > 140 && p[1] > 140 && p[2] > 140);
            }
        return mask;
    }

    // The game's window now, kept as <shots>/<name>.png; the PPM of it to read.
    std::string windowPicture(const std::string& window, const std::string& name) const
    {
        const std::string png = shots + name + ".png", ppm = shots + name + ".ppm";
        shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + png);
        shellOutput("convert " + png + " " + ppm);
        return ppm;
    }

    static int differing(const std::vector<bool>& a, const std::vector<bool>& b)
    {
        int n = a.size() == b.size() ? 0 : 1000000;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            n += a[i] != b[i];
        return n;
    }
};

TEST_F(GlxGearsHudTest, TheHudIsInTheWindowWithTheStudiosChatAndNotInTheBroadcast)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    ticks(20);
    const std::string window = shellOutput("DISPLAY=" + server.name() + " xdotool search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    // The HUD opens on its hot keys' page: the player's interactive key (the studio's command for
    // it) and a click on its chat tab show the chat list, and the key again gives the game back.
    // The HUD's cursor follows the X pointer from the top-left corner where it stands when the
    // HUD takes the mouse.
    xdotool("mousemove 0 0");
    xdotool("windowfocus --sync " + window);
    GameInteractiveModeCmd interactive;
    commander->execCommand(&interactive);
    ticks(20);
    xdotool("mousemove 55 178");
    ticks(5);
    xdotool("click 1");
    ticks(10);
    commander->execCommand(&interactive);
    ChatMessageCmd chat("bob : <font color='#ffff00'>HELLO FROM THE STUDIO</font>");
    commander->execCommand(&chat);
    for (int tick = 0; tick < 30; ++tick) {
        marker(CommandPacket::Tick);
        pump(30);
    }
    ASSERT_FALSE(sink.of<VideoFrame>().empty());
    const std::string screenshot = shots + "hud-window.png", screenshotPpm = shots + "hud-window.ppm";
    // A loaded machine draws the game's frames slowly: the window is looked at again, a bounded
    // number of times, until the chat line has been drawn into it.
    for (int look = 0; look < 20; ++look) {
        shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + screenshot);
        shellOutput("convert " + screenshot + " " + screenshotPpm);
        if (countNear(screenshotPpm, 255, 255, 0, 60, 0, 195, 300, 400) > 15)
            break;
        for (int tick = 0; tick < 5; ++tick) {
            marker(CommandPacket::Tick);
            pump(30);
        }
    }
    const std::string captured = savePicture(*sink.of<VideoFrame>().back(), "hud-captured");
    // The main panel stands at the top left: its header bar, its text, and the chat below it
    // with the studio's line in the name's yellow.
    const int header = countNear(screenshotPpm, 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60);
    EXPECT_GT(header, 279 * 15) << screenshot;
    EXPECT_GT(countNear(screenshotPpm, 255, 255, 0, 60, 0, 195, 300, 400), 15) << screenshot << ": the chat line";
    EXPECT_GT(countNear(screenshotPpm, 255, 255, 255, 40, 0, 195, 300, 400), 60) << screenshot;
    EXPECT_EQ(countNear(captured, 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60), 0) << captured << ": the broadcast has no HUD";
    EXPECT_EQ(countNear(captured, 255, 255, 0, 60, 0, 195, 300, 400), 0) << captured;
    marker(CommandPacket::Stop);
}
// Under a Russian interface the studio gives the HUD its words when the game asks for its
// history: the panel's texts change from English to the catalogue's Russian in the game's window.
TEST_F(GlxGearsHudTest, TheHudShowsItsTextsInTheUsersLanguage)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    ticks(20);
    const std::string window = shellOutput("DISPLAY=" + server.name() + " xdotool search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    auto look = [&](const std::string& name) { return windowPicture(window, name); };
    // English, twice: the mask is steady while the words stay.
    std::string english;
    ASSERT_TRUE(within(200, [&] {
        english = look("hud-english");
        return countNear(english, 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60) > 279 * 15;
    })) << english << ": the panel was drawn";
    ticks(10);
    const std::string again = look("hud-english-again");
    EXPECT_LT(differing(whiteMask(english, 300, 480), whiteMask(again, 300, 480)), 20) << english << " " << again;
    QTranslator russian;
    ASSERT_TRUE(russian.load(STREVIX_BINARY_DIR "/bin/strevix_ru"));
    ASSERT_TRUE(QCoreApplication::installTranslator(&russian));
    SendChatHistoryToGameCmd history;
    commander->execCommand(&history);
    QCoreApplication::removeTranslator(&russian);
    // The words come one a frame: looked at until they are all drawn.
    std::string shown;
    int changed = 0;
    within(300, [&] {
        shown = look("hud-russian");
        changed = differing(whiteMask(english, 300, 480), whiteMask(shown, 300, 480));
        return changed > 150;
    });
    ticks(40); // the last of the words
    shown = look("hud-russian");
    changed = differing(whiteMask(english, 300, 480), whiteMask(shown, 300, 480));
    EXPECT_GT(changed, 150) << english << " " << shown << ": the white titles in other words";
    EXPECT_GT(countNear(shown, 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60), 279 * 15) << shown << ": the same panel";
    marker(CommandPacket::Stop);
}
// After the capture stops the agent shows "Stopping" in place of the main HUD until the studio's
// broadcast is over; once the studio clears its record view the main HUD is back within 3 s,
// with no clear of the status line from the studio (one sent while the agent makes its
// channel again at its record stop is lost).
TEST_F(GlxGearsHudTest, TheMainHudReplacesStoppingOnceTheStudiosBroadcastIsOver)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    const std::string window = shellOutput("DISPLAY=" + server.name() + " xdotool search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    auto look = [&](const std::string& name) { return windowPicture(window, name); };
    // The main panel's header bar (its title): the status panel that says "Stopping" has none.
    // (Below the main panel the HUD shows the chat list or, where the HUD can be made interactive,
    // the hot keys' page, so the main panel is what tells the two apart.)
    auto mainHudShown = [&](const std::string& ppm) { return countNear(ppm, 0x1F, 0x5F, 0x9F, 24, 0, 10, 300, 36) > 280 * 10; };
    std::string shot;
    ASSERT_TRUE(within(200, [&] { return mainHudShown(shot = look("hud-before-stop")); })) << shot;
    marker(CommandPacket::Stop); // the agent's record stop; the studio's broadcast goes on
    ASSERT_TRUE(within(200, [&] { return !mainHudShown(shot = look("hud-stopping")); })) << shot << ": \"Stopping\"";
    ticks(10);
    EXPECT_FALSE(mainHudShown(shot = look("hud-stopping"))) << shot << ": while the studio's broadcast goes on";
    GameDisableRecordStatusCmd over;
    commander->execCommand(&over);
    const auto cleared = std::chrono::steady_clock::now();
    bool back = false;
    while (!back && std::chrono::steady_clock::now() - cleared < std::chrono::seconds(3)) {
        back = mainHudShown(shot = look("hud-after-stop"));
        pump(50);
    }
    EXPECT_TRUE(back) << shot << ": the main HUD within 3 s of the end of the broadcast";
}

class GlxGearsSmallWindowHudTest : public GlxGearsHudTest {
protected:
    std::string geometry() const override { return "300x300+0+0"; }
};

// A game window smaller than the HUD: the HUD is drawn smaller, the main panel and the whole page
// below it (the hot keys' page, where the HUD can be made interactive, as the shipped settings
// have it) inside the window.
TEST_F(GlxGearsSmallWindowHudTest, TheHudIsDrawnSmallerInsideASmallWindow)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    const std::string window = shellOutput("DISPLAY=" + server.name() + " xdotool search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    const std::string png = shots + "hud-small-window.png", ppm = shots + "hud-small-window.ppm";
    // The scale at which the main HUD (280 x 414, with its margins 296 x 447) fits 300 x 300.
    const double s = 300.0 / 447.0;
    const auto bar = [&](int top) {
        return countNear(ppm, 0x1F, 0x5F, 0x9F, 24, 0, top, 300, top + static_cast<int>(14 * s));
    };
    const int panelTop = static_cast<int>(8 * s);
    const int barPixels = static_cast<int>(250 * s) * static_cast<int>(10 * s);
    ASSERT_TRUE(within(200, [&] {
        shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + png);
        shellOutput("convert " + png + " " + ppm);
        return bar(panelTop) > barPixels;
    })) << png << ": the main panel's header bar";
    // Nothing of the HUD is cut off: the page's last rows are drawn inside the window, and none
    // of it below the HUD's box.
    int w = 0, h = 0;
    readPpm(ppm, w, h);
    ASSERT_EQ(w, 300);
    ASSERT_EQ(h, 300);
    const int listBottom = static_cast<int>((8 + 414) * s);
    EXPECT_LT(listBottom, 300);
    EXPECT_EQ(countNear(ppm, 0x1F, 0x5F, 0x9F, 24, 0, listBottom + 2, 300, 300), 0) << png;
    marker(CommandPacket::Stop);
}
} // namespace
