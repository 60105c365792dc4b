// The HUD's panels over a stand-in API: what the main HUD and the interactive panel show before
// and during a broadcast, the warning and status lines, the tab pages and sending typed text.
#include "ludocap/core/HudTexts.h"
#include "ludocap/hud/HudImages.h"
#include "ludocap/hud/HudPanels.h"
#include "tests/ludocap/hud/HudFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hudtest;

namespace {

class HudPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int objects = 0;
        for (int* id : {&fonts.verdana, &fonts.tahoma, &fonts.arial20, &fonts.arial25, &fonts.digital, &fonts.myriad})
            text.AddFont(*id, 10, "verdana", objects, true);
        HudPanels::Seams seams;
        seams.send = [this](const std::string& t, bool twitter) { sent.push_back((twitter ? "T:" : "C:") + t); };
        seams.keyboard = [this](int capture, bool focus) {
            keyboardCapture = capture;
            keyboardFocus = focus;
        };
        seams.clearTyped = [this] { ++cleared; };
        seams.log = [this](const char* line) { logged.push_back(line); };
        panels = std::make_unique<HudPanels>(api, text, fonts, gui, seams);
        panels->setLists(&chat, &twitter);
        frame.hotKeyText = [](int key) {
            static const char* names[] = {"ctrl+f9", "ctrl+f10", "ctrl+h", "f5", "f6", "f7", "f8", "ctrl+i", "ctrl+s"};
            return std::string(names[key]);
        };
    }
    bool spriteDrawn(int image) const
    {
        for (const SpriteDraw& d : log.sprites)
            if (d.image == &HudImage(image))
                return true;
        return false;
    }
    void drawMain()
    {
        log.sprites.clear();
        text.draws.clear();
        panels->RestoreHUDDeviceObjects(frame);
        panels->DrawHUDPanels(frame, 20, 30);
    }
    void drawPanel()
    {
        log.sprites.clear();
        text.draws.clear();
        panels->RestoreChatPanelDeviceObjects(frame);
        panels->DrawInteractiveHUD(frame, 100, 50, hudMode);
    }

    DrawLog log;
    KRApi api = fakeApi(&log);
    FakeText text;
    HudFonts fonts;
    GuiManager gui;
    std::deque<ludocap::ChatEntry> chat;
    std::deque<ludocap::TwitterEntry> twitter;
    std::unique_ptr<HudPanels> panels;
    HudFrame frame;
    int hudMode = 2;
    std::vector<std::string> sent, logged;
    int keyboardCapture = -1;
    bool keyboardFocus = false;
    int cleared = 0;
};

TEST_F(HudPanelsTest, TheMainHudBeforeAndDuringABroadcast)
{
    drawMain();
    EXPECT_TRUE(spriteDrawn(HudSmallGreenDot));
    EXPECT_FALSE(spriteDrawn(HudSmallRedDot));
    ASSERT_NE(text.find("00:00:00"), nullptr) << "the timer shows a clock of zero";
    ASSERT_NE(text.find("START: ctrl+f9"), nullptr);
    EXPECT_EQ(text.find("START: ctrl+f9")->colour, 0xFFFF0000u);
    EXPECT_EQ(text.find("STOP: ctrl+f10"), nullptr);
    EXPECT_NE(text.find("SWITCH HUD: ctrl+s"), nullptr);
    EXPECT_NE(text.find("Recent Chat Messages"), nullptr);
    EXPECT_EQ(text.find("Waiting for user input")->colour, 0xFF00FF00u);

    frame.recordStateView = true;
    frame.stopwatchRunning = true;
    frame.stopwatchSeconds = 3725.25;
    frame.liveColour = 0xFFFF0000u;
    frame.hotKeyText = [](int key) { return std::string(key == 1 ? "ctrl+f11" : "x"); };
    drawMain();
    EXPECT_TRUE(spriteDrawn(HudSmallRedDot));
    EXPECT_FALSE(spriteDrawn(HudSmallGreenDot));
    ASSERT_NE(text.find("01:02:05"), nullptr);
    EXPECT_EQ(text.find("01:02:05")->colour, 0xFFFF0000u) << "the live colour";
    EXPECT_NE(text.find("STOP: ctrl+f11"), nullptr) << "a changed hot key shows at once";
    EXPECT_EQ(text.find("START: x"), nullptr);
}

// The studio's words for the HUD's own texts (they come over the channel after the panels were
// built) replace the English ones wherever the HUD shows them.
TEST_F(HudPanelsTest, TheStudiosWordsReplaceTheEnglishOnesOnceTheyCome)
{
    ludocap::HudTexts texts;
    frame.texts = &texts;
    frame.warningCode = 10;
    drawMain();
    EXPECT_NE(text.find("PERFECT STREAMING"), nullptr);
    EXPECT_NE(text.find("MAIN CONTROLS"), nullptr);
    struct Word {
        ludocap::HudTextId id;
        const char* russian;
        const char* shown; // as drawn
    } const words[] = {
        {ludocap::HudTextPerfectStreaming, "\xD0\xAD\xD0\xA4\xD0\x98\xD0\xA0", "\xD0\xAD\xD0\xA4\xD0\x98\xD0\xA0"},
        {ludocap::HudTextMainControls, "\xD0\xA3\xD0\x9F\xD0\xA0", "\xD0\xA3\xD0\x9F\xD0\xA0"},
        {ludocap::HudTextKbps, "\xD0\xBA\xD0\xB1", "\xD0\xBA\xD0\xB1"},
        {ludocap::HudTextRecentChat, "\xD0\xA7\xD0\xB0\xD1\x82", "\xD0\xA7\xD0\xB0\xD1\x82"},
        {ludocap::HudTextStartKey, "\xD0\xA1: ", "\xD0\xA1: ctrl+f9"},
    };
    for (const Word& w : words)
        ASSERT_TRUE(texts.apply(std::to_string(w.id) + ":" + w.russian));
    drawMain();
    for (const Word& w : words)
        EXPECT_NE(text.find(w.shown), nullptr) << w.shown;
    for (const char* english : {"PERFECT STREAMING", "MAIN CONTROLS", "Kbps", "Recent Chat Messages", "START: ctrl+f9"})
        EXPECT_EQ(text.find(english), nullptr) << english;
    ASSERT_TRUE(texts.apply(std::to_string(ludocap::HudTextError) + ":\xD0\x9E\xD1\x88"));
    panels->ShowStatusPanel(true, "x", 0);
    text.draws.clear();
    panels->DrawWarningPanel(20, 30);
    EXPECT_NE(text.find("\xD0\x9E\xD1\x88"), nullptr) << "the status panel's title";
    // The interactive panel's hot-key page.
    ASSERT_TRUE(texts.apply(std::to_string(ludocap::HudTextHideHudCaption) + ":\xD0\xA1\xD0\xBA"));
    hudMode = 2;
    drawPanel();
    EXPECT_NE(text.find("\xD0\xA1\xD0\xBA"), nullptr) << "a caption of the hot-key page";
    EXPECT_EQ(text.find("Hide HUD"), nullptr);
    EXPECT_NE(text.find("Switch HUD"), nullptr) << "a caption with no word of its own stays English";
}

TEST_F(HudPanelsTest, TheChatListSitsBelowThePanelAndShowsAtMostNine)
{
    for (int i = 0; i < 12; ++i) {
        ludocap::ChatEntry e;
        e.time = "10:00";
        e.user = "u";
        e.text = "line" + std::to_string(i);
        e.colour = 0xFF00FF00u;
        chat.push_back(e);
    }
    drawMain();
    int lines = 0;
    for (const TextDraw& d : text.draws)
        lines += d.text.rfind("line", 0) == 0;
    EXPECT_EQ(lines, HudPanels::kMainChatEntries);
    EXPECT_EQ(text.find("line2"), nullptr);
    ASSERT_NE(text.find("line3"), nullptr);
    EXPECT_EQ(text.find("line3")->y, 30 + 224 + 10 + 36) << "under the panel, after the list's top margin";
}

TEST_F(HudPanelsTest, WarningCodeTable)
{
    drawMain();
    struct Case {
        int code;
        const char* text;
        uint32_t colour;
        int status;
    } cases[] = {
        {7, "LOST INTERNET CONNECTION", 0xFFFF0000u, 0}, {3, "OR STOP AND LOWER QUALITY", 0xFFEAC71Fu, 1},
        {6, "OR STOP AND LOWER QUALITY", 0xFFEAC71Fu, 1}, {10, "PERFECT STREAMING", 0xFF00FF00u, 4},
        {11, "PERFECT STREAMING", 0xFF00FF00u, 4},        {-1, "PERFECT STREAMING", 0xFF00FF00u, 4},
        {0, "Waiting for user input", 0xFF00FF00u, 3},
    };
    for (const Case& c : cases) {
        frame.warningCode = c.code;
        drawMain();
        ASSERT_NE(text.find(c.text), nullptr) << c.code;
        EXPECT_EQ(text.find(c.text)->colour, c.colour) << c.code;
        EXPECT_EQ(panels->statusBar().GetStatus(), c.status) << c.code;
    }
}

TEST_F(HudPanelsTest, TheStatusPanelIsTitledByItsCode)
{
    drawMain();
    for (const auto& [code, title] : {std::pair {0, "Error"}, std::pair {2, "Status message"}}) {
        panels->ShowStatusPanel(true, "The agent could not be loaded", code);
        text.draws.clear();
        panels->DrawWarningPanel(20, 30);
        ASSERT_NE(text.find(title), nullptr) << code;
        const TextDraw* line = text.find("The agent could not be loaded");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->wrap) << "the status text wraps inside the panel";
        EXPECT_EQ(line->clip[2], HudImage(HudWarningPanel).width - 50);
    }
}

TEST_F(HudPanelsTest, TextColourCodeColoursEveryTextAndZeroGivesTheirOwnBack)
{
    frame.textColourCode = 3;
    frame.textColour = 0xFFFFFF00u;
    drawMain();
    EXPECT_EQ(text.find("MAIN CONTROLS")->colour, 0xFFFFFF00u);
    EXPECT_EQ(text.find("Recent Chat Messages")->colour, 0xFFFFFF00u);
    panels->UpdateHotKeyPanel(0, 0);
    drawMain();
    EXPECT_EQ(text.find("MAIN CONTROLS")->colour, 0xFFFFFFFFu);
    EXPECT_EQ(text.find("START: ctrl+f9")->colour, 0xFFFF0000u);
}

TEST_F(HudPanelsTest, TabButtonsSwitchPagesAndMoveTheKeyboard)
{
    hudMode = 0;
    drawPanel();
    EXPECT_TRUE(panels->chatEdit().IsPressed()) << "the chat page takes the keyboard";
    EXPECT_EQ(keyboardCapture, 0);
    EXPECT_TRUE(keyboardFocus);
    // The chat page's TWITTER button, at panel (96, 157): not logged in to Twitter.
    EXPECT_TRUE(gui.OnClick(100 + 96 + 5, 50 + 157 + 5));
    EXPECT_EQ(hudMode, 1);
    EXPECT_EQ(logged.back(), "TabChatTwitterButton_OnClick");
    EXPECT_FALSE(panels->chatEdit().IsPressed());
    EXPECT_EQ(keyboardCapture, 2) << "typed keys go nowhere";
    EXPECT_FALSE(keyboardFocus);
    drawPanel();
    EXPECT_TRUE(panels->twitterLoginNotice().IsVisible());
    EXPECT_FALSE(panels->twitterEdit().IsPressed());
    EXPECT_NE(text.find("You are not logged in to Twitter."), nullptr);
    // The Twitter page's HOTKEYS button at (191, 0), then the hot-keys page's CHAT at (1, 0).
    EXPECT_TRUE(gui.OnClick(100 + 191 + 2, 50 + 157 + 2));
    EXPECT_EQ(hudMode, 2);
    frame.recording = true;
    drawPanel();
    EXPECT_NE(text.find("Stop"), nullptr) << "the first row while recording";
    EXPECT_NE(text.find("CTRL+F10"), nullptr);
    EXPECT_EQ(text.find("Start"), nullptr);
    EXPECT_TRUE(gui.OnClick(100 + 1 + 2, 50 + 157 + 2));
    EXPECT_EQ(hudMode, 0);
    EXPECT_TRUE(panels->chatEdit().IsPressed());
}

TEST_F(HudPanelsTest, TheSendButtonSendsTheTypedTextAndNothingWhenEmpty)
{
    hudMode = 0;
    frame.typedText = "";
    drawPanel();
    const int sendX = 100 + 192 + 5, sendY = 50 + 157 + 243 + 5;
    EXPECT_TRUE(gui.OnClick(sendX, sendY));
    EXPECT_TRUE(sent.empty());
    frame.typedText = "gg wp";
    drawPanel();
    ASSERT_NE(text.find("gg wp"), nullptr) << "the typed text shows in the edit box";
    EXPECT_TRUE(gui.OnClick(sendX, sendY));
    gui.OnSendChatMsg(); // Enter in the game
    EXPECT_EQ(sent, (std::vector<std::string> {"C:gg wp", "C:gg wp"}));
}

TEST_F(HudPanelsTest, AReleaseGivesEverythingBackAndTheNextPassRebuildsOnce)
{
    drawMain();
    drawPanel();
    const std::size_t panelChildren = panels->panel().children().size();
    panels->ReleaseAll();
    EXPECT_FALSE(panels->mainPanel().IsCreated());
    EXPECT_FALSE(panels->panel().IsCreated());
    EXPECT_TRUE(panels->tabs().tabs().empty());
    drawMain();
    drawPanel();
    drawPanel();
    EXPECT_EQ(panels->panel().children().size(), panelChildren);
    EXPECT_EQ(panels->tabs().tabs().size(), 3u);
    EXPECT_EQ(gui.entries().size(), 1u) << "registered once";
}

} // namespace
