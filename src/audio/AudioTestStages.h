#pragma once

// What the audio test of the mixer window needs of the program above the audio stages: the
// pacing stage and the end stage that the grabber wires behind itself, and the root's
// broadcast facts and level-group rules. The program installs it once before the commander
// tree is built; tests install scripted parts. A part left empty is skipped; without both
// makers the grabber offers no audio test.
#include "core/BroadcastCodes.h"

#include <functional>

class CommandTarget;

struct AudioTestStages {
    // Make the grabber's child "FrameGrabberCommander" (ticks at frames_per_second after a
    // Start on its input 0, on its output 0) and its child "SinkCommander" (deletes all).
    std::function<CommandTarget*(CommandTarget* parent)> makeFrameGrabber;
    std::function<CommandTarget*(CommandTarget* parent)> makeSink;
    // The root's broadcast state (Idle, or AudioTest while the audio test runs) and its setter.
    std::function<BroadcastState()> broadcastState;
    std::function<void(BroadcastState)> setBroadcastState;
    // The root refreshes its audio-present and camera-mode flags.
    std::function<void()> checkAudioDevices;
    std::function<void()> queryCameraMode;
    // The current level's audio rate applied to its multi-stream group, and undone.
    std::function<void()> applyAudioRate;
    std::function<void()> restoreAudioRate;
};

void setAudioTestStages(AudioTestStages stages);
const AudioTestStages& audioTestStages();
