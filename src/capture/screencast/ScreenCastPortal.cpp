#include "capture/screencast/ScreenCastPortal.h"

#include "capture/screencast/PortalRequest.h"
#include "capture/screencast/ScreenCastError.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
constexpr uint kMonitorSource = 1;
constexpr uint kCursorHidden = 1, kCursorEmbedded = 2;
constexpr uint kPersistUntilRevoked = 2;
constexpr int kCallTimeoutMs = 30000;

std::atomic<int> g_connections{0};

[[noreturn]] void fail(ScreenCastFailure failure, const QString& detail)
{
    throw ScreenCastError(failure, detail.toStdString());
}

// A bus error of a call to the portal: nobody there, or no such interface.
[[noreturn]] void failCall(const QString& what, const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    const QString detail = what + ": " + name + " " + reply.errorMessage();
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        fail(ScreenCastFailure::NoPortal, "the desktop portal (" + kService + ") is not on the session bus; " + detail);
    if (name == "org.freedesktop.DBus.Error.UnknownInterface" || name == "org.freedesktop.DBus.Error.UnknownMethod" ||
        name == "org.freedesktop.DBus.Error.UnknownProperty" || name == "org.freedesktop.DBus.Error.InvalidArgs")
        fail(ScreenCastFailure::NoScreenCast, "the desktop portal has no " + kScreenCast + "; " + detail);
    fail(ScreenCastFailure::Refused, detail);
}

// (ii) inside a stream's properties.
bool readPair(const QVariant& value, int& a, int& b)
{
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return true;
}
} // namespace

void PortalRequest::onResponse(uint code, const QVariantMap& answer)
{
    answered = true;
    response = code;
    results = answer;
    if (loop)
        loop->quit();
}

struct ScreenCastPortal::Session {
    QString connectionName;
    QDBusConnection bus{QString()};
    QString handle;
    int requests = 0;

    QVariant property(const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
        get.setArguments({kScreenCast, name});
        const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            failCall("reading " + kScreenCast + "." + name, reply);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // One request: the call, then its Response; the results of a success.
    QVariantMap request(const QString& method, QVariantList args, QVariantMap options, int timeoutMs,
                        const std::atomic<bool>* cancel)
    {
        const QString token = QStringLiteral("strevix%1_%2").arg(::getpid()).arg(++requests);
        options.insert("handle_token", token);
        QString sender = bus.baseService().mid(1);
        sender.replace('.', '_');
        QString path = kPath + "/request/" + sender + "/" + token;
        PortalRequest waiter;
        bus.connect(kService, path, kRequest, "Response", &waiter, SLOT(onResponse(uint, QVariantMap)));
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
        args.append(options);
        call.setArguments(args);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            bus.disconnect(kService, path, kRequest, "Response", &waiter, SLOT(onResponse(uint, QVariantMap)));
            failCall(kScreenCast + "." + method, reply);
        }
        // A portal older than the handle_token option names the request itself.
        const QString given = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (!given.isEmpty() && given != path) {
            bus.disconnect(kService, path, kRequest, "Response", &waiter, SLOT(onResponse(uint, QVariantMap)));
            path = given;
            bus.connect(kService, path, kRequest, "Response", &waiter, SLOT(onResponse(uint, QVariantMap)));
        }
        QEventLoop loop;
        waiter.loop = &loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancel && cancel->load())
                loop.quit();
        });
        deadline.start(timeoutMs);
        poll.start(100);
        if (!waiter.answered)
            loop.exec();
        waiter.loop = nullptr;
        bus.disconnect(kService, path, kRequest, "Response", &waiter, SLOT(onResponse(uint, QVariantMap)));
        if (!waiter.answered) {
            bus.call(QDBusMessage::createMethodCall(kService, path, kRequest, "Close"), QDBus::NoBlock);
            const bool cancelled = cancel && cancel->load();
            fail(cancelled ? ScreenCastFailure::Cancelled : ScreenCastFailure::Refused,
                 kScreenCast + "." + method + (cancelled ? ": given up" : ": the portal did not answer in time"));
        }
        if (waiter.response == 1)
            fail(ScreenCastFailure::Cancelled, kScreenCast + "." + method + ": cancelled in the portal's dialog");
        if (waiter.response != 0)
            fail(ScreenCastFailure::Refused,
                 kScreenCast + "." + method + QStringLiteral(": the portal answered %1").arg(waiter.response));
        return waiter.results;
    }

    ~Session()
    {
        if (bus.isConnected() && !handle.isEmpty())
            bus.call(QDBusMessage::createMethodCall(kService, handle, "org.freedesktop.portal.Session", "Close"),
                     QDBus::NoBlock);
        if (!connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName);
    }
};

ScreenCastPortal::ScreenCastPortal() = default;
ScreenCastPortal::~ScreenCastPortal() = default;

ScreenCastGrant ScreenCastPortal::open(const ScreenCastChoice& choice)
{
    m_session = std::make_unique<Session>();
    Session& s = *m_session;
    // A connection of this session's own: the portal ends the session when it closes, and the
    // bus is the one named in the environment now (libdbus keeps the first address it read).
    s.connectionName = QStringLiteral("strevix-screencast-%1").arg(++g_connections);
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    s.bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, s.connectionName)
                              : QDBusConnection::connectToBus(address, s.connectionName);
    if (!s.bus.isConnected())
        fail(ScreenCastFailure::NoSessionBus, "no D-Bus session bus: " + s.bus.lastError().message());

    const uint version = s.property("version").toUInt();
    const uint sources = s.property("AvailableSourceTypes").toUInt();
    if (!(sources & kMonitorSource))
        fail(ScreenCastFailure::NoScreenCast, QStringLiteral("the portal's screen cast offers no monitor (source types %1)").arg(sources));
    const uint cursors = version >= 2 ? s.property("AvailableCursorModes").toUInt() : 0;

    QVariantMap created = s.request("CreateSession", {}, {{"session_handle_token", QStringLiteral("strevix%1").arg(::getpid())}},
                                    kCallTimeoutMs, choice.cancel);
    const QVariant handle = created.value("session_handle");
    s.handle = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    if (s.handle.isEmpty())
        fail(ScreenCastFailure::Refused, "CreateSession gave no session handle");
    const QDBusObjectPath session(s.handle);

    QVariantMap select{{"types", kMonitorSource}, {"multiple", false}};
    if (choice.embedCursor && (cursors & kCursorEmbedded))
        select.insert("cursor_mode", kCursorEmbedded);
    else if (cursors & kCursorHidden)
        select.insert("cursor_mode", kCursorHidden);
    if (version >= 4) {
        select.insert("persist_mode", kPersistUntilRevoked);
        if (!choice.restoreToken.empty())
            select.insert("restore_token", QString::fromStdString(choice.restoreToken));
    }
    s.request("SelectSources", {QVariant::fromValue(session)}, select, kCallTimeoutMs, choice.cancel);

    const QVariantMap started =
        s.request("Start", {QVariant::fromValue(session), QString()}, {}, choice.pickTimeoutMs, choice.cancel);
    ScreenCastGrant grant;
    bool haveStream = false;
    if (started.value("streams").canConvert<QDBusArgument>()) {
        const QDBusArgument streams = started.value("streams").value<QDBusArgument>();
        streams.beginArray();
        while (!streams.atEnd()) {
            uint node = 0;
            QVariantMap props;
            streams.beginStructure();
            streams >> node >> props;
            streams.endStructure();
            if (!haveStream) {
                grant.nodeId = node;
                readPair(props.value("size"), grant.width, grant.height);
                haveStream = true;
            }
        }
        streams.endArray();
    }
    if (!haveStream)
        fail(ScreenCastFailure::Refused, "Start granted no stream");
    grant.restoreToken = started.value("restore_token").toString().toStdString();

    QDBusMessage remote = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, "OpenPipeWireRemote");
    remote.setArguments({QVariant::fromValue(session), QVariantMap()});
    const QDBusMessage reply = s.bus.call(remote, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        failCall(kScreenCast + ".OpenPipeWireRemote", reply);
    const QDBusUnixFileDescriptor fd = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (!fd.isValid())
        fail(ScreenCastFailure::NoPipeWire, "OpenPipeWireRemote gave no PipeWire remote");
    grant.pipeWireFd = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (grant.pipeWireFd < 0)
        fail(ScreenCastFailure::NoPipeWire, "the PipeWire remote could not be kept");
    return grant;
}
