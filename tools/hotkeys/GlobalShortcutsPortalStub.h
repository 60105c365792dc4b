#pragma once
// A desktop portal of a test's own that offers org.freedesktop.portal.GlobalShortcuts (or, told
// so, a portal without it) on the session bus the environment names: it answers CreateSession
// and BindShortcuts through their Request objects' Response signal with the codes it is given,
// keeps what was bound in which session and which sessions were closed, and emits Activated and
// Deactivated when the test presses a shortcut. It answers on a thread of its own, so a caller
// may block on it.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <QVariantMap>

#include <mutex>
#include <vector>

namespace portal_stub {

struct BoundShortcut {
    QString id, description, trigger;
};

struct Binding {
    QString session;
    std::vector<BoundShortcut> shortcuts;
    QString parentWindow;
};

class GlobalShortcutsPortalStub {
public:
    struct Options {
        bool offerShortcuts = true; // false: the portal has no GlobalShortcuts interface
        uint createResponse = 0;    // CreateSession's Response code
        uint bindResponse = 0;      // BindShortcuts' Response code
    };

    explicit GlobalShortcutsPortalStub(Options options) : m_object(new Object(options))
    {
        m_thread.start();
        m_object->moveToThread(&m_thread);
        // Registered from the object's own thread, where its calls are answered.
        QMetaObject::invokeMethod(
            m_object,
            [this] {
                m_bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), kConnection);
                m_ready = m_bus.registerVirtualObject(kPath, m_object, QDBusConnection::SubPath) &&
                          m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            },
            Qt::BlockingQueuedConnection);
    }
    ~GlobalShortcutsPortalStub()
    {
        QMetaObject::invokeMethod(
            m_object,
            [this] {
                m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
                m_bus.unregisterObject(kPath, QDBusConnection::UnregisterTree);
                m_bus = QDBusConnection(QString());
                QDBusConnection::disconnectFromBus(kConnection);
                delete m_object;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    GlobalShortcutsPortalStub(const GlobalShortcutsPortalStub&) = delete;
    GlobalShortcutsPortalStub& operator=(const GlobalShortcutsPortalStub&) = delete;

    bool ready() const { return m_ready; }
    // The sessions CreateSession made, in order (the refused ones too).
    std::vector<QString> sessions() const
    {
        std::lock_guard<std::mutex> lock(m_object->mutex);
        return m_object->sessions;
    }
    std::vector<Binding> bindings() const
    {
        std::lock_guard<std::mutex> lock(m_object->mutex);
        return m_object->bindings;
    }
    std::vector<QString> closed() const
    {
        std::lock_guard<std::mutex> lock(m_object->mutex);
        return m_object->closed;
    }
    // The shortcut id of session pressed (Activated) or let go (Deactivated).
    void press(const QString& session, const QString& id, bool down = true)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kShortcuts, down ? "Activated" : "Deactivated");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(++m_time) << QVariantMap();
        m_bus.send(signal);
    }

private:
    static constexpr const char* kConnection = "global-shortcuts-portal-stub";
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    class Object : public QDBusVirtualObject {
    public:
        explicit Object(Options o) : options(o) {}
        QString introspect(const QString&) const override { return {}; }

        bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
        {
            const QString iface = message.interface(), member = message.member();
            const QVariantList args = message.arguments();
            if (iface == "org.freedesktop.DBus.Properties" && member == "Get") {
                if (options.offerShortcuts && args.value(0).toString() == kShortcuts &&
                    args.value(1).toString() == "version")
                    bus.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
                else
                    bus.send(message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs", "No such interface"));
                return true;
            }
            if (iface == "org.freedesktop.portal.Session" && member == "Close") {
                std::lock_guard<std::mutex> lock(mutex);
                closed.push_back(message.path());
                bus.send(message.createReply());
                return true;
            }
            if (iface != kShortcuts || message.path() != kPath)
                return false;
            if (!options.offerShortcuts) {
                bus.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownInterface", "No such interface"));
                return true;
            }
            QString sender = message.service().mid(1);
            sender.replace('.', '_');
            if (member == "CreateSession") {
                const QVariantMap options_ = qdbus_cast<QVariantMap>(args.value(0));
                const QString session = kPath + "/session/" + sender + "/" + options_.value("session_handle_token").toString();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    sessions.push_back(session);
                }
                answer(message, bus, options_, options.createResponse,
                       options.createResponse == 0 ? QVariantMap{{"session_handle", session}} : QVariantMap());
                return true;
            }
            if (member == "BindShortcuts") {
                Binding binding;
                binding.session = args.value(0).value<QDBusObjectPath>().path();
                const QDBusArgument list = args.value(1).value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    QString id;
                    QVariantMap properties;
                    list.beginStructure();
                    list >> id >> properties;
                    list.endStructure();
                    binding.shortcuts.push_back(
                        {id, properties.value("description").toString(), properties.value("preferred_trigger").toString()});
                }
                list.endArray();
                binding.parentWindow = args.value(2).toString();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    bindings.push_back(binding);
                }
                answer(message, bus, qdbus_cast<QVariantMap>(args.value(3)), options.bindResponse, {});
                return true;
            }
            return false;
        }

        // The call's Request object, then its Response.
        static void answer(const QDBusMessage& call, const QDBusConnection& bus, const QVariantMap& options, uint code,
                           const QVariantMap& results)
        {
            QString sender = call.service().mid(1);
            sender.replace('.', '_');
            const QString request = kPath + "/request/" + sender + "/" + options.value("handle_token").toString();
            bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            QDBusMessage response = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
            response << code << results;
            bus.send(response);
        }

        const Options options;
        mutable std::mutex mutex;
        std::vector<QString> sessions;
        std::vector<Binding> bindings;
        std::vector<QString> closed;
    };

    Object* m_object;
    QThread m_thread;
    QDBusConnection m_bus{QString()};
    bool m_ready = false;
    qulonglong m_time = 0;
};

} // namespace portal_stub
