#include "capture/h264pro/H264DisplayModes.h"

#include "platform/h264pro/StreamingApi.h"

using h264pro::fourcc;

namespace {
const H264DisplayMode kModes[] = {
    {fourcc("ntsc"), "NTSC", "NTSC", 720, 486, 1001, 30000, true, false},
    {fourcc("nt23"), "NTSC@23.98", "NTSC 23.98", 720, 486, 1001, 24000, true, false},
    {fourcc("pal "), "PAL", "PAL", 720, 576, 1000, 25000, true, false},
    {fourcc("ntsp"), "NTSCp", "NTSCp", 720, 486, 1001, 30000, false, false},
    {fourcc("palp"), "PALp", "PALp", 720, 576, 1000, 25000, false, false},
    {fourcc("Hi50"), "HD1080i@25", "HD1080i 50", 1920, 1080, 1000, 25000, true, true},
    {fourcc("Hi59"), "HD1080i@29.97", "HD1080i 59.94", 1920, 1080, 1001, 30000, true, true},
    {fourcc("Hi60"), "HD1080i@30", "HD1080i 60", 1920, 1080, 1000, 30000, true, true},
    {fourcc("23ps"), "HD1080p@23.98", "HD1080p 23.98", 1920, 1080, 1001, 24000, false, true},
    {fourcc("24ps"), "HD1080p@24", "HD1080p 24", 1920, 1080, 1000, 24000, false, true},
    {fourcc("Hp25"), "HD1080p@25", "HD1080p 25", 1920, 1080, 1000, 25000, false, true},
    {fourcc("Hp29"), "HD1080p@29.97", "HD1080p 29.97", 1920, 1080, 1001, 30000, false, true},
    {fourcc("Hp30"), "HD1080p@30", "HD1080p 30", 1920, 1080, 1000, 30000, false, true},
    {fourcc("Hp50"), "HD1080p@50", "HD1080p 50", 1920, 1080, 1000, 50000, false, true},
    {fourcc("Hp59"), "HD1080p@59.94", "HD1080p 59.94", 1920, 1080, 1001, 60000, false, true},
    {fourcc("Hp60"), "HD1080p@60", "HD1080p 60", 1920, 1080, 1000, 60000, false, true},
    {fourcc("hp50"), "HD720p@50", "HD720p 50", 1280, 720, 1000, 50000, false, true},
    {fourcc("hp59"), "HD720p@59.94", "HD720p 59.94", 1280, 720, 1001, 60000, false, true},
    {fourcc("hp60"), "HD720p@60", "HD720p 60", 1280, 720, 1000, 60000, false, true},
    {fourcc("2k23"), "HD2K@23.98", "HD2K 23.98", 2048, 1556, 1001, 24000, true, true},
    {fourcc("2k24"), "HD2K@24", "HD2K 24", 2048, 1556, 1000, 24000, true, true},
    {fourcc("2k25"), "HD2K@25", "HD2K 25", 2048, 1556, 1000, 25000, true, true},
};
const H264DisplayMode kNoSignal = {h264pro::kInputModeUnknown, "UNKNOWN_DISPLAY_MODE", "No Signal", 0, 0, 0, 0,
                                   false, false};
} // namespace

const H264DisplayMode& h264DisplayMode(std::uint32_t code)
{
    for (const H264DisplayMode& m : kModes)
        if (m.code == code)
            return m;
    return kNoSignal;
}
