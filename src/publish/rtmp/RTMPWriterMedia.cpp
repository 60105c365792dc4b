// The packet side of RTMPWriterCommander: FLV audio and video bodies, the sequence headers once
// per connection, the flush after each picture and the periodic one with the bit-rate
// measurement, and the optional CSV log.
#include "publish/rtmp/RTMPWriterCommander.h"

#include "core/AudioFrame.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "os/UserPaths.h"
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProto.h"
#include "publish/rtmp/RtmpStream.h"

#include <QString>

#include <cmath>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

int aacFrequencyIndex(int rate)
{
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    for (int i = 0; i < 13; ++i)
        if (rates[i] == rate)
            return i;
    return 4;
}

int flvRateCode(int rate)
{
    switch (rate) {
    case 11025: return 1;
    case 22050: return 2;
    case 44100:
    case 48000:
    case 96000: return 3;
    default: return 0;
    }
}

int flvSoundFormat(int codec)
{
    switch (codec) {
    case AudioFrame::Mp3: return 2;
    case AudioFrame::Adpcm: return 1;
    case AudioFrame::Nellymoser: return 6;
    default: return 0;
    }
}

} // namespace

// The AudioSpecificConfig of AAC LC at the frame's rate and channel count, as two bytes.
uint16_t aacAudioSpecificConfig(int sampleRate, int channels)
{
    return static_cast<uint16_t>((2 << 11) | (aacFrequencyIndex(sampleRate) << 7) | ((channels & 15) << 3));
}

// The FLV audio header byte of a codec other than AAC.
uint8_t flvAudioHeaderByte(int codec, int sampleRate, int channels)
{
    return static_cast<uint8_t>((flvSoundFormat(codec) << 4) | (flvRateCode(sampleRate) << 2) | 0x02 |
                                (channels == 2 ? 1 : 0));
}

void RTMPWriterCommander::holdVideoUntilKeyFrame()
{
    m_waitKeyFrame = true;
    if (m_keyFrameRequest)
        m_keyFrameRequest(m_profileLevel.load());
}

int64_t RTMPWriterCommander::messageTime(const Packet& packet) const
{
    const int64_t t = static_cast<int64_t>(packet.timeStamp) - m_timeBaseMs;
    return t < 0 ? 0 : t;
}

void RTMPWriterCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (!packet)
        return;
    if (dropUnlessStarted(packet, "RTMPWriterCommander"))
        return;
    if (m_linkLost && m_reconnectRequested)
        reconnectInPlace(*packet);

    const bool video = inPin == VideoPin && packet->type == Packet::Video;
    const bool audio = inPin == AudioPin && packet->type == Packet::Audio;
    if (packet->dropMark) {
        // Frames after a drop refer to pictures the server never got: wait for a key frame.
        if (video)
            holdVideoUntilKeyFrame();
    } else {
        flushAndMeasure();
        if (m_connected && m_stream) {
            if (!m_timeBaseSet) {
                // Times on the wire start at the broadcast's first packet.
                m_timeBaseMs = static_cast<int64_t>(packet->timeStamp);
                m_timeBaseSet = true;
            }
            if (video || audio)
                waitForIngest(packet->timeStamp);
            if (video) {
                // A viewer can show a picture only once all of it has come: on a transport whose
                // flush is one write, the picture and the sound gathered before it leave now, not
                // at the next flush interval.
                sendVideo(static_cast<VideoFrame&>(*packet));
                if (m_stream->proto() && !m_stream->proto()->flushWaitsForServer())
                    flushStream();
            } else if (audio && !m_soundWaitsForPicture)
                sendAudio(static_cast<AudioFrame&>(*packet));
        }
    }
    sendPacket(packet, inPin);
}

void RTMPWriterCommander::flushAndMeasure()
{
    const double now = nowMs();
    if (!m_stream || now - m_lastFlushMs <= m_flushIntervalMs)
        return;
    flushStream();
    {
        std::lock_guard lock(m_bitrateMutex);
        double average = 0.0;
        m_stream->measureBandwidth(average, m_intervalKbps);
    }
    followShowRate();
    m_lastFlushMs = nowMs();
}

void RTMPWriterCommander::followShowRate()
{
    // The level's bitrates are the most the encoders make: a still picture makes a fraction of
    // them, and a window of the level's second would then be many seconds of the show.
    const uint32_t window = m_stream->acknowledgementWindow();
    const double kbps = intervalKbps();
    if (!m_connected || window == 0 || kbps <= 0.0)
        return;
    const uint32_t wanted = acknowledgementWindowFor(kbps);
    if (wanted < window / 2 || wanted > window * 2)
        m_stream->changeAcknowledgementWindow(wanted);
}

void RTMPWriterCommander::flushStream()
{
    if (!m_stream->flushOutput() && m_connected && m_stream->proto() && m_stream->proto()->failed()) {
        log("RTMPWriterCommander: flush failed, link lost");
        markLinkLost();
    }
    followConfirmed();
}

void RTMPWriterCommander::waitForIngest(double mediaTime)
{
    RtmpProto* proto = m_stream ? m_stream->proto() : nullptr;
    auto waiting = [&] { return proto->bytesFlushed() - m_stream->bytesReceivedByIngest(); };
    if (!proto || waiting() <= 0)
        return;
    double confirmed = m_confirmed.mediaTime();
    double progressAt = nowMs();
    while (!m_aborted && !proto->failed()) {
        followConfirmed();
        const double now = m_confirmed.mediaTime();
        if (now < 0.0 || mediaTime - now <= kQueuedMediaMs || waiting() <= 0)
            return;
        if (now != confirmed) {
            confirmed = now;
            progressAt = nowMs();
        } else if (nowMs() - progressAt > proto->timeoutMs()) {
            return; // the send's own stall check decides about the link
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The ingest's Acknowledgements come in while the writer waits.
        m_stream->readControl();
    }
}

void RTMPWriterCommander::followConfirmed()
{
    if (m_stream && m_stream->proto())
        m_confirmed.confirm(m_stream->bytesReceivedByIngest());
}

void RTMPWriterCommander::markLinkLost()
{
    CommandTarget::post(new NotifyConnectionLostCmd(m_profileLevel.load()));
    m_connected = false;
    m_linkLost = true;
    if (m_linkLostSinceMs < 0.0)
        m_linkLostSinceMs = nowMs();
}

double RTMPWriterCommander::peerSilentMs()
{
    std::lock_guard lock(m_streamMutex);
    return m_stream ? m_stream->peerSilentMs() : 0.0;
}

bool RTMPWriterCommander::sendMedia(RtmpPacketObjectRaw& message, const char* csvType)
{
    message.streamId = static_cast<uint32_t>(m_stream->getStreamId());
    const bool ok = m_stream->RtmpSendObject(message);
    writeCsv(csvType, message);
    if (const RtmpProto* proto = ok ? m_stream->proto() : nullptr) {
        m_confirmed.sent(proto->bytesFlushed() + proto->used(), static_cast<double>(message.absoluteTime + m_timeBaseMs));
        followConfirmed();
    }
    return ok;
}

void RTMPWriterCommander::sendVideo(VideoFrame& frame)
{
    if (frame.pixelFormat != PixelH264VSOFTS || frame.length <= 0 || !frame.data)
        return;
    const bool key = frame.isEncodedKeyFrame();
    if (m_waitKeyFrame) {
        if (!key)
            return;
        m_waitKeyFrame = false;
    }
    if (!m_avcHeaderSent) {
        std::lock_guard lock(m_avcMutex);
        if (!m_avcConfig.empty()) {
            const int n = static_cast<int>(m_avcConfig.size());
            logf1("RTMP: send Avcc (%d) bytes", n);
            RtmpPacketObjectVideo header;
            header.chunkStreamId = 6;
            if (header.allocateBody(n + 5)) {
                const uint8_t prefix[5] = {0x17, 0x00, 0, 0, 0};
                std::memcpy(header.body(), prefix, 5);
                std::memcpy(header.body() + 5, m_avcConfig.data(), m_avcConfig.size());
                header.length = n + 5;
                header.absoluteTime = messageTime(frame);
                sendMedia(header, "VavcC");
            }
        }
        m_avcHeaderSent = true;
    }
    if (frame.length > kMaxMessageBody - 5) {
        logf1("RTMPWriterCommander: video frame of %d bytes does not fit one RTMP message, not sent", frame.length);
        return;
    }
    const int need = frame.length + 5;
    if (m_videoMessage->bodyCapacity() < need && !m_videoMessage->allocateBody(need)) {
        logf1("RTMPWriterCommander: no memory for a video message of %d bytes, frame not sent", need);
        return;
    }
    uint8_t* body = m_videoMessage->body();
    body[0] = key ? 0x17 : 0x27;
    body[1] = 0x01;
    body[2] = body[3] = body[4] = 0;
    std::memcpy(body + 5, frame.data, static_cast<size_t>(frame.length));
    m_videoMessage->length = need;
    m_videoMessage->absoluteTime = messageTime(frame);
    if (!sendMedia(*m_videoMessage, "Video")) {
        markLinkLost();
        return;
    }
    m_soundWaitsForPicture = false;
    if (m_lastAudioSent >= 0.0) {
        const double apart = std::fabs(frame.timeStamp - m_lastAudioSent);
        const double closest = m_closestApartMs.load();
        if (closest < 0.0 || apart < closest)
            m_closestApartMs = apart;
    }
}

void RTMPWriterCommander::sendAudio(AudioFrame& frame)
{
    if (frame.length <= 0 || !frame.data)
        return;
    if (frame.length > kMaxMessageBody - 2) {
        logf1("RTMPWriterCommander: audio frame of %d bytes does not fit one RTMP message, not sent", frame.length);
        return;
    }
    const int need = frame.length + 2;
    if (m_audioMessage->bodyCapacity() < need && !m_audioMessage->allocateBody(need)) {
        logf1("RTMPWriterCommander: no memory for an audio message of %d bytes, frame not sent", need);
        return;
    }
    uint8_t* body = m_audioMessage->body();
    int offset;
    if (frame.codec == AudioFrame::Aac) {
        if (!m_aacHeaderSent) {
            RtmpPacketObjectAudio header;
            header.chunkStreamId = 5;
            header.allocateBody(4);
            const uint16_t config = aacAudioSpecificConfig(frame.sampleRate, frame.channels);
            const uint8_t bytes[4] = {0xAF, 0x00, static_cast<uint8_t>(config >> 8), static_cast<uint8_t>(config)};
            std::memcpy(header.body(), bytes, 4);
            header.length = 4;
            header.absoluteTime = messageTime(frame);
            sendMedia(header, "Amp4a");
            m_aacHeaderSent = true;
        }
        body[0] = 0xAF;
        body[1] = 0x01;
        offset = 2;
    } else {
        body[0] = flvAudioHeaderByte(frame.codec, frame.sampleRate, frame.channels);
        offset = 1;
    }
    std::memcpy(body + offset, frame.data, static_cast<size_t>(frame.length));
    m_audioMessage->length = frame.length + offset;
    m_audioMessage->absoluteTime = messageTime(frame);
    if (!sendMedia(*m_audioMessage, "Audio"))
        markLinkLost();
    else
        m_lastAudioSent = frame.timeStamp;
}

void RTMPWriterCommander::openCsv()
{
    closeCsv();
    settings::QuorvanSettings* root = settingsRoot();
    std::string name = getUserDataFolder().toStdString() + "rtmp";
    if (root && settings::QuorvanSettings::isMultiStreamLevel(root->getCurrentLevel()))
        name += settings::levelSuffix(m_profileLevel.load());
    name += ".csv";
    m_csvFile = std::fopen(name.c_str(), "w");
    if (!m_csvFile) {
        logf1("RTMPWriterCommander: cannot open %s", name);
        return;
    }
    std::fputs("Type;Size;Time;Delta\n", m_csvFile);
}

void RTMPWriterCommander::closeCsv()
{
    if (m_csvFile)
        std::fclose(m_csvFile);
    m_csvFile = nullptr;
}

void RTMPWriterCommander::writeCsv(const char* type, const RtmpPacketObjectRaw& message)
{
    if (!m_csvFile)
        return;
    std::fprintf(m_csvFile, "%s;%.6d;%.6d;%d\n", type, message.length,
                 static_cast<int>(static_cast<uint32_t>(message.absoluteTime)), static_cast<int>(message.timeField));
}
