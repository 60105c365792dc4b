#include "ui/hotkeys/HotKeyReach.h"

#include "os/SystemHelpers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <atomic>

namespace {

constexpr int kAskTimeoutMs = 2000;
std::atomic<int> g_connections{0};

bool portalOffersGlobalShortcuts()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return false;
    const QString name = QStringLiteral("strevix-hotkey-reach-%1").arg(++g_connections);
    bool offered = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), name);
        if (bus.isConnected()) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get.setArguments({QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("version")});
            offered = bus.call(get, QDBus::Block, kAskTimeoutMs).type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return offered;
}

} // namespace

HotKeyReach askHotKeyReach()
{
    if (!os::isWaylandSession())
        return HotKeyReach::Everywhere;
    return portalOffersGlobalShortcuts() ? HotKeyReach::ThroughPortal : HotKeyReach::WhileStudioHasFocus;
}

namespace {
constexpr int kNotAsked = -1;
std::atomic<int> g_reach{kNotAsked};
} // namespace

HotKeyReach hotKeyReach()
{
    int reach = g_reach.load();
    if (reach == kNotAsked) {
        int asked = int(askHotKeyReach());
        // A refusal that came while asking wins.
        if (!g_reach.compare_exchange_strong(reach, asked))
            asked = reach;
        reach = asked;
    }
    return HotKeyReach(reach);
}

void hotKeysRefusedByPortal()
{
    g_reach.store(int(HotKeyReach::WhileStudioHasFocus));
}

QString hotKeyReachNotice(HotKeyReach reach)
{
    if (reach != HotKeyReach::WhileStudioHasFocus)
        return {};
    return QCoreApplication::translate("HotKeyReach",
                                       "On this Wayland desktop hot keys work only while a Strevix window has focus.");
}
