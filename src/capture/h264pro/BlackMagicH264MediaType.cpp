#include "capture/h264pro/BlackMagicH264MediaType.h"

#include "capture/decklink/DeckLinkTables.h"
#include "platform/h264pro/StreamingApi.h"

using h264pro::fourcc;

namespace {
struct CorrectionRow {
    std::uint32_t modes[5];
    double other, hdmi;
};
const CorrectionRow kCorrections[] = {
    {{fourcc("24ps"), fourcc("2k24")}, 6, 0},
    {{fourcc("23ps"), fourcc("2k23"), fourcc("nt23")}, -17, 0},
    {{fourcc("Hi60"), fourcc("Hp30")}, 16, 6},
    {{fourcc("Hi59"), fourcc("Hp29"), fourcc("ntsc"), fourcc("ntsp")}, -44, -64},
    {{fourcc("Hp50"), fourcc("hp50")}, -25, -35},
    {{fourcc("Hp59"), fourcc("hp59")}, -24, -35},
    {{fourcc("Hp60"), fourcc("hp60")}, -28, -38},
    {{fourcc("Hi50"), fourcc("Hp25"), fourcc("pal "), fourcc("palp"), fourcc("2k25")}, -38, -54},
};
constexpr std::int64_t kHdmi = 2;
} // namespace

BlackMagicH264MediaType::BlackMagicH264MediaType() : m_mode(h264pro::kInputModeUnknown) {}

std::string BlackMagicH264MediaType::GetName() const { return deckLinkDisplayMode(m_mode).displayName; }

void BlackMagicH264MediaType::GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const
{
    const DeckLinkDisplayModeRow& m = deckLinkDisplayMode(m_mode);
    ticksPerFrame = m.ticksPerFrame;
    ticksPerSecond = m.ticksPerSecond;
}

void BlackMagicH264MediaType::setDisplayMode(std::uint32_t mode)
{
    const DeckLinkDisplayModeRow& m = deckLinkDisplayMode(mode);
    // The box's modes are the DeckLink codes; any other code is no signal.
    m_mode = m.ticksPerSecond > 0 ? m.code : h264pro::kInputModeUnknown;
    m_width = m.width;
    m_height = m.height;
    m_audioCorrection = audioCorrectionFor(m_mode, m_connection);
}

void BlackMagicH264MediaType::setDestSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

void BlackMagicH264MediaType::setConnection(std::int64_t connection)
{
    m_connection = connection;
    m_audioCorrection = audioCorrectionFor(m_mode, m_connection);
}

double BlackMagicH264MediaType::audioCorrectionFor(std::uint32_t mode, std::int64_t connection)
{
    for (const CorrectionRow& row : kCorrections)
        for (std::uint32_t m : row.modes)
            if (m != 0 && m == mode)
                return connection == kHdmi ? row.hdmi : row.other;
    return 0.0;
}
