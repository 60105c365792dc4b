#pragma once
// The display modes the recorder box can detect on its input, as the program names and times
// them. Any code not in the table is no signal.
#include <cstdint>

struct H264DisplayMode {
    std::uint32_t code;
    const char* configName;
    const char* displayName;
    int width, height;
    int ticksPerFrame, ticksPerSecond;
    bool interlaced;
    bool hd;
};

// The row of `code`, or the no-signal row ("No Signal", 0 x 0, 0 / 0).
const H264DisplayMode& h264DisplayMode(std::uint32_t code);
