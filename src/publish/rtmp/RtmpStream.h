#pragma once

#include "publish/rtmp/RtmpRefusal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtmpProto;
class RtmpPacketObject;
class RtmpPacketObjectObjects;

// The connect command: the fields of its object (a number below 0 and an empty text are left
// out) and the login that an "AKAMAI" server asks for after it. Every member has its default here,
// so a connect built from its first fields leaves the rest empty or unset.
struct RtmpConnectParams {
    std::string app{};
    std::string flashVersion{};
    std::string swfUrl{};
    std::string tcUrl{};
    bool fpad = false;
    double capabilities = -1.0;
    double audioCodecs = -1.0;
    double videoCodecs = -1.0;
    double videoFunction = -1.0;
    std::string pageUrl{};
    std::string type{};
    std::string serverKind{};
    std::string user{};
    std::string password{};
};

// The onMetaData message of a published stream.
struct RtmpMetaData {
    int audioCodecId = 0;
    int audioSampleRate = 0;
    int audioChannels = 0;
    int audioDataRate = 0; // kbit/s
    std::string audioDevice;
    int videoCodecId = 0;
    int avcProfile = 0;
    int avcLevel = 0;
    int width = 0;
    int height = 0;
    double videoDataRate = 0.0; // kbit/s
    double frameRate = 0.0;
    double keyFrameFrequency = 0.0; // seconds between key frames
    std::string author;
    std::string copyright;
    int streamIdentifier = 0;
    std::string videoDevice;
};

// One RTMP client connection: owns its transport, runs the handshake, stamps outgoing messages
// with their chunk header type and time field, sends them, answers the protocol control
// messages of the server, and carries the commands from connect to publish and back.
// Used by one thread only.
//
// Error form of the stream: every operation answers bool (true on success) and writes one log
// line naming the failed step; the reasons below it (the buffer's failed flag, the message's
// RtmpMessageError, the transport's failed()) stay inside the publishing layer.
class RtmpStream {
public:
    enum State { Created = 0, Connecting = 1, Opened = 2, HandshakeDone = 3, Connected = 4, StreamCreated = 5, Publishing = 6 };
    static constexpr int kHandshakeSize = 1536;
    // What the handshake (C0, C1 and C2) takes of a connection's bytes. An ingest's sequence
    // numbers count what it received after it (nginx's do); one that counts the handshake too
    // is taken as this much further on than it is, never as behind.
    static constexpr int kHandshakeBytes = 1 + 2 * kHandshakeSize;
    static constexpr double kHandshakeWaitMs = 10000.0;
    static constexpr double kAnswerWaitMs = 5000.0;
    // closeStream's onStatus is not sent by every server: deleteStream follows after this wait.
    static constexpr double kCloseWaitMs = 500.0;
    static constexpr const char* kAppName = "Strevix 20.2.61";

    RtmpStream();
    virtual ~RtmpStream();
    RtmpStream(const RtmpStream&) = delete;
    RtmpStream& operator=(const RtmpStream&) = delete;

    virtual bool init(int version, int outputChunkSize);
    virtual int getStreamId() const { return m_streamId; }
    virtual void setProto(std::unique_ptr<RtmpProto> proto);
    virtual bool connectTransport();
    virtual int getSocket() const;
    // How long the server has left the bytes waiting for it unacknowledged (ms; 0 while it keeps
    // up). Any thread, while the transport is not replaced.
    double peerSilentMs() const;
    virtual bool Open();
    virtual bool RtmpConnect(const RtmpConnectParams& params);
    virtual bool RtmpCreateStream(double transactionId);
    virtual bool Publish(const std::string& streamName);
    virtual bool FCPublish(const std::string& streamName);
    virtual bool RtmpSendObject(RtmpPacketObject& message);
    virtual bool flushOutput();
    // Reads what the server sent meanwhile and handles its control messages (Acknowledgements
    // among them), without waiting; false when the link is broken.
    bool readControl();
    virtual void measureBandwidth(double& average, double& interval);

    bool Handshake();
    // Stamps the header type and time field of the message from its absolute time.
    void checkTimeStamp(RtmpPacketObject& message);
    // Reacts to a protocol control message; false for every other kind.
    bool handleControl(RtmpPacketObject& message);
    // Answers the server's Window Acknowledgement Size with our own window (see
    // setAcknowledgementWindow), which its answer would otherwise replace.
    bool answerWindowSize(RtmpPacketObject& message);
    bool answerPing(RtmpPacketObject& message);
    uint32_t getServerAddress() const;
    int getPingTime() const { return m_pingTime; }

    // The next message that is not a protocol control message nor onBWDone, within waitMs.
    std::unique_ptr<RtmpPacketObject> WaitResult(double waitMs = kAnswerWaitMs);
    bool RtmpSendMetaData(const RtmpMetaData& metaData);
    bool RtmpCloseStream();
    bool RtmpDeleteStream();
    bool ClientLogin(const std::string& user, const std::string& password);
    bool parseSetChallenge(RtmpPacketObject& message);

    // Breaks the link from any thread (see RtmpProto::forceReset).
    void forceReset();

    int state() const { return m_state; }
    RtmpProto* proto() const { return m_proto.get(); }
    const uint8_t* serverHandshake() const { return m_serverHandshake; }
    const uint8_t* clientHandshake() const { return m_clientHandshake; }
    int outputChunkSize() const { return m_outputChunkSize; }
    int inputChunkSize() const { return m_inputChunkSize; }
    double challengeValue() const { return m_challengeValue; }
    const std::string& challengeText() const { return m_challengeText; }
    // The first refusal the server made on this connection (kind None: none).
    const RtmpRefusal& refusal() const { return m_refusal; }
    // The Window Acknowledgement Size sent to the server right after the handshake, with the
    // connect command (0: none sent): how many bytes it may receive before it owes us an
    // Acknowledgement. Set before RtmpConnect.
    void setAcknowledgementWindow(uint32_t bytes)
    {
        m_ownWindow = bytes;
        m_keptWindow = bytes;
    }
    uint32_t acknowledgementWindow() const { return m_ownWindow; }
    // Sends a new window while publishing (the show's bytes a second turned out other than its
    // level said); what the ingest owes is judged by the wider of the two until its next
    // Acknowledgement. False when it could not be sent.
    bool changeAcknowledgementWindow(uint32_t bytes);
    // Of the bytes flushed, those the ingest has received as far as this side can tell. Where the
    // ingest acknowledges (from its first Acknowledgement on), what it acknowledged plus at most
    // the one window it does not yet owe an Acknowledgement for, never more than the system's
    // send queue let go: a relay that terminates TCP takes bytes at once, which the ingest may
    // get minutes later. Where it does not (no Acknowledgement yet), what left the system's send
    // queue; an ingest that has let kSilentWindows of its windows pass without acknowledging any
    // is taken as one that never does (logged once).
    int64_t bytesReceivedByIngest() const;
    enum class IngestAcknowledges { NotYet, Yes, Never };
    IngestAcknowledges ingestAcknowledges() const { return m_ingestAcks; }
    // The windows an ingest may let pass before it counts as one that never acknowledges.
    static constexpr int kSilentWindows = 4;
    // Local time of the metadata's creationdate; tests fix it (seconds since the epoch, 0: now).
    void setCreationTime(int64_t t) { m_creationTime = t; }

    // The dotted address in the two Akamai "encoder:" texts.
    static constexpr const char* kEncoderAddress = "0.0.0.0";

private:
    // Serialises the message into the cleared output buffer and sends it at once (beforeSend is
    // logged between the two).
    bool sendCommand(RtmpPacketObject& message, const char* writeError, const char* sendError,
                     const char* beforeSend = nullptr);
    // Waits up to waitMs for the command answer named name with the transaction id and at least
    // minValues values, skipping (with a log line) every other message; nullptr when none came
    // in time or the server answered that transaction with "_error".
    std::unique_ptr<RtmpPacketObject> waitAnswer(const char* name, double transactionId, int minValues,
                                                 double waitMs = kAnswerWaitMs);
    void clearOutput();
    // Notes a refusal unless one is noted already.
    void noteRefusal(RtmpRefusalKind kind, const std::string& code);
    // Parses every complete message in the input, handling the control ones.
    void drainInput();
    bool sendControl(RtmpPacketObject& message, const char* headerError, const char* bodyError, const char* sendError);
    void noteAcknowledgement(uint32_t sequenceNumber);
    // False (link failed, with a log line) when a publishing server's acknowledgements have
    // fallen behind what was sent for longer than the transport's time-out.
    bool acknowledgementsKeepUp();

    int32_t m_streamId = -1;
    int32_t m_state = Created;
    uint8_t m_serverHandshake[kHandshakeSize] = {};
    uint8_t m_clientHandshake[kHandshakeSize] = {};
    std::unique_ptr<RtmpProto> m_proto;
    uint8_t m_serverAddress[4] = {};
    int32_t m_pingTime = 0;
    double m_challengeValue = 0.0;
    std::string m_challengeText;
    RtmpRefusal m_refusal;
    std::string m_lastErrorCode; // status code of the "_error" that ended the last waitAnswer, or ""
    std::vector<int64_t> m_lastTimes;
    std::vector<int32_t> m_seen;
    int32_t m_version = 3;
    int32_t m_wantedChunkSize = 128;
    int32_t m_outputChunkSize = 128;
    int32_t m_inputChunkSize = 128;
    int64_t m_creationTime = 0;
    // The server's own acknowledgement window (0: it asked for none), our window, the window the
    // ingest keeps (ours, or the widest gap seen between its Acknowledgements where it keeps a
    // wider one), how far its acknowledgements have got in the connection's bytes (the handshake,
    // which they leave out, and what they acknowledged: its 32-bit sequence numbers unwrapped), since
    // when (transport clock) its acknowledgements are overdue (-1: not), and when the last one
    // came and how long after the one before it (-1: none yet).
    uint32_t m_ackWindow = 0;
    uint32_t m_ownWindow = 0;
    int64_t m_keptWindow = 0;
    uint32_t m_acknowledged = 0;
    int64_t m_acknowledgedTotal = 0;
    IngestAcknowledges m_ingestAcks = IngestAcknowledges::NotYet;
    bool m_ingestKeepsOwnWindow = false;
    bool m_windowChanging = false; // a new window was sent and no Acknowledgement came since
    double m_ackOverdueSince = -1.0;
    double m_lastAckAt = -1.0;
    double m_ackInterval = -1.0;
};

// Lower-case hexadecimal MD5 digest of the bytes of text.
std::string md5Hex(const std::string& text);
