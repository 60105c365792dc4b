#pragma once
// A DeckLink video format: one display mode (BlackMagicMediaTypeBase) read with one pixel
// format and input flags (BlackMagicMediaType).
#include "capture/MediaTypeBase.h"

#include <cstdint>
#include <string>

class BlackMagicMediaTypeBase : public MediaTypeBase {
public:
    explicit BlackMagicMediaTypeBase(std::uint32_t displayMode);
    std::string GetName() const override { return m_displayName; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const override
    {
        ticksPerFrame = m_ticksPerFrame;
        ticksPerSecond = m_ticksPerSecond;
    }
    bool IsInterlaced() const override { return m_interlaced; }

    std::uint32_t displayMode() const { return m_displayMode; }
    bool isHd() const { return m_hd; }

protected:
    std::uint32_t m_displayMode;
    std::string m_displayName;
    int m_width, m_height;
    int m_ticksPerFrame, m_ticksPerSecond;
    bool m_interlaced, m_hd;
};

class BlackMagicMediaType : public BlackMagicMediaTypeBase {
public:
    BlackMagicMediaType(std::uint32_t displayMode, std::uint32_t pixelFormat, std::uint32_t flags);
    std::string GetFormatName() const override { return m_formatName; }
    int GetFormat() const override { return m_pixelType; }
    bool Has3D() const override;

    std::uint32_t pixelFormat() const { return m_pixelFormat; }
    std::uint32_t flags() const { return m_flags; }

private:
    std::uint32_t m_pixelFormat;
    std::uint32_t m_flags;
    std::string m_formatName;
    int m_pixelType;
};
