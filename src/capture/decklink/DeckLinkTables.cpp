#include "capture/decklink/DeckLinkTables.h"

#include "capture/CaptureDevBase.h"
#include "capture/ChunkText.h"
#include "core/PixelFormat.h"
#include "platform/decklink/DeckLinkAPI.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const DeckLinkDisplayModeRow kModes[kDeckLinkDisplayModeCount] = {
    {bmdModeNTSC, "NTSC", "NTSC", 720, 486, 1001, 30000, true, false},
    {bmdModeNTSC2398, "NTSC@23.98", "NTSC 23.98", 720, 486, 1001, 24000, true, false},
    {bmdModePAL, "PAL", "PAL", 720, 576, 1000, 25000, true, false},
    {bmdModeNTSCp, "NTSCp", "NTSCp", 720, 486, 1001, 30000, false, false},
    {bmdModePALp, "PALp", "PALp", 720, 576, 1000, 25000, false, false},
    {bmdModeHD1080i50, "HD1080i@25", "HD1080i 50", 1920, 1080, 1000, 25000, true, true},
    {bmdModeHD1080i5994, "HD1080i@29.97", "HD1080i 59.94", 1920, 1080, 1001, 30000, true, true},
    {bmdModeHD1080i6000, "HD1080i@30", "HD1080i 60", 1920, 1080, 1000, 30000, true, true},
    {bmdModeHD1080p2398, "HD1080p@23.98", "HD1080p 23.98", 1920, 1080, 1001, 24000, false, true},
    {bmdModeHD1080p24, "HD1080p@24", "HD1080p 24", 1920, 1080, 1000, 24000, false, true},
    {bmdModeHD1080p25, "HD1080p@25", "HD1080p 25", 1920, 1080, 1000, 25000, false, true},
    {bmdModeHD1080p2997, "HD1080p@29.97", "HD1080p 29.97", 1920, 1080, 1001, 30000, false, true},
    {bmdModeHD1080p30, "HD1080p@30", "HD1080p 30", 1920, 1080, 1000, 30000, false, true},
    {bmdModeHD1080p50, "HD1080p@50", "HD1080p 50", 1920, 1080, 1000, 50000, false, true},
    {bmdModeHD1080p5994, "HD1080p@59.94", "HD1080p 59.94", 1920, 1080, 1001, 60000, false, true},
    {bmdModeHD1080p6000, "HD1080p@60", "HD1080p 60", 1920, 1080, 1000, 60000, false, true},
    {bmdModeHD720p50, "HD720p@50", "HD720p 50", 1280, 720, 1000, 50000, false, true},
    {bmdModeHD720p5994, "HD720p@59.94", "HD720p 59.94", 1280, 720, 1001, 60000, false, true},
    {bmdModeHD720p60, "HD720p@60", "HD720p 60", 1280, 720, 1000, 60000, false, true},
    {bmdMode2k2398, "HD2K@23.98", "HD2K 23.98", 2048, 1556, 1001, 24000, true, true},
    {bmdMode2k24, "HD2K@24", "HD2K 24", 2048, 1556, 1000, 24000, true, true},
    {bmdMode2k25, "HD2K@25", "HD2K 25", 2048, 1556, 1000, 25000, true, true},
};
const DeckLinkDisplayModeRow kNoSignal = {0, "UNKNOWN_DISPLAY_MODE", "No Signal", 0, 0, 0, 0, false, false};

const DeckLinkPixelFormatRow kPixelFormats[] = {
    {bmdFormat8BitYUV, "UYVY", "8-bit YUV", PixelUYVY, PixelHDYC},
    {bmdFormat10BitYUV, "V210", "10-bit YUV", PixelV210, PixelV210},
    {bmdFormat8BitARGB, "ARGB", "ARGB", PixelARGB32, PixelARGB32},
    {bmdFormat8BitBGRA, "BGRA", "BGRA", PixelRGB32, PixelRGB32},
    {bmdFormat10BitRGB, "R210", "R210", PixelR210, PixelR210},
};
const DeckLinkPixelFormatRow kUnknownPixelFormat = {0, "UNKNOWN_PIXEL_FORMAT", "", PixelNone, PixelNone};

const DeckLinkConnectionRow kVideoConnections[kDeckLinkVideoConnectionCount] = {
    {bmdVideoConnectionSDI, "SDI", "SDI", VideoSdi},
    {bmdVideoConnectionHDMI, "HDMI", "HDMI", VideoHdmi},
    {bmdVideoConnectionComponent, "Component", "Component", VideoComponent},
    {bmdVideoConnectionComposite, "Composite", "Composite", VideoComposite},
    {bmdVideoConnectionSVideo, "S-Video", "SVideo", VideoSVideo},
    {bmdVideoConnectionOpticalSDI, "Optical SDI", "OpticalSDI", VideoOpticalSdi},
};
const DeckLinkConnectionRow kAudioConnections[kDeckLinkAudioConnectionCount] = {
    {bmdAudioConnectionEmbedded, "Embedded", "Embedded", AudioEmbedded},
    {bmdAudioConnectionAESEBU, "AES/EBU", "AESEBU", AudioAesEbu},
    {bmdAudioConnectionAnalog, "Analog", "Analog", AudioAnalog},
};

// Name tables sorted by byte order for the bisection lookup.
template <class Row, class Value>
std::vector<NamedValue> sortedNames(const Row* rows, int count, Value Row::*value)
{
    std::vector<NamedValue> out;
    for (int i = 0; i < count; ++i)
        out.push_back({rows[i].configName, int(rows[i].*value)});
    std::sort(out.begin(), out.end(), [](const NamedValue& a, const NamedValue& b) { return std::strcmp(a.name, b.name) < 0; });
    return out;
}

int lookup(const std::vector<NamedValue>& table, const char* name, int fallback)
{
    return lookupNamedValue(table.data(), int(table.size()), name ? name : "", fallback);
}

} // namespace

const DeckLinkDisplayModeRow* deckLinkDisplayModes() { return kModes; }

const DeckLinkDisplayModeRow& deckLinkDisplayMode(std::uint32_t code)
{
    for (const auto& row : kModes)
        if (row.code == code)
            return row;
    return kNoSignal;
}

const DeckLinkPixelFormatRow& deckLinkPixelFormat(std::uint32_t code)
{
    for (const auto& row : kPixelFormats)
        if (row.code == code)
            return row;
    return kUnknownPixelFormat;
}

int deckLinkPixelType(std::uint32_t pixelFormat, bool hd)
{
    const auto& row = deckLinkPixelFormat(pixelFormat);
    return hd ? row.pixelTypeHd : row.pixelType;
}

bool deckLinkPixelFormatDeliverable(std::uint32_t pixelFormat)
{
    // 10-bit RGB has no converter in the pipeline.
    const int type = deckLinkPixelType(pixelFormat, false);
    return type != PixelNone && type != PixelR210;
}

const char* deckLinkVideoInputFlagsName(std::uint32_t flags)
{
    return (flags & bmdVideoInputDualStream3D) ? "3D" : "Default";
}

const DeckLinkConnectionRow* deckLinkVideoConnections() { return kVideoConnections; }
const DeckLinkConnectionRow* deckLinkAudioConnections() { return kAudioConnections; }

const char* deckLinkVideoConnectionName(std::int64_t value)
{
    for (const auto& row : kVideoConnections)
        if (row.value == value)
            return row.configName;
    return "UNKNOWN_VIDEO_CONNECTION";
}

const char* deckLinkAudioConnectionName(std::int64_t value)
{
    for (const auto& row : kAudioConnections)
        if (row.value == value)
            return row.configName;
    return "UNKNOWN_AUDIO_CONNECTION";
}

std::uint32_t deckLinkDisplayModeByName(const char* name, std::uint32_t fallback)
{
    static const auto table = sortedNames(kModes, kDeckLinkDisplayModeCount, &DeckLinkDisplayModeRow::code);
    return std::uint32_t(lookup(table, name, int(fallback)));
}

std::uint32_t deckLinkPixelFormatByName(const char* name, std::uint32_t fallback)
{
    static const auto table = sortedNames(kPixelFormats, int(std::size(kPixelFormats)), &DeckLinkPixelFormatRow::code);
    return std::uint32_t(lookup(table, name, int(fallback)));
}

std::int64_t deckLinkVideoConnectionByName(const char* name, std::int64_t fallback)
{
    static const auto table = sortedNames(kVideoConnections, kDeckLinkVideoConnectionCount, &DeckLinkConnectionRow::value);
    return lookup(table, name, int(fallback));
}

std::int64_t deckLinkAudioConnectionByName(const char* name, std::int64_t fallback)
{
    static const auto table = sortedNames(kAudioConnections, kDeckLinkAudioConnectionCount, &DeckLinkConnectionRow::value);
    return lookup(table, name, int(fallback));
}
