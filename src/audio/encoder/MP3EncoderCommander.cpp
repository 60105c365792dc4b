#include "audio/encoder/MP3EncoderCommander.h"

#include "audio/RawAudioDumpPath.h"

#include "audio/AudioFrameConvertor.h"
#include "publish/h264/CodecEnvironment.h"

#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/SampleFormat.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/TextHelpers.h"

#include <atomic>
#include <cstdio>
#include <cstring>

struct MP3EncoderCommander::Handled : CommandList<Traced<SetStopTimePointFromSourceCmd>> {};

MP3EncoderCommander::MP3EncoderCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kCommanderKind);
}

MP3EncoderCommander::~MP3EncoderCommander()
{
    m_encoder.release();
    delete m_convertor;
}

void MP3EncoderCommander::initialize()
{
    ShowInitializingProgressCmd progress(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Mp3 Encoder")));
    root()->execCommand(&progress);
    m_inputBuffer.assign(65536, 0);
    m_encoder = AacEncoderPtr::create();
    m_encoder.setCommandTarget(this);
    int channels = m_channels, bits = m_bitsPerSample, rate = m_sampleRate, bitrate = m_bitrate;
    if (settings::QuorvanSettings* root = codec_env::settingsRoot()) {
        if (auto general = root->getCurrentGeneralSettings()) {
            channels = general->getAudioNumChannels();
            bits = general->getAudioBitsPerSample();
            rate = general->getAudioSamplesPerSeconds();
            bitrate = general->getAudioBitrate();
        }
        if (auto global = root->getGlobalSettings())
            m_rawDumpPath = rawAudioDumpPath(global->getSaveRawAAc());
    }
    m_encoder.setEncoderParams(channels, bits, rate, bitrate);
    CommandTarget::initialize();
}

void MP3EncoderCommander::on(const SetStopTimePointFromSourceCmd& c)
{
    const double cutTime = c.timeMs;
    m_cutTime.store(cutTime, std::memory_order_relaxed);
    m_cut.store(true, std::memory_order_release);
    logf1("MP3EncoderCommander:: Cutting frame time %.2f", cutTime);
}

void MP3EncoderCommander::OnStartCommandPacket(CommandPacket* packet)
{
    CommandTarget::OnStartCommandPacket(packet);
    const int p = packet ? packet->profileIndex : m_profileIndex;
    logf1("MP3EncoderCommander::StartBroadcast (%s)", settings::levelDisplayName(p));
    CommandTarget::post(
        new ShowStartingProgressCmd(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Starting Audio Encoder"))));
    m_profileIndex = p;
    settings::QuorvanSettings* root = codec_env::settingsRoot();
    if (root)
        if (auto general = root->getGeneralSettings(p)) {
            m_sampleRate = general->getAudioSamplesPerSeconds();
            m_channels = general->getAudioNumChannels();
            m_bitrate = general->getAudioBitrate();
        }
    m_bitsPerSample = 16;
    delete m_convertor;
    m_convertor = new AudioFrameConvertor(SampleS16Le, m_sampleRate, m_channels, 0, codec_env::allocator(), false,
                                          -90.0, 140.0, 18.0);
    m_cut.store(false, std::memory_order_relaxed);
    m_cutTime.store(0.0, std::memory_order_relaxed);
    m_bufferedFrames = 0;
    m_inputFill = 0;
    m_framesReceived = 0;
    m_consumedFrames = 0;
    m_aacFramesMade = 0;
    m_nextAacPosition = 0;
    m_skipFirst = 0;
    m_leadingSilence = 0;
    if (root)
        if (auto global = root->getGlobalSettings()) {
            m_skipFirst = global->getFileWriterSkipAudio();
            m_leadingSilence = global->getFileWriterSkipAudioCorrection();
        }
    logf1("MP3EncoderCommander:: Skip First %d aac frames", m_skipFirst);
    if (!m_rawDumpPath.empty())
        std::remove(m_rawDumpPath.c_str());
    if (!m_encoder)
        m_encoder = AacEncoderPtr::create();
    m_encoder.setCommandTarget(this);
    m_encoder.setEncoderParams(m_channels, 16, m_sampleRate, m_bitrate);
    if (!m_encoder.Initialize()) {
        // The show cannot carry sound: said as the sound's fault, not left to look like the network's.
        logf3("MP3EncoderCommander: Error. The sound encoder cannot start (%d Hz, %d channels, %d kbit/s)",
              m_sampleRate, m_channels, m_bitrate);
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::AudioEncoderInit));
    }
    m_encoded.resize(static_cast<size_t>(m_channels > 0 ? m_channels : 1) * 2048 * 2);
    m_running = true;
}

void MP3EncoderCommander::appendFrame(const AudioFrame& frame, int bytes)
{
    const int frameBytes = m_channels * 2;
    // Leading silence is whole sample frames, so left and right stay where they belong.
    int silence = 0;
    if (m_framesReceived == 0 && m_leadingSilence > 0) {
        silence = m_leadingSilence * frame.channels;
        silence -= silence % frameBytes;
    }
    const size_t need = static_cast<size_t>(m_inputFill) + silence + bytes + 2048;
    if (need >= m_inputBuffer.size())
        m_inputBuffer.resize(std::max(m_inputBuffer.size(), static_cast<size_t>(m_inputFill) + silence + 2 * bytes + 2048));
    if (silence > 0) {
        std::memset(m_inputBuffer.data() + m_inputFill, 0, static_cast<size_t>(silence));
        m_inputFill += silence;
    }
    std::memcpy(m_inputBuffer.data() + m_inputFill, frame.data, static_cast<size_t>(bytes));
    m_inputFill += bytes;
    m_bufferedFrames += bytes / (m_bitsPerSample * m_channels / 8);
}

void MP3EncoderCommander::sendAac(int bytes, const AudioFrame& like, int64_t position)
{
    auto* out = new AudioFrame(bytes, like.tag, codec_env::allocator());
    if (bytes > 0 && out->data)
        std::memcpy(out->data, m_encoded.data(), static_cast<size_t>(bytes));
    out->profileIndex = like.profileIndex;
    out->channels = m_channels;
    out->sampleRate = m_sampleRate;
    out->deviceTime = like.deviceTime;
    out->secondTime = like.secondTime;
    out->sourceId = like.sourceId;
    out->gain = like.gain;
    out->sampleCount = 1;
    out->samplePosition = position;
    out->timeStamp = static_cast<double>(position) * 1000.0 / m_sampleRate;
    out->codec = AudioFrame::Aac;
    m_nextAacPosition = position + kChunkFrames;
    if (++m_aacFramesMade <= m_skipFirst)
        delete out;
    else
        sendPacket(out, StreamPin);
}

int MP3EncoderCommander::encodeChunks(const AudioFrame& frame, int64_t base)
{
    const int chunk = m_channels * 2048;
    int offset = 0;
    while (m_inputFill - offset >= chunk) {
        const int64_t position = base + offset / (2 * m_channels);
        int n = static_cast<int>(m_encoded.size());
        double unused = 0;
        const int bytes = m_encoder.EncodeSample(m_inputBuffer.data() + offset, chunk, m_encoded.data(), &n, &unused);
        sendAac(bytes, frame, position);
        offset += chunk;
    }
    return offset;
}

void MP3EncoderCommander::ReceivePacket(Packet* packet, int)
{
    if (!packet)
        return;
    if (m_cut.load(std::memory_order_acquire)) {
        if (m_cutTime.load(std::memory_order_relaxed) <= packet->timeStamp) {
            delete packet;
            return;
        }
    }
    if (!m_running || packet->type != Packet::Audio || m_channels <= 0 || m_sampleRate <= 0) {
        delete packet;
        return;
    }
    auto* frame = static_cast<AudioFrame*>(packet);
    if (!m_rawDumpPath.empty() && frame->data && frame->length > 0) {
        if (FILE* f = std::fopen(m_rawDumpPath.c_str(), "ab")) {
            std::fwrite(frame->data, 1, static_cast<size_t>(frame->length), f);
            std::fclose(f);
        }
    }
    if (frame->channels != m_channels || frame->sampleRate != m_sampleRate || frame->sampleFormat != SampleS16Le) {
        if (!m_convertor) {
            delete frame;
            return;
        }
        frame = m_convertor->convert(frame);
        if (!frame)
            return;
    }
    // Whole sample frames only: a stray byte would shift every later sample.
    const int frameBytes = m_channels * 2;
    const int bytes = frame->data ? frame->length - frame->length % frameBytes : 0;
    if (bytes != frame->length && !m_partialFrameLogged) {
        m_partialFrameLogged = true;
        logf2("MP3EncoderCommander:: audio frame of %d bytes is not whole %d-byte sample frames; the rest is dropped",
              frame->length, frameBytes);
    }
    const int64_t base = frame->samplePosition - m_bufferedFrames;
    appendFrame(*frame, bytes);
    const int consumed = encodeChunks(*frame, base);
    if (consumed > 0) {
        std::memmove(m_inputBuffer.data(), m_inputBuffer.data() + consumed, static_cast<size_t>(m_inputFill - consumed));
        m_inputFill -= consumed;
        const int frames = consumed / frameBytes;
        m_bufferedFrames -= frames;
        m_consumedFrames += frames;
    }
    delete frame;
    ++m_framesReceived;
}

void MP3EncoderCommander::drainEncoder()
{
    // The encoder holds its last units back for its delay; they follow the last chunk's, 1024
    // frames apart, before the stop marker goes on.
    AudioFrame like(0, 0, nullptr);
    like.profileIndex = m_profileIndex;
    int64_t position = m_nextAacPosition;
    int drained = 0;
    for (;;) {
        int n = static_cast<int>(m_encoded.size());
        double unused = 0;
        const int bytes = m_encoder.Drain(m_encoded.data(), &n, &unused);
        if (bytes <= 0)
            break;
        sendAac(bytes, like, position);
        position += kChunkFrames;
        ++drained;
    }
    logf1("MP3EncoderCommander:: %d aac frames drained at the stop", drained);
}

void MP3EncoderCommander::OnStopCommandPacket()
{
    CommandTarget::OnStopCommandPacket();
    log("MP3EncoderCommander::OnStopCommandPacket() enter");
    if (m_running && m_inputFill > 0 && m_channels > 0 && m_sampleRate > 0) {
        const int silence = m_channels * 2048 - m_inputFill;
        auto* flush = new AudioFrame(silence, 0, codec_env::allocator());
        if (flush->data) {
            std::memset(flush->data, 0, static_cast<size_t>(silence));
            flush->sampleFormat = SampleS16Le;
            flush->sampleRate = m_sampleRate;
            flush->channels = m_channels;
            flush->profileIndex = m_profileIndex;
            flush->samplePosition = m_consumedFrames + m_bufferedFrames;
            flush->timeStamp = static_cast<double>(flush->samplePosition) * 1000.0 / m_sampleRate;
            logf3("MP3EncoderCommander: Flush aac data (%d samples) %.2f %d", silence, flush->timeStamp,
                  static_cast<int>(flush->samplePosition));
            ReceivePacket(flush, 0);
        } else {
            delete flush;
        }
    }
    if (m_running && m_channels > 0 && m_sampleRate > 0)
        drainEncoder();
    m_running = false;
    m_encoder.Destroy();
    delete m_convertor;
    m_convertor = nullptr;
    log("MP3EncoderCommander::OnStopCommandPacket() leave");
}
