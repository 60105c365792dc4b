#include "capture/DesktopGrabberBase.h"

#include "capture/DesktopGrabberScreenCast.h"
#include "capture/DesktopGrabberX11.h"
#include "os/SystemHelpers.h"
#include "video/kernels/Drawing.h"

void DesktopGrabberBase::blendHighlight(std::uint8_t* destination, int left, int top, int width, int height,
                                        int cursorX, int cursorY)
{
    if (!m_highlight || m_highlightWidth <= 0 || m_highlightHeight <= 0)
        return;
    kernels::copyClippedRect32(destination, width, height, width * 4, m_highlight, m_highlightWidth,
                               m_highlightHeight, m_highlightWidth * 4, cursorX - m_highlightWidth / 2 - left,
                               cursorY - m_highlightHeight / 2 - top);
}

std::unique_ptr<DesktopGrabberBase> createDesktopGrabber(bool drawCursor, const std::uint8_t* highlight,
                                                         int highlightWidth, int highlightHeight,
                                                         const DesktopSource& source, std::string* grantedToken)
{
    if (grantedToken)
        grantedToken->clear();
    if (source.display.empty() && os::isWaylandSession()) {
        auto grabber = std::make_unique<DesktopGrabberScreenCast>(drawCursor, highlight, highlightWidth,
                                                                  highlightHeight, source.restoreToken, source.cancel);
        if (grantedToken)
            *grantedToken = grabber->restoreToken();
        return grabber;
    }
    return std::make_unique<DesktopGrabberX11>(drawCursor, highlight, highlightWidth, highlightHeight,
                                               source.display.empty() ? nullptr : source.display.c_str());
}
