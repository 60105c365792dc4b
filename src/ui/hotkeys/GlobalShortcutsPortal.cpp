#include "ui/hotkeys/GlobalShortcutsPortal.h"

#include <algorithm>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>

#include <atomic>
#include <unistd.h>

// One shortcut as BindShortcuts takes it: (sa{sv}), the id and its description and trigger.
struct PortalShortcutArgument {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(PortalShortcutArgument)

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcutArgument& shortcut)
{
    arg.beginStructure();
    arg << shortcut.id << shortcut.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcutArgument& shortcut)
{
    arg.beginStructure();
    arg >> shortcut.id >> shortcut.properties;
    arg.endStructure();
    return arg;
}

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
constexpr int kPortalCallTimeoutMs = 30000;

// The response codes of a portal request's Response signal.
enum PortalResponse : uint {
    ResponseSuccess = 0,
    ResponseCancelled = 1, // the user said no in the portal's dialog
    ResponseEnded = 2,     // the portal ended the request another way
};

QString responseText(uint code)
{
    switch (code) {
    case ResponseCancelled: return QStringLiteral("cancelled by the user");
    case ResponseEnded: return QStringLiteral("ended by the portal");
    default: return QStringLiteral("an unknown answer");
    }
}

std::atomic<int> g_shortcutConnections{0};

QVariant shortcutsArgument(const std::vector<DesktopShortcut>& shortcuts)
{
    QList<PortalShortcutArgument> list;
    for (const DesktopShortcut& s : shortcuts) {
        PortalShortcutArgument arg{s.id, {{QStringLiteral("description"), s.description}}};
        if (!s.trigger.isEmpty())
            arg.properties.insert(QStringLiteral("preferred_trigger"), s.trigger);
        list.append(arg);
    }
    return QVariant::fromValue(list);
}

} // namespace

GlobalShortcutsPortal::GlobalShortcutsPortal(Events events) : m_events(std::move(events))
{
    // The signals' slots name QDBusObjectPath, which QtDBus finds by its registered name.
    qRegisterMetaType<QDBusObjectPath>();
    qDBusRegisterMetaType<PortalShortcutArgument>();
    qDBusRegisterMetaType<QList<PortalShortcutArgument>>();
    // A connection of its own: the portal ends the session when it closes, and the bus is the
    // one named in the environment now (libdbus keeps the first address it read).
    m_connectionName = QStringLiteral("strevix-shortcuts-%1").arg(++g_shortcutConnections);
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    m_bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                              : QDBusConnection::connectToBus(address, m_connectionName);
    // The portal's sessions end with its connection: a portal that leaves takes the keys along.
    auto* watcher = new QDBusServiceWatcher(kPortalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString&) {
                if (!m_portalOwner.isEmpty() && oldOwner == m_portalOwner &&
                    (m_state == State::Binding || m_state == State::Bound)) {
                    m_session.clear(); // gone with the portal
                    refuse(QStringLiteral("the desktop portal left the session bus"));
                }
            });
}

bool GlobalShortcutsPortal::followPortal()
{
    // The signals are taken from the portal's own connection (its unique name), whoever else
    // may take the portal's name later.
    const QDBusReply<QString> owner = m_bus.interface()->serviceOwner(kPortalService);
    if (!owner.isValid()) {
        refuse("the desktop portal (" + kPortalService + ") is not on the session bus: " + owner.error().message());
        return false;
    }
    if (owner.value() == m_portalOwner)
        return true;
    unfollowPortal();
    m_portalOwner = owner.value();
    m_bus.connect(m_portalOwner, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.connect(m_portalOwner, kPortalPath, kShortcuts, QStringLiteral("Deactivated"), this,
                  SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    return true;
}

void GlobalShortcutsPortal::unfollowPortal()
{
    if (m_portalOwner.isEmpty())
        return;
    m_bus.disconnect(m_portalOwner, kPortalPath, kShortcuts, QStringLiteral("Activated"), this,
                     SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.disconnect(m_portalOwner, kPortalPath, kShortcuts, QStringLiteral("Deactivated"), this,
                     SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_portalOwner.clear();
}

GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    unwatchRequest();
    closeSession();
    unfollowPortal();
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

namespace {

// Every shortcut of `wanted` is one of `bound`, as it was bound.
bool holdsAll(const std::vector<DesktopShortcut>& bound, const std::vector<DesktopShortcut>& wanted)
{
    return std::all_of(wanted.begin(), wanted.end(), [&bound](const DesktopShortcut& s) {
        return std::find(bound.begin(), bound.end(), s) != bound.end();
    });
}

} // namespace

void GlobalShortcutsPortal::bind(std::vector<DesktopShortcut> shortcuts)
{
    if (m_state == State::Refused)
        return;
    m_wanted = std::move(shortcuts);
    if (m_state == State::Binding)
        return; // taken up when the step in hand is answered
    // A set the session holds already (the control bar's, which leaves out a key of the panel's)
    // keeps the session: a new one may make the desktop ask the user again. The keys left out
    // run nothing meanwhile.
    if (m_state == State::Bound && !m_wanted.empty() && holdsAll(m_binding, m_wanted))
        return;
    if (m_wanted.empty()) {
        closeSession();
        m_binding.clear();
        m_state = State::Idle;
        return;
    }
    startSession();
}

void GlobalShortcutsPortal::startSession()
{
    if (!m_bus.isConnected()) {
        refuse(QStringLiteral("no D-Bus session bus: ") + m_bus.lastError().message());
        return;
    }
    closeSession();
    m_binding = m_wanted;
    m_state = State::Binding;
    if (!followPortal())
        return;
    request(Step::CreateSession, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), QStringLiteral("strevix%1_%2").arg(::getpid()).arg(m_requests + 1)}});
}

void GlobalShortcutsPortal::closeSession()
{
    if (m_session.isEmpty())
        return;
    if (m_bus.isConnected())
        m_bus.call(QDBusMessage::createMethodCall(kPortalService, m_session, kSessionInterface, QStringLiteral("Close")),
                   QDBus::NoBlock);
    m_session.clear();
}

void GlobalShortcutsPortal::request(Step step, const QString& method, QVariantList args, QVariantMap options)
{
    const QString token = QStringLiteral("strevix%1_%2").arg(::getpid()).arg(++m_requests);
    options.insert(QStringLiteral("handle_token"), token);
    QString sender = m_bus.baseService().mid(1);
    sender.replace('.', '_');
    // Watched before the call goes: the answer may come at once.
    watchRequest(kPortalPath + "/request/" + sender + "/" + token);
    m_step = step;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcuts, method);
    args.append(options);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kPortalCallTimeoutMs), this);
    const QString expected = m_requestPath;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method, expected](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (m_requestPath != expected)
            return; // answered already, or given up
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            refuse(kShortcuts + "." + method + ": " + reply.error().name() + " " + reply.error().message());
            return;
        }
        // A portal older than the handle_token option names the request itself.
        const QString given = reply.value().path();
        if (!given.isEmpty() && given != m_requestPath)
            watchRequest(given);
    });
}

void GlobalShortcutsPortal::watchRequest(const QString& path)
{
    unwatchRequest();
    m_requestPath = path;
    m_bus.connect(m_portalOwner, m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
}

void GlobalShortcutsPortal::unwatchRequest()
{
    if (m_requestPath.isEmpty())
        return;
    m_bus.disconnect(m_portalOwner, m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

void GlobalShortcutsPortal::onResponse(uint code, const QVariantMap& results)
{
    const Step step = m_step;
    if (step == Step::None)
        return;
    m_step = Step::None;
    unwatchRequest();
    const QString method = step == Step::CreateSession ? QStringLiteral("CreateSession") : QStringLiteral("BindShortcuts");
    if (code != ResponseSuccess) {
        refuse(kShortcuts + "." + method + QStringLiteral(": the portal answered %1 (%2)").arg(code).arg(responseText(code)));
        return;
    }
    if (step == Step::CreateSession) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        if (m_session.isEmpty()) {
            refuse(kShortcuts + ".CreateSession gave no session handle");
            return;
        }
        request(Step::BindShortcuts, QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(m_session)), shortcutsArgument(m_binding), QString()}, {});
        return;
    }
    if (m_wanted.empty() || !holdsAll(m_binding, m_wanted)) {
        // Another set came while this one was being bound.
        if (m_wanted.empty()) {
            closeSession();
            m_binding.clear();
            m_state = State::Idle;
        } else {
            startSession();
        }
        return;
    }
    m_state = State::Bound;
    if (m_events.settled)
        m_events.settled(State::Bound, QString());
}

void GlobalShortcutsPortal::refuse(const QString& reason)
{
    unwatchRequest();
    closeSession();
    m_step = Step::None;
    m_state = State::Refused;
    if (m_events.settled)
        m_events.settled(State::Refused, reason);
}

void GlobalShortcutsPortal::report(const QString& session, const QString& id, bool pressed)
{
    if (m_state != State::Bound || session != m_session)
        return;
    for (const DesktopShortcut& s : m_wanted)
        if (s.id == id) {
            if (m_events.activated)
                m_events.activated(s.slot, pressed);
            return;
        }
}

void GlobalShortcutsPortal::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                        const QVariantMap&)
{

    report(session.path(), id, true);
}

void GlobalShortcutsPortal::onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                          const QVariantMap&)
{
    report(session.path(), id, false);
}
