#pragma once

#include <cstdint>
#include <vector>

// One layer an H.264 encoder produces: its coding values, its parameter sets once the kit has
// coded them, and the time bookkeeping of the picture being collected.
struct StreamRecord {
    int bitrate = 0;        // kbit/s
    int width = 0;
    int height = 0;
    struct { int i = 0, p = 0; } speed;
    int maxBitrate = 0;     // kbit/s
    int profileIdc = 0;
    bool highProfile = false; // the level asks for the High profile
    int levelIdc = -1;      // -1: the configured level stays
    int profileIndex = 0;   // the quality level whose stream this layer is
    bool main = false;
    int position = 0;
    std::vector<uint8_t> sps; // NAL header byte included
    std::vector<uint8_t> pps;
    bool avccSent = false;
    int64_t inputTime = 0;  // 100-ns units
    bool inputTimeValid = false;
    int64_t lastOutputTime = 0;
    bool lastOutputTimeValid = false;
};
