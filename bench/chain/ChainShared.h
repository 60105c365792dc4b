#pragma once
// What the chain benchmarks share: the profiles of a level as the encoders code them, the ffmpeg
// arguments that give libx264 the same settings and scale to the same sizes, and the test camera
// measured by itself (what it spends drawing its picture and coding it, taken off a figure that
// starts at the camera).
#include "platform/dshow/Guid.h"
#include "platform/dshow/MediaType.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace settings {
class QuorvanSettings;
}

namespace chainbench {

using Bytes = std::vector<std::uint8_t>;

struct Profile {
    int level, width, height, kbps, maxKbps, qpMin, qpMax, keyInterval, profileIdc, speed, levelIdc;
    int threads;     // the encoder stage's thread count
    int x264Threads; // what the codec kit codes with for it
    int fps;         // its level's frame rate
};

// Each profile of the level (the level itself when it is a single one), with the encoder files
// of dataFolder.
std::vector<Profile> profilesOf(settings::QuorvanSettings& root, int level, const std::string& dataFolder);

const char* profileName(int idc);
// The codec kit's speed (9 fastest, 0 slowest) as x264's preset.
const char* presetName(int speed);

// libx264 with the profile's settings but its size: preset, profile, bitrate, rate cap,
// quantiser range, key-frame interval, no B pictures, the thread count and the level. stream
// (":v" for an output's video, ":v:1" for its second video stream) names the stream the options
// are for.
std::vector<std::string> x264Arguments(const Profile& p, const std::string& stream = ":v");

// The filter graph from the input's video (inLabel, e.g. "[0:v]", or "" for the only input) to
// one output per profile, labelled [o0], [o1], ...: toI420 (empty when the pictures are I420),
// split, and each copy scaled to its profile's size with the swscale filter nearest ours. With
// sourceFps, a profile whose level runs at a lower rate keeps only that many pictures a second
// first, as the program codes it.
std::string scaleGraph(const std::string& inLabel, const std::string& toI420, int width, int height,
                       const std::vector<Profile>& profiles, int sourceFps = 0);

// A format of the test camera.
struct CameraFormat {
    const char* name;
    GUID subtype;
    int width, height;
    bool jpeg() const;
};
// The camera's format as the capture graph asks for it, at 30 pictures a second.
MediaType wantedFormat(const CameraFormat& f);
// The camera's rate: the figures of the camera alone are per second at this rate.
constexpr double kCameraRate = 30.0;

// The least CPU of this process per second at the camera's 30 pictures, over a few short
// windows (what the work costs when the machine's other load disturbs it least); pictures() is
// what was done so far. -1 when a window saw too few pictures.
double leastCpuPerSecond(const std::function<long()>& pictures, const char* what);

struct CameraAlone {
    double cpuPerSecond = -1;
    std::vector<Bytes> pictures; // the first ones it sent
};

// The test camera by itself, into a null renderer: what it spends drawing its picture (and
// coding it as JPEG) per second, and the first `keep` pictures it sends.
CameraAlone runCameraAlone(const CameraFormat& format, int keep);

} // namespace chainbench
