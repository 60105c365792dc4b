#include "ui/hotkeys/HotKeyControllerWin.h"

#include "core/Log.h"
#include "platform/regmsg/RegisteredMessages.h"
#include "ui/hotkeys/GlobalShortcutsPortal.h"
#include "ui/hotkeys/HotKeyReach.h"
#include "ui/kit/HotKeyValue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string>

namespace {

enum class Mode { PressOnly, PressAndRelease };

struct SlotRoute {
    int entry; // 0: the slot is ignored
    Mode mode;
    const char* id;          // the shortcut's id on the desktop; the desktop keeps its trigger under it
    const char* description; // what it does, as the desktop shows it (translated)
};

// Shortcut slot -> handler entry, whether its release counts, and how the desktop names it.
constexpr SlotRoute kRoutes[kShortCutCount] = {
    {1, Mode::PressOnly, "go-live", QT_TRANSLATE_NOOP("HotKeyControllerWin", "Go live")},          // 0 SH_RECORD
    {2, Mode::PressOnly, "stop", QT_TRANSLATE_NOOP("HotKeyControllerWin", "Stop the broadcast")}, // 1 SH_STOP
    {3, Mode::PressAndRelease, "zoom-in",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Zoom in on the capture area (while held)")}, // 2 SH_ZOOMIN
    {4, Mode::PressAndRelease, "zoom-out",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Zoom out of the capture area (while held)")}, // 3 SH_ZOOMOUT
    {0, Mode::PressOnly, nullptr, nullptr}, // 4
    {0, Mode::PressOnly, nullptr, nullptr}, // 5
    {0, Mode::PressOnly, nullptr, nullptr}, // 6
    {0, Mode::PressOnly, nullptr, nullptr}, // 7
    {6, Mode::PressOnly, "screen", QT_TRANSLATE_NOOP("HotKeyControllerWin", "Broadcast the screen")}, // 8 SH_DESKTOP
    {7, Mode::PressOnly, "screen-and-camera",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Broadcast the screen with the camera")}, // 9 SH_DESKTOP_WEB
    {8, Mode::PressOnly, "screen-and-camera-3d",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Broadcast the screen with the camera in 3D")}, // 10 SH_DESKTOP_WEB_3D
    {5, Mode::PressOnly, "camera", QT_TRANSLATE_NOOP("HotKeyControllerWin", "Broadcast the camera")}, // 11 SH_WEBCAM_ONLY
    {9, Mode::PressOnly, "minimize", QT_TRANSLATE_NOOP("HotKeyControllerWin", "Minimize Strevix")}, // 12 SH_MINIMIZE
    {10, Mode::PressOnly, "capture-area-frame",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Show or hide the capture area's frame")}, // 13 SH_GREENBRACKETS
    {11, Mode::PressOnly, "broadcast-statistics",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Show or hide the broadcast's statistics")}, // 14 Ctrl+Shift+Alt+D
    {12, Mode::PressOnly, "broadcast-information",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Show or hide the broadcast's information")}, // 15 Ctrl+Shift+Alt+I
    {13, Mode::PressOnly, "hud-tab",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Switch the in-game HUD's tab")}, // 16 Alt+Scroll Lock
    {14, Mode::PressOnly, "hud-interactive",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Switch the in-game HUD's interactive mode")}, // 17 SH_INTERACTIVE
    {15, Mode::PressOnly, "hud-position",
     QT_TRANSLATE_NOOP("HotKeyControllerWin", "Move the in-game HUD")}, // 18 SH_HUD_POSITION
};

// A record's key as the desktop's shortcuts name it: the modifiers CTRL, ALT and SHIFT and the
// key's keysym name, joined by "+"; empty when the key has no keysym.
QString desktopTrigger(const ShortCutRecord& record)
{
    const unsigned keysym = keysymFromVirtualKey(int(record.key));
    const char* name = keysym ? XKeysymToString(keysym) : nullptr;
    if (!name)
        return {};
    QString trigger;
    if (record.modifiers & ShortCutCtrl)
        trigger += QStringLiteral("CTRL+");
    if (record.modifiers & ShortCutAlt)
        trigger += QStringLiteral("ALT+");
    if (record.modifiers & ShortCutShift)
        trigger += QStringLiteral("SHIFT+");
    return trigger + QString::fromLatin1(name);
}

std::uint32_t libraryModifiers(std::uint32_t qtFlags)
{
    std::uint32_t bits = 0;
    if (qtFlags & 0x08000000u)
        bits |= ShortCutAlt;
    if (qtFlags & 0x04000000u)
        bits |= ShortCutCtrl;
    if (qtFlags & 0x02000000u)
        bits |= ShortCutShift;
    return bits;
}

} // namespace

HotKeyControllerWin::HotKeyControllerWin() : HotKeyControllerWin(Seams {}) {}

HotKeyControllerWin::HotKeyControllerWin(Seams seams) : QWidget(nullptr), m_seams(std::move(seams))
{
    // A native window that is never shown: the library's reports are sent to it.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontShowOnScreen);
    m_window = static_cast<unsigned long>(winId());
    // Only on the xcb platform is the window an X window that the library can send to.
    const bool xcb = qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
    if (auto* x11 = xcb ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (Display* display = x11->display())
            m_messageAtom = XInternAtom(display, kWindowMessageAtom, False);
}

HotKeyControllerWin::~HotKeyControllerWin()
{
    m_desktop.reset();
    if (m_hookInstalled && m_seams.uninstallHook)
        m_seams.uninstallHook();
}

bool HotKeyControllerWin::setHandler(int index, CommandTarget* target, Handler onPressed, Handler onReleased)
{
    if (index < 0 || index >= kEntryCount)
        return false;
    m_entries[std::size_t(index)] = Entry {std::move(onPressed), target, std::move(onReleased)};
    return true;
}

bool HotKeyControllerWin::clearHandler(int index)
{
    if (index < 0 || index >= kEntryCount)
        return false;
    m_entries[std::size_t(index)] = Entry {};
    return true;
}

std::array<ShortCutRecord, kShortCutCount>
HotKeyControllerWin::shortCutRecords(const std::vector<settings::HotKeyEntry>& entries)
{
    std::array<ShortCutRecord, kShortCutCount> records {};
    for (std::size_t i = 0; i < entries.size() && i < records.size(); ++i) {
        ShortCutRecord& r = records[i];
        std::memcpy(r.name, entries[i].name, sizeof r.name);
        r.name[sizeof r.name - 1] = 0;
        r.modifiers = libraryModifiers(entries[i].modifiers);
        r.key = static_cast<std::uint32_t>(entries[i].key);
    }
    return records;
}

std::vector<DesktopShortcut>
HotKeyControllerWin::desktopShortcuts(const std::array<ShortCutRecord, kShortCutCount>& records)
{
    std::vector<DesktopShortcut> shortcuts;
    for (int slot = 0; slot < kShortCutCount; ++slot) {
        const SlotRoute& route = kRoutes[slot];
        const ShortCutRecord& record = records[std::size_t(slot)];
        if (route.entry == 0 || record.key == 0)
            continue;
        shortcuts.push_back({QString::fromLatin1(route.id),
                             QCoreApplication::translate("HotKeyControllerWin", route.description),
                             desktopTrigger(record), slot});
    }
    return shortcuts;
}

bool HotKeyControllerWin::defaultBindOnDesktop()
{
    return hotKeyReach() == HotKeyReach::ThroughPortal;
}

void HotKeyControllerWin::setShortCuts(const std::vector<settings::HotKeyEntry>& entries)
{
    const auto records = shortCutRecords(entries);
    if (m_seams.bindOnDesktop && m_seams.bindOnDesktop()) {
        if (!m_desktop) {
            GlobalShortcutsPortal::Events events;
            events.activated = [this](int slot, bool pressed) {
                HotKeyMessage message;
                message.window = m_window;
                message.message = regmsg::MsgUserHookKey;
                message.wParam = std::uintptr_t(slot);
                message.lParam = pressed ? 1 : 0;
                long ignored = 0;
                winEvent(message, &ignored);
            };
            events.settled = [this](GlobalShortcutsPortal::State state, const QString& reason) {
                onDesktopSettled(state == GlobalShortcutsPortal::State::Bound, reason);
            };
            m_desktop = std::make_unique<GlobalShortcutsPortal>(std::move(events));
        }
        m_desktop->bind(desktopShortcuts(records));
    }
    if (m_seams.installHook)
        m_hookInstalled = m_seams.installHook(m_window, 0) != 0 || m_hookInstalled;
    if (m_seams.setAllShortCuts)
        m_seams.setAllShortCuts(records.data());
    // The same shortcuts bound on the desktop already: the desktop has the keys, and a grab of
    // them too would run each action twice.
    enableGrab(!(m_desktop && m_desktop->state() == GlobalShortcutsPortal::State::Bound));
}

void HotKeyControllerWin::enableGrab(bool enable)
{
    if (m_seams.enableShortCut)
        for (int slot = 0; slot < kShortCutCount; ++slot)
            m_seams.enableShortCut(slot, enable ? 1 : 0);
}

void HotKeyControllerWin::onDesktopSettled(bool bound, const QString& reason)
{
    if (bound) {
        log("Hot keys: bound on the desktop through its portal's global shortcuts "
            "(org.freedesktop.portal.GlobalShortcuts)");
        enableGrab(false);
        return;
    }
    log("Hot keys: the desktop portal refused the global shortcuts (" + reason +
        "); they work only while a Strevix window has focus");
    hotKeysRefusedByPortal();
    enableGrab(true);
}

bool HotKeyControllerWin::winEvent(const HotKeyMessage& message, long* /*result*/)
{
    if (message.message != regmsg::MsgUserHookKey || message.window != m_window)
        return false;
    const bool pressed = message.lParam != 0;
    if (message.wParam >= std::uintptr_t(kShortCutCount))
        return false;
    const SlotRoute route = kRoutes[message.wParam];
    if (route.entry == 0)
        return false;
    if (!pressed && route.mode == Mode::PressOnly)
        return false;
    const Entry& entry = m_entries[std::size_t(route.entry)];
    const Handler& handler = pressed ? entry.onPressed : entry.onReleased;
    if (handler && entry.target) {
        // The handler may set the entry again: it runs on a copy.
        const Handler call = handler;
        call(entry.target);
    }
    return false;
}

void HotKeyControllerWin::replayGamePress(int slot)
{
    if (slot < 0)
        return;
    log("HotKeyControllerWin: in-game press of slot " + std::to_string(slot));
    HotKeyMessage message;
    message.window = m_window;
    message.message = regmsg::MsgUserHookKey;
    message.wParam = std::uintptr_t(slot);
    message.lParam = 1;
    long ignored = 0;
    winEvent(message, &ignored);
}

HotKeyControllerWin* HotKeyControllerWin::fromWindow(unsigned long window)
{
    return window != 0 ? qobject_cast<HotKeyControllerWin*>(QWidget::find(WId(window))) : nullptr;
}

bool HotKeyControllerWin::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (m_messageAtom == 0 || eventType != "xcb_generic_event_t")
        return QWidget::nativeEvent(eventType, message, result);
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return QWidget::nativeEvent(eventType, message, result);
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->type != m_messageAtom || client->format != 32)
        return QWidget::nativeEvent(eventType, message, result);
    HotKeyMessage msg;
    msg.window = client->window;
    msg.message = client->data.data32[0];
    msg.wParam = client->data.data32[1];
    msg.lParam = static_cast<std::int32_t>(client->data.data32[2]);
    long ignored = 0;
    winEvent(msg, &ignored);
    // The message type is the program's own: the toolkit, which knows no such client message,
    // would only warn about it.
    *result = 0;
    return true;
}
