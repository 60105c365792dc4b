#pragma once

// The codes of a broadcast run, shared by every stage and the root commander. The numbers are
// stored and compared as they are; they never change.

// Why a broadcast stopped, carried by BroadcastErrorNotifyCmd and ShowMainDialogOnStop. The
// root commander keeps the first code of a run and turns it into the message the user sees
// (GlobalCommander::errorMessage); codes 6, 9, 10 and 12 are not used.
enum class BroadcastError : int {
    None = 0,                    // no error: the stop itself is asked for (reconnect gave up)
    ServerConnection = 1,        // the ingest server could not be reached or was lost
    CameraOpen = 2,              // the camera could not be opened (it can be busy)
    AudioDeviceOpen = 3,         // the audio device could not be opened
    CaptureCardAsync = 4,        // a capture card lost its audio/video step
    EncoderTooSlow = 5,          // the processor cannot encode at the set quality: frames dropped
    Vp6Init = 7,                 // the VP6 encoder did not start
    H264Init = 8,                // the H.264 encoder (or decoder) did not start
    DesktopRecording = 11,       // the desktop grabber failed
    InternetConnection = 13,     // the connection cannot carry the bitrate
    StuckWorker = 14,            // a worker thread stopped taking packets
    StuckMainVideoEncoder = 15,  // the main profile's video encoder stopped taking packets
    StuckAudioEncoder = 16,      // an audio encoder stopped taking packets
    OutOfMemory = 17,            // the packet pools passed the memory limit
    FrameCountLimit = 18,        // the encode-only frame count was reached
    PreviewTimeLimit = 19,       // the preview-only time limit was reached
    AutomaticRestart = 20,       // the automatic restart interval has passed
};

// The enumerator name ("CameraOpen"), or "Unknown" for a number outside the family.
const char* broadcastErrorName(BroadcastError code);

// The root commander's broadcast state. AudioTest is set by the audio test while it runs
// from Idle (and read by the frame grabber as a restart of its stages).
enum class BroadcastState : int {
    Idle = 0,
    Starting = 1,
    OnAir = 2,
    Stopping = 3,
    WaitingToReconnect = 4,
    AudioTest = 5,
};

// The enumerator name ("OnAir"), or "Unknown".
const char* broadcastStateName(BroadcastState state);

// What the root tells the game's HUD stopwatch (GameTimerEventCmd); the number is what the HUD
// receives in the timer message.
enum class HudTimerEvent : int {
    BroadcastStarted = 0,
    BroadcastStopped = 1,
};
