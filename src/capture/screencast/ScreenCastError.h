#pragma once
// Error form of src/capture/screencast: every failure to open or keep a screen cast throws
// ScreenCastError, whose failure names what is missing or who refused (for the user's message)
// and whose what() tells the technical detail (for the log). Nothing else leaves the folder.
#include <stdexcept>
#include <string>

enum class ScreenCastFailure {
    NoSessionBus,  // no D-Bus session bus to reach the portal on
    NoPortal,      // nobody owns org.freedesktop.portal.Desktop
    NoScreenCast,  // the portal has no ScreenCast interface, or no monitor source
    Refused,       // the portal answered a step with a failure, or not at all
    Cancelled,     // the user closed the portal's dialog without a pick
    NoPipeWire,    // the PipeWire remote could not be reached or the stream failed
    NoPicture,     // the stream delivered no picture in time, or ended
};

class ScreenCastError : public std::runtime_error {
public:
    ScreenCastError(ScreenCastFailure failure, const std::string& detail)
        : std::runtime_error(detail), m_failure(failure)
    {
    }
    ScreenCastFailure failure() const { return m_failure; }

private:
    ScreenCastFailure m_failure;
};
