#include "capture/CaptureDevBase.h"

CaptureDevBase::CaptureDevBase()
{
    m_video.SetName("CaptureCard_VideoCallback");
    m_audio.SetName("CaptureCard_AudioCallback");
}

void CaptureDevBase::SetVideoCallbackTarget(CommandTarget* target, int sourceId)
{
    std::lock_guard<std::mutex> lock(m_videoLock);
    m_video.SetTarget(target, sourceId);
}

void CaptureDevBase::SetAudioCallbackTarget(CommandTarget* target, int sourceId)
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    m_audio.SetTarget(target, sourceId);
}

void CaptureDevBase::SetAudioVolume(int volume, bool mute)
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    m_audio.SetVolume(volume, mute);
}

void CaptureDevBase::SetAudioChannelPair(int left, int right)
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    m_audio.SetChannelPair(left, right);
}

void CaptureDevBase::GetAudioChannelPair(int& left, int& right)
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    m_audio.GetChannelPair(left, right);
}

void CaptureDevBase::SetAudioEnabled(bool on)
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    m_audioEnabled = on;
}

void CaptureDevBase::SetVideoFramesToDrop(int n)
{
    std::lock_guard<std::mutex> lock(m_videoLock);
    m_video.setFramesToDrop(n);
}

void CaptureDevBase::StartCallbacks(int deviceId, bool channelPairEnabled)
{
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        m_video.Start(deviceId);
        m_video.UseDeviceTimestampMethod();
    }
    std::lock_guard<std::mutex> lock(m_audioLock);
    m_audio.Start(deviceId);
    m_audio.UseDeviceTimestampMethod();
    m_audio.SetChannelPairEnabled(channelPairEnabled);
}

void CaptureDevBase::StopCallbacks()
{
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        m_video.Stop();
    }
    std::lock_guard<std::mutex> lock(m_audioLock);
    m_audio.Stop();
}

void CaptureDevBase::OnVideoSample(double timeMs, int length, const void* data, int width, int height, int pixelFormat,
                                   int stride, bool flip, const void* secondPicture)
{
    std::lock_guard<std::mutex> lock(m_videoLock);
    m_video.OnFirstSample(timeMs);
    m_video.SampleCB(timeMs, length, data, width, height, pixelFormat, stride, flip, secondPicture);
}

void CaptureDevBase::OnAudioSample(double timeMs, int length, const void* data, int channels, int sampleFormat,
                                   int sampleRate)
{
    std::lock_guard<std::mutex> lock(m_audioLock);
    if (!m_audioEnabled)
        return;
    m_audio.OnFirstSample(timeMs);
    m_audio.SampleCB(timeMs, length, data, channels, sampleFormat, sampleRate);
}
