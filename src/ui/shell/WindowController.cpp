#include "ui/shell/WindowController.h"

#include "core/Log.h"
#include "core/Packet.h"

#include <QWidget>

#include <algorithm>

void logShownToUser(const std::string& owner, const char* what, const QString& title, const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("||"), QLatin1String(" ")).replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    log(QString("%1: the user is shown %2 \"%3\": \"%4\"")
            .arg(QString::fromStdString(owner), QLatin1String(what), title, line));
}

WindowController::WindowController(CommandTarget* parent, const char* name) : CommandTarget(parent, name, false) {}

void WindowController::ReceivePacket(Packet* packet, int)
{
    delete packet;
}

std::vector<QWidget*> WindowController::windows(HubWindow window) const
{
    std::vector<QWidget*> found;
    for (const Entry& entry : m_windows) {
        if (entry.window == window && entry.widget)
            found.push_back(entry.widget.data());
    }
    return found;
}

QWidget* WindowController::firstWindow(HubWindow window) const
{
    const std::vector<QWidget*> found = windows(window);
    return found.empty() ? nullptr : found.front();
}

bool WindowController::isWindowVisible(HubWindow window) const
{
    const std::vector<QWidget*> found = windows(window);
    return std::any_of(found.begin(), found.end(), [](QWidget* widget) { return widget->isVisible(); });
}

bool WindowController::keepsHidden(HubWindow) const
{
    return false;
}

void WindowController::beforeShow(HubWindow) {}
void WindowController::afterShow(HubWindow, BroadcastState) {}
void WindowController::afterHide(HubWindow, BroadcastState) {}

void WindowController::attachWindow(HubWindow window, QWidget* widget)
{
    if (widget)
        m_windows.push_back({window, widget});
}

void WindowController::detachWindow(QWidget* widget)
{
    std::erase_if(m_windows, [widget](const Entry& entry) { return entry.widget == widget || !entry.widget; });
}
