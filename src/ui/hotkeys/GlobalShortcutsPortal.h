#pragma once
// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts on the session
// bus): one session of the portal, the studio's shortcuts bound to it, and each Activated and
// Deactivated signal of that session reported as the slot its shortcut was bound for. Each step
// (CreateSession, then BindShortcuts, each answered by the Response signal of its Request object)
// goes out without waiting: the portal may ask the user in a dialog of its own, and the GUI
// thread never waits for him. A step the portal refuses (Response 1 or 2), a call that fails on
// the bus, an answer without a session handle or the portal leaving the bus ends the binding for
// good (State::Refused, with the reason); the session bus is the one DBUS_SESSION_BUS_ADDRESS
// names when the object is made.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

struct DesktopShortcut {
    QString id;          // stable: the desktop keeps the user's own trigger under it
    QString description; // what the shortcut does, as the desktop shows it
    QString trigger;     // the preferred trigger ("CTRL+SHIFT+F9"); empty: none preferred
    int slot = 0;        // what an activation reports
    bool operator==(const DesktopShortcut&) const = default;
};

class GlobalShortcutsPortal : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,    // nothing asked yet
        Binding, // a session is being made or its shortcuts bound
        Bound,   // the desktop reports the shortcuts
        Refused, // the portal or the bus said no; nothing more is asked
    };
    struct Events {
        std::function<void(int slot, bool pressed)> activated; // Activated: true, Deactivated: false
        std::function<void(State state, const QString& reason)> settled; // Bound, or Refused and why
    };

    explicit GlobalShortcutsPortal(Events events);
    ~GlobalShortcutsPortal() override; // closes the session

    // Binds these shortcuts. A set that the bound session holds (all of it, or some of its
    // shortcuts as they were bound) changes nothing but which of them report; another one is
    // bound in a new session once the current step is answered, the old session closed. Ignored
    // once refused.
    void bind(std::vector<DesktopShortcut> shortcuts);
    State state() const { return m_state; }
    const QString& sessionHandle() const { return m_session; }

private slots:
    void onResponse(uint code, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                       const QVariantMap& options);

private:
    enum class Step { None, CreateSession, BindShortcuts };
    bool followPortal();
    void unfollowPortal();
    void startSession();
    void closeSession();
    void request(Step step, const QString& method, QVariantList args, QVariantMap options);
    void watchRequest(const QString& path);
    void unwatchRequest();
    void refuse(const QString& reason);
    void report(const QString& session, const QString& id, bool pressed);

    Events m_events;
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
    State m_state = State::Idle;
    Step m_step = Step::None;
    QString m_portalOwner; // the portal's unique name, whose signals are taken
    QString m_requestPath; // the Request whose Response is awaited
    QString m_session;
    std::vector<DesktopShortcut> m_wanted;  // the set to bind, and the shortcuts that report
    std::vector<DesktopShortcut> m_binding; // the set of the session in hand
    int m_requests = 0;
};
