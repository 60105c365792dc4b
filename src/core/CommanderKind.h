#pragma once

// The kind of a commander (CommandTarget::kind()): which stage of the tree it is. Stages test
// it to treat some neighbours apart (a worker thread in front of the main video encoder, the
// muxers); the numbers are the ones every part of the program has always used.
enum class CommanderKind : int {
    Unset = 0,
    AudioGrabber = 1,
    AudioVideoMuxer = 2,
    Broadcast = 3,
    Camera = 4,
    ColorCorrection = 5,
    ColorspaceConverter = 6,
    Encoder = 7,
    Global = 8,
    Measure = 10,
    Preview = 11,
    PreviewAudio = 12,
    Processor = 13,
    QualitySuggestion = 14,
    MemorySuggestion = 15,
    Psnr = 17,
    UvMeter = 18,
    Rescaler = 19,
    Sink = 20,
    Source = 21,
    Test = 22,
    WrapperPlainVideo = 23, // worker in front of a video encoder of a profile that is not the main one
    WrapperMuxer = 24, // worker in front of an audio/video muxer, one per profile
    WrapperMainVideo = 25, // worker in front of the main profile's video encoder
    WrapperAudio = 27, // worker in front of an audio encoder, one per profile
    WrapperProcessor = 28, // worker in front of the processor chain
    Effects = 29,
    DesktopGrabber = 30,
    GameCapture = 31,
    FrameGrabber = 32,
    AboutDialog = 34,
    BroadcastDialog = 35,
    MainDialog = 36,
    MessageBox = 37,
    Settings = 38,
    UpdateBox = 39,
    CroppingBox = 40,
    Mixer = 44,
    Mp3Encoder = 45,
    RtmpWriter = 46,
    RtmpFileWriter = 47,
    Reconnect = 49,
    MultiQuality = 50,
    MuxBroadcast = 51,
    DeviceConfigWnd = 52,
    Mp4Muxer = 54,
    SaveRecordingWindow = 55,
};

// The enumerator name ("RtmpWriter"), or "Unknown".
const char* commanderKindName(CommanderKind kind);
