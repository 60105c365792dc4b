#pragma once

// A small FLV reader for the RTMP tests: the media fixture made by ffmpeg (H.264 without B
// frames and AAC) is read tag by tag, and the recordings nginx writes are checked the same way.
#include "tools/rtmp/Subprocess.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rtmptest {

struct FlvTag {
    int type = 0; // 8 audio, 9 video, 18 script data
    uint32_t time = 0;
    std::vector<uint8_t> body;

    bool isVideo() const { return type == 9; }
    bool isAudio() const { return type == 8; }
    bool isAvcHeader() const { return isVideo() && body.size() >= 2 && body[0] == 0x17 && body[1] == 0; }
    bool isAacHeader() const { return isAudio() && body.size() >= 2 && (body[0] >> 4) == 10 && body[1] == 0; }
    bool isVideoFrame() const { return isVideo() && body.size() > 5 && body[1] == 1; }
    bool isAudioFrame() const { return isAudio() && body.size() > 2 && body[1] == 1; }
    bool isKeyFrame() const { return isVideoFrame() && (body[0] >> 4) == 1; }
};

// The tags of an FLV file; empty when the file is not FLV. A truncated last tag is left out.
inline std::vector<FlvTag> readFlv(const std::string& path)
{
    const std::string data = readFile(path);
    std::vector<FlvTag> tags;
    if (data.size() < 13 || data.compare(0, 3, "FLV") != 0)
        return tags;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    size_t at = (static_cast<size_t>(p[5]) << 24 | p[6] << 16 | p[7] << 8 | p[8]) + 4;
    while (at + 11 <= data.size()) {
        FlvTag t;
        t.type = p[at] & 0x1F;
        const size_t size = static_cast<size_t>(p[at + 1]) << 16 | p[at + 2] << 8 | p[at + 3];
        t.time = static_cast<uint32_t>(p[at + 7]) << 24 | p[at + 4] << 16 | p[at + 5] << 8 | p[at + 6];
        if (at + 11 + size > data.size())
            break;
        t.body.assign(p + at + 11, p + at + 11 + size);
        tags.push_back(std::move(t));
        at += 11 + size + 4;
    }
    return tags;
}

// Makes an FLV of seconds of test picture (320x240, 25 fps, key frame every second, no B frames)
// and a 44100 Hz stereo tone in AAC. True when ffmpeg succeeded.
inline bool makeFixtureFlv(const std::string& path, int seconds = 3, const std::string& size = "320x240")
{
    const std::string t = std::to_string(seconds);
    return run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25", "-f",
                "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", t, "-c:v", "libx264", "-preset",
                "ultrafast", "-bf", "0", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-b:a",
                "64k", "-f", "flv", path}) == 0;
}

// ffmpeg decodes every frame of the input (file or URL), listing each decoded frame (framecrc);
// the decoders' error output in errors. What the listing muxer says of time stamps (a rounding
// of the time base after a reconnection) is no decoding fault and is left out.
inline bool decodesCleanly(const std::string& input, const std::string& errFile, std::string& errors,
                           const std::vector<std::string>& extra = {})
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-i", input, "-map", "0", "-f", "framecrc", errFile + ".frames"});
    const int rc = run(argv, "", errFile);
    errors.clear();
    const std::string all = readFile(errFile);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(at, end - at);
        if (!line.empty() && line.rfind("[framecrc @", 0) != 0)
            errors += line + "\n";
        at = end + 1;
    }
    const bool framesListed = readFile(errFile + ".frames").find(", ") != std::string::npos;
    return rc == 0 && errors.empty() && framesListed;
}

} // namespace rtmptest
