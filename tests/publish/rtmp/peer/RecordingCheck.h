#pragma once

// Checks of a recording nginx made: FLV with video and audio, each beginning with its sequence
// header, monotonic times, the expected number of video frames; ffprobe sees H.264 and AAC and
// ffmpeg decodes it without an error.
#include "tools/rtmp/FlvFile.h"

#include <gtest/gtest.h>

#include <string>

inline void checkRecording(const std::string& file, const std::string& workDir, int frames,
                           uint32_t maxFirstTime = UINT32_MAX)
{
    using namespace rtmptest;
    const auto tags = readFlv(file);
    ASSERT_FALSE(tags.empty()) << file;
    const FlvTag* firstVideo = nullptr;
    const FlvTag* firstAudio = nullptr;
    int recordedFrames = 0;
    uint32_t lastVideo = 0, lastAudio = 0;
    for (const FlvTag& t : tags) {
        if (t.isVideo()) {
            if (!firstVideo)
                firstVideo = &t;
            EXPECT_GE(t.time, lastVideo);
            lastVideo = t.time;
            recordedFrames += t.isVideoFrame();
        } else if (t.isAudio()) {
            if (!firstAudio)
                firstAudio = &t;
            EXPECT_GE(t.time, lastAudio);
            lastAudio = t.time;
        }
    }
    ASSERT_NE(firstVideo, nullptr);
    ASSERT_NE(firstAudio, nullptr);
    EXPECT_TRUE(firstVideo->isAvcHeader());
    EXPECT_TRUE(firstAudio->isAacHeader());
    EXPECT_LE(firstVideo->time, maxFirstTime);
    EXPECT_LE(firstAudio->time, maxFirstTime);
    EXPECT_EQ(recordedFrames, frames);

    const std::string probe = workDir + "/probe.txt";
    ASSERT_EQ(rtmptest::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0", file},
                  probe),
              0);
    const std::string streams = rtmptest::readFile(probe);
    EXPECT_NE(streams.find("h264,video"), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac,audio"), std::string::npos) << streams;
    std::string errors;
    EXPECT_TRUE(decodesCleanly(file, workDir + "/decode.txt", errors)) << errors;
}
