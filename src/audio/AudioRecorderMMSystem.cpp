#include "audio/AudioRecorderMMSystem.h"

#include <chrono>
#include <cstring>

#include "audio/AudioNotice.h"
#include "audio/alsa/AlsaWaveIn.h"
#include "core/AudioFrame.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/SampleFormat.h"
#include "os/Thread.h"
#include "os/Time.h"

namespace {

std::atomic<AudioRecorderMMSystem::FormatProbe> g_probe{&AlsaWaveIn::supports};

} // namespace

const AudioRecorderMMSystem::FormatRow AudioRecorderMMSystem::formatTable[formatRows] = {
    {96000, SampleS16Le, 2}, {96000, SampleS16Le, 1}, {96000, SampleU8, 2}, {96000, SampleU8, 1},
    {48000, SampleS16Le, 2}, {48000, SampleS16Le, 1}, {48000, SampleU8, 2}, {48000, SampleU8, 1},
    {44100, SampleS16Le, 2}, {44100, SampleS16Le, 1}, {44100, SampleU8, 2}, {44100, SampleU8, 1},
    {22050, SampleS16Le, 2}, {22050, SampleS16Le, 1}, {22050, SampleU8, 2}, {22050, SampleU8, 1},
    {11025, SampleS16Le, 2}, {11025, SampleS16Le, 1}, {11025, SampleU8, 2}, {11025, SampleU8, 1},
};

void AudioRecorderMMSystem::setFormatProbe(FormatProbe probe) { g_probe = probe ? probe : &AlsaWaveIn::supports; }

AudioRecorderMMSystem::AudioRecorderMMSystem() { m_kind = KindWinMM; }

AudioRecorderMMSystem::~AudioRecorderMMSystem()
{
    Destroy();
    if (m_thread && !m_thread->join(5000))
        log("AudioRecorderMMSystem: thread stop timeout(5sec)");
}

bool AudioRecorderMMSystem::Init()
{
    if (!AudioRecorderBase::Init())
        return false;
    m_startEvent.reset();
    m_stopEvent.reset();
    m_readyEvent.reset();
    return true;
}

bool AudioRecorderMMSystem::IsFormatSupported(int rate, int format, int channels)
{
    if (!m_initialized)
        return false;
    for (const FormatRow& row : formatTable)
        if (row.rate == rate && row.format == format && row.channels == channels)
            return g_probe.load()(m_deviceIndex, rate, channels, sampleFormatBits(format));
    return false;
}

bool AudioRecorderMMSystem::GetSupportedFormat(int& rate, int& format, int& channels)
{
    if (!m_initialized)
        return false;
    if (AlsaWaveIn::deviceName(m_deviceIndex).empty()) {
        log("AudioRecorderMMsystem: Error waveInGetDevCaps");
        return false;
    }
    for (const FormatRow& row : formatTable)
        if (g_probe.load()(m_deviceIndex, row.rate, row.channels, sampleFormatBits(row.format))) {
            rate = row.rate;
            format = row.format;
            channels = row.channels;
            return true;
        }
    return false;
}

int AudioRecorderMMSystem::bufferBytes() const { return m_blockAlign * m_sampleRate / 25; }

void AudioRecorderMMSystem::post(Msg kind, WaveHeader* header)
{
    std::lock_guard<std::mutex> lock(m_msgMutex);
    m_messages.push_back({kind, header});
    m_msgCond.notify_all();
}

void AudioRecorderMMSystem::freeHeader(WaveHeader* header)
{
    delete[] header->data;
    delete header;
    m_queued.fetch_sub(1);
    std::lock_guard<std::mutex> lock(m_drainMutex);
    m_drainCond.notify_all();
}

bool AudioRecorderMMSystem::Start()
{
    if (!AudioRecorderBase::Start())
        return false;
    logf1("AudioRecorderMMsystem(%i): Start() Enter", addressOf(this));
    m_recordedSinceStart = 0;
    m_startEvent.reset();
    m_stopEvent.reset();
    m_readyEvent.reset();
    {
        std::lock_guard<std::mutex> lock(m_msgMutex);
        m_messages.clear();
    }
    if (m_thread)
        m_thread->join(5000);
    m_thread = std::make_unique<Thread>();
    m_thread->setName("WaveInRecord");
    m_thread->setTimeCritical(true);
    m_thread->setFunction([this](void*) { return RecordThreadAudio(); });
    try {
        m_thread->start(this);
    } catch (const std::exception&) {
        log("AudioRecorderMMSystem: Can't create WAVE recording thread.");
        return false;
    }
    if (!m_readyEvent.waitFor(5000)) {
        log("AudioRecorderMMSystem: Can't wait to create WAVE recording thread.");
        StopRecordThread();
        return false;
    }
    m_wave = std::make_unique<AlsaWaveIn>();
    const int bits = sampleFormatBits(m_sampleFormat);
    if (!m_wave->open(m_deviceIndex, m_sampleRate, m_channels, bits, [this](AlsaWaveIn::Message m, WaveHeader* h) {
            post(m == AlsaWaveIn::Open ? Msg::Open : m == AlsaWaveIn::Data ? Msg::Data : Msg::Close, h);
        })) {
        log("AudioRecorderMMsystem: Error waveInOpen");
        m_wave.reset();
        StopRecordThread();
        return false;
    }
    m_open = true;
    for (int i = 0; i < m_bufferCount; ++i)
        AddInputBufferToQueue();
    if (!m_wave->start()) {
        log("AudioRecorderMMsystem: Error waveInStart");
        StopRecordThread();
        return false;
    }
    m_startEvent.set();
    logf1("AudioRecorderMMsystem(%i): Start() Leave", addressOf(this));
    return true;
}

int AudioRecorderMMSystem::AddInputBufferToQueue()
{
    auto* h = new WaveHeader;
    h->bufferLength = bufferBytes();
    h->data = new uint8_t[h->bufferLength > 0 ? h->bufferLength : 1]();
    if (!m_wave || !m_wave->prepare(h)) {
        log("AudioRecorderMMsystem: Error Prepare Header");
        delete[] h->data;
        delete h;
        return m_queued.load();
    }
    if (!m_wave->addBuffer(h)) {
        log("AudioRecorderMMsystem: Error Add Buffer");
        delete[] h->data;
        delete h;
        return m_queued.load();
    }
    return m_queued.fetch_add(1) + 1;
}

int AudioRecorderMMSystem::RecordThreadAudio()
{
    log("AudioRecorderMMSystem: RecordThreadAudio Enter Thread");
    m_readyEvent.set();
    if (!m_startEvent.waitFor(5000)) {
        log("AudioRecorderMMSystem: RecordThreadAudio Error starting audio (Start time out)");
        return 0;
    }
    if (m_stopEvent.isSet()) {
        log("AudioRecorderMMSystem: RecordThreadAudio Leave Thread (Wave error)");
        return 0;
    }
    for (;;) {
        Message msg;
        {
            std::unique_lock<std::mutex> lock(m_msgMutex);
            m_msgCond.wait(lock, [this] { return !m_messages.empty() || m_stopEvent.isSet(); });
            if (m_messages.empty())
                break;
            msg = m_messages.front();
            m_messages.pop_front();
        }
        if (msg.kind == Msg::Open) {
            log("AudioRecorderMMSystem: RecordThreadAudio Receive MM_WIM_OPEN");
        } else if (msg.kind == Msg::Data) {
            OnWIM_DATA(msg.header);
        } else {
            log("AudioRecorderMMSystem: RecordThreadAudio Receive MM_WIM_CLOSE");
            break;
        }
    }
    log("AudioRecorderMMSystem: RecordThreadAudio Leave Thread");
    return 0;
}

void AudioRecorderMMSystem::OnWIM_DATA(WaveHeader* header)
{
    if (!header)
        return;
    if (!m_open || !m_wave) {
        freeHeader(header);
        return;
    }
    if (!m_wave->unprepare(header)) {
        freeHeader(header); // out of rotation: counted off so that Stop does not wait for it
        return;
    }
    if (header->bytesRecorded > 0) {
        const uint64_t counter = ++m_frameCounter;
        auto* frame = new AudioFrame(header->bytesRecorded, static_cast<int>(counter), m_allocator);
        if (frame->length == header->bytesRecorded) {
            std::memcpy(frame->data, header->data, header->bytesRecorded);
            frame->gain = GetVolume();
            frame->mute = GetMute() ? 1 : 0;
            frame->sourceKind = 1;
            frame->channels = m_channels;
            frame->sampleRate = m_sampleRate;
            frame->sampleFormat = m_sampleFormat;
            if (m_blockAlign > 0)
                frame->sampleCount = header->bytesRecorded / m_blockAlign;
            const int bytesPerSecond = sampleFormatBits(m_sampleFormat) * m_sampleRate * m_channels / 8;
            if (bytesPerSecond > 0)
                frame->timeStamp -= header->bytesRecorded * 1000.0 / bytesPerSecond;
            m_recordedSinceStart += static_cast<uint64_t>(header->bytesRecorded);
            if (frame->timeStamp < 0)
                delete frame;
            else
                SendFrame(frame);
        } else {
            delete frame;
        }
    }
    if (!m_stopped) {
        if (!m_wave->prepare(header) || !m_wave->addBuffer(header))
            freeHeader(header); // a buffer that cannot go back is freed and counted off
    } else {
        freeHeader(header);
    }
}

void AudioRecorderMMSystem::StopRecordThread()
{
    m_stopEvent.set();
    m_startEvent.set();
    {
        std::lock_guard<std::mutex> lock(m_msgMutex);
        m_msgCond.notify_all();
    }
    if (m_thread && !m_thread->join(5000))
        log("AudioRecorderMMSystem: thread stop timeout(5sec)");
    if (m_wave) {
        m_wave->reset();
        // the device gave its buffers back to a thread that is gone; take them here
        std::deque<Message> left;
        {
            std::lock_guard<std::mutex> lock(m_msgMutex);
            left.swap(m_messages);
        }
        for (const Message& m : left)
            if (m.kind == Msg::Data)
                freeHeader(m.header);
        m_wave->close();
        m_wave.reset();
    }
    m_open = false;
}

bool AudioRecorderMMSystem::Stop()
{
    if (m_stopped)
        return true;
    m_stopped = true;
    if (!m_initialized)
        return true;
    const int self = addressOf(this);
    logf1("AudioRecorderMMsystem(%i): Stop() Enter", self);
    if (m_wave && m_open) {
        logf1("AudioRecorderMMsystem(%i): Stop waveInReset", self);
        if (!m_wave->reset())
            logf1("AudioRecorderMMsystem(%i): Error waveInReset", self);
        logf1("AudioRecorderMMsystem(%i): Stop waveInStop", self);
        if (!m_wave->stop())
            logf1("AudioRecorderMMsystem(%i): Error waveInStop", self);
    }
    {
        std::unique_lock<std::mutex> lock(m_drainMutex);
        if (!m_drainCond.wait_for(lock, std::chrono::milliseconds(3000), [this] { return m_queued.load() <= 0; }))
            logf1("AudioRecorderMMsystem(%i): Error to clear QueuedBuffers (long 3 seconds)", self);
    }
    if (m_wave && m_open) {
        logf1("AudioRecorderMMsystem(%i): Stop waveInClose", self);
        if (!m_wave->close())
            log("AudioRecorderMMsystem: Error waveInClose");
        m_open = false;
    }
    if (m_thread) {
        if (!m_thread->join(5000))
            log("AudioRecorderMMSystem: thread stop timeout(5sec)");
        m_thread.reset();
    }
    m_wave.reset();
    logf2("AudioRecorderMMsystem(%i): Stop (recorded %d bytes)", self, static_cast<int>(m_recordedSinceStart));
    m_recordedSinceStart = 0;
    if (m_queued.load() != 0) {
        log("AudioRecorderMMsystem: Error stopping all buffers");
        showAudioNotice("Stop Audio Record", "QueuedBuffers != 0");
    }
    logf1("AudioRecorderMMsystem(%i): Stop() Leave", self);
    return AudioRecorderBase::Stop();
}

bool AudioRecorderMMSystem::Destroy()
{
    if (!m_stopped)
        Stop();
    if (m_initialized)
        log("AudioRecorderMMsystem: Destroy");
    return AudioRecorderBase::Destroy();
}
