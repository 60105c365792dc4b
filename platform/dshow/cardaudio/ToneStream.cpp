#include "platform/dshow/cardaudio/ToneStream.h"

#include "platform/dshow/AudioTypes.h"

#include <chrono>
#include <cmath>
#include <cstring>

MediaType ToneStream::typeOf(const ToneCapability& cap)
{
    MediaType mt;
    makePcmAudioType(mt.get(), cap.channels, cap.rate, 16);
    return mt;
}

std::int16_t ToneStream::toneSample(int channel, std::int64_t frame, int rate)
{
    const double t = double(frame) / rate;
    return std::int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 250.0 * (channel + 1) * t)));
}

void ToneStream::start()
{
    if (m_thread.joinable() || !m_pin.isConnected())
        return;
    const AM_MEDIA_TYPE& mt = m_pin.connectionType();
    if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX))
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
    }
    m_thread = std::thread([this] { loop(); });
}

void ToneStream::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ToneStream::loop()
{
    WAVEFORMATEX wf;
    std::memcpy(&wf, m_pin.connectionType().pbFormat, sizeof wf);
    const int channels = wf.nChannels, rate = int(wf.nSamplesPerSec), block = rate / 100;
    if (channels <= 0 || block <= 0)
        return;
    MediaSample sample;
    sample.SetMediaType(&m_pin.connectionType());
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
        m_pin.deliver(sample);
        sample.SetMediaType(nullptr);
    }
}
