#include "audio/AudioPlayMMsystem.h"

#include <alsa/asoundlib.h>

#include <chrono>

#include "audio/alsa/AlsaMessages.h"
#include "core/DebugLog.h"
#include "os/Thread.h"
#include "os/Time.h"

AudioPlayMMsystem::AudioPlayMMsystem() = default;

AudioPlayMMsystem::~AudioPlayMMsystem() { Stop(); }

bool AudioPlayMMsystem::Create(int rate, int channels, int bits)
{
    logf4("AudioPlayMMsystem::Create %d %d %d Thread %.8X", rate, channels, bits, static_cast<unsigned>(Thread::currentId()));
    Stop();
    m_rate = rate;
    m_channels = channels;
    m_bits = bits;
    m_blockAlign = channels * bits / 8;
    snd_pcm_t* pcm = nullptr;
    routeAlsaMessagesToLog();
    if (rate <= 0 || channels <= 0 || (bits != 8 && bits != 16) ||
        snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 ||
        snd_pcm_set_params(pcm, bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(channels), static_cast<unsigned>(rate), 1, 200000) < 0) {
        if (pcm)
            snd_pcm_close(pcm);
        logf3("AudioPlayMMsystem:: error waveOutOpen(%d, %d, %d)", rate, channels, bits);
        return false;
    }
    m_pcm = pcm;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        m_queuedBytes = 0;
        m_writeCount = 0;
        m_closing = false;
    }
    m_abandon = false;
    m_thread = startReportedThread([this] { run(); });
    return true;
}

void AudioPlayMMsystem::Write(const void* data, int length, double timeMs)
{
    if (!m_pcm || !data || length <= 0 || m_blockAlign <= 0)
        return;
    Block b;
    const auto* p = static_cast<const uint8_t*>(data);
    b.data.assign(p, p + length);
    b.time = timeMs;
    b.duration = length * 1000.0 / (m_blockAlign * m_rate);
    std::lock_guard<std::mutex> lock(m_mutex);
    b.number = m_writeCount;
    if (m_writeCount == 0) {
        m_positionBase = timeMs;
        m_positionClock = elapsedMs();
    }
    m_queuedBytes += length;
    ++m_writeCount;
    m_queue.push_back(std::move(b));
    m_cond.notify_all();
}

void AudioPlayMMsystem::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cond.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        if (m_queue.empty())
            break;
        Block& b = m_queue.front();
        const uint8_t* data = b.data.data();
        const snd_pcm_uframes_t frames = b.data.size() / m_blockAlign;
        lock.unlock();
        snd_pcm_uframes_t done = 0;
        while (done < frames && !m_abandon) {
            const snd_pcm_sframes_t r = snd_pcm_writei(m_pcm, data + done * m_blockAlign, frames - done);
            if (r == -EAGAIN) {
                snd_pcm_wait(m_pcm, 50);
                continue;
            }
            if (r < 0) {
                if (snd_pcm_recover(m_pcm, static_cast<int>(r), 1) < 0)
                    break; // the device is gone: count the block off all the same
                continue;
            }
            done += static_cast<snd_pcm_uframes_t>(r);
        }
        lock.lock();
        // the block is done: the position moves to its end
        m_positionBase = b.time + b.duration;
        m_positionClock = elapsedMs();
        m_queuedBytes -= static_cast<int>(b.data.size());
        m_queue.pop_front();
        m_cond.notify_all();
    }
}

int AudioPlayMMsystem::queuedBlocks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

double AudioPlayMMsystem::GetPlayPosition()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return elapsedMs() + m_positionBase - m_positionClock;
}

double AudioPlayMMsystem::GetQueuedDuration()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_blockAlign <= 0 || m_rate <= 0)
        return 0.0;
    return m_queuedBytes * 1000.0 / (m_blockAlign * m_rate);
}

void AudioPlayMMsystem::Stop()
{
    if (!m_pcm)
        return;
    {
        // the queued audio plays to its end, for a bounded time; a device that no longer
        // plays is reset and the rest dropped
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cond.wait_for(lock, std::chrono::milliseconds(drainLimitMs), [this] { return m_queue.empty(); })) {
            logf1("AudioPlayMMsystem: Stop: %d blocks not played, output reset", static_cast<int>(m_queue.size()));
            while (m_queue.size() > 1)
                m_queue.pop_back();
            m_queuedBytes = m_queue.empty() ? 0 : static_cast<int>(m_queue.front().data.size());
            m_abandon = true;
        }
        m_closing = true;
        m_cond.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_abandon) {
        snd_pcm_drop(m_pcm);
    } else {
        snd_pcm_nonblock(m_pcm, 0);
        snd_pcm_drain(m_pcm);
    }
    snd_pcm_close(m_pcm);
    m_pcm = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
    m_queuedBytes = 0;
}
