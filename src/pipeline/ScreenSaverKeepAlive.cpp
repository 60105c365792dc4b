#include "pipeline/ScreenSaverKeepAlive.h"

#include "core/Log.h"
#include "os/XServerLoss.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <X11/Xlib.h>
// Only Xlib's functions and types are used here.
#include "os/XlibMacrosEnd.h"

namespace {

const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";
constexpr int kCallTimeoutMs = 2000;

// A call to the desktop's screen-saver interface; the reply, or an error message when there is
// no session bus (or no application to give Qt's bus a home).
QDBusMessage callScreenSaver(const char* method, const QVariantList& arguments)
{
    if (!QCoreApplication::instance())
        return QDBusMessage::createError(QDBusError::Disconnected, "no application");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QDBusMessage::createError(QDBusError::Disconnected, "no session bus");
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

} // namespace

ScreenSaverKeepAlive::ScreenSaverKeepAlive(std::string display) : m_displayName(std::move(display)) {}

ScreenSaverKeepAlive::~ScreenSaverKeepAlive()
{
    end();
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

void ScreenSaverKeepAlive::begin()
{
    if (m_inhibited)
        return;
    const QDBusMessage reply =
        callScreenSaver("Inhibit", {QStringLiteral("Strevix"), QStringLiteral("Broadcasting live")});
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        m_cookie = reply.arguments().front().toUInt();
        m_inhibited = true;
        log("ScreenSaverKeepAlive: the desktop holds the screen saver back during the broadcast");
        return;
    }
    if (!m_noBusNoted) {
        m_noBusNoted = true;
        log("ScreenSaverKeepAlive: no desktop screen-saver interface (" + reply.errorMessage().toStdString() +
            "); the X screen saver is reset while on air");
    }
}

void ScreenSaverKeepAlive::keepAway()
{
    if (!m_display && !m_noDisplayNoted) {
        m_display = XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str());
        if (!m_display) {
            m_noDisplayNoted = true;
            log("ScreenSaverKeepAlive: no X display; its screen saver is not reset");
        }
        os::surviveXServerLoss(static_cast<Display*>(m_display));
    }
    if (!m_display)
        return;
    auto* display = static_cast<Display*>(m_display);
    XResetScreenSaver(display);
    XFlush(display);
}

void ScreenSaverKeepAlive::end()
{
    if (!m_inhibited)
        return;
    m_inhibited = false;
    const QDBusMessage reply = callScreenSaver("UnInhibit", {m_cookie});
    if (reply.type() == QDBusMessage::ErrorMessage)
        log("ScreenSaverKeepAlive: the desktop did not take back its hold on the screen saver (" +
            reply.errorMessage().toStdString() + ")");
}
