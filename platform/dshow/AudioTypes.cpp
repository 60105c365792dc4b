#include "platform/dshow/AudioTypes.h"

#include <cstdlib>
#include <cstring>

void makePcmAudioType(AM_MEDIA_TYPE& mt, int channels, int rate, int bitsPerSample)
{
    std::memset(&mt, 0, sizeof mt);
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.bFixedSizeSamples = 1;
    mt.lSampleSize = std::uint32_t(channels * bitsPerSample / 8);
    mt.formattype = FORMAT_WaveFormatEx;
    auto* wf = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX)));
    if (!wf)
        return;
    wf->wFormatTag = WAVE_FORMAT_PCM;
    wf->nChannels = std::uint16_t(channels);
    wf->nSamplesPerSec = std::uint32_t(rate);
    wf->wBitsPerSample = std::uint16_t(bitsPerSample);
    wf->nBlockAlign = std::uint16_t(channels * bitsPerSample / 8);
    wf->nAvgBytesPerSec = wf->nSamplesPerSec * wf->nBlockAlign;
    mt.pbFormat = reinterpret_cast<std::uint8_t*>(wf);
    mt.cbFormat = sizeof(WAVEFORMATEX);
}

HRESULT renderPin(FilterGraph&, Pin* out)
{
    if (!out)
        return E_POINTER;
    if (out->direction() != PINDIR_OUTPUT)
        return E_INVALIDARG;
    if (out->isConnected())
        return VFW_E_ALREADY_CONNECTED;
    return VFW_E_CANNOT_RENDER;
}
