// How far the hot keys reach, asked of real session buses: the desktop portal with its wlroots
// backend under headless sway (tools/screencast), a bus with no portal, and one whose portal
// offers GlobalShortcuts.
#include "ui/hotkeys/HotKeyReach.h"

#include "tools/screencast/WaylandSessionPeer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// sway and the portal refuse root.
class SessionUser : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wayland_peer::dropRootForSession()) << "cannot leave root for sway"; }
};
const auto* const g_user = ::testing::AddGlobalTestEnvironment(new SessionUser);

} // namespace

// The portal's GlobalShortcuts interface as a desktop that offers it shows it.
class GlobalShortcutsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit GlobalShortcutsAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }
};

namespace {

// That portal on the session bus, answering on a thread of its own (the question blocks the
// asking thread).
class OfferingPortal {
public:
    OfferingPortal()
    {
        m_thread.start();
        m_root = new QObject;
        new GlobalShortcutsAdaptor(m_root);
        m_root->moveToThread(&m_thread);
        QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), kName);
        ready = bus.registerObject("/org/freedesktop/portal/desktop", m_root, QDBusConnection::ExportAdaptors) &&
                bus.registerService("org.freedesktop.portal.Desktop");
    }
    ~OfferingPortal()
    {
        QDBusConnection::disconnectFromBus(kName);
        m_root->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }
    bool ready = false;

private:
    static constexpr const char* kName = "offering-portal";
    QThread m_thread;
    QObject* m_root = nullptr;
};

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
        OfferingPortal portal;
        ASSERT_TRUE(portal.ready);
        EXPECT_EQ(askHotKeyReach(), HotKeyReach::Everywhere);
    }
    ::unsetenv("WAYLAND_DISPLAY");
}

} // namespace

#include "HotKeyReachTest.moc"
