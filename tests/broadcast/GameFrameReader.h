#pragma once
// Which frame of a simulated Direct3D game a picture of a recording shows. The recording went
// through the encoder, so colours are read with a tolerance and the frame number is told by what
// survives it: the square's place for the Direct3D 8 and 9 games, the blue that falls by one a
// frame for the Direct3D 10 and 11 games. A picture that is not the game's (another picture,
// black, upside down or mirrored) is told as such with the reason, and so is one that holds
// more than a few pixels the game did not draw (the HUD or the indicator, which belong on the
// game's screen and never in the broadcast).
#include "tools/d3dgame/DxgiGame.h"
#include "tools/d3dgame/LegacyGame.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace broadcasttest {

// One picture, R, G, B, rows packed, top row first.
struct RgbPicture {
    const uint8_t* rgb = nullptr;
    int width = 0, height = 0;
    const uint8_t* at(int x, int y) const { return rgb + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// More pixels than this far from what the game drew and the picture is not the game's alone:
// the encoder leaves none, the smallest thing the agent draws (the indicator) hundreds.
constexpr int kForeignPixels = 60;

struct FrameSeen {
    int frame = -1;   // the game's frame number modulo period; -1: not the game's picture
    int period = 1;   // after how many frames the number read repeats
    std::string why;  // what is wrong when frame is -1
};

// How far two 8-bit values on a circle of 256 are apart.
inline int circularDistance(int a, int b)
{
    const int d = std::abs(a - b) % 256;
    return std::min(d, 256 - d);
}

// The Direct3D 8 and 9 games (tools/d3dgame/LegacyGame.h): the background's green and blue
// (its red runs), the white square along the middle row, the green mark in the bottom-left
// corner. The square moves 8 pixels a frame, so its place tells the frame.
inline FrameSeen readLegacyFrame(const RgbPicture& p)
{
    FrameSeen seen;
    const int w = p.width, h = p.height;
    seen.period = (w - 16) / std::gcd(8, w - 16);
    int background = 0, samples = 0;
    std::vector<int> channels[3];
    for (int y = h / 8; y < h / 3; y += 7)
        for (int x = w / 8; x < w; x += 11, ++samples) {
            const uint8_t* c = p.at(x, y);
            background += std::abs(c[1] - 0x30) < 24 && std::abs(c[2] - 0x50) < 24;
            for (int i = 0; i < 3; ++i)
                channels[i].push_back(c[i]);
        }
    if (background <= samples * 9 / 10) {
        seen.why = "the game's background at " + std::to_string(background) + " of " + std::to_string(samples) + " samples";
        return seen;
    }
    int white = 0, whiteX = 0;
    for (int x = 0; x < w; ++x) {
        const uint8_t* c = p.at(x, h / 2);
        if (c[0] > 200 && c[1] > 200 && c[2] > 200) {
            ++white;
            whiteX += x;
        }
    }
    if (white < 8 || white > 24) {
        seen.why = std::to_string(white) + " white pixels along the middle, not the square";
        return seen;
    }
    const uint8_t* mark = p.at(1, h - 2);
    if (!(mark[1] > mark[0] + 40 && mark[1] > mark[2] + 40)) {
        seen.why = "no green mark in the bottom-left corner (" + std::to_string(mark[0]) + "," + std::to_string(mark[1]) +
                   "," + std::to_string(mark[2]) + "): not the right way up";
        return seen;
    }
    // The frame whose square's left edge is nearest the white run's.
    const double left = double(whiteX) / white - 7.5;
    double best = 1e9;
    int n = 0;
    for (int k = 0; k < seen.period; ++k) {
        const double d = std::abs(legacy_game::squareX(k, w) - left);
        if (d < best) {
            best = d;
            n = k;
        }
    }
    // Everything but the square and the mark (and the encoder's blur around them) is background.
    int bg[3];
    for (int i = 0; i < 3; ++i) {
        std::nth_element(channels[i].begin(), channels[i].begin() + channels[i].size() / 2, channels[i].end());
        bg[i] = channels[i][channels[i].size() / 2];
    }
    const int squareMiddle = legacy_game::squareX(n, w) + 8;
    int foreign = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if ((std::abs(y - h / 2) <= 12 && std::abs(x - squareMiddle) <= 12) || (x < 8 && y >= h - 8))
                continue;
            const uint8_t* c = p.at(x, y);
            foreign += std::abs(c[0] - bg[0]) >= 40 || std::abs(c[1] - bg[1]) >= 40 || std::abs(c[2] - bg[2]) >= 40;
        }
    if (foreign > kForeignPixels) {
        seen.why = std::to_string(foreign) + " pixels the game did not draw";
        return seen;
    }
    seen.frame = n;
    return seen;
}

// The Direct3D 10 and 11 games (tools/d3dgame/DxgiGame.h): red 3x + n, green 5y, blue 200 - n.
// The blue, the same everywhere, tells the frame; the red and green ramps must stand where the
// frame has them (a flipped picture has its green ramp running upwards, a mirrored one its red
// ramp leftwards). Samples beside a ramp's wrap from 255 to 0, which the encoder blurs, are not
// judged.
inline FrameSeen readDxgiFrame(const RgbPicture& p)
{
    FrameSeen seen;
    seen.period = 256;
    const int w = p.width, h = p.height;
    std::vector<int> blues;
    for (int y = 4; y < h - 4; y += 9)
        for (int x = 4; x < w - 4; x += 13)
            blues.push_back(p.at(x, y)[2]);
    if (blues.empty()) {
        seen.why = "no picture";
        return seen;
    }
    std::nth_element(blues.begin(), blues.begin() + blues.size() / 2, blues.end());
    const int n = (200 - blues[blues.size() / 2] + 256) % 256;
    int judged = 0, right = 0;
    uint8_t model[3], before[3], after[3];
    for (int y = 4; y < h - 4; y += 9)
        for (int x = 4; x < w - 4; x += 13) {
            dxgi_game::gamePixel(x, y, n, model);
            dxgi_game::gamePixel(x - 3, y - 3, n, before);
            dxgi_game::gamePixel(x + 3, y + 3, n, after);
            if (after[0] < before[0] || after[1] < before[1])
                continue; // a wrap nearby
            const uint8_t* c = p.at(x, y);
            ++judged;
            right += circularDistance(c[0], model[0]) < 24 && circularDistance(c[1], model[1]) < 24 &&
                     circularDistance(c[2], model[2]) < 24;
        }
    if (judged == 0 || right <= judged * 9 / 10) {
        seen.why = "frame " + std::to_string(n) + "'s ramps at " + std::to_string(right) + " of " + std::to_string(judged) +
                   " samples";
        return seen;
    }
    // Every pixel away from a wrap is near the frame's own.
    int foreign = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            dxgi_game::gamePixel(x, y, n, model);
            dxgi_game::gamePixel(std::max(x - 4, 0), std::max(y - 4, 0), n, before);
            dxgi_game::gamePixel(x + 4, y + 4, n, after);
            if (after[0] < before[0] || after[1] < before[1])
                continue;
            const uint8_t* c = p.at(x, y);
            foreign += circularDistance(c[0], model[0]) >= 48 || circularDistance(c[1], model[1]) >= 48 ||
                       circularDistance(c[2], model[2]) >= 48;
        }
    if (foreign > kForeignPixels) {
        seen.why = std::to_string(foreign) + " pixels the game did not draw";
        return seen;
    }
    seen.frame = n;
    return seen;
}

} // namespace broadcasttest
