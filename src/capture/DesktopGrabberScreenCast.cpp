#include "capture/DesktopGrabberScreenCast.h"

#include "capture/screencast/PipeWireScreenStream.h"
#include "capture/screencast/ScreenCastError.h"
#include "capture/screencast/ScreenCastPortal.h"

DesktopGrabberScreenCast::DesktopGrabberScreenCast(bool drawCursor, const std::uint8_t* highlight, int highlightWidth,
                                                   int highlightHeight, const std::string& restoreToken,
                                                   const std::atomic<bool>* cancel)
    : DesktopGrabberBase(drawCursor, highlight, highlightWidth, highlightHeight),
      m_portal(std::make_unique<ScreenCastPortal>())
{
    ScreenCastChoice choice;
    choice.embedCursor = drawCursor;
    choice.restoreToken = restoreToken;
    choice.cancel = cancel;
    const ScreenCastGrant grant = m_portal->open(choice);
    m_restoreToken = grant.restoreToken;
    m_stream = std::make_unique<PipeWireScreenStream>(grant.pipeWireFd, grant.nodeId);
}

DesktopGrabberScreenCast::~DesktopGrabberScreenCast()
{
    // The stream goes before the session that granted it.
    m_stream.reset();
    m_portal.reset();
}

void DesktopGrabberScreenCast::screenSize(int& width, int& height) { m_stream->size(width, height); }

bool DesktopGrabberScreenCast::hasPicture() { return m_stream->hasPicture(); }

bool DesktopGrabberScreenCast::delivering() { return m_stream->streaming(); }

void DesktopGrabberScreenCast::grab(std::uint8_t* destination, int left, int top, int width, int height)
{
    m_stream->copy(destination, left, top, width, height);
    // The portal gives no cursor position with an embedded cursor, so the highlight has none to
    // follow here.
}
