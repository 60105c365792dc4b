#include "audio/alsa/AlsaWaveIn.h"
#include "os/Thread.h"

#include <alsa/asoundlib.h>

#include "audio/AudioDeviceCommon.h"
#include "audio/alsa/AlsaMessages.h"

namespace {

snd_pcm_format_t formatOf(int bits) { return bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE; }

bool configure(snd_pcm_t* pcm, int rate, int channels, int bits, bool apply)
{
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0)
        return false;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, formatOf(bits)) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(channels)) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(rate), 0) < 0)
        return false;
    if (!apply)
        return true;
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(rate / 100);
    snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    snd_pcm_uframes_t buffer = period * 40;
    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    return snd_pcm_hw_params(pcm, hw) >= 0;
}

} // namespace

AlsaWaveIn::~AlsaWaveIn()
{
    reset();
    close();
}

std::string AlsaWaveIn::deviceName(int index)
{
    if (index < 0)
        return "default";
    const auto devices = AudioDeviceCommon::alsaCaptureDevices();
    return index < static_cast<int>(devices.size()) ? devices[index].id : std::string();
}

bool AlsaWaveIn::supports(int index, int rate, int channels, int bits)
{
    const std::string name = deviceName(index);
    snd_pcm_t* pcm = nullptr;
    routeAlsaMessagesToLog();
    if (name.empty() || snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
        return false;
    const bool ok = configure(pcm, rate, channels, bits, false);
    snd_pcm_close(pcm);
    return ok;
}

bool AlsaWaveIn::open(int index, int rate, int channels, int bits, Sink sink)
{
    if (m_pcm || channels <= 0 || rate <= 0 || (bits != 8 && bits != 16))
        return false;
    const std::string name = deviceName(index);
    snd_pcm_t* pcm = nullptr;
    routeAlsaMessagesToLog();
    if (name.empty() || snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, 0) < 0)
        return false;
    if (!configure(pcm, rate, channels, bits, true)) {
        snd_pcm_close(pcm);
        return false;
    }
    m_pcm = pcm;
    m_frameBytes = channels * bits / 8;
    m_sink = std::move(sink);
    m_started = m_closing = m_resetting = false;
    m_thread = startReportedThread([this] { run(); });
    return true;
}

bool AlsaWaveIn::prepare(WaveHeader* h)
{
    if (!h || !h->data || h->bufferLength <= 0)
        return false;
    h->prepared = true;
    return true;
}

bool AlsaWaveIn::unprepare(WaveHeader* h)
{
    if (!h || h->queued)
        return false;
    h->prepared = false;
    return true;
}

bool AlsaWaveIn::addBuffer(WaveHeader* h)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pcm || !h || !h->prepared || h->queued || m_closing)
        return false;
    if (m_failAdds > 0) {
        --m_failAdds;
        return false;
    }
    h->bytesRecorded = 0;
    h->queued = true;
    m_queue.push_back(h);
    m_cond.notify_all();
    return true;
}

bool AlsaWaveIn::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pcm)
        return false;
    snd_pcm_prepare(m_pcm);
    snd_pcm_start(m_pcm);
    m_started = true;
    m_cond.notify_all();
    return true;
}

bool AlsaWaveIn::reset()
{
    if (!m_pcm)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_started = false;
    m_resetting = true;
    m_cond.notify_all();
    // the device thread gives back every queued buffer, the one being filled included
    m_cond.wait(lock, [this] { return m_queue.empty() || !m_thread.joinable(); });
    m_resetting = false;
    return true;
}

bool AlsaWaveIn::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pcm)
        return false;
    m_started = false;
    m_cond.notify_all();
    return true;
}

bool AlsaWaveIn::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pcm || !m_queue.empty())
            return false;
        m_closing = true;
        m_cond.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    snd_pcm_close(m_pcm);
    m_pcm = nullptr;
    return true;
}

void AlsaWaveIn::giveBack(std::unique_lock<std::mutex>& lock)
{
    WaveHeader* h = m_queue.front();
    m_queue.pop_front();
    h->queued = false;
    lock.unlock();
    if (m_sink)
        m_sink(Data, h);
    lock.lock();
}

void AlsaWaveIn::run()
{
    if (m_sink)
        m_sink(Open, nullptr);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cond.wait(lock, [this] { return m_closing || (!m_queue.empty() && (m_resetting || m_started)); });
        if (m_closing && m_queue.empty())
            break;
        if (m_resetting || m_closing) {
            while (!m_queue.empty())
                giveBack(lock);
            m_cond.notify_all();
            continue;
        }
        WaveHeader* h = m_queue.front();
        const int frames = (h->bufferLength - h->bytesRecorded) / m_frameBytes;
        lock.unlock();
        // read in short slices so that reset and close are seen within about 10 ms
        int got = 0;
        if (frames > 0 && snd_pcm_wait(m_pcm, 20) >= 0) {
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
            snd_pcm_sframes_t want = avail > 0 ? (avail < frames ? avail : frames) : 0;
            if (want > 0) {
                const snd_pcm_sframes_t r = snd_pcm_readi(m_pcm, h->data + h->bytesRecorded, static_cast<snd_pcm_uframes_t>(want));
                if (r > 0)
                    got = static_cast<int>(r);
                else if (r < 0 && snd_pcm_recover(m_pcm, static_cast<int>(r), 1) >= 0)
                    snd_pcm_start(m_pcm);
            }
        } else if (frames > 0) {
            snd_pcm_recover(m_pcm, -EPIPE, 1);
            snd_pcm_start(m_pcm);
        }
        lock.lock();
        h->bytesRecorded += got * m_frameBytes;
        if (!m_queue.empty() && m_queue.front() == h && h->bufferLength - h->bytesRecorded < m_frameBytes) {
            giveBack(lock);
            m_cond.notify_all();
        }
    }
    lock.unlock();
    if (m_sink)
        m_sink(Close, nullptr);
}
