// The widget tree: where clicks go, what is drawn where, pages, colours and the registry.
#include "ludocap/hud/KRWidgets.h"
#include "tests/ludocap/hud/HudFakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

using namespace hudtest;

namespace {

struct Clicks {
    std::optional<std::pair<int, int>> child;
    std::optional<std::pair<int, int>> parent;
};

class WidgetTreeTest : public ::testing::Test {
protected:
    DrawLog log;
    KRApi api = fakeApi(&log);
    KRImage big = picture(100, 100);
    KRImage small = picture(20, 10);
};

TEST_F(WidgetTreeTest, ClickTableWithInclusiveEdges)
{
    struct Case {
        const char* what;
        int x, y;
        bool childHit;
        int cx, cy;
    } cases[] = {
        {"top-left corner", 10, 30, true, 0, 0},
        {"inside", 15, 35, true, 5, 5},
        {"right and bottom edges are inside", 30, 40, true, 20, 10},
        {"one past the right edge", 31, 40, false, 0, 0},
        {"one past the bottom edge", 30, 41, false, 0, 0},
        {"left of the child", 9, 35, false, 0, 0},
        {"above the child", 15, 29, false, 0, 0},
        {"negative x", -5, 35, false, 0, 0},
        {"negative y", 15, -35, false, 0, 0},
    };
    for (const Case& c : cases) {
        KRWidgetX root(api), child(api);
        root.SetImage(&big, 0, 0);
        child.SetImage(&small, 0, 0);
        root.AddChild(&child, 10, 30);
        Clicks got;
        child.ConnectClicked([&](int x, int y) {
            got.child = {x, y};
            return true;
        });
        root.ConnectClicked([&](int x, int y) {
            got.parent = {x, y};
            return false;
        });
        root.OnClick(c.x, c.y);
        if (c.childHit) {
            ASSERT_TRUE(got.child) << c.what;
            EXPECT_EQ(*got.child, std::make_pair(c.cx, c.cy)) << c.what;
            EXPECT_FALSE(got.parent) << c.what;
        } else {
            EXPECT_FALSE(got.child) << c.what;
            ASSERT_TRUE(got.parent) << c.what << ": the parent's own handler takes what no child took";
            EXPECT_EQ(*got.parent, std::make_pair(c.x, c.y)) << c.what;
        }
    }
}

TEST_F(WidgetTreeTest, AParentWithoutPictureIgnoresEveryClick)
{
    KRWidgetX root(api), child(api);
    child.SetImage(&small, 0, 0);
    root.AddChild(&child, 0, 0);
    bool childClicked = false, rootClicked = false;
    child.ConnectClicked([&](int, int) { return childClicked = true; });
    root.ConnectClicked([&](int, int) { return rootClicked = true; });
    EXPECT_FALSE(root.OnClick(5, 5));
    EXPECT_FALSE(childClicked);
    EXPECT_FALSE(rootClicked);
}

TEST_F(WidgetTreeTest, WhatIsNotDrawnTakesNoClick)
{
    for (const char* why : {"hidden", "of another page"}) {
        KRWidgetX root(api), child(api);
        root.SetImage(&big, 0, 0);
        child.SetImage(&small, 0, 0);
        root.AddChild(&child, 0, 0);
        if (std::string(why) == "hidden")
            child.SetVisible(false);
        else {
            child.SetPage(2);
            root.SetCurrentPage(1);
        }
        bool childClicked = false;
        child.ConnectClicked([&](int, int) { return childClicked = true; });
        EXPECT_FALSE(root.OnClick(5, 5)) << why;
        EXPECT_FALSE(childClicked) << why;
        root.CreateDeviceObjects();
        child.CreateDeviceObjects();
        log.sprites.clear();
        root.Draw(0, 0);
        ASSERT_EQ(log.sprites.size(), 1u) << why << ": only the root is drawn";
    }
}

TEST_F(WidgetTreeTest, ATabPassesTabCoordinatesAndSkipsOtherPages)
{
    KRTab tab(api);
    KRWidgetX onPage(api), otherPage(api);
    onPage.SetImage(&small, 2, 3);
    otherPage.SetImage(&small, 0, 0);
    otherPage.SetPage(2);
    tab.AddChild(&otherPage, 50, 50);
    tab.AddChild(&onPage, 40, 40);
    tab.SetCurrentPage(1);
    std::optional<std::pair<int, int>> got;
    onPage.ConnectClicked([&](int x, int y) {
        got = {x, y};
        return true;
    });
    bool otherClicked = false;
    otherPage.ConnectClicked([&](int, int) { return otherClicked = true; });
    // The image offset is part of a tab's hit box: 42..62 × 43..53.
    EXPECT_FALSE(tab.OnClick(41, 45));
    EXPECT_TRUE(tab.OnClick(62, 53));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::make_pair(62, 53)) << "tab coordinates, not the child's";
    EXPECT_FALSE(tab.OnClick(55, 55)) << "the other page's child is not tried";
    EXPECT_FALSE(otherClicked);
}

TEST_F(WidgetTreeTest, ATabControlWithoutPictureTakesClicksRightOfAndBelowIt)
{
    KRWidgetX panel(api);
    panel.SetImage(&big, 0, 0);
    KRTabControl tabs(api);
    KRTab first(api), second(api);
    first.SetIndex(1);
    second.SetIndex(1);
    tabs.AddTab(&first);
    tabs.AddTab(&second);
    tabs.SetIndex(1);
    panel.AddChild(&tabs, 0, 50);
    KRButton a(api), b(api);
    a.SetImage(&small, 0, 0);
    b.SetImage(&small, 0, 0);
    first.AddChild(&a, 0, 0);
    second.AddChild(&b, 0, 0);
    int aClicks = 0, bClicks = 0;
    bool aAnswer = false;
    a.ConnectClicked([&](int, int) {
        ++aClicks;
        return aAnswer;
    });
    b.ConnectClicked([&](int, int) {
        ++bClicks;
        return true;
    });
    EXPECT_FALSE(panel.OnClick(5, 45)) << "above the tab control";
    EXPECT_TRUE(panel.OnClick(5, 55)) << "the first tab said no, so the second is tried";
    EXPECT_EQ(aClicks, 1);
    EXPECT_EQ(bClicks, 1);
    aAnswer = true;
    EXPECT_TRUE(panel.OnClick(5, 55));
    EXPECT_EQ(aClicks, 2);
    EXPECT_EQ(bClicks, 1) << "the first tab took it";
}

TEST_F(WidgetTreeTest, DrawingPlacesImagesTextAndChildrenByTheApisDirection)
{
    for (int sign : {1, -1}) {
        DrawLog drawn;
        KRApi a = fakeApi(&drawn, sign);
        FakeText text;
        int id = 0, objects = 0;
        text.AddFont(id, 10, "verdana", objects, true);
        KRWidgetX root(a), child(a), hidden(a);
        root.SetImage(&big, 3, 4);
        child.SetImage(&small, 0, 0);
        hidden.SetImage(&small, 0, 0);
        hidden.SetVisible(false);
        root.CreateDeviceObjects();
        child.CreateDeviceObjects();
        hidden.CreateDeviceObjects();
        root.SetTextRenderer(&text);
        root.AddText("hello", 5, 6, id, 10, 0xFF123456u);
        root.AddChild(&child, 10, 20);
        root.AddChild(&hidden, 30, 30);
        ASSERT_TRUE(root.Draw(100, 200));
        ASSERT_EQ(drawn.sprites.size(), 2u) << sign;
        EXPECT_EQ(drawn.sprites[0].x, 103);
        EXPECT_EQ(drawn.sprites[0].y, 200 + sign * 4);
        EXPECT_EQ(drawn.sprites[1].x, 110);
        EXPECT_EQ(drawn.sprites[1].y, 200 + sign * 20);
        ASSERT_EQ(text.draws.size(), 1u);
        EXPECT_EQ(text.draws[0].x, 105) << "the image offset is not added to text";
        EXPECT_EQ(text.draws[0].y, 200 + sign * 6);
        EXPECT_EQ(text.draws[0].colour, 0xFF123456u);
    }
}

TEST_F(WidgetTreeTest, TextColourOverrideReachesTheTreeOfThatMoment)
{
    FakeText text;
    int id = 0, objects = 0;
    text.AddFont(id, 10, "verdana", objects, true);
    KRWidgetX root(api), child(api), later(api);
    root.AddChild(&child, 0, 0);
    child.SetTextRenderer(&text);
    child.AddText("x", 0, 0, id, 10, 0xFF00FF00u);
    root.SetTextColor(0xFFFFFF00u);
    root.AddChild(&later, 0, 0);
    EXPECT_TRUE(child.colourOverride());
    EXPECT_FALSE(later.colourOverride()) << "added after the call";
    root.Draw(0, 0);
    ASSERT_EQ(text.draws.size(), 1u);
    EXPECT_EQ(text.draws[0].colour, 0xFFFFFF00u);
    root.ResetTextColor();
    text.draws.clear();
    root.Draw(0, 0);
    EXPECT_EQ(text.draws[0].colour, 0xFF00FF00u) << "its own colour again";
    EXPECT_EQ(child.overrideColour(), 0xFFFFFF00u) << "the stored colour stays";
}

TEST_F(WidgetTreeTest, TextLinesKeep255BytesAndNeverSplitACharacter)
{
    KRWidgetX w(api);
    const std::string exact(255, 'a');
    w.AddText(exact.c_str(), 0, 0, 1, 10, 0);
    EXPECT_EQ(std::string(w.textLines().back()->text), exact);
    w.AddText((std::string(300, 'b')).c_str(), 0, 0, 1, 10, 0);
    EXPECT_EQ(std::string(w.textLines().back()->text).size(), 255u);
    // 254 ASCII bytes and then a two-byte character: the character does not fit whole.
    w.AddText((std::string(254, 'c') + "\xC3\xA9" + "d").c_str(), 0, 0, 1, 10, 0);
    EXPECT_EQ(std::string(w.textLines().back()->text), std::string(254, 'c'));
}

TEST_F(WidgetTreeTest, SignalsRunInOrderAndDisconnect)
{
    KRWidgetX w(api);
    std::string order;
    w.ConnectPressed([&] { order += "p"; });
    w.ConnectReleased([&] { order += "r"; });
    w.OnPress();
    EXPECT_TRUE(w.IsPressed());
    w.OnRelease();
    EXPECT_FALSE(w.IsPressed());
    w.DisconnectPressed();
    w.OnPress();
    EXPECT_EQ(order, "pr");
    EXPECT_TRUE(w.IsPressed()) << "the state follows the calls without a handler";
}

TEST_F(WidgetTreeTest, ReleaseDropsChildrenAndKeepsOrDropsHandlersByApi)
{
    for (bool drops : {false, true}) {
        KRApi a = fakeApi(&log);
        a.releaseDropsHandlers = drops;
        KRButton button(a);
        KRWidgetX child(a);
        button.SetImage(&small, 0, 0);
        button.CreateDeviceObjects();
        button.AddChild(&child, 1, 1);
        button.AddText("label", 0, 0, 1, 10, 0);
        button.ConnectClicked([](int, int) { return true; });
        button.ReleaseDeviceObjects();
        EXPECT_FALSE(button.IsCreated());
        EXPECT_TRUE(button.children().empty());
        EXPECT_EQ(child.GetParent(), nullptr);
        EXPECT_EQ(button.OnClick(0, 0), !drops);
        EXPECT_EQ(button.textLines().empty(), drops);
    }
}

TEST_F(WidgetTreeTest, TheRegistryDrawsEveryPanelAlsoAtTheScreensEdge)
{
    GuiManager manager;
    KRWidgetX atZero(api), elsewhere(api), never(api);
    for (KRWidgetX* w : {&atZero, &elsewhere, &never}) {
        w->SetImage(&small, 0, 0);
        w->CreateDeviceObjects();
        manager.RegisterWidget(w);
    }
    manager.RegisterWidget(nullptr);
    manager.SetWidgetPosition(&atZero, 0, 40);
    manager.SetWidgetPosition(&elsewhere, 50, 60);
    manager.Draw();
    ASSERT_EQ(log.sprites.size(), 3u);
    EXPECT_EQ(log.sprites[0].x, 0);
    EXPECT_EQ(log.sprites[0].y, 40);
    EXPECT_EQ(log.sprites[1].x, 50);
    EXPECT_EQ(log.sprites[2].x, -1) << "one never placed stays at (-1, -1)";
    EXPECT_EQ(manager.entries().size(), 3u) << "a null widget is not registered";
}

TEST_F(WidgetTreeTest, TheRegistryRoutesClicksInChildCoordinates)
{
    GuiManager manager;
    KRWidgetX first(api), unbuilt(api);
    first.SetImage(&small, 0, 0);
    first.CreateDeviceObjects();
    unbuilt.SetImage(&big, 0, 0); // never created: skipped
    manager.RegisterWidget(&unbuilt);
    manager.RegisterWidget(&first);
    manager.RegisterWidget(&first);
    manager.SetWidgetPosition(&first, 100, 200);
    manager.SetWidgetPosition(&unbuilt, 0, 0);
    int clicks = 0;
    std::pair<int, int> at;
    first.ConnectClicked([&](int x, int y) {
        ++clicks;
        at = {x, y};
        return false;
    });
    EXPECT_TRUE(manager.OnClick(120, 210)) << "a hit is taken whatever the widget says";
    EXPECT_EQ(clicks, 1) << "only the first entry of a twice-registered widget";
    EXPECT_EQ(at, std::make_pair(20, 10));
    EXPECT_FALSE(manager.OnClick(121, 210));
    EXPECT_FALSE(manager.OnClick(50, 50)) << "the unbuilt panel takes no click";
}

TEST_F(WidgetTreeTest, SendRequestsReachTheirHandlersOnlyWhenConnected)
{
    GuiManager manager;
    int chat = 0, twitter = 0;
    manager.OnSendChatMsg();
    manager.ConnectSendChatMsg([&] { ++chat; });
    manager.ConnectSendTwitterMsg([&] { ++twitter; });
    manager.OnSendChatMsg();
    manager.OnSendTwitterMsg();
    manager.OnSendTwitterMsg();
    EXPECT_EQ(chat, 1);
    EXPECT_EQ(twitter, 2);
}

} // namespace
