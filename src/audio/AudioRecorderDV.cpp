#include "audio/AudioRecorderDV.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"

AudioRecorderDV::AudioRecorderDV()
{
    m_kind = KindCamera;
    m_target = nullptr;
}

AudioRecorderDV::~AudioRecorderDV() { Destroy(); }

void AudioRecorderDV::run(Command& command)
{
    if (m_target)
        m_target->root()->execCommand(&command);
}

bool AudioRecorderDV::Init() { return AudioRecorderBase::Init(); }

bool AudioRecorderDV::IsFormatSupported(int, int, int) { return m_initialized; }
bool AudioRecorderDV::GetSupportedFormat(int&, int&, int&) { return m_initialized; }

bool AudioRecorderDV::Start()
{
    if (!AudioRecorderBase::Start())
        return false;
    // the camera source hands the device's sound straight to the target with this source id
    EnableCaptureDeviceAudioCmd cmd(m_target, m_sourceId);
    run(cmd);
    logf1("AudioRecorderDV: Start DVCam record (sourceId: %d)", m_sourceId);
    return true;
}

bool AudioRecorderDV::Stop()
{
    if (m_stopped)
        return true;
    m_stopped = true;
    if (!m_initialized)
        return true;
    DisableCaptureDeviceAudioCmd cmd;
    run(cmd);
    logf1("AudioRecorderDV: Stop DVCam record (sourceId: %d)", m_sourceId);
    return AudioRecorderBase::Stop();
}

bool AudioRecorderDV::PrepStart()
{
    CommandTarget::post(new StartCameraPacketInMainThreadCmd(static_cast<CommandPacket*>(nullptr)));
    return true;
}

bool AudioRecorderDV::PrepStop()
{
    CommandTarget::post(new StopCameraPacketInMainThreadCmd);
    return true;
}

void AudioRecorderDV::SetVolume(double volume)
{
    AudioRecorderBase::SetVolume(volume);
    SetCaptureDeviceAudioVolumeCmd cmd(static_cast<int>(volume * 1000), GetMute() ? 1 : 0);
    run(cmd);
}

void AudioRecorderDV::SetMono(bool mono)
{
    AudioRecorderBase::SetMono(mono);
    SetCaptureDeviceAudioMonoCmd cmd(GetMono() ? 1 : 0);
    run(cmd);
}

bool AudioRecorderDV::Destroy()
{
    if (!m_stopped)
        Stop();
    if (m_initialized)
        log("AudioRecorderDV: Destroy");
    return AudioRecorderBase::Destroy();
}
