#pragma once
// A capture card's audio filter on a simulated board: one capture pin of 16-bit PCM with a
// list of capabilities (channel count, rate) and the stream configuration over them, sending
// the tone of ToneStream while the graph runs. With `videoPinFirst` the audio pin is output
// pin 1, behind a video pin that delivers nothing (a card whose sound comes from its video
// filter).
#include "platform/dshow/cardaudio/ToneStream.h"

#include <memory>

class ToneAudioSource : public Filter, public IAMStreamConfig {
public:
    explicit ToneAudioSource(std::vector<ToneCapability> caps, bool videoPinFirst = false);
    ToneAudioSource(const GUID& classId, std::vector<ToneCapability> caps, bool videoPinFirst = false);
    ~ToneAudioSource() override;

    HRESULT SetFormat(const AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, std::uint8_t* caps) override;

    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT Run() override;
    HRESULT Stop() override;
    static std::int16_t toneSample(int channel, std::int64_t frame, int rate)
    {
        return ToneStream::toneSample(channel, frame, rate);
    }

private:
    Pin* m_audioPin = nullptr;
    std::vector<ToneCapability> m_caps;
    MediaType m_format; // majortype GUID_NULL: none set
    std::unique_ptr<ToneStream> m_stream;
};
