#include "audio/AudioRecorderWAS.h"

#include "audio/AudioNotice.h"

#include <poll.h>
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "audio/CaptureBuffer.h"
#include "audio/SoundClock.h"
#include "audio/pulse/PulseConnection.h"
#include "core/AudioFrame.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/SampleFormat.h"
#include "os/Thread.h"
#include "os/Time.h"

namespace {

void onStreamState(pa_stream*, void* user) { static_cast<PulseConnection*>(user)->signal(); }

} // namespace

AudioRecorderWAS::AudioRecorderWAS()
{
    m_kind = KindWasapi;
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

AudioRecorderWAS::~AudioRecorderWAS()
{
    Destroy();
    log("AudioRecorderWAS: ~");
    if (m_thread && m_thread->isRunning()) {
        log("AudioRecorderWAS::~AudioRecorderWAS(): Kill thread !!");
        m_thread->requestStop();
        m_thread->join(Thread::destructorJoinMs);
    }
    m_thread.reset();
    if (m_stopFd >= 0)
        close(m_stopFd);
}

int AudioRecorderWAS::bytesPerPeriod(int rate, int channels, double frameRate)
{
    if (frameRate <= 0.0)
        frameRate = 10.0;
    return static_cast<int>((16.0 * channels * rate / 8.0) * (1.0 / frameRate));
}

std::string AudioRecorderWAS::GetAudioDeviceById(const std::string& id)
{
    return m_conn ? sourceOf(*m_conn, id, false) : std::string();
}

std::string AudioRecorderWAS::sourceOf(PulseConnection& conn, const std::string& id, bool quiet)
{
    if (id == "103") {
        const std::string sink = pulse::defaultEndpointName(conn, true);
        PulseEndpoint e;
        if (sink.empty() || !pulse::findEndpoint(conn, true, sink, e)) {
            if (!quiet)
                log("AudioRecorderWAS: GetAudioDeviceById Error GetDefaultAudioEndpoint for eRender");
            return {};
        }
        return e.monitorSource;
    }
    if (id == "101") {
        // With no input the server's default source is a sink's monitor: that is the speakers'
        // loopback, not an input, and recording it here as well would lay the speakers twice in
        // the mix (a sound and its copy a few samples apart can cancel out).
        const std::string source = pulse::defaultEndpointName(conn, false);
        PulseEndpoint e;
        if (source.empty() || !pulse::findEndpoint(conn, false, source, e) || e.isMonitor) {
            if (!quiet)
                log("AudioRecorderWAS:GetAudioDeviceById Error GetDefaultAudioEndpoint for eCapture");
            return {};
        }
        m_sourceKind = 4;
        return source;
    }
    std::vector<PulseEndpoint> sources, sinks;
    if (!pulse::listEndpoints(conn, false, sources) || !pulse::listEndpoints(conn, true, sinks)) {
        if (!quiet)
            log("AudioRecorderWAS::GetAudioDeviceById EnumAudioEndpoints Failed!");
        return {};
    }
    for (const auto& s : sources)
        if (s.name == id)
            return s.name;
    for (const auto& s : sinks)
        if (s.name == id)
            return s.monitorSource;
    return {};
}

pa_stream* AudioRecorderWAS::openStream(PulseConnection& conn, const std::string& source, bool corked, bool quiet)
{
    pa_sample_spec sampleFormat;
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = static_cast<uint32_t>(m_mixRate);
    sampleFormat.channels = static_cast<uint8_t>(m_mixChannels);
    if (!pa_sample_spec_valid(&sampleFormat)) {
        if (!quiet)
            log("AudioRecorderWAS: AudioClient Error Initialize (AUDCLNT_E_UNSUPPORTED_FORMAT)");
        return nullptr;
    }
    PulseLock lock(conn);
    pa_stream* stream = pa_stream_new(conn.context(), "Strevix capture", &sampleFormat, nullptr);
    if (!stream) {
        if (!quiet)
            log("AudioRecorderWAS: AudioClient Error Initialize (E_OUTOFMEMORY)");
        return nullptr;
    }
    const auto fail = [&] {
        if (!quiet)
            logf1("AudioRecorderWAS: AudioClient Error Initialize (%d)", pa_context_errno(conn.context()));
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        return nullptr;
    };
    pa_stream_set_state_callback(stream, &onStreamState, &conn);
    const uint32_t bytesPerSecond = static_cast<uint32_t>(m_mixRate * m_mixChannels * 2);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(bytesPerSecond * (m_bufferDuration / 10000000));
    attr.fragsize = bytesPerSecond / 100;
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0));
    if (pa_stream_connect_record(stream, source.c_str(), &attr, flags) < 0)
        return fail();
    for (;;) {
        const pa_stream_state_t st = pa_stream_get_state(stream);
        if (st == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(st) || !conn.wait(5000))
            return fail();
    }
    if (!quiet) {
        const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream);
        logf1("AudioRecorderWAS: buffer samples (%d)", got ? static_cast<int>(got->maxlength / (m_mixChannels * 2)) : 0);
    }
    return stream;
}

bool AudioRecorderWAS::streamReady()
{
    if (!m_stream || !m_conn)
        return false;
    PulseLock lock(*m_conn);
    return m_conn->isConnected() && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

bool AudioRecorderWAS::reopen()
{
    auto conn = std::make_unique<PulseConnection>();
    if (!conn->connect("Strevix recorder", kReopenConnectMs))
        return false;
    const std::string source = sourceOf(*conn, m_deviceId, true);
    if (source.empty())
        return false;
    pa_stream* stream = openStream(*conn, source, false, true);
    if (!stream)
        return false;
    MutexLocker lock(m_connLock);
    releaseStream();
    m_conn = std::move(conn);
    m_stream = stream;
    m_sourceName = m_volumeSource = source;
    return true;
}

bool AudioRecorderWAS::Init()
{
    if (m_initialized)
        return true;
    log("AudioRecorderWAS: Init");
    if (!AudioRecorderBase::Init())
        return false;
    m_conn = std::make_unique<PulseConnection>();
    if (!m_conn->connect("Strevix recorder")) {
        log("AudioRecorderWAS: Error CoCreateInstance");
        return false;
    }
    m_sourceName = GetAudioDeviceById(m_deviceId);
    PulseEndpoint source;
    if (m_sourceName.empty() || !pulse::findEndpoint(*m_conn, false, m_sourceName, source)) {
        logf1("AudioRecorderWAS: Error GetAudioDeviceById(%s)", m_deviceId);
        return false;
    }
    log("AudioRecorderWAS: Device DEVICE_STATE_ACTIVE");
    m_mixRate = source.rate;
    m_mixChannels = source.channels;
    logf3("AudioRecorderWAS: Format Audio Channels=%d, SamplesPerSec=%d, BitsPerSample=%d", m_mixChannels, m_mixRate, 16);
    if (!source.isMonitor)
        m_sourceKind = 4;
    // a monitor's volume belongs to its sink's stream; the endpoint volume is the source's own
    m_volumeSource = m_sourceName;

    m_stream = openStream(*m_conn, m_sourceName, true, false);
    if (!m_stream)
        return false;
    m_savedEndpointVolume = GetEndpointVolume();
    return true;
}

bool AudioRecorderWAS::IsFormatSupported(int rate, int format, int channels)
{
    if (m_mixRate <= 0)
        return false;
    return (format == SampleS16Le || format == SampleF32Le) && sampleFormatBits(format) == 16 && rate == m_mixRate &&
           channels == m_mixChannels;
}

bool AudioRecorderWAS::GetSupportedFormat(int& rate, int& format, int& channels)
{
    if (m_mixRate <= 0)
        return false;
    format = SampleS16Le;
    rate = m_mixRate;
    channels = m_mixChannels;
    return true;
}

float AudioRecorderWAS::GetEndpointVolume()
{
    MutexLocker lock(m_connLock);
    if (!m_conn || m_volumeSource.empty())
        return -1.0f;
    return pulse::sourceVolume(*m_conn, m_volumeSource);
}

void AudioRecorderWAS::SetEndpointVolume(float volume)
{
    MutexLocker lock(m_connLock);
    if (m_conn && !m_volumeSource.empty())
        pulse::setSourceVolume(*m_conn, m_volumeSource, volume);
}

void AudioRecorderWAS::Pause() { log("AudioRecorderWAS: Pause"); }
void AudioRecorderWAS::Resume() { log("AudioRecorderWAS: Resume"); }

bool AudioRecorderWAS::Start()
{
    if (!m_initialized)
        return false;
    if (m_running) {
        log("AudioRecorderWAS: Start() - This device already started!");
        return true;
    }
    log("AudioRecorderWAS: Start()");
    if (!AudioRecorderBase::Start())
        return false;
    if (!m_stream) {
        log("AudioRecorderWAS: Error no m_AudioClient");
        return false;
    }
    {
        PulseLock lock(*m_conn);
        if (!m_conn->finish(pa_stream_cork(m_stream, 0, nullptr, nullptr))) {
            log("AudioRecorderWAS: AudioClient Error Start (AUDCLNT_E_DEVICE_INVALIDATED)");
            return false;
        }
    }
    uint64_t drain;
    while (read(m_stopFd, &drain, sizeof drain) > 0) {
    }
    m_thread = std::make_unique<Thread>();
    m_thread->setName("WasCapture");
    m_thread->setTimeCritical(true);
    m_thread->setFunction([this](void*) { return captureThread(); });
    m_threadEntered.reset();
    try {
        m_thread->start(this);
    } catch (const std::exception&) {
        log("Can't create WAS recording thread");
        showAudioNotice("Error record audio", "Can't create WAS recording thread.");
        return false;
    }
    if (!m_threadEntered.waitFor(10000)) {
        log("AudioRecorderWAS: Error Starting Thread");
        return false;
    }
    return true;
}

void AudioRecorderWAS::sendFrame(CaptureBuffer& buffer, SoundClock& clock)
{
    const size_t fill = buffer.fill();
    if (fill == 0)
        return;
    const uint64_t counter = ++m_frameCounter;
    auto* frame = new AudioFrame(static_cast<int>(fill), static_cast<int>(counter), m_allocator);
    if (frame->length == static_cast<int>(fill)) {
        std::memcpy(frame->data, buffer.data(), fill);
        frame->gain = GetVolume();
        frame->mute = GetMute() ? 1 : 0;
        frame->sourceKind = m_sourceKind;
        frame->channels = m_mixChannels;
        frame->sampleRate = m_mixRate;
        frame->sampleFormat = m_sampleFormat;
        frame->sampleCount = static_cast<int64_t>(fill / (m_mixChannels * 2));
        frame->timeStamp = clock.stamp(static_cast<int>(fill), elapsedMs());
        SendFrame(frame);
    } else {
        log("AudioRecorderWAS: no memory for a frame");
        delete frame;
    }
    buffer.clear();
}

AudioRecorderWAS::StreamRead AudioRecorderWAS::readStream(CaptureBuffer& buffer, SoundClock& clock, double now)
{
    StreamRead pass;
    const size_t blockAlign = static_cast<size_t>(m_mixChannels) * 2;
    PulseLock lock(*m_conn);
    if (!m_stream || !m_conn->isConnected() || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        pass.lost = true;
        return pass;
    }
    // The process or the machine stood still (a suspend, SIGSTOP, a stall) longer than the
    // server keeps sound for us: the time missed is filled with silence on the clock, as the
    // pictures fill it with repeated ones, before what is left.
    pass.pendingMs = clock.msOf(pa_stream_readable_size(m_stream));
    pass.gapMs = clock.gapMs(now, pass.pendingMs);
    while (!clock.isGap(pass.gapMs) && pa_stream_readable_size(m_stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0) {
            log("AudioRecorderWAS: Thread Error (m_CaptureClient->GetBuffer)");
            break;
        }
        if (bytes == 0)
            break;
        bytes -= bytes % blockAlign;
        if (clock.take(bytes, now)) {
            buffer.append(data, bytes); // a hole (no data) plays as silence
            pass.gotBytes = pass.gotBytes || bytes > 0;
            buffer.correct(clock.correction());
        }
        if (pa_stream_drop(m_stream) < 0) {
            log("AudioRecorderWAS: Thread Error (m_CaptureClient->ReleaseBuffer)");
            break;
        }
        if (clock.frameFull(buffer.fill()))
            break;
    }
    return pass;
}

int AudioRecorderWAS::captureThread()
{
    log("AudioRecorderWAS: Enter Thread");
    m_threadEntered.set();
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const double frameRate = m_frameRate > 0.0 ? m_frameRate : 10.0;
    const long periodNs = static_cast<long>(1e9 / frameRate);
    const int blockAlign = m_mixChannels * 2;
    const int perPeriod = bytesPerPeriod(m_mixRate, m_mixChannels, frameRate);
    const double bytesPerSecond = static_cast<double>(m_mixRate) * blockAlign;
    // One correction step per device period of data (the 10 ms the stream's fragments are asked
    // to be), however the sound server splits it.
    CaptureBuffer buffer(static_cast<size_t>(2 * perPeriod), blockAlign,
                         static_cast<size_t>(bytesPerSecond / 100.0) / blockAlign * blockAlign);
    SoundClock clock(bytesPerSecond, blockAlign, 1000.0 / frameRate, static_cast<size_t>(perPeriod), kGapMs,
                     static_cast<double>(m_bufferDuration) / 10000.0);
    double lastData = elapsedMs();
    // The device went away (the sound server ended, the device was removed): silence is
    // recorded in its place, on the same clock, until it opens again.
    bool lost = false;
    double nextReopen = 0.0;
    const auto sendSilence = [&](uint64_t bytes) {
        buffer.append(nullptr, bytes);
        sendFrame(buffer, clock);
    };
    while (!m_stopped && timer >= 0) {
        // 1. Wait one period for the timer or the stop.
        itimerspec due{};
        due.it_value.tv_sec = periodNs / 1000000000L;
        due.it_value.tv_nsec = periodNs % 1000000000L;
        timerfd_settime(timer, 0, &due, nullptr);
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {timer, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            break;
        if (fds[0].revents & POLLIN) {
            log("AudioRecorderWAS: ThreadAudioRecording Stop Event");
            break;
        }
        uint64_t expirations;
        if (read(timer, &expirations, sizeof expirations) < 0) {
        }
        double now = elapsedMs();
        // 2. A lost device is tried again now and then; while it stays lost, silence up to the clock.
        if (lost && now >= nextReopen) {
            if (reopen()) {
                lost = false;
                m_deviceSoundLost = false;
                logf1("AudioRecorderWAS: the sound of %s is back", m_sourceName);
                sound_loss::deviceBack();
            }
            now = elapsedMs();
            nextReopen = now + kReopenIntervalMs;
        }
        if (lost) {
            clock.fillSilence(now, 0.0, sendSilence);
            lastData = now;
            continue;
        }
        // 3. Read what the server holds, unless a gap is to be filled first.
        const StreamRead got = readStream(buffer, clock, now);
        lost = got.lost;
        if (got.gotBytes) {
            if (const double lateMs = clock.soundKept(); lateMs > 0.0)
                logf1("AudioRecorderWAS: %.0f ms of sound that came after its time are left out", lateMs);
        }
        // 4. A gap: silence in its place.
        if (!lost && clock.isGap(got.gapMs)) {
            if (clock.startFilling())
                logf1("AudioRecorderWAS: no sound came for %.0f ms (the program or the machine stood still, or the "
                      "device was late): silence takes its place", got.gapMs);
            clock.fillGap(now, got.pendingMs, sendSilence);
            lastData = now;
            continue;
        }
        // 5. The device went away: what was read goes out, silence from here.
        if (lost) {
            logf1("AudioRecorderWAS: the sound of %s is lost; silence is recorded until it is back", m_sourceName);
            sound_loss::deviceLost();
            sendFrame(buffer, clock);
            m_deviceSoundLost = true;
            clock.fillSilence(now, 0.0, sendSilence);
            nextReopen = now + kReopenIntervalMs;
            lastData = now;
            continue;
        }
        // 6. One frame of what was read.
        if (buffer.fill() > 0) {
            sendFrame(buffer, clock);
            lastData = now;
        }
        if (!got.gotBytes && now - lastData > 10000.0) {
            log("AudioRecorderWAS: Thread time out (10sec)");
            lastData = now;
        }
    }
    if (lost)
        sound_loss::lostDeviceEnded();
    if (timer >= 0)
        close(timer);
    logf1("AudioRecorderWAS: recorded (%d) bytes", static_cast<int>(clock.delivered()));
    log("AudioRecorderWAS: Leave Thread");
    return 0;
}

bool AudioRecorderWAS::Stop()
{
    if (!m_initialized)
        return false;
    if (m_stopped)
        return true;
    if (!m_running) {
        log("AudioRecorderWAS: Stop() - This device already stoped!");
        return true;
    }
    log("AudioRecorderWAS: Stop()");
    if (m_thread) {
        const uint64_t one = 1;
        if (write(m_stopFd, &one, sizeof one) < 0) {
        }
        m_thread->requestStop();
        if (!m_thread->join(5000))
            log("AudioRecorderWAS::Stop(): Kill thread (5 sec timeout)");
        m_thread.reset();
    }
    log("AudioRecorderWAS: Stop Audio Client");
    // a device that is lost has nothing to stop
    if (streamReady()) {
        PulseLock lock(*m_conn);
        if (!m_conn->finish(pa_stream_cork(m_stream, 1, nullptr, nullptr))) {
            log("AudioRecorderWAS: Error Stop");
            return false;
        }
        m_conn->finish(pa_stream_flush(m_stream, nullptr, nullptr));
    }
    log("AudioRecorderWAS: Stop Audio Client done");
    return AudioRecorderBase::Stop();
}

void AudioRecorderWAS::releaseStream()
{
    if (!m_stream || !m_conn)
        return;
    PulseLock lock(*m_conn);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

bool AudioRecorderWAS::Destroy()
{
    if (!m_initialized) {
        releaseStream();
        m_conn.reset();
        return true;
    }
    log("AudioRecorderWAS: Destroy Enter");
    if (!m_stopped)
        Stop();
    if (m_savedEndpointVolume != -1.0f)
        SetEndpointVolume(m_savedEndpointVolume);
    log("AudioRecorderWAS: Delete all Instance");
    releaseStream();
    m_conn.reset();
    m_mixRate = m_mixChannels = 0;
    log("AudioRecorderWAS: Destroy Leave");
    return AudioRecorderBase::Destroy();
}
