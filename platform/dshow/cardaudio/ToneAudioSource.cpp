#include "platform/dshow/cardaudio/ToneAudioSource.h"

#include "platform/dshow/AudioTypes.h"

#include <chrono>
#include <cmath>
#include <cstring>

ToneAudioSource::ToneAudioSource(std::vector<ToneCapability> caps, bool videoPinFirst)
    : Filter(GUID_NULL), m_caps(std::move(caps))
{
    if (videoPinFirst)
        addPin(PINDIR_OUTPUT, "Video", PIN_CATEGORY_CAPTURE);
    m_audioPin = &addPin(PINDIR_OUTPUT, "Audio", PIN_CATEGORY_CAPTURE);
}

ToneAudioSource::~ToneAudioSource() { Stop(); }

MediaType ToneAudioSource::typeOf(const ToneCapability& cap)
{
    MediaType mt;
    makePcmAudioType(mt.get(), cap.channels, cap.rate, 16);
    return mt;
}

std::int16_t ToneAudioSource::toneSample(int channel, std::int64_t frame, int rate)
{
    const double t = double(frame) / rate;
    return std::int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 250.0 * (channel + 1) * t)));
}

HRESULT ToneAudioSource::SetFormat(const AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    if (state() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx || !mt->pbFormat ||
        mt->cbFormat < sizeof(WAVEFORMATEX))
        return VFW_E_INVALIDMEDIATYPE;
    WAVEFORMATEX wf;
    std::memcpy(&wf, mt->pbFormat, sizeof wf);
    for (const auto& cap : m_caps)
        if (cap.channels == wf.nChannels && cap.rate == int(wf.nSamplesPerSec) && wf.wBitsPerSample == 16) {
            m_format = typeOf(cap);
            return S_OK;
        }
    return VFW_E_INVALIDMEDIATYPE;
}

HRESULT ToneAudioSource::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    if (m_format->majortype == GUID_NULL && m_caps.empty())
        return E_FAIL;
    const MediaType current = m_format->majortype != GUID_NULL ? m_format : typeOf(m_caps.front());
    *mt = CreateMediaType(&current.get());
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT ToneAudioSource::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = int(m_caps.size());
    *size = int(sizeof(AUDIO_STREAM_CONFIG_CAPS));
    return S_OK;
}

HRESULT ToneAudioSource::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, std::uint8_t* caps)
{
    if (!mt || !caps)
        return E_POINTER;
    if (index < 0 || std::size_t(index) >= m_caps.size())
        return S_FALSE;
    const ToneCapability& cap = m_caps[std::size_t(index)];
    const MediaType type = typeOf(cap);
    *mt = CreateMediaType(&type.get());
    AUDIO_STREAM_CONFIG_CAPS ascc;
    std::memset(&ascc, 0, sizeof ascc);
    ascc.guid = MEDIATYPE_Audio;
    ascc.MinimumChannels = ascc.MaximumChannels = std::uint32_t(cap.channels);
    ascc.ChannelsGranularity = 1;
    ascc.MinimumBitsPerSample = ascc.MaximumBitsPerSample = 16;
    ascc.BitsPerSampleGranularity = 16;
    ascc.MinimumSampleFrequency = ascc.MaximumSampleFrequency = std::uint32_t(cap.rate);
    ascc.SampleFrequencyGranularity = 1;
    std::memcpy(caps, &ascc, sizeof ascc);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

void ToneAudioSource::outputTypes(const Pin& pin, std::vector<MediaType>& out) const
{
    if (&pin != m_audioPin)
        return;
    if (m_format->majortype != GUID_NULL) {
        out.push_back(m_format);
        return;
    }
    for (const auto& cap : m_caps)
        out.push_back(typeOf(cap));
}

HRESULT ToneAudioSource::Run()
{
    if (state() == State_Running || !m_audioPin->isConnected())
        return Filter::Run();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    m_thread = std::thread([this] { streamLoop(); });
    return Filter::Run();
}

HRESULT ToneAudioSource::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return Filter::Stop();
}

void ToneAudioSource::streamLoop()
{
    WAVEFORMATEX wf;
    std::memcpy(&wf, m_audioPin->connectionType().pbFormat, sizeof wf);
    const int channels = wf.nChannels, rate = int(wf.nSamplesPerSec), block = rate / 100;
    MediaSample sample;
    sample.SetMediaType(&m_audioPin->connectionType());
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t frame = 0;; frame += block) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto due = start + std::chrono::microseconds(frame * 1000000 / rate);
            if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
                return;
        }
        auto* out = reinterpret_cast<std::int16_t*>(sample.reserve(std::size_t(block * channels * 2)));
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] = toneSample(c, frame + i, rate);
        sample.SetActualDataLength(block * channels * 2);
        const REFERENCE_TIME t = REFERENCE_TIME(frame) * 10000000 / rate;
        sample.SetTime(t, t + REFERENCE_TIME(block) * 10000000 / rate);
        m_audioPin->deliver(sample);
        sample.SetMediaType(nullptr);
    }
}
