#include "audio/AudioRecorderBase.h"

#include "audio/AudioEnvironment.h"
#include "core/AudioFrame.h"
#include "core/DebugLog.h"
#include "core/LiveInstances.h"
#include "core/Log.h"
#include "core/SampleFormat.h"
#include "os/Time.h"

#include <algorithm>

int AudioRecorderBase::addressOf(const void* p) { return static_cast<int>(reinterpret_cast<uintptr_t>(p)); }


// Every recorder alive is known, for the health monitor's view of the sound devices.
AudioRecorderBase::AudioRecorderBase() { LiveInstances<AudioRecorderBase>::join(this); }

double AudioRecorderBase::silenceMs(double now) const
{
    const double last = m_lastFrameMs.load();
    return m_running && last >= 0.0 ? std::max(0.0, now - last) : 0.0;
}

double AudioRecorderBase::longestSilenceOfAllMs()
{
    const double now = elapsedMs();
    return LiveInstances<AudioRecorderBase>::largest([now](const AudioRecorderBase& r) { return r.silenceMs(now); });
}

AudioRecorderBase::~AudioRecorderBase()
{
    LiveInstances<AudioRecorderBase>::leave(this);
    destroyBase();
    log("AudioRecorderBase: ~");
}

void AudioRecorderBase::SetVolume(double volume)
{
    MutexLocker lock(m_volumeLock);
    m_volume = volume;
}

double AudioRecorderBase::GetVolume()
{
    MutexLocker lock(m_volumeLock);
    return m_volume;
}

bool AudioRecorderBase::Init()
{
    if (m_initialized)
        return true;
    m_initialized = true;
    log("AudioRecorderBase: Init");
    m_frameCounter = 0;
    m_allocator = audio_env::allocator();
    m_callback = nullptr;
    m_callbackUser = nullptr;
    m_recordedBytes = 0;
    m_sentBytes = 0;
    return true;
}

bool AudioRecorderBase::Start()
{
    logf1("AudioRecorderBase(%i): Start", addressOf(this));
    if (!m_initialized)
        return false;
    m_startRate = m_sampleRate;
    m_startTime = static_cast<int64_t>(elapsedMs() * 10000.0);
    m_lastFrameMs = -1.0;
    m_deviceSoundLost = false;
    m_running = true;
    m_stopped = false;
    return true;
}

bool AudioRecorderBase::Stop()
{
    logf1("AudioRecorderBase(%i): Stop", addressOf(this));
    m_stopped = true;
    m_running = false;
    return true;
}

bool AudioRecorderBase::destroyBase()
{
    if (m_initialized) {
        logf2("AudioRecorderBase: Destroy (recorded (%d)bytes; sended (%d)bytes)",
              static_cast<int>(static_cast<uint32_t>(m_recordedBytes)), static_cast<int>(static_cast<uint32_t>(m_sentBytes)));
        m_initialized = false;
    }
    return true;
}

bool AudioRecorderBase::Destroy() { return destroyBase(); }

void AudioRecorderBase::SendFrame(AudioFrame* frame)
{
    if (!frame)
        return;
    if (!m_initialized) {
        delete frame;
        return;
    }
    m_recordedBytes += static_cast<uint64_t>(frame->length);
    if (!m_deviceSoundLost)
        m_lastFrameMs = elapsedMs();
    m_sentBytes += static_cast<uint64_t>(frame->length);
    frame->sourceId = m_sourceId;
    if (m_callback && m_callbackUser)
        m_callback(m_callbackUser, frame);
    else
        delete frame;
}

bool AudioRecorderBase::SetFormat(int rate, int format, int channels)
{
    if (!m_initialized)
        return false;
    if (IsFormatSupported(rate, format, channels)) {
        m_sampleRate = rate;
        m_sampleFormat = format;
        m_channels = channels;
        m_blockAlign = sampleFormatBits(format) * channels / 8;
        logf3("AudioRecorderBase: Format supported (%d, %d, %s)", rate, channels, sampleFormatName(format));
        return true;
    }
    if (!GetSupportedFormat(m_sampleRate, m_sampleFormat, m_channels)) {
        log("AudioRecorderBase: Error setting Format");
        return false;
    }
    m_blockAlign = sampleFormatBits(m_sampleFormat) * m_channels / 8;
    logf3("AudioRecorderBase: Using Audio Format (%d, %d, %s)", m_sampleRate, m_channels, sampleFormatName(m_sampleFormat));
    return true;
}

bool AudioRecorderBase::GetSupportedFormat(int&, int&, int&) { return false; }
bool AudioRecorderBase::IsFormatSupported(int, int, int) { return false; }

bool AudioRecorderBase::GetFormat(int& rate, int& format, int& channels)
{
    rate = m_sampleRate;
    format = m_sampleFormat;
    channels = m_channels;
    return true;
}

void AudioRecorderBase::SetCallback(void* user, FrameCallback callback)
{
    m_callbackUser = user;
    m_callback = callback;
}
