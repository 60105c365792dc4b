// The capture-card audio branch of the capture graph: the card's audio source, its format with
// the most channels, the audio grabber and the end of the branch.
#include "capture/CardAudioGraph.h"

#include "capture/CGrabBitmap.h"
#include "capture/CaptureEnvironment.h"
#include "capture/GrabContext.h"
#include "capture/cards/AjaDevice.h"
#include "capture/cards/BMDevice.h"
#include "capture/cards/OspreyDevice.h"
#include "platform/dshow/AudioTypes.h"
#include "platform/dshow/CoCreate.h"

#include <cstring>

CardAudioSeams cardConfiguratorAudio()
{
    CardAudioSeams seams;
    seams.ospreyAudio = [](const CaptureDeviceInfo& device) -> std::shared_ptr<Filter> {
        auto card = std::dynamic_pointer_cast<OspreyDevice>(findOspreyDevice(device));
        return card ? card->GetAudioCaptureFilter() : nullptr;
    };
    // The AJA card's sound comes from its video filter: the instance in this graph, which may
    // not be the one its configurator holds (a configurator of the same path answers for it).
    seams.ajaAudio = [](const std::shared_ptr<Filter>& source) -> std::shared_ptr<Filter> {
        return isAjaFilter(source) && ajaDeviceOfFilter(source) ? source : nullptr;
    };
    seams.deckLinkAudio = [](const std::shared_ptr<Filter>& source) -> std::shared_ptr<Filter> {
        auto card = isDeckLinkFilter(source) ? bmDeviceOfFilter(source) : nullptr;
        return card ? card->GetAudioCaptureFilter() : nullptr;
    };
    return seams;
}

int chooseCardAudioFormat(const std::vector<AudioMediaTypePtr>& capabilities)
{
    int best = -1, most = 0;
    for (std::size_t i = 0; i < capabilities.size(); ++i)
        if (capabilities[i] && capabilities[i]->channels > most) {
            most = capabilities[i]->channels;
            best = int(i);
        }
    return best;
}

HRESULT CGrabBitmap::ConstructCaptureCardAudioGraph(const CaptureDeviceInfo& device, std::uint8_t renderMode)
{
    GrabContext& ctx = m_ctx;
    if (!ctx.audioBranches)
        return S_OK;
    std::shared_ptr<Filter> source;
    CardAudioFamily family = CardAudioFamily::Osprey;
    if (m_cardAudio.ospreyAudio)
        if (auto f = m_cardAudio.ospreyAudio(device))
            source = f;
    if (m_cardAudio.ajaAudio)
        if (auto f = m_cardAudio.ajaAudio(ctx.pSource)) {
            source = f;
            family = CardAudioFamily::Aja;
        }
    if (m_cardAudio.deckLinkAudio)
        if (auto f = m_cardAudio.deckLinkAudio(ctx.pSource)) {
            source = f;
            family = CardAudioFamily::DeckLink;
        }
    if (!source)
        return S_OK; // the card has no separate audio here
    ctx.audioSource = source;
    HRESULT hr = S_OK;
    if (family != CardAudioFamily::Aja && FAILED(hr = ctx.pGraph->AddFilter(source, "Audio Source")))
        return hr;
    std::shared_ptr<SampleGrabber> grabber;
    if (FAILED(hr = CoCreateInstance(CLSID_SampleGrabber, grabber)))
        return hr;
    if (FAILED(hr = ctx.pGraph->AddFilter(grabber, "Sound Sample Grabber")))
        return hr;
    ctx.audioGrabber = grabber;
    Pin* audioOut = getOutPin(source, family == CardAudioFamily::Aja ? 1 : 0);
    Pin* grabberIn = getInPin(grabber, 0);

    std::vector<AudioMediaTypePtr> capabilities;
    if (family == CardAudioFamily::Osprey) {
        IAMStreamConfig* config = nullptr;
        if (SUCCEEDED(getStreamConfig(source, true, config)))
            GetAllCompatibleFormatsAudio(*config, capabilities);
    } else {
        listPinAudioTypes(source, capabilities);
    }
    MediaType prepared;
    prepared->majortype = MEDIATYPE_Audio;
    prepared->subtype = MEDIASUBTYPE_PCM;
    m_audio.SetChannelPairEnabled(false);
    const int chosen = chooseCardAudioFormat(capabilities);
    if (chosen >= 0) {
        const AudioMediaType& a = *capabilities[std::size_t(chosen)];
        WAVEFORMATEX wf;
        std::memset(&wf, 0, sizeof wf);
        wf.wFormatTag = std::uint16_t(a.formatTag);
        wf.nChannels = std::uint16_t(a.channels);
        wf.nSamplesPerSec = std::uint32_t(a.sampleRate);
        wf.nAvgBytesPerSec = std::uint32_t(a.avgBytesPerSecond);
        wf.nBlockAlign = std::uint16_t(a.blockAlign);
        wf.wBitsPerSample = std::uint16_t(a.bitsPerSample);
        prepared->formattype = FORMAT_WaveFormatEx;
        prepared->cbFormat = sizeof wf;
        prepared->pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(sizeof wf));
        std::memcpy(prepared->pbFormat, &wf, sizeof wf);
        if (FAILED(hr = SetStreamFormat(source, prepared.get(), true))) {
            captureLog("ConstructCaptureCardAudioGraph: SetStreamFormat(pSource) failed, hr = %u", unsigned(hr));
            return hr;
        }
        m_audio.SetChannelPairEnabled(true);
    }
    if (FAILED(hr = grabber->SetMediaType(&prepared.get())))
        return hr;
    if (FAILED(hr = ctx.pGraph->Connect(audioOut, grabberIn)))
        return hr;
    if (FAILED(hr = armAudioGrabber(*grabber, m_audio)))
        return hr;
    Pin* grabberOut = getOutPin(grabber, 0);
    if (renderMode == 0) {
        std::shared_ptr<Filter> renderer;
        if (FAILED(hr = CoCreateInstance(CLSID_NullRenderer, renderer)))
            return hr;
        ctx.audioNullRenderer = renderer;
        if (FAILED(hr = ctx.pGraph->AddFilter(renderer, "NullRender")))
            return hr;
        return ctx.pGraph->Connect(grabberOut, getInPin(renderer, 0));
    }
    return renderPin(*ctx.pGraph, grabberOut);
}
