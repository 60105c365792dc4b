// The widget kinds: lists, title, timer, score board, edit box, status bar and hot-key help.
#include "ludocap/hud/HudImages.h"
#include "ludocap/hud/KRWidgets.h"
#include "tests/ludocap/hud/HudFakes.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

using namespace hudtest;

namespace {

class WidgetKindsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int objects = 0;
        text.AddFont(font, 10, "verdana", objects, true); // 6 × 10 glyphs at size 10
    }
    ludocap::ChatEntry chat(const std::string& words, uint32_t colour = 0xFF00FF00u)
    {
        ludocap::ChatEntry e;
        e.time = "12:00";
        e.user = "bob";
        e.text = words;
        e.colour = colour;
        return e;
    }
    std::vector<std::string> drawnTexts(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const TextDraw& d : text.draws)
            if (d.text.rfind(prefix, 0) == 0)
                out.push_back(d.text);
        return out;
    }
    DrawLog log;
    KRApi api = fakeApi(&log);
    FakeText text;
    int font = 0;
};

TEST_F(WidgetKindsTest, AChatListShowsTheNewestThatFitOldestOnTop)
{
    std::deque<ludocap::ChatEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back(chat("msg" + std::to_string(i)));
    struct Case {
        int maxEntries;
        std::vector<std::string> shown;
    } cases[] = {
        {0, {"msg5"}},
        {3, {"msg3", "msg4", "msg5"}},
        {9, {"msg1", "msg2", "msg3", "msg4", "msg5"}}, // five lines fill the 50-pixel area
    };
    for (const Case& c : cases) {
        KRChatWidget list(api);
        list.SetList(&entries);
        list.SetFont(font, 10);
        list.SetTextWidth(120);
        list.SetTextHeight(50);
        list.SetMaxEntries(c.maxEntries);
        list.SetTextRenderer(&text);
        text.draws.clear();
        ASSERT_TRUE(list.Draw(0, 100));
        EXPECT_EQ(drawnTexts("msg"), c.shown) << "max " << c.maxEntries;
        int expectedY = 100;
        for (const std::string& words : c.shown) {
            EXPECT_EQ(text.find(words)->y, expectedY) << words;
            expectedY += 10;
        }
        EXPECT_FALSE(text.wrap()) << "wrapping is switched off after the list";
    }
}

TEST_F(WidgetKindsTest, AnEntryTallerThanTheAreaIsDrawnWhenItIsTheNewest)
{
    std::deque<ludocap::ChatEntry> entries {chat("old"), chat(std::string(100, 'x'))};
    KRChatWidget list(api);
    list.SetList(&entries);
    list.SetFont(font, 10);
    list.SetTextWidth(60);
    list.SetTextHeight(20);
    list.SetMaxEntries(5);
    list.SetTextRenderer(&text);
    ASSERT_TRUE(list.Draw(0, 0));
    EXPECT_EQ(drawnTexts("x").size(), 1u);
    EXPECT_TRUE(drawnTexts("old").empty());
    EXPECT_GT(entries.back().height, 2) << "its wrapped line count is kept in the entry";
}

TEST_F(WidgetKindsTest, ChatColours)
{
    std::deque<ludocap::ChatEntry> entries {chat("a", 0xFF000000u), chat("b", 0x80000000u)};
    KRChatWidget list(api);
    list.SetList(&entries);
    list.SetFont(font, 10);
    list.SetTextWidth(200);
    list.SetTextHeight(100);
    list.SetMaxEntries(5);
    list.SetTextRenderer(&text);
    list.Draw(0, 0);
    ASSERT_EQ(text.draws.size(), 6u);
    EXPECT_EQ(text.draws[0].colour, 0xFF858585u) << "time in grey";
    EXPECT_EQ(text.draws[1].colour, 0xFFFFFFFFu) << "opaque black names show white";
    EXPECT_EQ(text.draws[1].x, 36) << "the name follows the time and a space";
    EXPECT_EQ(text.draws[2].indent, 36 + 18) << "the text starts after the name";
    EXPECT_EQ(text.draws[4].colour, 0x80000000u) << "half-transparent black is kept";
    list.SetTextColor(0xFFFFFF00u);
    text.draws.clear();
    list.Draw(0, 0);
    for (const TextDraw& d : text.draws)
        EXPECT_EQ(d.colour, 0xFFFFFF00u) << d.text;
}

TEST_F(WidgetKindsTest, AChannelTitleWiderThanItsParentOverhangsBothSides)
{
    KRImage parentImage = picture(100, 20);
    KRWidgetX parent(api);
    parent.SetImage(&parentImage, 0, 0);
    parent.CreateDeviceObjects();
    KRChannelWidget title(api);
    title.SetTextRenderer(&text);
    title.AddText("nothing", 0, 0, font, 10, 0xFF0000FFu);
    EXPECT_STREQ(title.GetText(), " ") << "no parent, nothing stored";
    parent.AddChild(&title, 0, 0);
    title.AddText(std::string(20, 'w').c_str(), 7, 7, font, 10, 0xFF0000FFu); // 120 pixels
    EXPECT_EQ(title.line().x, -10);
    EXPECT_EQ(title.line().y, 0);
    EXPECT_EQ(title.line().colour, 0xFFFFFFFFu);
    title.AddText("ab", 0, 0, font, 10, 0);
    EXPECT_EQ(title.line().x, 44);
}

TEST_F(WidgetKindsTest, TimerTable)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "00:00:00"},        {"0.0", "00:00:00"},  {"word", "00:00:00"}, {" 5", "00:00:00"},
        {"5 ", "00:00:00"},       {"", "00:00:00"},     {"-5", "00:00:00"},   {"nan", "00:00:00"},
        {"59.99", "00:00:59"},    {"3600", "01:00:00"}, {"3725.9", "01:02:05"}, {"360000", "100:00:00"},
        {"1e400", "00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KRTimerWidget::FormatClock(c.in), c.out) << "'" << c.in << "'";
    KRTimerWidget timer(api);
    timer.AddText("61", 3, 4, font, 10, 0xFF00FF00u);
    ASSERT_EQ(timer.textLines().size(), 1u);
    EXPECT_STREQ(timer.textLines()[0]->text, "00:01:01");
    EXPECT_EQ(timer.textLines()[0]->x, 3);
}

TEST_F(WidgetKindsTest, AScoreBoardValueIsTrimmedAndEndsAtTheRightEdge)
{
    KRScoreboardInfoWidget value(api);
    value.SetRightEdge(212);
    value.AddText(" 30 ", 0, 5, font, 10, 0);
    EXPECT_TRUE(value.textLines().empty()) << "without a renderer nothing is added";
    value.SetTextRenderer(&text);
    value.AddText("  812 \t", 99, 5, font, 10, 0xFF112233u);
    ASSERT_EQ(value.textLines().size(), 1u);
    EXPECT_STREQ(value.textLines()[0]->text, "812");
    EXPECT_EQ(value.textLines()[0]->x, 212 - 18);
    EXPECT_EQ(value.textLines()[0]->y, 5);
}

TEST_F(WidgetKindsTest, TheEditBoxShowsTheTailThatFitsAndItsCaretAfterIt)
{
    KRImage box = picture(74, 20); // room for 60 pixels: ten glyphs minus one
    KREdit edit(api);
    edit.SetImage(&box, 0, 0);
    edit.SetCaretImage(&HudImage(HudCaret));
    edit.SetTextRenderer(&text);
    ASSERT_EQ(edit.CreateDeviceObjects(), KR_OK);
    ASSERT_EQ(edit.children().size(), 1u);
    EXPECT_EQ(edit.children()[0]->dx, KREdit::kCaretX);
    edit.AddText("abcdefghijklmnop", 10, 8, font, 10, 0xFF000000u);
    log.sprites.clear();
    edit.Draw(100, 100);
    ASSERT_EQ(text.draws.size(), 1u);
    EXPECT_EQ(text.draws[0].text, "hijklmnop") << "nine glyphs stay below 60 pixels";
    EXPECT_EQ(log.sprites.size(), 1u) << "no caret while not pressed";
    edit.OnPress();
    log.sprites.clear();
    edit.Draw(100, 100);
    ASSERT_EQ(log.sprites.size(), 2u);
    EXPECT_EQ(log.sprites[1].x, 100 + 10 + 54 + 1) << "one pixel after the shown text";
    EXPECT_EQ(log.sprites[1].y, 100 + KREdit::kCaretY);
    EXPECT_EQ(edit.GetText(), "abcdefghijklmnop");
}

TEST_F(WidgetKindsTest, TheStatusBarDrawsOneIconAndItsText)
{
    for (int sign : {1, -1}) {
        DrawLog drawn;
        KRApi a = fakeApi(&drawn, sign);
        KRStatusInfoBarWidget bar(a);
        bar.SetTextRenderer(&text);
        bar.CreateDeviceObjects();
        bar.AddText("Waiting for user input", 0, 0, font, 10, 0xFF00FF00u);
        struct Case {
            int status;
            const KRImage* icon;
        } cases[] = {{0, &HudImage(HudRedCross)}, {1, &HudImage(HudYellowWarning)}, {4, &HudImage(HudGreenCheck)},
                     {5, nullptr}, {-1, nullptr}};
        for (const Case& c : cases) {
            drawn.sprites.clear();
            text.draws.clear();
            bar.SetStatus(c.status);
            EXPECT_TRUE(bar.Draw(50, 60));
            if (c.icon) {
                ASSERT_EQ(drawn.sprites.size(), 1u) << c.status;
                EXPECT_EQ(drawn.sprites[0].image, c.icon) << c.status;
            } else {
                EXPECT_TRUE(drawn.sprites.empty()) << c.status << ": the text alone";
            }
            ASSERT_EQ(text.draws.size(), 1u);
            EXPECT_EQ(text.draws[0].x, 74);
            EXPECT_EQ(text.draws[0].y, sign > 0 ? 58 : 62);
        }
    }
}

TEST_F(WidgetKindsTest, HotKeyLabelsPutTheKeyAtTheRightEdge)
{
    KRHotKeysWidget help(api, 253);
    EXPECT_FALSE(help.SetStartHotKeyLabel("ctrl+f9", font)) << "no renderer";
    help.SetTextRenderer(&text);
    EXPECT_TRUE(help.SetStartHotKeyLabel("ctrl+f9", font));
    EXPECT_TRUE(help.SetHideHudHotKeyLabel("", font));
    EXPECT_TRUE(help.Set3DMixHotKeyLabel("alt+3", font));
    ASSERT_EQ(help.textLines().size(), 5u) << "an empty key adds only its label";
    const auto& l = help.textLines();
    EXPECT_STREQ(l[0]->text, "Start");
    EXPECT_EQ(l[0]->colour, 0xFFFF0000u);
    EXPECT_STREQ(l[1]->text, "CTRL+F9");
    EXPECT_EQ(l[1]->x, 253 - 42);
    EXPECT_STREQ(l[2]->text, "Hide HUD");
    EXPECT_EQ(l[2]->y, 20);
    EXPECT_EQ(l[2]->colour, 0xFF999999u);
    EXPECT_STREQ(l[3]->text, "3D Mix");
    EXPECT_EQ(l[3]->y, 60);
    EXPECT_STREQ(l[4]->text, "ALT+3");
}

TEST_F(WidgetKindsTest, AButtonAnswersWithItsHandlerAndTriesNoChild)
{
    KRImage pic = picture(10, 10);
    KRButton button(api);
    KRWidgetX child(api);
    button.SetImage(&pic, 0, 0);
    child.SetImage(&pic, 0, 0);
    button.AddChild(&child, 0, 0);
    bool childClicked = false;
    child.ConnectClicked([&](int, int) { return childClicked = true; });
    EXPECT_FALSE(button.OnClick(1, 1));
    button.ConnectClicked([](int, int) { return true; });
    EXPECT_TRUE(button.OnClick(1, 1));
    EXPECT_FALSE(childClicked);
}

TEST_F(WidgetKindsTest, EveryPictureHasItsSizesAndTransparentMargins)
{
    for (int i = 0; i < HudImageCount; ++i) {
        const KRImage& image = HudImage(i);
        ASSERT_NE(image.pixels, nullptr) << i;
        EXPECT_LE(image.width, image.textureWidth) << i;
        EXPECT_LE(image.height, image.textureHeight) << i;
        EXPECT_EQ(image.textureWidth & (image.textureWidth - 1), 0u) << i << ": a power of two";
        if (image.textureWidth > image.width) {
            EXPECT_EQ(image.pixels[image.textureWidth - 1] >> 24, 0u) << i;
        }
    }
    EXPECT_EQ(HudImage(HudChatPanel).width, 287u);
    EXPECT_EQ(HudImage(HudChatPanel).height, 473u);
    EXPECT_EQ(HudImage(HudCaret).textureHeight, 32u);
    EXPECT_EQ(HudImage(HudCaret).height, 24u);
}

} // namespace
