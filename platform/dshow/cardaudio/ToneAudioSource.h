#pragma once
// A capture card's audio filter on a simulated board: one capture pin of 16-bit PCM with a
// list of capabilities (channel count, rate), each channel a tone of its own pitch
// (250 Hz x channel number), delivered in 10 ms blocks stamped with their stream time while the
// graph runs. With `videoPinFirst` the audio pin is output pin 1, behind a video pin that
// delivers nothing (a card whose sound comes from its video filter).
#include "platform/dshow/Filter.h"

#include <atomic>
#include <condition_variable>
#include <thread>

struct ToneCapability {
    int channels;
    int rate;
};

class ToneAudioSource : public Filter, public IAMStreamConfig {
public:
    explicit ToneAudioSource(std::vector<ToneCapability> caps, bool videoPinFirst = false);
    ~ToneAudioSource() override;

    HRESULT SetFormat(const AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, std::uint8_t* caps) override;

    void outputTypes(const Pin& pin, std::vector<MediaType>& out) const override;
    HRESULT Run() override;
    HRESULT Stop() override;
    // The value of sample `frame` of `channel` (0-based) at `rate`.
    static std::int16_t toneSample(int channel, std::int64_t frame, int rate);

private:
    static MediaType typeOf(const ToneCapability& cap);
    void streamLoop();
    Pin* m_audioPin = nullptr;
    std::vector<ToneCapability> m_caps;
    MediaType m_format; // majortype GUID_NULL: none set
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
