#include "capture/decklink/BlackMagicMediaType.h"

#include "capture/decklink/DeckLinkTables.h"
#include "platform/decklink/DeckLinkAPI.h"

BlackMagicMediaTypeBase::BlackMagicMediaTypeBase(std::uint32_t displayMode) : m_displayMode(displayMode)
{
    const DeckLinkDisplayModeRow& row = deckLinkDisplayMode(displayMode);
    m_displayName = row.displayName;
    m_width = row.width;
    m_height = row.height;
    m_ticksPerFrame = row.ticksPerFrame;
    m_ticksPerSecond = row.ticksPerSecond;
    m_interlaced = row.interlaced;
    m_hd = row.hd;
}

BlackMagicMediaType::BlackMagicMediaType(std::uint32_t displayMode, std::uint32_t pixelFormat, std::uint32_t flags)
    : BlackMagicMediaTypeBase(displayMode), m_pixelFormat(pixelFormat), m_flags(flags)
{
    const DeckLinkPixelFormatRow& row = deckLinkPixelFormat(pixelFormat);
    m_formatName = row.formatName;
    m_pixelType = m_hd ? row.pixelTypeHd : row.pixelType;
    if (flags & bmdVideoInputDualStream3D)
        m_displayName += " (3D)";
}

bool BlackMagicMediaType::Has3D() const { return (m_flags & bmdVideoInputDualStream3D) != 0; }
