#pragma once

#include "core/CommandTarget.h"
#include "core/settings/QualityLevels.h"
#include "publish/rtmp/ConfirmedMediaTime.h"
#include "publish/rtmp/RtmpRefusal.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ConnectionLostReconnectCmd;
class ForceResetCommanderOnStuckCmd;
class GetPingTimeCmd;
class GetServerIpCmd;
class InitRTMPWriterCmd;
class RequestRtmpBitrateCmd;
class RtmpWriterUseAkamaiCmd;
class SendSpsPpsCmd;
class SetProfileLevelTypeCmd;
class SetQuorvanChannelCmd;
class SetStreamNameCmd;

class AudioFrame;
class RtmpPacketObjectAudio;
class RtmpPacketObjectRaw;
class RtmpPacketObjectVideo;
class RtmpProto;
class RtmpStream;
class VideoFrame;

namespace settings {
class QuorvanSettings;
}

// Publishes the encoded stream of one quality profile to an RTMP ingest point: composes the
// publishing address, connects with the fallbacks (RTMP on 1935, on 80, RTMPT on 80), sends
// every H.264 and audio packet as an RTMP message, repairs a lost link in place when asked, and
// passes every packet on unchanged. Start, Stop and packets run on the profile's mux thread;
// commands may come from any thread.
class RTMPWriterCommander : public CommandTarget {
public:
    // A text for the user, translated in the class's own context, "||" made a line break.
    static QString tr(const char* text);
    static constexpr CommanderKind kKind = CommanderKind::RtmpWriter;
    static constexpr int kBodyCapacity = 100000;
    static constexpr double kRestartPauseMs = 8000.0;
    // The port of the fall-backs (RTMP and RTMPT), whatever port the URL names.
    static constexpr uint32_t kFallbackPort = 80;
    // How long repairs in place go on after the link was lost before the broadcast stops
    // (code 1). An ingest restart, a Wi-Fi drop or a stale publisher that the server frees after
    // its own time-out all end well within it; the health monitor asks for a repair 10 s after
    // each failed one.
    static constexpr double kRepairWindowMs = 300000.0;
    // A connected link whose server has acknowledged none of the bytes waiting for it for longer
    // than this is in trouble: its bitrate no longer counts and the health status says so.
    static constexpr double kPeerSilenceTroubleMs = 2000.0;
    // What the system's send queue may hold of the show (ms of media) before the writer waits:
    // the rest of a slow link's backlog waits in the muxer's queue, whose drop rule bounds the
    // delay at the ingest.
    static constexpr double kQueuedMediaMs = 1000.0;
    // The Window Acknowledgement Size asked of the ingest: a second of the show's bytes at its
    // level's bitrates (kbit/s), at least kMinAcknowledgementWindow, so that what it has received
    // is known to within about a second.
    static constexpr uint32_t kMinAcknowledgementWindow = 64 * 1024;
    static uint32_t acknowledgementWindowFor(double showKbps);
    // The message length of an RTMP header has 24 bits.
    static constexpr int kMaxMessageBody = 0xFFFFFF;

    // settings: the settings root; null takes rtmpSettingsRoot().
    RTMPWriterCommander(CommandTarget* parent, const std::string& name, settings::QuorvanSettings* settings = nullptr);
    ~RTMPWriterCommander() override;

    struct Handled;
    void on(RequestRtmpBitrateCmd& request);
    void on(const InitRTMPWriterCmd& c);
    void on(const SendSpsPpsCmd& c);
    void on(const ForceResetCommanderOnStuckCmd&);
    void on(const ConnectionLostReconnectCmd&);
    void on(GetServerIpCmd& c);
    void on(GetPingTimeCmd& c);
    void on(const RtmpWriterUseAkamaiCmd& c);
    void on(const SetQuorvanChannelCmd& c);
    void on(const SetProfileLevelTypeCmd& c);
    void on(const SetStreamNameCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    bool connectWithFallback(bool atStart);
    // The transport of one connection attempt.
    enum class Transport : int { Tcp = 0, Http = 1 /* RTMPT */ };

    bool Connect(const std::string& url, const std::string& streamName, int port, Transport transport,
                 const std::string& serverKind, const std::string& user, const std::string& password);
    void createStreamObjects();
    // After an attempt: keeps its stream's refusal when it failed and none is kept yet.
    void keepRefusal(bool connected);
    void disconnect();
    // The application path appended to the ingest address at the Start.
    std::string composeApplicationPath();

    // The second line of the user's message after a start that a server refused (translated,
    // "||" as a line break), ending with the server's status code in parentheses when it gave
    // one; empty for no refusal.
    static QString refusalMessage(const RtmpRefusal& refusal);
    // The second line of the user's message when the server stayed out of reach for the whole
    // repair window: how long, that the broadcast has ended, and the server's own refusal when
    // the last repair met one.
    static QString outageMessage(double lostForMs, const RtmpRefusal& lastRefusal);

    static std::string urlHost(const std::string& url);
    static std::string urlApp(const std::string& url);

    // Asked for a key frame of the profile when video is held back until one comes (after a
    // connection and after dropped packets). Not set: video resumes at the encoder's next one.
    void setKeyFrameRequest(std::function<void(int profileLevel)> request) { m_keyFrameRequest = std::move(request); }

    bool isConnected() const { return m_connected.load(); }
    bool isLinkLost() const { return m_linkLost.load(); }
    bool isReconnectRequested() const { return m_reconnectRequested.load(); }
    int attempts() const { return m_attempts; }
    const std::string& serverUrl() const { return m_serverUrl; }
    const std::string& streamName() const { return m_streamName; }
    const std::string& channel() const { return m_channel; }
    int64_t timeBaseMs() const { return m_timeBaseMs; }
    int profileLevel() const { return m_profileLevel; }
    RtmpStream* stream() const { return m_stream.get(); }
    double intervalKbps();

protected:
    // Seams of the environment: the transport of one attempt, the built-in
    // ingest and render addresses, the program clock, the fall-backs' port (kFallbackPort), the
    // pause after a recent stop, the route's hardware address.
    virtual std::unique_ptr<RtmpProto> makeTransport(Transport transport);
    virtual std::string ingestUrl(bool testServer);
    virtual std::string renderUrl();
    virtual double nowMs() const;
    virtual uint32_t fallbackPort() const;
    virtual void pause(double ms);
    virtual std::string routeMacAddress(const std::string& host);

private:
    void sendVideo(VideoFrame& frame);
    void sendAudio(AudioFrame& frame);
    // Sends a message on the current stream; a failure marks the link lost (once).
    bool sendMedia(RtmpPacketObjectRaw& message, const char* csvType);
    void markLinkLost();
    // Sends the ingest a new acknowledgement window when the show's measured rate makes one
    // second of it far from the window (writer's thread).
    void followShowRate();
    // Follows the media time the server's side has confirmed receiving (writer's thread).
    void followConfirmed();
    // Waits while the system holds more than kQueuedMediaMs of the show that the ingest has not
    // received, before a message of the given media time is sent.
    void waitForIngest(double mediaTime);
    // How long the current connection's server has left the bytes waiting for it unacknowledged
    // (0 while it keeps up or when there is no connection). Any thread.
    double peerSilentMs();
    void reconnectInPlace(const Packet& packet);
    // At the flush interval: what the send buffer gathered leaves, and the bit rate is measured.
    void flushAndMeasure();
    // What waits in the send buffer leaves now; a failure marks the link lost.
    void flushStream();
    void openCsv();
    void closeCsv();
    void writeCsv(const char* type, const RtmpPacketObjectRaw& message);
    std::string levelName() const;
    void postProgress(bool stopping, const std::string& text);
    int64_t messageTime(const Packet& packet) const;
    void holdVideoUntilKeyFrame();
    settings::QuorvanSettings* settingsRoot() const;

    std::unique_ptr<RtmpStream> m_stream;
    ConfirmedMediaTime m_confirmed; // of the current connection
    // How far apart the sent sound and pictures are: the media time of the last sound sent, and
    // the smallest distance of a picture sent from it since the last bitrate request (-1: none).
    double m_lastAudioSent = -1.0;
    std::atomic<double> m_closestApartMs{-1.0};
    std::mutex m_streamMutex; // guards replacing m_stream against the forced reset
    std::unique_ptr<RtmpPacketObjectVideo> m_videoMessage;
    std::unique_ptr<RtmpPacketObjectAudio> m_audioMessage;
    bool m_avcHeaderSent = false;
    std::mutex m_avcMutex;
    std::vector<uint8_t> m_avcConfig; // guarded by m_avcMutex
    bool m_aacHeaderSent = false;
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_connected{false};
    bool m_waitKeyFrame = false;
    std::atomic<bool> m_linkLost{false};
    std::atomic<bool> m_reconnectRequested{false};
    int m_attempts = 0;
    int m_failedRepairs = 0;        // repair sequences in place that failed since the last connection
    double m_linkLostSinceMs = -1.0; // when the link was lost (writer clock); -1 while connected
    RtmpRefusal m_refusal; // the first refusal of the current connection sequence
    // A way straight to the server (not the HTTP tunnel) was tried in the current sequence.
    bool m_directWayTried = false;
    std::atomic<int> m_socket{-1};
    std::atomic<uint32_t> m_serverAddress{0};
    std::atomic<int> m_pingMs{0};
    double m_intervalKbps = 0.0;
    double m_lastFlushMs = 0.0;
    std::mutex m_bitrateMutex;
    std::mutex m_textMutex; // guards m_channel and m_streamName against the setting commands
    std::string m_channel;
    std::atomic<settings::QualityLevelNumber> m_profileLevel{settings::LevelNormal};
    std::string m_streamName;
    std::string m_serverUrl;
    std::string m_destination = "Zelmora";
    std::string m_serverKind;
    std::string m_loginUser;
    std::string m_loginPassword;
    std::atomic<int> m_streamIdentifier{0};
    double m_lastStopMs = -8000.0;
    std::atomic<bool> m_useAkamai{false};
    bool m_csvEnabled = false;
    std::FILE* m_csvFile = nullptr;
    int64_t m_timeBaseMs = 0;
    bool m_timeBaseSet = false;
    // After a reconnection the stream starts with a picture (its first key frame): the sound
    // before it is not sent, so that the new stream's sound and pictures start together.
    bool m_soundWaitsForPicture = false;
    bool m_ignore1935 = false;
    bool m_ignore80 = false;
    bool m_ignoreHttp = false;
    double m_bandwidthIntervalMs = 2000.0;
    double m_flushIntervalMs = 500.0;
    settings::QuorvanSettings* m_settings;
    std::function<void(int)> m_keyFrameRequest;
};

// FLV audio: the two-byte AudioSpecificConfig of AAC LC, and the header byte of other codecs.
uint16_t aacAudioSpecificConfig(int sampleRate, int channels);
uint8_t flvAudioHeaderByte(int codec, int sampleRate, int channels);
