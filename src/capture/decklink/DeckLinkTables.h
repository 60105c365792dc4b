#pragma once
// What the studio knows of the DeckLink codes: the 22 display modes it offers, the pixel
// formats with the frame pixel type each one becomes, the video input flags and the video and
// audio connections, with their names in lists, in media types and in configuration texts.
// The display-mode table is shared with the H.264 Pro Recorder device.
#include <cstdint>

struct DeckLinkDisplayModeRow {
    std::uint32_t code;
    const char* configName;
    const char* displayName;
    int width, height;
    int ticksPerFrame, ticksPerSecond;
    bool interlaced;
    bool hd; // selects the BT.709 variant of 8-bit YUV
};
constexpr int kDeckLinkDisplayModeCount = 22;
// The rows in the order media types are offered.
const DeckLinkDisplayModeRow* deckLinkDisplayModes();
// The row of a code; any other code gives the "No Signal" row (size 0 x 0, rate 0 / 0).
const DeckLinkDisplayModeRow& deckLinkDisplayMode(std::uint32_t code);

struct DeckLinkPixelFormatRow {
    std::uint32_t code;
    const char* configName;
    const char* formatName;
    int pixelType;   // PixelFormat of the frames; 0 for an unknown code
    int pixelTypeHd; // the same for an HD display mode
};
const DeckLinkPixelFormatRow& deckLinkPixelFormat(std::uint32_t code);
int deckLinkPixelType(std::uint32_t pixelFormat, bool hd);
// Whether the pipeline takes the frames of a pixel format (a converter exists for them).
bool deckLinkPixelFormatDeliverable(std::uint32_t pixelFormat);

// "Default" for 0, "3D" for 2 (dual-stream 3D).
const char* deckLinkVideoInputFlagsName(std::uint32_t flags);

struct DeckLinkConnectionRow {
    std::int64_t value;
    const char* listName;
    const char* configName;
    int kind; // VideoConnectorKind or AudioConnectorKind
};
// Video connections in the order inputs are listed: SDI, HDMI, Component, Composite, S-Video,
// Optical SDI.
constexpr int kDeckLinkVideoConnectionCount = 6;
const DeckLinkConnectionRow* deckLinkVideoConnections();
constexpr int kDeckLinkAudioConnectionCount = 3;
const DeckLinkConnectionRow* deckLinkAudioConnections();
// Configuration names; "UNKNOWN_VIDEO_CONNECTION" / "UNKNOWN_AUDIO_CONNECTION" for other values.
const char* deckLinkVideoConnectionName(std::int64_t value);
const char* deckLinkAudioConnectionName(std::int64_t value);

// Codes from configuration names (exact, case-sensitive); `fallback` for a name not listed.
std::uint32_t deckLinkDisplayModeByName(const char* name, std::uint32_t fallback);
std::uint32_t deckLinkPixelFormatByName(const char* name, std::uint32_t fallback);
std::int64_t deckLinkVideoConnectionByName(const char* name, std::int64_t fallback);
std::int64_t deckLinkAudioConnectionByName(const char* name, std::int64_t fallback);
