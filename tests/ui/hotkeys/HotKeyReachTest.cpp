// How far the hot keys reach, asked of real session buses: the desktop portal with its wlroots
// backend under headless sway (tools/screencast), a bus with no portal, and one whose portal
// offers GlobalShortcuts.
#include "ui/hotkeys/HotKeyReach.h"

#include "tools/hotkeys/GlobalShortcutsPortalStub.h"
#include "tools/screencast/WaylandSessionPeer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// sway and the portal refuse root.
class SessionUser : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wayland_peer::dropRootForSession()) << "cannot leave root for sway"; }
};
const auto* const g_user = ::testing::AddGlobalTestEnvironment(new SessionUser);

TEST(HotKeyReach, AnX11SessionsGrabReachesEverywhereWithoutAskingAnyBus)
{
    const char* saved = std::getenv("WAYLAND_DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("XDG_SESSION_TYPE", "x11", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    EXPECT_EQ(askHotKeyReach(), HotKeyReach::Everywhere);
    EXPECT_TRUE(hotKeyReachNotice(HotKeyReach::Everywhere).isEmpty());
    if (saved)
        ::setenv("WAYLAND_DISPLAY", saved, 1);
}

TEST(HotKeyReach, TheWlrootsPortalOffersNoGlobalShortcutsAndTheUserIsTold)
{
    wayland_peer::WaylandSessionPeer session({});
    ASSERT_TRUE(session.ready()) << session.failure() << "\n" << session.logs();
    EXPECT_EQ(askHotKeyReach(), HotKeyReach::WhileStudioHasFocus) << session.logs();
    EXPECT_NE(hotKeyReachNotice(HotKeyReach::WhileStudioHasFocus).indexOf("only while a Strevix window has focus"), -1);
}

TEST(HotKeyReach, AWaylandBusWithoutAPortalOrWithOneOfferingGlobalShortcuts)
{
    wayland_peer::WaylandSessionPeer::Options options;
    options.desktop = false;
    options.portal = false;
    wayland_peer::WaylandSessionPeer bus(options);
    ASSERT_TRUE(bus.ready()) << bus.failure();
    ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    EXPECT_EQ(askHotKeyReach(), HotKeyReach::WhileStudioHasFocus) << "no portal at all";
    {
        portal_stub::GlobalShortcutsPortalStub portal({});
        ASSERT_TRUE(portal.ready());
        EXPECT_EQ(askHotKeyReach(), HotKeyReach::ThroughPortal);
        EXPECT_TRUE(hotKeyReachNotice(HotKeyReach::ThroughPortal).isEmpty());
    }
    ::unsetenv("WAYLAND_DISPLAY");
}

} // namespace
