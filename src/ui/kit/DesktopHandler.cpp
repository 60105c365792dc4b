#include "ui/kit/DesktopHandler.h"

#include "os/SystemHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

DesktopHandlerFactory g_factory = nullptr;

ScreenInfo infoOf(int index, const QScreen* screen)
{
    return ScreenInfo{index, screen->availableGeometry(), screen->geometry()};
}

// One axis of fitRect: the start and length of the rectangle within [areaStart, areaStart+areaLength).
void fitAxis(int& start, int& length, int areaStart, int areaLength, bool centre)
{
    if (areaLength < length) {
        start = areaStart;
        length = areaLength;
    } else if (centre) {
        start = areaStart + (areaLength - length) / 2;
    } else if (start < areaStart) {
        start = areaStart;
    } else if (start + length > areaStart + areaLength) {
        start = areaStart + areaLength - length;
    }
}

} // namespace

void DesktopHandler::screenOfWidget(const QWidget* widget, ScreenInfo& screen) const
{
    screenOfRect(widget->frameGeometry(), screen);
}

void DesktopHandler::screenOfRect(const QRect& rect, ScreenInfo& screen) const
{
    std::vector<ScreenInfo> list;
    screens(list);
    long long best = -1;
    for (const ScreenInfo& candidate : list) {
        const QRect overlap = candidate.full.intersected(rect);
        const long long area = overlap.isEmpty() ? 0 : (long long)overlap.width() * overlap.height();
        if (area >= best) {
            best = area;
            screen = candidate;
        }
    }
}

void DesktopHandler::screenOfPoint(const QPoint& point, ScreenInfo& screen) const
{
    screenOfRect(QRect(point, QSize(1, 1)), screen);
}

QRect DesktopHandler::virtualDesktopRect() const
{
    std::vector<ScreenInfo> list;
    screens(list);
    QRect united;
    for (const ScreenInfo& screen : list)
        united = united.united(screen.full);
    return united;
}

void DesktopHandlerQT::screens(std::vector<ScreenInfo>& list) const
{
    list.clear();
    const QList<QScreen*> all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i)
        list.push_back(infoOf(i, all[i]));
}

void DesktopHandlerQT::primaryScreen(ScreenInfo& screen) const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    screen = infoOf(int(QGuiApplication::screens().indexOf(primary)), primary);
}

ScreenInfo DesktopHandlerQT::screenInfo(int index) const
{
    std::vector<ScreenInfo> list;
    screens(list);
    return index >= 0 && index < int(list.size()) ? list[index] : ScreenInfo{};
}

void DesktopHandlerQT::fitRect(QRect& rect, int flags, const ScreenInfo* screen) const
{
    ScreenInfo own;
    if (!screen) {
        screenOfRect(rect, own);
        screen = &own;
    }
    if (screen->index < 0)
        return; // no screen at all: nothing to fit into
    const QRect& area = (flags & FullGeometry) ? screen->full : screen->available;
    int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const bool centre = flags & Centre;
    fitAxis(x, w, area.left(), area.width(), centre);
    fitAxis(y, h, area.top(), area.height(), centre);
    rect = QRect(x, y, w, h);
}

void DesktopHandlerQT::centerRect(QRect& rect, bool available) const
{
    fitRect(rect, available ? Centre : Centre | FullGeometry);
}

void DesktopHandlerQT::clampRect(QRect& rect, bool available) const
{
    fitRect(rect, available ? Clamp : FullGeometry);
}

void DesktopHandlerQT::placeWidget(QWidget* widget, const QWidget* relativeTo, int flags) const
{
    QRect rect = widget->frameGeometry();
    ScreenInfo screen;
    if (relativeTo)
        screenOfWidget(relativeTo, screen);
    else
        screenOfRect(rect, screen);
    fitRect(rect, flags, &screen);
    widget->move(rect.topLeft());
}

void DesktopHandlerQT::fitWidget(QWidget* widget, const QWidget* relativeTo) const
{
    placeWidget(widget, relativeTo, Centre);
}

void DesktopHandlerQT::clampWidget(QWidget* widget, const QWidget* relativeTo) const
{
    placeWidget(widget, relativeTo, Clamp);
}

Qt::WindowFlags placedByProgram(Qt::WindowFlags flags)
{
    return os::isWaylandSession() ? flags | Qt::X11BypassWindowManagerHint : flags;
}

std::shared_ptr<DesktopHandlerQT> createDesktopHandler()
{
    return g_factory ? g_factory() : std::make_shared<DesktopHandlerQT>();
}

DesktopHandlerFactory setDesktopHandlerFactory(DesktopHandlerFactory factory)
{
    DesktopHandlerFactory previous = g_factory;
    g_factory = factory;
    return previous;
}
