#include "core/BroadcastCodes.h"

#include "core/CommanderKind.h"

#include <iterator>

namespace {

template <class Code>
struct CodeName {
    Code code;
    const char* name;
};

template <class Code, std::size_t N>
const char* nameIn(const CodeName<Code> (&table)[N], Code code)
{
    for (const auto& row : table)
        if (row.code == code)
            return row.name;
    return "Unknown";
}

using E = BroadcastError;
constexpr CodeName<BroadcastError> kErrorNames[] = {
    { E::None, "None" },
    { E::ServerConnection, "ServerConnection" },
    { E::CameraOpen, "CameraOpen" },
    { E::AudioDeviceOpen, "AudioDeviceOpen" },
    { E::CaptureCardAsync, "CaptureCardAsync" },
    { E::EncoderTooSlow, "EncoderTooSlow" },
    { E::Vp6Init, "Vp6Init" },
    { E::H264Init, "H264Init" },
    { E::DesktopRecording, "DesktopRecording" },
    { E::InternetConnection, "InternetConnection" },
    { E::StuckWorker, "StuckWorker" },
    { E::StuckMainVideoEncoder, "StuckMainVideoEncoder" },
    { E::StuckAudioEncoder, "StuckAudioEncoder" },
    { E::OutOfMemory, "OutOfMemory" },
    { E::FrameCountLimit, "FrameCountLimit" },
    { E::PreviewTimeLimit, "PreviewTimeLimit" },
    { E::AutomaticRestart, "AutomaticRestart" },
    { E::AudioEncoderInit, "AudioEncoderInit" },
};

using S = BroadcastState;
constexpr CodeName<BroadcastState> kStateNames[] = {
    { S::Idle, "Idle" },
    { S::Starting, "Starting" },
    { S::OnAir, "OnAir" },
    { S::Stopping, "Stopping" },
    { S::WaitingToReconnect, "WaitingToReconnect" },
    { S::AudioTest, "AudioTest" },
};

using K = CommanderKind;
constexpr CodeName<CommanderKind> kKindNames[] = {
    { K::Unset, "Unset" },
    { K::AudioGrabber, "AudioGrabber" },
    { K::AudioVideoMuxer, "AudioVideoMuxer" },
    { K::Broadcast, "Broadcast" },
    { K::Camera, "Camera" },
    { K::ColorCorrection, "ColorCorrection" },
    { K::ColorspaceConverter, "ColorspaceConverter" },
    { K::Encoder, "Encoder" },
    { K::Global, "Global" },
    { K::Measure, "Measure" },
    { K::Preview, "Preview" },
    { K::PreviewAudio, "PreviewAudio" },
    { K::Processor, "Processor" },
    { K::QualitySuggestion, "QualitySuggestion" },
    { K::MemorySuggestion, "MemorySuggestion" },
    { K::Psnr, "Psnr" },
    { K::UvMeter, "UvMeter" },
    { K::Rescaler, "Rescaler" },
    { K::Sink, "Sink" },
    { K::Source, "Source" },
    { K::Test, "Test" },
    { K::WrapperPlainVideo, "WrapperPlainVideo" },
    { K::WrapperMuxer, "WrapperMuxer" },
    { K::WrapperMainVideo, "WrapperMainVideo" },
    { K::WrapperAudio, "WrapperAudio" },
    { K::WrapperProcessor, "WrapperProcessor" },
    { K::Effects, "Effects" },
    { K::DesktopGrabber, "DesktopGrabber" },
    { K::GameCapture, "GameCapture" },
    { K::FrameGrabber, "FrameGrabber" },
    { K::AboutDialog, "AboutDialog" },
    { K::BroadcastDialog, "BroadcastDialog" },
    { K::MainDialog, "MainDialog" },
    { K::MessageBox, "MessageBox" },
    { K::Settings, "Settings" },
    { K::UpdateBox, "UpdateBox" },
    { K::CroppingBox, "CroppingBox" },
    { K::Mixer, "Mixer" },
    { K::Mp3Encoder, "Mp3Encoder" },
    { K::RtmpWriter, "RtmpWriter" },
    { K::RtmpFileWriter, "RtmpFileWriter" },
    { K::Reconnect, "Reconnect" },
    { K::MultiQuality, "MultiQuality" },
    { K::MuxBroadcast, "MuxBroadcast" },
    { K::DeviceConfigWnd, "DeviceConfigWnd" },
    { K::Mp4Muxer, "Mp4Muxer" },
    { K::SaveRecordingWindow, "SaveRecordingWindow" },
};

// Each source as the settings store it and as the stages are told it.
struct SourceMode {
    EffectMode stored;
    BroadcastingMode mode;
};
constexpr SourceMode kSourceModes[] = {
    { EffectMode::Screen, BroadcastingMode::Screen },
    { EffectMode::Camera, BroadcastingMode::Camera },
    { EffectMode::Mix2d, BroadcastingMode::Mix2d },
    { EffectMode::Mix3d, BroadcastingMode::Mix3d },
};

} // namespace

const char* broadcastErrorName(BroadcastError code) { return nameIn(kErrorNames, code); }
const char* broadcastStateName(BroadcastState state) { return nameIn(kStateNames, state); }
const char* commanderKindName(CommanderKind kind) { return nameIn(kKindNames, kind); }

namespace {

const SourceMode* storedRow(int storedEffectMode)
{
    for (const SourceMode& row : kSourceModes)
        if (static_cast<int>(row.stored) == storedEffectMode)
            return &row;
    return nullptr;
}

} // namespace

BroadcastingMode broadcastingModeOfEffect(int storedEffectMode)
{
    const SourceMode* row = storedRow(storedEffectMode);
    return row ? row->mode : BroadcastingMode::Screen;
}

bool isEffectModeSet(int storedEffectMode)
{
    return storedRow(storedEffectMode) != nullptr;
}

EffectMode effectModeOf(BroadcastingMode mode)
{
    for (const SourceMode& row : kSourceModes)
        if (row.mode == mode)
            return row.stored;
    return EffectMode::Unset;
}
