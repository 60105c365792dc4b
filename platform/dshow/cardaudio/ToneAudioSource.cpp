#include "platform/dshow/cardaudio/ToneAudioSource.h"

#include "platform/dshow/AudioTypes.h"

#include <cstring>

ToneAudioSource::ToneAudioSource(std::vector<ToneCapability> caps, bool videoPinFirst)
    : ToneAudioSource(GUID_NULL, std::move(caps), videoPinFirst)
{
}

ToneAudioSource::ToneAudioSource(const GUID& classId, std::vector<ToneCapability> caps, bool videoPinFirst)
    : Filter(classId), m_caps(std::move(caps))
{
    if (videoPinFirst)
        addPin(PINDIR_OUTPUT, "Video", PIN_CATEGORY_CAPTURE);
    m_audioPin = &addPin(PINDIR_OUTPUT, "Audio", PIN_CATEGORY_CAPTURE);
    m_stream = std::make_unique<ToneStream>(*m_audioPin);
}

ToneAudioSource::~ToneAudioSource() { Stop(); }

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
            m_format = ToneStream::typeOf(cap);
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
    const MediaType current = m_format->majortype != GUID_NULL ? m_format : ToneStream::typeOf(m_caps.front());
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
    const MediaType type = ToneStream::typeOf(cap);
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
        out.push_back(ToneStream::typeOf(cap));
}

HRESULT ToneAudioSource::Run()
{
    if (state() != State_Running)
        m_stream->start();
    return Filter::Run();
}

HRESULT ToneAudioSource::Stop()
{
    m_stream->stop();
    return Filter::Stop();
}
