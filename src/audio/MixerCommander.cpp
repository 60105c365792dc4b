#include "audio/MixerCommander.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/AudioEnvironment.h"
#include "audio/AudioFrameConvertor.h"
#include "audio/samples/SampleConverter.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/LiveInstances.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Clock.h"

// Every mixer alive is known, for the health monitor's view of the sound devices.
double MixerCommander::longestSilenceOfAllMs()
{
    return LiveInstances<MixerCommander>::largest([](const MixerCommander& m) { return m.longestSilenceMs(); });
}

double MixerCommander::longestSilenceMs() const
{
    const double now = clock().getTime();
    MutexLocker lock(m_lock);
    double longest = 0.0;
    for (int c = 0; c < maxChannels; ++c)
        if (m_enabled[c] && m_delivered[c])
            longest = std::max(longest, now - m_lastDelivery[c]);
    return longest;
}

struct MixerCommander::Handled
    : CommandList<Traced<AudioMixerSettingsCmd, SetMonoModeCmd, EnableAudioDeviceMixerCmd, DisableAudioDeviceMixerCmd>,
                  SetVolAudioMixerCmd> {};

MixerCommander::MixerCommander(CommandTarget* parent, const std::string& name) : CommandTarget(parent, name, false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(CommanderKind::Mixer);
    LiveInstances<MixerCommander>::join(this);
}

MixerCommander::~MixerCommander()
{
    LiveInstances<MixerCommander>::leave(this);
    delete[] m_buffer;
}

MixerCommander::Settings MixerCommander::readSettings() const
{
    Settings s = m_fallback;
    settings::QuorvanSettings* root = audio_env::settingsRoot();
    if (!root)
        return s;
    if (auto general = root->getCurrentGeneralSettings()) {
        s.rate = general->getAudioSamplesPerSeconds();
        s.channels = general->getAudioNumChannels();
        s.bufferSamplesPerSecond = s.rate;
    }
    if (auto global = root->getGlobalSettings()) {
        s.masterGain = global->getAudioVolume();
        s.addNoise = global->getAudioAddNoise();
        s.meterFloor = global->getUvmeterMinimum();
        s.meterFall = global->getUvmeterFall() * 0.001;
        s.meterCalibration = global->getUvmeterCalibration();
        s.overThreshold = global->getUvmeterOvrTreshold();
        s.meterInterval = global->getUvmeterMinimumUpdateInterval();
        s.channelMode = global->getAudioMonoMode();
    }
    if (s.rate <= 0)
        s.rate = 44100;
    if (s.channels <= 0)
        s.channels = 2;
    return s;
}

void MixerCommander::initialize()
{
    ShowInitializingProgressCmd progress(QString("Initialize Mixer"));
    root()->execCommand(&progress);
    InitAudio();
    MutexLocker lock(m_lock);
    m_rate = 44100;
    m_channels = 2;
    m_sampleFormat = SampleS16Le;
    m_addNoise = true;
    if (m_buffer)
        std::fill(m_buffer, m_buffer + m_bufferLength, 0);
    for (int c = 0; c < maxChannels; ++c) {
        m_enabled[c] = false;
        m_positions[c] = 0;
    }
    m_frameNumber = 0;
    CommandTarget::initialize();
}

void MixerCommander::InitAudio()
{
    log("MixerCommander::InitAudio() Enter");
    MutexLocker lock(m_lock);
    for (int c = 0; c < maxChannels; ++c) {
        m_positions[c] = 0;
        m_enabled[c] = false;
        m_convertors[c].reset();
    }
    m_emitted = 0;
    if (!m_buffer) {
        int length = 4 * readSettings().bufferSamplesPerSecond;
        if (length < 1)
            length = 176400;
        m_buffer = new (std::nothrow) int32_t[length]();
        m_bufferLength = m_buffer ? length : 0;
    }
    log("MixerCommander::InitAudio() Leave");
}

AudioFrameConvertor* MixerCommander::makeConvertor(int channelMode) const
{
    return new AudioFrameConvertor(SampleS16Le, m_rate, m_channels, channelMode, audio_env::allocator(), true,
                                   m_meterFloor, m_meterFall, m_meterCalibration);
}

void MixerCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("MixerCommander::OnStartCommandPacket");
    {
        MutexLocker lock(m_lock);
        const Settings s = readSettings();
        m_rate = s.rate;
        m_channels = s.channels;
        m_masterGain = s.masterGain;
        m_sampleFormat = SampleS16Le;
        m_addNoise = s.addNoise;
        m_meterFloor = s.meterFloor;
        m_meterFall = s.meterFall;
        m_meterCalibration = s.meterCalibration;
        m_overThreshold = s.overThreshold;
        m_meterInterval = s.meterInterval;
        m_channelMode = s.channelMode;
        m_output.reset(makeConvertor(0));
        delete[] m_buffer;
        m_buffer = nullptr;
        m_bufferLength = 0;
        // A channel that its grabber announced before this marker came keeps its place: the
        // grabber runs on another thread and announces its devices once, so it is not asked
        // again. Its convertor is made anew for the settings of this start.
        for (int c = 0; c < maxChannels; ++c) {
            m_convertors[c].reset(m_enabled[c] ? makeConvertor(m_channelMode) : nullptr);
            m_positions[c] = 0;
        }
        m_lastOverflowLog = m_lastRestartCheck = m_skippedTime = 0.0;
        m_frameNumber = 0;
        m_emitted = 0;
        m_mixerStarted = true;
    }
    CommandTarget::OnStartCommandPacket(packet);
}

void MixerCommander::enableChannel(int c)
{
    MutexLocker lock(m_lock);
    if (c < 0 || c >= maxChannels) {
        logf1("MixerCommander:: Cant enable audio channel %d", c);
        return;
    }
    if (m_enabled[c])
        logf1("MixerCommander:: Audio channel already activated %d", c);
    m_enabled[c] = true;
    m_lastDelivery[c] = clock().getTime();
    m_delivered[c] = false;
    m_convertors[c].reset(makeConvertor(m_channelMode));
    logf1("MixerCommander:: Audio channel activated [%d]", c);
}

void MixerCommander::disableChannel(int c)
{
    MutexLocker lock(m_lock);
    if (c < 0 || c >= maxChannels) {
        logf1("MixerCommander:: Cant disable audio channel %d", c);
        return;
    }
    if (!m_enabled[c])
        logf1("MixerCommander:: Audio channel already disabled %d", c);
    m_enabled[c] = false;
    m_convertors[c].reset();
    logf1("MixerCommander:: Audio channel disables [%d]", c);
}

void MixerCommander::on(const AudioMixerSettingsCmd&)
{
    InitAudio();
}

void MixerCommander::on(const SetVolAudioMixerCmd& c)
{
    MutexLocker lock(m_lock);
    m_masterGain = c.volume;
    m_mute = c.mute != 0;
}

void MixerCommander::on(const SetMonoModeCmd& c)
{
    MutexLocker lock(m_lock);
    m_channelMode = c.mode;
    for (auto& conv : m_convertors)
        if (conv)
            conv->setChannelMode(m_channelMode);
}

void MixerCommander::on(const EnableAudioDeviceMixerCmd& c)
{
    enableChannel(c.sourceId);
}

void MixerCommander::on(const DisableAudioDeviceMixerCmd& c)
{
    disableChannel(c.sourceId);
}

void MixerCommander::postMeter(AudioFrameConvertor& conv, int channel, int sourceChannels, bool mute)
{
    auto* cmd = new AudioMixerUvMeterValueCmd;
    cmd->sourceId = channel;
    cmd->peakLeft = conv.channelPeak(0);
    cmd->peakRight = conv.channelPeak(1);
    cmd->levelLeft = conv.channelLevel(0);
    cmd->levelRight = conv.channelLevel(1);
    cmd->channels = sourceChannels;
    cmd->overloadLeft = conv.channelOverCount(0) >= m_overThreshold;
    cmd->overloadRight = conv.channelOverCount(1) >= m_overThreshold;
    cmd->muted = mute;
    CommandTarget::post(cmd);
}

AudioFrame* MixerCommander::convertForChannel(AudioFrame* frame)
{
    const int c = frame->sourceId;
    if (c < 0 || c >= maxChannels) {
        log("MixerCommander::ConvertAudioFrame Invalid audio frame number");
        delete frame;
        return nullptr;
    }
    AudioFrameConvertor* conv = m_convertors[c].get();
    if (!conv) {
        logf1("MixerCommander::ConvertAudioFrame Invalid audio frame number (Bad channel number processor %d)", c);
        delete frame;
        return nullptr;
    }
    const int sourceChannels = frame->channels;
    const bool mute = frame->mute != 0;
    AudioFrame* out = conv->convert(frame);
    const double now = clock().getTime();
    if (out && now - conv->getLastUpdateTime() >= m_meterInterval) {
        conv->setLastUpdateTime(now);
        postMeter(*conv, c, sourceChannels, mute);
    }
    return out;
}

void MixerCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (!packet)
        return;
    if (dropUnlessStarted(packet, name()))
        return;
    if (inPin == VideoPin || packet->type != Packet::Audio) {
        sendPacket(packet, inPin);
        return;
    }
    if (inPin != AudioPin) {
        delete packet;
        return;
    }
    AudioFrame* mixed = nullptr;
    {
        MutexLocker lock(m_lock);
        AudioFrame* frame = convertForChannel(static_cast<AudioFrame*>(packet));
        if (!frame)
            return;
        mixed = mix(frame, frame->sourceId);
        if (frame->sourceId >= 0 && frame->sourceId < maxChannels && m_enabled[frame->sourceId]) {
            m_lastDelivery[frame->sourceId] = clock().getTime();
            m_delivered[frame->sourceId] = true;
        }
        delete frame;
        if (mixed && m_output) {
            const int sourceChannels = mixed->channels;
            mixed->gain = m_masterGain;
            mixed->mute = m_mute ? 1 : 0;
            mixed = m_output->convert(mixed);
            const double now = clock().getTime();
            if (mixed && now - m_output->getLastUpdateTime() >= m_meterInterval) {
                m_output->setLastUpdateTime(now);
                postMeter(*m_output, mixSourceId, sourceChannels, m_mute);
            }
            // every sample of the block gets its noise, all channels
            if (mixed && m_addNoise && mixed->sampleFormat == SampleS16Le)
                addDitherNoise(reinterpret_cast<int16_t*>(mixed->data), mixed->length / 2);
        }
    }
    if (mixed)
        sendPacket(mixed, AudioPin);
}

AudioFrame* MixerCommander::mix(AudioFrame* f, int c)
{
    if (c < 0 || c >= maxChannels) {
        log("MixerCommander::MixAudio Invalid audio frame number");
        return nullptr;
    }
    if (!m_enabled[c]) {
        logf1("MixerCommander::MixAudio Invalid audio frame number (Bad channel number initialization %d)", c);
        return nullptr;
    }
    if (!f->data || f->length <= 0 || f->sampleCount <= 0) {
        log("MixerCommander::MixAudio Invalid audio data");
        return nullptr;
    }
    const int64_t rate = m_rate, channels = m_channels;
    int64_t p = static_cast<int64_t>(f->timeStamp * rate / 1000.0) * channels;
    p -= p % 2;
    const int64_t q = m_positions[c];
    if (q != 0 && std::llabs(p - q) < rate / 40)
        p = q;
    int64_t skip = 0;
    if (p < 0) {
        skip = -p;
        p = 0;
    }
    // the part before the emitted point is gone already: drop it rather than lay it twice
    if (p < m_emitted) {
        skip += m_emitted - p;
        p = m_emitted;
    }
    const int64_t available = std::min<int64_t>(f->sampleCount * channels, f->length / 2);
    int64_t o = p - m_emitted;
    int64_t n = available - skip;
    if (n < 0)
        n = 0;
    if (o + n > m_bufferLength) {
        int64_t newLength = std::max(o + 2 * n, static_cast<int64_t>(m_bufferLength) + n);
        if (newLength <= 0 || newLength > maxBufferLength) {
            logf2("MixerCommander::MixAudio Invalid resizing size %i (audio ID: %i)", static_cast<int>(newLength), c);
            newLength = maxBufferLength;
            n = std::max<int64_t>(0, maxBufferLength - o);
        }
        logf4("MixerCommander::MixAudio Resize buffer %i to %i (dest_samples_count %d)(audio ID: %i)", m_bufferLength,
              static_cast<int>(newLength), static_cast<int>(n), c);
        auto* grown = new (std::nothrow) int32_t[newLength]();
        if (!grown) {
            log("MixerCommander::MixAudio Invalid Resize buffer");
            delete[] m_buffer;
            m_buffer = nullptr;
            m_bufferLength = 0;
            return nullptr;
        }
        if (m_buffer)
            std::memcpy(grown, m_buffer, sizeof(int32_t) * m_bufferLength);
        delete[] m_buffer;
        m_buffer = grown;
        m_bufferLength = static_cast<int>(newLength);
    }
    if (o > m_bufferLength)
        o = m_bufferLength;
    if (o + n > m_bufferLength)
        n = m_bufferLength - o;
    const auto* s = reinterpret_cast<const int16_t*>(f->data) + skip;
    int32_t* d = m_buffer + o;
    for (int64_t i = 0; i < n; ++i)
        d[i] += s[i];
    m_positions[c] = p + n;

    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    for (int k = 0; k < maxChannels; ++k)
        if (m_enabled[k]) {
            lowest = std::min(lowest, m_positions[k]);
            highest = std::max(highest, m_positions[k]);
        }
    const int64_t lag = rate * channels / 30;
    if (highest - m_emitted - lag > 5 * rate) {
        int64_t e = 2 * (highest - m_emitted - lag - 5 * rate);
        e = std::min(e, (highest - m_emitted - lag) / 2);
        e -= e % 2;
        const double now = clock().getTime();
        if (now - m_lastOverflowLog > 10000.0) {
            logf2("Mixer commander overflow %d samples (on channel %i)", static_cast<int>(e), c);
            m_lastOverflowLog = now;
        }
        m_skippedTime += static_cast<double>(e) * 1000.0 / rate;
        for (int k = 0; k < maxChannels; ++k)
            if (m_positions[k] < m_emitted + e)
                m_positions[k] = m_emitted + e;
        if (now - m_lastRestartCheck > 20000.0) {
            m_lastRestartCheck = now;
            if (m_skippedTime > 2000.0 && m_mixerStarted) {
                log("MixerCommander: Audio source have to be restarted");
                for (int k = 0; k < maxChannels; ++k)
                    if (m_enabled[k])
                        logf2("     [%i] %d", k, static_cast<int>(m_positions[k]));
                CommandTarget::post(new WriteStatsToLogCmd);
                CommandTarget::post(new RestartAudioDevicesCmd);
                m_skippedTime = 0.0;
                return nullptr;
            }
        }
        if (e >= lag)
            return emitSamples(e);
        return nullptr;
    }
    if (lowest - m_emitted - lag >= lag)
        return emitSamples(lowest - m_emitted - lag);
    return nullptr;
}

AudioFrame* MixerCommander::emitSamples(int64_t k)
{
    if (k > m_bufferLength)
        k = m_bufferLength;
    k -= k % m_channels;
    if (k <= 0)
        return nullptr;
    auto* frame = new AudioFrame(static_cast<int>(k * 2), m_frameNumber, audio_env::allocator());
    if (frame->length < k * 2) {
        delete frame;
        return nullptr;
    }
    auto* out = reinterpret_cast<int16_t*>(frame->data);
    for (int64_t i = 0; i < k; ++i) {
        const int32_t v = m_buffer[i];
        out[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
    std::memmove(m_buffer, m_buffer + k, sizeof(int32_t) * (m_bufferLength - k));
    std::fill(m_buffer + (m_bufferLength - k), m_buffer + m_bufferLength, 0);
    frame->sampleFormat = SampleS16Le;
    frame->sampleRate = m_rate;
    frame->channels = m_channels;
    frame->sourceId = mixSourceId;
    frame->sampleCount = k / m_channels;
    frame->timeStamp = static_cast<double>(m_emitted / m_channels) * 1000.0 / m_rate;
    frame->samplePosition = m_emitted / m_channels;
    frame->gain = m_masterGain;
    frame->mute = m_mute ? 1 : 0;
    m_emitted += k;
    ++m_frameNumber;
    return frame;
}

void MixerCommander::sendRest()
{
    AudioFrame* rest = nullptr;
    {
        MutexLocker lock(m_lock);
        int64_t highest = 0;
        for (int k = 0; k < maxChannels; ++k)
            if (m_enabled[k])
                highest = std::max(highest, m_positions[k]);
        for (int k = 0; k < maxChannels; ++k) {
            m_enabled[k] = false;
            m_convertors[k].reset();
        }
        if (highest > 0) {
            logf1("MixerCommander::OnStopCommandPacket Send rest Mixer audio (%d)", static_cast<int>(highest - m_emitted));
            if (highest - m_emitted > 100)
                rest = emitSamples(highest - m_emitted);
        }
    }
    if (rest)
        sendPacket(rest, AudioPin);
}

void MixerCommander::ReceiveCommandPacket(CommandPacket* packet, int inPin)
{
    if (packet && packet->kind == CommandPacket::AudioLast) {
        log("MixerCommander:: Receive CMD_AUDIO_LAST command!");
        sendRest();
        delete packet;
        return;
    }
    CommandTarget::ReceiveCommandPacket(packet, inPin);
}

void MixerCommander::OnStopCommandPacket()
{
    log("MixerCommander::OnStopCommandPacket");
    sendRest();
    {
        MutexLocker lock(m_lock);
        m_output.reset();
        m_mixerStarted = false;
    }
    CommandTarget::OnStopCommandPacket();
}
