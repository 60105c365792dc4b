#pragma once

// The encoder settings of one quality profile: what the multi-quality stage builds per level and
// what each encoder slot of the fan-out runs with.
struct QualityProfile {
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    bool vbr = false;
    int bitrate = 0;
    int qualityOrCpu = 0;
    int keyFrameInterval = 0;
    bool highProfile = false;
    bool fastRateControl = false;
    int profileIndex = 10; // the level the profile belongs to; custom until one is given
};
