// The screen-saver keep-alive against real peers: an Xvfb server whose screen saver runs, and a
// private session bus with a stand-in for the desktop's screen-saver interface.
#include "pipeline/ScreenSaverKeepAlive.h"
#include "tests/core/support/SessionBusPeer.h"
#include "tests/core/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int saverState(Display* display)
{
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    const int state = info->state;
    XFree(info);
    return state;
}

TEST(ScreenSaverPeer, ARunningXScreenSaverIsReset)
{
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ready());
    Display* display = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(display, nullptr);
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        GTEST_SKIP() << "this X server has no screen-saver extension to ask";
    }
    XSetScreenSaver(display, 600, 0, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(display, ScreenSaverActive);
    XSync(display, False);
    ASSERT_EQ(saverState(display), ScreenSaverOn);

    ScreenSaverKeepAlive keepAlive(xvfb.name());
    keepAlive.keepAway();
    XSync(display, False);
    EXPECT_EQ(saverState(display), ScreenSaverOff);
    XCloseDisplay(display);
}

// A stand-in for the desktop's org.freedesktop.ScreenSaver: answers Inhibit with a cookie and
// keeps every call.
class DesktopScreenSaver : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(message.member() + " " +
                            (message.arguments().isEmpty() ? QString() : message.arguments().front().toString()));
        }
        if (message.member() == "Inhibit")
            connection.send(message.createReply(QVariantList{QVariant::fromValue(uint(4711))}));
        else
            connection.send(message.createReply());
        return true;
    }
    std::vector<QString> recorded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::vector<QString> calls;
};

// Runs work on a thread of its own while this thread serves the bus.
void whileServing(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
}

TEST(ScreenSaverPeer, TheDesktopHoldsTheSaverBackForTheBroadcast)
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        GTEST_SKIP() << "no private session bus";
    QDBusConnection desktop = QDBusConnection::connectToBus(address, "desktop");
    ASSERT_TRUE(desktop.isConnected());
    DesktopScreenSaver saver;
    ASSERT_TRUE(desktop.registerVirtualObject("/org/freedesktop/ScreenSaver", &saver));
    ASSERT_TRUE(desktop.registerService("org.freedesktop.ScreenSaver"));

    ScreenSaverKeepAlive keepAlive(":none");
    whileServing([&] { keepAlive.begin(); });
    EXPECT_TRUE(keepAlive.inhibited());
    whileServing([&] { keepAlive.end(); });
    EXPECT_FALSE(keepAlive.inhibited());
    const std::vector<QString> calls = saver.recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "Inhibit Strevix");
    EXPECT_EQ(calls[1], "UnInhibit 4711");
    desktop.unregisterService("org.freedesktop.ScreenSaver");
    QDBusConnection::disconnectFromBus("desktop");
}

TEST(ScreenSaverPeer, WithoutTheDesktopInterfaceNothingIsHeld)
{
    ScreenSaverKeepAlive keepAlive(":none");
    whileServing([&] { keepAlive.begin(); });
    EXPECT_FALSE(keepAlive.inhibited());
    whileServing([&] { keepAlive.end(); });
}

} // namespace

// A private session bus for the whole program, started before the application asks for one.
// Without it the program has no session bus at all: the one it was started in is never used.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    testpeer::SessionBusPeer bus;
    bus.startForThisProcess();
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
