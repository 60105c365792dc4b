#pragma once
#include "core/Flags.h"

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
    AudioEncoderInit = 21,       // the sound encoder did not start (its rate, channels or bitrate)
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

// What the source of the broadcast is: the stages that compose, mix and advise take it from
// BroadcastingModeCmd. There is no mode 3.
enum class BroadcastingMode : int {
    Screen = 0,
    Camera = 1,
    Mix2d = 2, // the screen with the camera beside it
    Mix3d = 4, // the screen tilted with the camera in front
};

// The source as the settings store it (effect_mode), chosen on the control bar; 0 and numbers
// outside the family are unset.
enum class EffectMode : int {
    Unset = 0,
    Screen = 1,
    Camera = 2,
    Mix2d = 3,
    Mix3d = 4,
};

// The broadcasting mode of a stored effect_mode; an unset or unknown one is the screen.
BroadcastingMode broadcastingModeOfEffect(int storedEffectMode);
// True for a stored effect_mode that names a source.
bool isEffectModeSet(int storedEffectMode);
// The effect_mode that stores a mode.
EffectMode effectModeOf(BroadcastingMode mode);

// The picture sources a stage switches on and off (StartSourceCmd, StopSourceCmd), as the bits
// of the sources mask.
enum class VideoSource : unsigned char {
    Camera = 1,
    Desktop = 2, // the screen, a game or a capture card: the source beside the camera
};
using VideoSources = Flags<VideoSource>;
STREVIX_FLAG_ENUM(VideoSource)

// How short the memory is (MemoryShortageAlertCmd): the measuring stage raises it with the
// share of memory used, a stage that found no memory and the pools past their limit say
// Critical. The worker queues drop a tenth of their pictures per level.
enum class MemoryShortage : int {
    None = 0,
    Low = 1,      // over 70% used
    High = 2,     // over 75% used
    Critical = 3, // over 80% used, or no memory left
};

// How the broadcast goes, as the measuring stage finds it (BroadcastStatusMessageCmd): the
// control bar and the game's HUD show it.
enum class BroadcastStatus : int {
    Perfect = 0,
    Bandwidth = 1,  // the connection does not carry the stream
    Processor = 2,  // the processor is loaded over 80%
    Connection = 3, // a connection was lost
};

// The answer of the game-capture stage to GameReadyCmd: whether a game mode broadcast can start.
enum class GameReadiness : int {
    NoOffsets = -1, // the hook offsets were not measured (the graphics probe failed)
    NoGame = 0,     // no game is hooked yet
    Hooked = 1,
};

// What the player typed into the game's overlay (InteractiveMessageFromGameCmd): a chat line or
// a status for the short-message service.
enum class GameText : int {
    Chat = 0,
    Twitter = 1,
};

// What the root tells the game's HUD stopwatch (GameTimerEventCmd); the number is what the HUD
// receives in the timer message.
enum class HudTimerEvent : int {
    BroadcastStarted = 0,
    BroadcastStopped = 1,
};
