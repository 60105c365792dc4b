#include "audio/AudioPlayWas.h"

#include <pulse/pulseaudio.h>

#include <cstring>

#include "audio/pulse/PulseConnection.h"
#include "audio/samples/SampleConverter.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "os/Time.h"

namespace {

void onState(pa_stream*, void* user) { static_cast<PulseConnection*>(user)->signal(); }
void onWrite(pa_stream*, size_t bytes, void* user) { static_cast<AudioPlayWas*>(user)->fill(bytes); }

} // namespace

AudioPlayWas::AudioPlayWas() = default;

AudioPlayWas::~AudioPlayWas() { Stop(); }

bool AudioPlayWas::Create(int rate, int channels, int bits)
{
    logf3("AudioPlayWas::Create %d %d %d", rate, channels, bits);
    Stop();
    m_requestedRate = rate;
    m_requestedChannels = channels;
    if (rate <= 0 || channels <= 0 || bits != 16)
        return false;
    m_conn = std::make_unique<PulseConnection>();
    if (!m_conn->connect("Strevix monitor")) {
        log("AudioPlayWas: Error creating IMMDeviceEnumerator");
        m_conn.reset();
        return false;
    }
    const std::string sink = pulse::defaultEndpointName(*m_conn, true);
    PulseEndpoint e;
    if (sink.empty() || !pulse::findEndpoint(*m_conn, true, sink, e)) {
        logf1("AudioPlayWas: GetDefaultAudioEndpoint error %.8X", 0x80070490u);
        Stop();
        return false;
    }
    m_mixRate = e.rate;
    m_mixChannels = e.channels;
    m_bits = bits;
    m_blockAlign = m_mixChannels * bits / 8;
    if (m_mixRate != rate || m_mixChannels != channels) {
        logf4("AudioPlayWas: Used resampler for conversion (%d %d) to (%d %d)", rate, channels, m_mixRate, m_mixChannels);
        m_converter = sampleConverterCreate();
        resamplerInit(m_converter, rate, m_mixRate);
    }
    pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, static_cast<uint32_t>(m_mixRate), static_cast<uint8_t>(m_mixChannels)};
    PulseLock lock(*m_conn);
    m_stream = pa_stream_new(m_conn->context(), "Strevix monitor", &sampleFormat, nullptr);
    if (!m_stream) {
        logf1("AudioPlayWas: Activate error %.8X", 0x8007000Eu);
        return false;
    }
    pa_stream_set_state_callback(m_stream, &onState, m_conn.get());
    pa_stream_set_write_callback(m_stream, &onWrite, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(m_blockAlign * m_mixRate / 25); // 40 ms
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(m_stream, sink.c_str(), &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
        logf1("AudioPlayWas: Client Initialize error %.8X", static_cast<unsigned>(pa_context_errno(m_conn->context())));
        return false;
    }
    for (;;) {
        const pa_stream_state_t st = pa_stream_get_state(m_stream);
        if (st == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(st) || !m_conn->wait(10000)) {
            log("AudioPlayWas: Error Starting Thread");
            return false;
        }
    }
    log("AudioPlayWas: Enter Thread");
    const pa_buffer_attr* got = pa_stream_get_buffer_attr(m_stream);
    const int bufferFrames = got && m_blockAlign > 0 ? static_cast<int>(got->tlength / m_blockAlign) : 0;
    logf1("AudioPlayWas: Client Buffer size: %d", bufferFrames);
    m_latencyMs = m_mixRate > 0 ? bufferFrames * 1000.0 / m_mixRate : 0.0;
    return true;
}

void AudioPlayWas::fill(size_t bytes)
{
    // runs on the server connection's thread
    if (!m_stream || bytes == 0)
        return;
    void* buffer = nullptr;
    size_t size = bytes;
    if (pa_stream_begin_write(m_stream, &buffer, &size) < 0 || !buffer)
        return;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, size); // what the queue cannot fill plays as silence
    size_t filled = 0;
    {
        MutexLocker lock(m_lock);
        while (filled < size && !m_queue.empty()) {
            Chunk& c = m_queue.front();
            if (c.offset == 0) {
                m_positionClock = elapsedMs();
                m_positionBase = c.time - m_latencyMs;
            }
            const size_t n = std::min(size - filled, c.data.size() - c.offset);
            std::memcpy(out + filled, c.data.data() + c.offset, n);
            c.offset += n;
            filled += n;
            if (c.offset >= c.data.size()) {
                m_queuedBytes -= static_cast<int64_t>(c.data.size());
                m_queue.pop_front();
            }
        }
    }
    pa_stream_write(m_stream, out, size, nullptr, 0, PA_SEEK_RELATIVE);
}

void AudioPlayWas::Write(const void* data, int length, double timeMs)
{
    if (!data || length <= 0)
        return;
    Chunk chunk;
    chunk.time = timeMs;
    const auto* src = static_cast<const uint8_t*>(data);
    chunk.data.assign(src, src + length);
    MutexLocker lock(m_lock);
    if (m_converter && m_requestedChannels > 0 && m_mixChannels > 0) {
        const int bytesPerSample = m_bits / 8;
        if (m_requestedChannels != m_mixChannels) {
            const int frames = length / (m_requestedChannels * bytesPerSample);
            std::vector<uint8_t> mapped(static_cast<size_t>(frames) * m_mixChannels * bytesPerSample);
            remapChannelsForPlayback(m_requestedChannels, chunk.data.data(), bytesPerSample, frames, m_mixChannels,
                                     mapped.data());
            chunk.data.swap(mapped);
        }
        if (m_requestedRate != m_mixRate) {
            const int frames = static_cast<int>(chunk.data.size()) / m_blockAlign;
            const int outFrames = resampledSampleCountNearest(m_converter, frames);
            std::vector<uint8_t> resampled(static_cast<size_t>(outFrames) * m_blockAlign);
            resampleNearest(m_converter, chunk.data.data(), resampled.data(), frames, m_blockAlign);
            chunk.data.swap(resampled);
        }
    }
    chunk.number = m_writeCount++;
    m_queuedBytes += static_cast<int64_t>(chunk.data.size());
    m_queue.push_back(std::move(chunk));
}

double AudioPlayWas::GetPlayPosition()
{
    MutexLocker lock(m_lock);
    return (elapsedMs() - m_positionClock) + m_positionBase;
}

double AudioPlayWas::GetQueuedDuration()
{
    MutexLocker lock(m_lock);
    if (m_blockAlign <= 0 || m_mixRate <= 0)
        return 0.0;
    return static_cast<double>(m_queuedBytes) * 1000.0 / (m_blockAlign * m_mixRate);
}

void AudioPlayWas::Stop()
{
    if (m_stream && m_conn) {
        log("AudioPlayWas: ThreadAudioPlaying Stop Event");
        PulseLock lock(*m_conn);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        log("AudioPlayWas: Exit Thread");
    }
    m_conn.reset();
    MutexLocker lock(m_lock);
    sampleConverterFree(m_converter);
    m_converter = nullptr;
    m_queue.clear();
    m_queuedBytes = 0;
    m_positionClock = m_positionBase = 0.0;
}
