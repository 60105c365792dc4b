#pragma once
// Whether the pictures of a recording of the test camera are pictures of their own: the frame
// number the camera draws as a bar code along the bottom of each, read back from the decoded
// recording.
#include "platform/dshow/TestPattern.h"
#include "tests/broadcast/RecordingProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace broadcasttest {

// The test camera's frame number in each picture of a recording, in order; -1 where the bar
// code along the bottom cannot be read. The camera's picture of cameraWidth x cameraHeight
// sits in the middle of the show's, between black bars where the shapes differ; a size of 0 x 0
// says the camera's picture has the show's shape.
inline std::vector<std::int64_t> cameraCounters(const std::string& file, const std::string& work, int cameraWidth,
                                                int cameraHeight)
{
    const Recording r = probeRecording(file, work);
    const StreamInfo* video = r.stream("video");
    if (!video || video->width < 32 || video->height < 2)
        return {};
    const std::string raw = work + "/luma.raw";
    rtmptest::run({"ffmpeg", "-v", "error", "-y", "-i", file, "-an", "-fps_mode", "passthrough", "-f", "rawvideo",
                   "-pix_fmt", "gray", raw});
    const std::string bytes = rtmptest::readFile(raw);
    const int w = video->width, h = video->height;
    int shownWidth = w, shownHeight = h;
    if (cameraWidth > 0 && cameraHeight > 0) {
        if (std::int64_t(cameraWidth) * h > std::int64_t(cameraHeight) * w)
            shownHeight = int(std::int64_t(w) * cameraHeight / cameraWidth);
        else
            shownWidth = int(std::int64_t(h) * cameraWidth / cameraHeight);
    }
    const std::size_t offset = std::size_t((h - shownHeight) / 2) * w + std::size_t((w - shownWidth) / 2);
    const std::size_t size = std::size_t(w) * h;
    std::vector<std::int64_t> counters;
    for (std::size_t at = 0; at + size <= bytes.size(); at += size)
        counters.push_back(TestPattern::readCounter(reinterpret_cast<const std::uint8_t*>(bytes.data() + at + offset),
                                                    shownWidth, shownHeight, w));
    return counters;
}

// From one picture of a stream to the next the camera's frame number moves on by `step` (the
// camera's rate over the stream's): no picture is a repeat of the one before. A loaded machine
// now and then shows one twice or loses one, so most steps are `step`, not all.
inline void expectCameraSteps(const std::vector<std::int64_t>& counters, int step)
{
    int steps = 0, right = 0;
    std::string seen;
    for (std::size_t i = 1; i < counters.size(); ++i) {
        if (counters[i] < 0 || counters[i - 1] < 0)
            continue;
        const std::int64_t d = counters[i] - counters[i - 1];
        ++steps;
        right += d == step;
        if (i < 40)
            seen += std::to_string(d) + " ";
    }
    ASSERT_GT(steps, 60) << "the camera's frame number was not readable in the recording";
    EXPECT_GE(right, steps * 8 / 10) << right << " of " << steps << " steps are " << step << "; the first: " << seen;
}

} // namespace broadcasttest
