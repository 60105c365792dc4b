#include "capture/DesktopGrabberX11.h"

#include "os/XServerLoss.h"
#include "video/kernels/Drawing.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/ipc.h>
#include <sys/shm.h>

// Xlib comes last: its macros would rewrite the names of the headers after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

namespace {
// X errors of this connection are failures of one grab, not of the process.
int g_lastXError = 0;
int recordXError(Display*, XErrorEvent* e)
{
    g_lastXError = e->error_code;
    return 0;
}
} // namespace

struct DesktopGrabberX11::ShmSegment {
    XShmSegmentInfo info{};
    bool attached = false;
};

DesktopGrabberX11::DesktopGrabberX11(bool drawCursor, const std::uint8_t* highlight, int highlightWidth,
                                     int highlightHeight, const char* display)
    : DesktopGrabberBase(drawCursor, highlight, highlightWidth, highlightHeight), m_segment(std::make_unique<ShmSegment>())
{
    m_display = XOpenDisplay(display);
    if (!m_display)
        throw std::runtime_error("XOpenDisplay failed");
    os::surviveXServerLoss(m_display);
    m_root = DefaultRootWindow(m_display);
    XSetErrorHandler(recordXError);
    m_shm = XShmQueryExtension(m_display);
    int eventBase = 0, errorBase = 0;
    m_xfixes = XFixesQueryExtension(m_display, &eventBase, &errorBase);
}

DesktopGrabberX11::~DesktopGrabberX11()
{
    releaseImage();
    if (m_display)
        XCloseDisplay(m_display);
}

void DesktopGrabberX11::screenSize(int& width, int& height)
{
    width = DisplayWidth(m_display, DefaultScreen(m_display));
    height = DisplayHeight(m_display, DefaultScreen(m_display));
}

void DesktopGrabberX11::releaseImage()
{
    if (m_segment->attached) {
        XShmDetach(m_display, &m_segment->info);
        XSync(m_display, False);
        shmdt(m_segment->info.shmaddr);
        m_segment->attached = false;
    }
    if (m_image) {
        if (m_shm)
            m_image->data = nullptr; // the segment held the pixels
        XDestroyImage(m_image);
        m_image = nullptr;
    }
    m_imageWidth = m_imageHeight = 0;
}

void DesktopGrabberX11::ensureImage(int width, int height)
{
    if (m_image && m_imageWidth == width && m_imageHeight == height)
        return;
    releaseImage();
    if (!m_shm)
        return;
    const int screen = DefaultScreen(m_display);
    m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), unsigned(DefaultDepth(m_display, screen)),
                              ZPixmap, nullptr, &m_segment->info, unsigned(width), unsigned(height));
    if (!m_image)
        throw std::runtime_error("XShmCreateImage failed");
    const std::size_t bytes = std::size_t(m_image->bytes_per_line) * std::size_t(height);
    m_segment->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_segment->info.shmid < 0) {
        XDestroyImage(m_image);
        m_image = nullptr;
        throw std::runtime_error("shmget failed");
    }
    m_segment->info.shmaddr = m_image->data = static_cast<char*>(shmat(m_segment->info.shmid, nullptr, 0));
    m_segment->info.readOnly = False;
    // Marked for removal at once: the segment goes away with the last detach, even on a crash.
    shmctl(m_segment->info.shmid, IPC_RMID, nullptr);
    if (m_segment->info.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(m_display, &m_segment->info)) {
        m_image->data = nullptr;
        XDestroyImage(m_image);
        m_image = nullptr;
        throw std::runtime_error("XShmAttach failed");
    }
    m_segment->attached = true;
    m_imageWidth = width;
    m_imageHeight = height;
}

void DesktopGrabberX11::drawCursor(std::uint8_t* dst, int left, int top, int width, int height, int& cursorX,
                                   int& cursorY)
{
    if (m_drawCursor && m_xfixes) {
        XFixesCursorImage* cursor = XFixesGetCursorImage(m_display);
        if (!cursor)
            throw std::runtime_error("GetCursorInfo failed");
        cursorX = cursor->x;
        cursorY = cursor->y;
        const int x0 = cursor->x - cursor->xhot - left, y0 = cursor->y - cursor->yhot - top;
        for (int cy = 0; cy < cursor->height; ++cy) {
            const int y = y0 + cy;
            if (y < 0 || y >= height)
                continue;
            for (int cx = 0; cx < cursor->width; ++cx) {
                const int x = x0 + cx;
                if (x < 0 || x >= width)
                    continue;
                // Premultiplied ARGB, one pixel per unsigned long.
                const unsigned long p = cursor->pixels[cy * cursor->width + cx];
                const unsigned a = (p >> 24) & 0xff;
                if (a == 0)
                    continue;
                std::uint8_t* d = dst + (std::size_t(y) * width + x) * 4;
                const unsigned src[3] = {unsigned(p & 0xff), unsigned((p >> 8) & 0xff), unsigned((p >> 16) & 0xff)};
                for (int ch = 0; ch < 3; ++ch)
                    d[ch] = std::uint8_t(std::min(255u, src[ch] + d[ch] * (255 - a) / 255));
            }
        }
        XFree(cursor);
        return;
    }
    Window rootReturn, child;
    int wx, wy;
    unsigned mask;
    if (!XQueryPointer(m_display, m_root, &rootReturn, &child, &cursorX, &cursorY, &wx, &wy, &mask))
        cursorX = cursorY = -100000;
}

void DesktopGrabberX11::grab(std::uint8_t* destination, int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0)
        throw std::runtime_error("CreateDIBSection failed");
    XImage* image = nullptr;
    if (m_shm) {
        ensureImage(width, height);
        g_lastXError = 0;
        if (!XShmGetImage(m_display, m_root, m_image, left, top, AllPlanes) || (XSync(m_display, False), g_lastXError))
            throw std::runtime_error("BitBlt failed");
        image = m_image;
    } else {
        image = XGetImage(m_display, m_root, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            throw std::runtime_error("BitBlt failed");
    }
    if (image->bits_per_pixel == 32) {
        for (int y = 0; y < height; ++y)
            std::memcpy(destination + std::size_t(y) * width * 4, image->data + std::size_t(y) * image->bytes_per_line,
                        std::size_t(width) * 4);
    } else {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                std::uint8_t* d = destination + (std::size_t(y) * width + x) * 4;
                d[0] = std::uint8_t(p & 0xff);
                d[1] = std::uint8_t((p >> 8) & 0xff);
                d[2] = std::uint8_t((p >> 16) & 0xff);
            }
    }
    if (!m_shm)
        XDestroyImage(image);
    int cursorX = 0, cursorY = 0;
    drawCursor(destination, left, top, width, height, cursorX, cursorY);
    blendHighlight(destination, left, top, width, height, cursorX, cursorY);
}

// This file's code uses Xlib's macros (False): they end here.
#include "os/XlibMacrosEnd.h"
