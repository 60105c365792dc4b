// The hot keys bound on the desktop through its portal's global shortcuts, against a portal of
// the test's own (tools/hotkeys) on a session bus of the test's own: what the hot-key window
// binds, that the desktop's activations run the actions, and what a portal that refuses or has
// no such interface leaves (the keyboard grab, the log line and the user's notice).
#include "ui/hotkeys/GlobalShortcutsPortal.h"
#include "ui/hotkeys/HotKeyControllerWin.h"
#include "ui/hotkeys/HotKeyReach.h"

#include "core/CommandTarget.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/core/support/LogCapture.h"
#include "tools/hotkeys/GlobalShortcutsPortalStub.h"
#include "tools/screencast/WaylandSessionPeer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <thread>

namespace {

using portal_stub::GlobalShortcutsPortalStub;

constexpr std::uint32_t kQtShift = 0x02000000, kQtCtrl = 0x04000000, kQtAlt = 0x08000000;

settings::HotKeyEntry row(std::uint32_t modifiers, int key)
{
    settings::HotKeyEntry e;
    e.modifiers = modifiers;
    e.key = key;
    return e;
}

// Go live on Ctrl+Shift+F9, zoom in on F8 and the HUD's tab on Alt+Scroll Lock; a key on an
// unused slot (5) and a slot without a key (stop, 1).
std::vector<settings::HotKeyEntry> studioRows()
{
    std::vector<settings::HotKeyEntry> rows(settings::kHotKeyRows);
    rows[0] = row(kQtCtrl | kQtShift, 0x78);
    rows[2] = row(0, 0x77);
    rows[5] = row(0, 'X');
    rows[16] = row(kQtAlt, 0x91);
    return rows;
}

// The keyboard grab as the hot-key window drives it: which slots it holds now.
struct Grab {
    std::map<int, int> enabled;
    bool holdsAll(int value) const
    {
        if (enabled.size() != std::size_t(kShortCutCount))
            return false;
        return std::all_of(enabled.begin(), enabled.end(), [value](const auto& slot) { return slot.second == value; });
    }
};

class DesktopShortcuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        wayland_peer::WaylandSessionPeer::Options options;
        options.desktop = false;
        options.portal = false;
        bus = std::make_unique<wayland_peer::WaylandSessionPeer>(options);
        ASSERT_TRUE(bus->ready()) << bus->failure();
    }
    void TearDown() override
    {
        keys.reset();
        portal.reset();
        bus.reset();
    }

    void startPortal(GlobalShortcutsPortalStub::Options options)
    {
        portal = std::make_unique<GlobalShortcutsPortalStub>(options);
        ASSERT_TRUE(portal->ready());
    }

    // The hot-key window over the recorded grab, binding on the desktop, with the go-live and the
    // zoom-in actions counted.
    void makeKeys()
    {
        HotKeyControllerWin::Seams seams;
        seams.installHook = [](unsigned long, int) { return 1; };
        seams.setAllShortCuts = [](const ShortCutRecord*) { return 1; };
        seams.enableShortCut = [this](int slot, int enable) {
            grab.enabled[slot] = enable;
            return 1;
        };
        seams.uninstallHook = [] {};
        seams.bindOnDesktop = [] { return true; };
        keys = std::make_unique<HotKeyControllerWin>(seams);
        keys->setHandler(1, &target, [this](CommandTarget*) { ++goLive; }, {});
        keys->setHandler(3, &target, [this](CommandTarget*) { ++zoomPressed; }, [this](CommandTarget*) { ++zoomReleased; });
    }

    template <typename Condition>
    static bool waitFor(Condition condition, int ms = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    bool logged(const LogCapture& capture, const std::string& text) const
    {
        for (const std::string& line : capture.infoTexts())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<wayland_peer::WaylandSessionPeer> bus;
    std::unique_ptr<GlobalShortcutsPortalStub> portal;
    CommandRootFake target{"HotKeyTarget"};
    Grab grab;
    std::unique_ptr<HotKeyControllerWin> keys;
    int goLive = 0, zoomPressed = 0, zoomReleased = 0;
};

TEST_F(DesktopShortcuts, TheHotKeysAreBoundOnTheDesktopAndItsActivationsRunTheirActions)
{
    startPortal({});
    LogCapture capture;
    makeKeys();
    keys->setShortCuts(studioRows());
    ASSERT_TRUE(waitFor([&] { return portal->bindings().size() == 1; })) << "nothing bound";
    const portal_stub::Binding bound = portal->bindings()[0];
    ASSERT_EQ(portal->sessions().size(), 1u);
    EXPECT_EQ(bound.session, portal->sessions()[0]);
    std::vector<std::pair<QString, QString>> triggers;
    for (const portal_stub::BoundShortcut& s : bound.shortcuts) {
        triggers.push_back({s.id, s.trigger});
        EXPECT_FALSE(s.description.isEmpty()) << s.id.toStdString();
    }
    const std::vector<std::pair<QString, QString>> expected = {
        {"go-live", "CTRL+SHIFT+F9"}, {"zoom-in", "F8"}, {"hud-tab", "ALT+Scroll_Lock"}};
    EXPECT_EQ(triggers, expected);
    // The desktop has the keys now: the grab lets them go, so no action runs twice.
    EXPECT_TRUE(waitFor([&] { return grab.holdsAll(0); }));
    EXPECT_TRUE(logged(capture, "Hot keys: bound on the desktop"));

    portal->press(bound.session, "go-live");
    EXPECT_TRUE(waitFor([&] { return goLive == 1; }));
    portal->press(bound.session, "zoom-in");
    EXPECT_TRUE(waitFor([&] { return zoomPressed == 1; }));
    portal->press(bound.session, "zoom-in", false);
    EXPECT_TRUE(waitFor([&] { return zoomReleased == 1; }));
    // Go live counts its press only; another session's shortcut and an id never bound run
    // nothing. The signals come in order: once the last press is seen, the others were too.
    portal->press(bound.session, "go-live", false);
    portal->press(bound.session + "x", "go-live");
    portal->press(bound.session, "stop");
    portal->press(bound.session, "zoom-in");
    EXPECT_TRUE(waitFor([&] { return zoomPressed == 2; }));
    EXPECT_EQ(goLive, 1);
    EXPECT_EQ(zoomReleased, 1);
}

TEST_F(DesktopShortcuts, ChangedHotKeysAreBoundInANewSessionAndTheOldOneIsClosed)
{
    startPortal({});
    makeKeys();
    keys->setShortCuts(studioRows());
    ASSERT_TRUE(waitFor([&] { return grab.holdsAll(0); }));
    // The same keys again (the control bar registers them at each show): nothing changes.
    keys->setShortCuts(studioRows());
    EXPECT_TRUE(grab.holdsAll(0));
    std::vector<settings::HotKeyEntry> changed = studioRows();
    changed[0] = row(kQtCtrl, 0x79);
    keys->setShortCuts(changed);
    // While the new set is bound the grab holds the keys again.
    EXPECT_TRUE(grab.holdsAll(1));
    ASSERT_TRUE(waitFor([&] { return portal->bindings().size() >= 2 && grab.holdsAll(0); }));
    const std::vector<portal_stub::Binding> bindings = portal->bindings();
    ASSERT_EQ(bindings.size(), 2u) << "the same keys were bound again";
    EXPECT_NE(bindings[1].session, bindings[0].session);
    EXPECT_EQ(bindings[1].shortcuts.at(0).trigger, "CTRL+F10");
    EXPECT_TRUE(waitFor([&] {
        const auto closed = portal->closed();
        return std::find(closed.begin(), closed.end(), bindings[0].session) != closed.end();
    })) << "the old session stays open";

    portal->press(bindings[0].session, "go-live");
    portal->press(bindings[1].session, "go-live");
    EXPECT_TRUE(waitFor([&] { return goLive >= 1; }));
    portal->press(bindings[1].session, "zoom-in");
    EXPECT_TRUE(waitFor([&] { return zoomPressed == 1; }));
    EXPECT_EQ(goLive, 1) << "the closed session's shortcut ran its action";
}

// The control bar registers the panel's keys less the HUD's tab at each show: the session keeps
// them (a new one may make the desktop ask the user again); the left-out key runs nothing until
// the panel's set comes back.
TEST_F(DesktopShortcuts, ASetTheSessionHoldsKeepsTheSessionAndLeftOutKeysRunNothing)
{
    startPortal({});
    makeKeys();
    int hudTab = 0;
    keys->setHandler(13, &target, [&hudTab](CommandTarget*) { ++hudTab; }, {}); // the HUD tab's entry
    keys->setShortCuts(studioRows());
    ASSERT_TRUE(waitFor([&] { return portal->bindings().size() == 1 && grab.holdsAll(0); }));
    const QString session = portal->bindings()[0].session;

    std::vector<settings::HotKeyEntry> bar = studioRows();
    bar[16] = settings::HotKeyEntry{};
    keys->setShortCuts(bar);
    EXPECT_TRUE(grab.holdsAll(0)) << "the desktop still holds the keys";
    portal->press(session, "hud-tab");
    portal->press(session, "go-live");
    ASSERT_TRUE(waitFor([&] { return goLive == 1; }));
    EXPECT_EQ(hudTab, 0) << "a key the bar left out ran its action";

    keys->setShortCuts(studioRows());
    portal->press(session, "hud-tab");
    EXPECT_TRUE(waitFor([&] { return hudTab == 1; }));
    EXPECT_EQ(portal->bindings().size(), 1u) << "a new session was bound";
    EXPECT_TRUE(portal->closed().empty());
}

// The portal leaves the bus while it holds the keys (it ended, or the desktop's session did): the
// grab takes them back and the user is told.
TEST_F(DesktopShortcuts, APortalThatLeavesGivesTheKeysBackToTheGrab)
{
    startPortal({});
    LogCapture capture;
    makeKeys();
    keys->setShortCuts(studioRows());
    ASSERT_TRUE(waitFor([&] { return grab.holdsAll(0); }));
    portal.reset();
    EXPECT_TRUE(waitFor([&] { return grab.holdsAll(1); })) << "the keys stay with a portal that is gone";
    EXPECT_TRUE(logged(capture, "the desktop portal refused the global shortcuts (the desktop portal left the session bus)"));
    EXPECT_EQ(hotKeyReach(), HotKeyReach::WhileStudioHasFocus);
}

// A portal that says no to one step.
struct RefusalCase {
    const char* name;
    uint createResponse, bindResponse;
    const char* logged; // what the log line names
};
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopShortcutsRefused : public DesktopShortcuts, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DesktopShortcutsRefused, TheGrabKeepsTheKeysAndTheUserIsTold)
{
    const RefusalCase c = GetParam();
    GlobalShortcutsPortalStub::Options options;
    options.createResponse = c.createResponse;
    options.bindResponse = c.bindResponse;
    startPortal(options);
    LogCapture capture;
    makeKeys();
    keys->setShortCuts(studioRows());
    ASSERT_TRUE(waitFor([&] { return logged(capture, "the desktop portal refused the global shortcuts"); }));
    EXPECT_TRUE(logged(capture, c.logged));
    EXPECT_TRUE(logged(capture, "they work only while a Strevix window has focus"));
    EXPECT_TRUE(grab.holdsAll(1));
    EXPECT_EQ(hotKeyReach(), HotKeyReach::WhileStudioHasFocus);
    EXPECT_NE(hotKeyReachNotice(hotKeyReach()).indexOf("only while a Strevix window has focus"), -1);
    // A session the portal made is closed again.
    for (const QString& session : portal->sessions())
        if (c.createResponse == 0) {
            EXPECT_TRUE(waitFor([&] {
                const auto closed = portal->closed();
                return std::find(closed.begin(), closed.end(), session) != closed.end();
            })) << session.toStdString();
        }
    // Refused for good: setting the keys again keeps the grab.
    keys->setShortCuts(studioRows());
    EXPECT_TRUE(grab.holdsAll(1));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DesktopShortcutsRefused,
    ::testing::Values(RefusalCase{"SessionFailed", 2, 0, "CreateSession: the portal answered 2 (ended by the portal)"},
                      RefusalCase{"UserCancelled", 0, 1, "BindShortcuts: the portal answered 1 (cancelled by the user)"},
                      RefusalCase{"BindFailed", 0, 2, "BindShortcuts: the portal answered 2 (ended by the portal)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A portal without the interface: the reach says so, and a binding asked anyway ends refused,
// with the bus's error.
TEST_F(DesktopShortcuts, APortalWithoutGlobalShortcutsRefusesWithTheBusError)
{
    GlobalShortcutsPortalStub::Options options;
    options.offerShortcuts = false;
    startPortal(options);
    EXPECT_EQ(askHotKeyReach(), HotKeyReach::WhileStudioHasFocus);
    bool refused = false;
    QString reason;
    GlobalShortcutsPortal::Events events;
    events.settled = [&](GlobalShortcutsPortal::State state, const QString& why) {
        refused = state == GlobalShortcutsPortal::State::Refused;
        reason = why;
    };
    GlobalShortcutsPortal desktop(events);
    desktop.bind({{"go-live", "Go live", "F9", 0}});
    ASSERT_TRUE(waitFor([&] { return refused; }));
    EXPECT_NE(reason.indexOf("org.freedesktop.DBus.Error.UnknownInterface"), -1) << reason.toStdString();
    EXPECT_EQ(desktop.state(), GlobalShortcutsPortal::State::Refused);
}

} // namespace
