#pragma once
// What a viewer's player must find in a recording of a broadcast: the level's pictures at its
// rate with key frames on the encoder's grid, the tone from the speakers beside them, as long as
// the show was on air, decoding cleanly.
#include "core/settings/QuorvanSettings.h"
#include "tests/broadcast/RecordingProbe.h"
#include "tests/broadcast/SpeakersTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace broadcasttest {

struct Expected {
    int width = 0, height = 0;
    double frameRate = 0.0;
    int keyFramesEvery = 0;
    double onAirSeconds = 0.0;
    // From the start request to the on-air state seen by the test. The show's pictures count
    // from the first one, which comes before the state changes: on a loaded machine, where
    // connecting takes longer, a recording holds that much more than onAirSeconds.
    double startSeconds = 0.0;
    // From the stop request to the idle state seen by the test: the pictures and sound taken
    // while the stop travels to the sources are in the recording too.
    double stopSeconds = 0.0;
    // The pitch the sound carries (as ffmpeg's mono mix of it sounds): the speakers' tone, or
    // the capture device's own when that was picked.
    double toneHz = SpeakersTone::kFrequency;
};

// The picture size, rate and key-frame interval of a level as its settings give them.
inline Expected expectedOfLevel(settings::QuorvanSettings& settings, int level)
{
    auto general = settings.getGeneralSettings(level);
    Expected e;
    e.width = general->getWidgetWidth();
    e.height = general->getWidgetHeight();
    e.frameRate = general->getFramesPerSecond();
    e.keyFramesEvery = general->getKeyFramesEvery();
    return e;
}

// A recording from the start of a show holds it all: not less than the time on air (less a
// second for the stop's last pictures), not more than from the start request (pictures before
// the on-air state was seen) to the idle state (pictures taken while the stop went on) plus a
// second.
inline void expectSpanOfTheShow(double span, const Expected& e)
{
    EXPECT_GE(span, e.onAirSeconds - 1.0) << "the recording misses part of the show";
    EXPECT_LE(span, e.startSeconds + e.onAirSeconds + e.stopSeconds + 1.0)
        << "the recording is longer than the show (" << e.startSeconds << " s from the start request to on air, "
        << e.stopSeconds << " s from the stop request to idle)";
}

// One H.264 and one AAC stream at the level's size and rate, key frames on the encoder's grid,
// sound and pictures side by side for as long as the broadcast was on air, decoding cleanly,
// carrying the expected tone.
// fromStart: the recording holds a whole broadcast, not the part after a reconnection.
inline void expectLiveStream(const std::string& file, const std::string& work, const Expected& e, bool fromStart = true)
{
    SCOPED_TRACE(file);
    const Recording r = probeRecording(file, work);
    ASSERT_EQ(r.count("video"), 1);
    ASSERT_EQ(r.count("audio"), 1);
    const StreamInfo& video = *r.stream("video");
    const StreamInfo& audio = *r.stream("audio");
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(video.width, e.width);
    EXPECT_EQ(video.height, e.height);
    ASSERT_GT(r.video.size(), 10u);
    ASSERT_GT(r.audio.size(), 10u);

    const double frame = 1.0 / e.frameRate;
    const double videoSpan = r.video.back().time - r.video.front().time;
    const double measuredRate = double(r.video.size() - 1) / videoSpan;
    EXPECT_NEAR(measuredRate, e.frameRate, e.frameRate * 0.05);

    // Key frames: the first picture, then every keyFramesEvery pictures. After a reconnection
    // the writer asks the encoder for a key picture at once, and the grid counts on from that
    // one; a regular key picture already on its way may go out first, so the first interval of
    // such a part can be shorter.
    ASSERT_TRUE(r.video.front().key);
    size_t lastKey = 0;
    bool firstInterval = true;
    for (size_t i = 1; i < r.video.size(); ++i)
        if (r.video[i].key) {
            if (!fromStart && firstInterval)
                EXPECT_LE(i - lastKey, size_t(e.keyFramesEvery)) << "key frame at picture " << i;
            else
                EXPECT_EQ(i - lastKey, size_t(e.keyFramesEvery)) << "key frame at picture " << i;
            firstInterval = false;
            lastKey = i;
        }
    EXPECT_GT(lastKey, 0u) << "one key frame only";

    std::printf("%s: %zu pictures at %.2f/s over %.2f s, sound from %.3f s over %.2f s, %.2f s on air\n",
                file.c_str(), r.video.size(), measuredRate, r.span(r.video), r.audio.front().time, r.span(r.audio),
                e.onAirSeconds);
    // Sound and pictures start together (after a reconnection the pictures wait for a key
    // frame); at the end each stream stops at its own last frame.
    EXPECT_LE(std::abs(r.audio.front().time - r.video.front().time),
              fromStart ? frame : e.keyFramesEvery / e.frameRate);
    const double audioEnd = r.audio.back().time + r.audio.back().duration;
    const double videoEnd = r.video.back().time + frame;
    EXPECT_LE(std::abs(audioEnd - videoEnd), 0.3);
    if (fromStart)
        expectSpanOfTheShow(r.span(r.video), e);

    EXPECT_TRUE(r.decodes) << r.decodeErrors;

    const int rate = 48000;
    const std::vector<int16_t> sound = decodeSound(file, work, rate);
    const Pitch pitch = measurePitch(sound, rate);
    std::printf("%s: the tone sounds from %.2f s at %.1f Hz\n", file.c_str(), pitch.soundFrom, pitch.frequency);
    EXPECT_NEAR(pitch.frequency, e.toneHz, 10.0);
    EXPECT_GT(pitch.rms, 1000.0);
    // The tone is there from the first moments of the recording on.
    EXPECT_GE(pitch.soundFrom, 0.0);
    EXPECT_LE(pitch.soundFrom, 0.2);
    EXPECT_GT(double(sound.size()) / rate - pitch.soundFrom, 0.9 * r.span(r.audio));
}

} // namespace broadcasttest
