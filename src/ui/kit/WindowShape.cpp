#include "ui/kit/WindowShape.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <X11/Xlib.h>

#include <string>

namespace {

// The rounded corners and the clear rim of the skin's window pictures lie within this many
// pixels of the edges.
constexpr int kRimDepth = 32;

void cutTransparent(const QImage& picture, QRect band, QRegion& shape)
{
    band &= picture.rect();
    for (int y = band.top(); y <= band.bottom(); ++y) {
        int x = band.left();
        while (x <= band.right()) {
            if (qAlpha(picture.pixel(x, y)) >= 128) {
                ++x;
                continue;
            }
            const int start = x;
            while (x <= band.right() && qAlpha(picture.pixel(x, y)) < 128)
                ++x;
            shape -= QRegion(start, y, x - start, 1);
        }
    }
}

// The application's X display; null off the xcb platform, whose windows alone are X windows
// (the offscreen platform may still open the display DISPLAY names).
Display* applicationDisplay()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

bool compositorRunning()
{
    Display* display = applicationDisplay();
    if (!display)
        return true;
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

bool displayRendersDirectly()
{
    if (!qEnvironmentVariableIsEmpty("LIBGL_ALWAYS_SOFTWARE"))
        return false;
    Display* display = applicationDisplay();
    if (!display)
        return true;
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, "DRI3", &opcode, &event, &error)
           || XQueryExtension(display, "DRI2", &opcode, &event, &error);
}

QRegion rimShape(const QImage& picture, int depth)
{
    QRegion shape(picture.rect());
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width(), h = argb.height(), d = depth;
    for (const QRect& band : {QRect(0, 0, w, d), QRect(0, h - d, w, d), QRect(0, d, d, h - 2 * d), QRect(w - d, d, d, h - 2 * d)})
        cutTransparent(argb, band, shape);
    return shape;
}

void shapeCorners(QWidget& window)
{
    if (!window.isWindow() || !window.testAttribute(Qt::WA_TranslucentBackground) || compositorRunning()) {
        if (!window.mask().isEmpty())
            window.clearMask();
        return;
    }
    QImage picture = window.grab().toImage();
    if (picture.isNull())
        return;
    // The rendering is in device pixels; the mask is in the window's own.
    if (picture.size() != window.size())
        picture = picture.scaled(window.size());
    window.setMask(rimShape(picture, kRimDepth));
}
