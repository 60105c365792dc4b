#pragma once
// The desktop grabber of a Wayland session: the desktop portal's screen cast of the monitor the
// user picks, its picture taken from PipeWire. Opening waits for the pick (a stream sends its
// first picture when the desktop next draws) and throws ScreenCastError (capture/screencast/ScreenCastError.h) when something is missing or
// refuses; so does a grab once the stream has ended.
#include "capture/DesktopGrabberBase.h"

#include <atomic>
#include <memory>
#include <string>

class ScreenCastPortal;
class PipeWireScreenStream;

class DesktopGrabberScreenCast : public DesktopGrabberBase {
public:
    // restoreToken: the pick remembered from an earlier session (empty: the portal asks);
    // cancel: when set, the wait for the user's pick ends at once.
    DesktopGrabberScreenCast(bool drawCursor, const std::uint8_t* highlight, int highlightWidth, int highlightHeight,
                             const std::string& restoreToken, const std::atomic<bool>* cancel = nullptr);
    ~DesktopGrabberScreenCast() override;
    void grab(std::uint8_t* destination, int left, int top, int width, int height) override;
    void screenSize(int& width, int& height) override;
    bool hasPicture() override;
    bool delivering() override;
    // The token that brings the same pick back next time; empty when the portal keeps none.
    const std::string& restoreToken() const { return m_restoreToken; }

private:
    std::unique_ptr<ScreenCastPortal> m_portal;
    std::unique_ptr<PipeWireScreenStream> m_stream;
    std::string m_restoreToken;
};
