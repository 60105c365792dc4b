#pragma once
// The one format of a recorder box: the detected display mode, decoded to YUV12 at the
// encoder's destination size, with the audio correction that mode and input connection need.
#include "capture/MediaTypeBase.h"

#include <cstdint>

class BlackMagicH264MediaType : public MediaTypeBase {
public:
    BlackMagicH264MediaType(); // no signal
    std::string GetFormatName() const override { return "H.264"; }
    std::string GetName() const override;
    int GetFormat() const override { return 5; } // YUV12
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const override;
    bool IsInterlaced() const override { return false; }
    bool Has3D() const override { return false; }

    std::uint32_t displayMode() const { return m_mode; }
    // Takes the mode's size until an encoding mode sets the destination size.
    void setDisplayMode(std::uint32_t mode);
    void setDestSize(int width, int height);
    std::int64_t connection() const { return m_connection; }
    void setConnection(std::int64_t connection);
    double audioCorrectionMs() const { return m_audioCorrection; }

    // The audio correction of a display mode over a connection (2 is HDMI).
    static double audioCorrectionFor(std::uint32_t mode, std::int64_t connection);

private:
    std::uint32_t m_mode;
    int m_width = 0, m_height = 0;
    std::int64_t m_connection = 0;
    double m_audioCorrection = 0.0;
};
