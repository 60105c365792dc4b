#include "publish/rtmp/RtmpStream.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProto.h"

#include <QCryptographicHash>
#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <random>

namespace {
constexpr int kHandshakeReply = 1 + 2 * RtmpStream::kHandshakeSize; // S0 + S1 + S2
constexpr int kTimeTableSize = 65536;
} // namespace

std::string md5Hex(const std::string& text)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                       QCryptographicHash::Md5)
                                  .toHex();
    return std::string(digest.constData(), static_cast<size_t>(digest.size()));
}

RtmpStream::RtmpStream() = default;

RtmpStream::~RtmpStream() = default;

void RtmpStream::setProto(std::unique_ptr<RtmpProto> proto) { m_proto = std::move(proto); }

bool RtmpStream::init(int version, int outputChunkSize)
{
    m_lastTimes.assign(kTimeTableSize, 0);
    m_seen.assign(kTimeTableSize, 0);
    m_version = version;
    m_wantedChunkSize = outputChunkSize;
    m_outputChunkSize = 128;
    m_inputChunkSize = 128;
    m_ackWindow = 0;
    m_keptWindow = m_ownWindow;
    m_acknowledged = 0;
    // Sequence numbers count from the first byte after the handshake. Counted from the first of
    // the connection, the ingest would seem to owe its next Acknowledgement a handshake's bytes
    // before it does: the writer, waiting for it, would hold back the very bytes that make it
    // due, and a slow link would stand still for the transport's time-out.
    m_acknowledgedTotal = kHandshakeBytes;
    m_ingestAcks = IngestAcknowledges::NotYet;
    m_ingestKeepsOwnWindow = false;
    m_windowChanging = false;
    m_ackOverdueSince = -1.0;
    m_lastAckAt = -1.0;
    m_ackInterval = -1.0;
    if (m_proto) {
        m_proto->input().setChunkSize(128);
        m_proto->output().setChunkSize(128);
    }
    return true;
}

bool RtmpStream::connectTransport()
{
    if (m_state != Created)
        return false;
    if (!m_proto) {
        log("RtmpStream: TCP/HTTP impossible to Connect");
        return false;
    }
    m_state = Connecting;
    std::memset(m_serverAddress, 0, sizeof m_serverAddress);
    if (!m_proto->connect(m_serverAddress)) {
        log("RtmpStream: TCP/HTTP Connect ERROR");
        return false;
    }
    logf4("RtmpStream: TCP/HTTP Connect Successful (%d.%d.%d.%d)", int(m_serverAddress[0]), int(m_serverAddress[1]),
          int(m_serverAddress[2]), int(m_serverAddress[3]));
    return true;
}

uint32_t RtmpStream::getServerAddress() const
{
    uint32_t v;
    std::memcpy(&v, m_serverAddress, sizeof v);
    return v;
}

int RtmpStream::getSocket() const { return m_proto ? m_proto->socket() : -1; }

double RtmpStream::peerSilentMs() const { return m_proto ? m_proto->peerSilentMs() : 0.0; }

bool RtmpStream::Open()
{
    if (m_state != Connecting)
        return false;
    if (!m_proto) {
        log("RtmpStream: Open ERROR");
        return false;
    }
    m_state = Opened;
    return true;
}

void RtmpStream::forceReset()
{
    if (m_proto)
        m_proto->forceReset();
}

bool RtmpStream::Handshake()
{
    if (m_proto && m_proto->failed()) {
        log("RtmpStream::Handshake Skip (Fail)");
        return false;
    }
    if (m_state != Opened) {
        log("RtmpStream: HandShake ERROR (Use Open before)");
        return false;
    }
    if (!m_proto) {
        log("RtmpStream: HandShake ERROR (No Proto allocated)");
        return false;
    }
    RtmpProto& proto = *m_proto;
    proto.output().endChunking();
    proto.resetBuffers(0);
    proto.writeRaw(static_cast<uint8_t>(m_version));

    std::minstd_rand random(std::random_device{}());
    for (uint8_t& b : m_clientHandshake)
        b = static_cast<uint8_t>(random() & 0xFF);
    std::memset(m_clientHandshake, 0, 8);
    static const char kSignature[] = "This is Strevix, by Zelmora";
    std::memcpy(m_clientHandshake + 8, kSignature, sizeof kSignature);
    if (!proto.writeRaw(m_clientHandshake, kHandshakeSize)) {
        log("RtmpStream: HandShake Write ERROR (Too small buffer)");
        return false;
    }

    const double t0 = proto.nowMs();
    if (!proto.Send(true)) {
        log("RtmpStream: HandShake Send ERROR");
        return false;
    }
    const double t1 = proto.nowMs();
    if (!proto.receive(static_cast<int>(kHandshakeWaitMs))) {
        log("RtmpStream: HandShake receive ERROR");
        return false;
    }
    double lastLog = proto.nowMs();
    RtmpBuffer& in = proto.input();
    for (;;) {
        const double now = proto.nowMs();
        if (in.remaining() >= kHandshakeReply || now - t1 >= kHandshakeWaitMs)
            break;
        if (proto.failed()) {
            log("RtmpStream: Handshake Fail");
            return false;
        }
        if (now - lastLog > 2000.0) {
            log("RtmpStream: Handshake receive Once More");
            lastLog = now;
        }
        if (!proto.receive(static_cast<int>(kHandshakeWaitMs - (now - t1)) + 1)) {
            log("RtmpStream: HandShake receive ERROR");
            return false;
        }
    }
    // At least S0, S1 and S2; anything after them is the server's first messages.
    const uint8_t* reply = in.data() + in.position();
    if (in.remaining() < kHandshakeReply || reply[0] != static_cast<uint8_t>(m_version))
        return false;
    m_pingTime = static_cast<int32_t>(proto.nowMs() - t0);
    logf1("RtmpStream: Ping time (%d)", m_pingTime);
    const uint8_t* s2 = reply + 1 + kHandshakeSize;
    if (std::memcmp(s2 + 8, m_clientHandshake + 8, kHandshakeSize - 8) != 0)
        return false;
    std::memcpy(m_serverHandshake, reply + 1, kHandshakeSize);
    std::memset(m_serverHandshake + 4, 0, 4);
    in.setPosition(in.position() + kHandshakeReply);
    in.compact();
    m_state = HandshakeDone;
    log("RtmpStream: Handshake Successful");
    return true;
}

void RtmpStream::checkTimeStamp(RtmpPacketObject& message)
{
    const int c = message.chunkStreamId;
    int64_t t = message.absoluteTime;
    if (c < 0 || c >= static_cast<int>(m_seen.size())) {
        message.headerType = 0;
        message.timeField = t < 0 ? 0 : static_cast<uint32_t>(t);
        return;
    }
    if (!m_seen[c]) {
        message.headerType = 0;
        if (t < 0) {
            logf1("RtmpStream: ** Time stamp Error detected. ** Packet time is negative %d", static_cast<long long>(t));
            t = 0;
        }
        // RTMP times are 32-bit and wrap; values from 0xFFFFFF on use the extended field.
        message.timeField = static_cast<uint32_t>(t);
        m_lastTimes[c] = t;
        m_seen[c] = 1;
        return;
    }
    message.headerType = 1;
    int64_t d = t - m_lastTimes[c];
    if (d < 0) {
        logf2("RtmpStream: ** Time stamp Error detected. ** Negative time stamp flow Previous(%d) Current(%d)",
              static_cast<long long>(m_lastTimes[c]), static_cast<long long>(t));
        d = 0;
    }
    message.timeField = static_cast<uint32_t>(d);
    m_lastTimes[c] += d;
}

bool RtmpStream::RtmpSendObject(RtmpPacketObject& message)
{
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::RtmpSendObject Skip (Fail)");
        return false;
    }
    RtmpProto& proto = *m_proto;
    checkTimeStamp(message);
    message.streamId = reverseBytes32(message.streamId);
    clearOutput();
    const RtmpMessageError r = message.writeMessage(proto.output());
    if (r != RtmpMessageError::None) {
        log(r == RtmpMessageError::Header ? "RtmpStream: Object write header error (MEMORY leak!!)"
                                          : "RtmpStream: Object write body error (MEMORY leak!!)");
        proto.output().clear();
        return false;
    }
    if (!proto.Send(false)) {
        log("RtmpStream: Send object error");
        return false;
    }
    return readControl();
}

bool RtmpStream::readControl()
{
    if (!m_proto || m_proto->failed())
        return false;
    RtmpProto& proto = *m_proto;
    if (proto.hasInput())
        proto.receive(0);
    // Over RTMPT the server's bytes come with the replies to the sends.
    if (proto.input().remaining() > 0)
        drainInput();
    return acknowledgementsKeepUp();
}

void RtmpStream::noteAcknowledgement(uint32_t sequenceNumber)
{
    const uint32_t gap = sequenceNumber - m_acknowledged; // the sequence number wraps at 2^32
    if (m_ingestAcks != IngestAcknowledges::Yes)
        logf1("RtmpStream: the ingest acknowledges what it receives (first at %d bytes)",
              static_cast<long long>(sequenceNumber));
    m_ingestAcks = IngestAcknowledges::Yes;
    m_acknowledgedTotal += gap;
    if (m_windowChanging) {
        // The first Acknowledgement since a new window: it may still be owed under the old one.
        m_windowChanging = false;
        if (!m_ingestKeepsOwnWindow)
            m_keptWindow = m_ownWindow;
    } else if (gap > m_keptWindow + m_keptWindow / 2) {
        // An ingest whose Acknowledgements come well more than our window apart keeps a window
        // of its own: the one it announced, or else the widest gap seen. It owes less often.
        const int64_t kept = m_ackWindow > m_keptWindow ? int64_t(m_ackWindow) : int64_t(gap);
        if (kept > m_keptWindow)
            logf2("RtmpStream: the ingest acknowledges every %d bytes, not every %d", static_cast<long long>(kept),
                  static_cast<long long>(m_ownWindow));
        m_keptWindow = std::max(m_keptWindow, kept);
        m_ingestKeepsOwnWindow = true;
    }
    m_acknowledged = sequenceNumber;
    m_ackOverdueSince = -1.0;
    if (m_proto) {
        const double now = m_proto->nowMs();
        if (m_lastAckAt >= 0.0)
            m_ackInterval = now - m_lastAckAt;
        m_lastAckAt = now;
    }
}

bool RtmpStream::changeAcknowledgementWindow(uint32_t bytes)
{
    if (bytes == 0 || bytes == m_ownWindow || !m_proto || m_proto->failed())
        return false;
    RtmpPacketObjectAcknowledgementWindowSize window;
    window.windowSize = bytes;
    window.length = 4;
    if (!sendControl(window, "RtmpStream: Window Acknowledgement Size write error",
                     "RtmpStream: Window Acknowledgement Size write error", "RtmpStream: Window Acknowledgement Size send error"))
        return false;
    logf2("RtmpStream: Window Acknowledgement Size %d sent in place of %d", static_cast<long long>(bytes),
          static_cast<long long>(m_ownWindow));
    m_ownWindow = bytes;
    m_keptWindow = std::max<int64_t>(m_keptWindow, bytes);
    m_windowChanging = true;
    return true;
}

int64_t RtmpStream::bytesReceivedByIngest() const
{
    if (!m_proto)
        return 0;
    const int64_t leftQueue = m_proto->bytesFlushed() - m_proto->bytesUnconfirmed();
    if (m_ingestAcks != IngestAcknowledges::Yes)
        return leftQueue;
    return std::min(leftQueue, m_acknowledgedTotal + m_keptWindow);
}

bool RtmpStream::acknowledgementsKeepUp()
{
    // An ingest that acknowledges owes an Acknowledgement each window it receives. More than a
    // window gone from the system's send queue and unacknowledged for longer than the
    // transport's time-out: the ingest takes nothing any more (or says nothing of what it takes).
    // What still waits in the system's send queue has not reached it; on a link through a relay
    // that terminates TCP what left the queue may still be on its way, but a window, a second of
    // the show, reaches the ingest within the time-out on any link that carries the show at all.
    if (m_state != Publishing || !m_proto)
        return true;
    const int64_t leftQueue = m_proto->bytesFlushed() - m_proto->bytesUnconfirmed();
    const int64_t unacknowledged = leftQueue - m_acknowledgedTotal;
    // Before its first Acknowledgement the ingest owes one by the wider of the two windows: it may
    // keep its own. One that announced no window of its own and lets kSilentWindows of ours pass
    // unacknowledged never acknowledges: the system's send queue is all there is to judge it by.
    int64_t owedEvery = m_keptWindow;
    if (m_ingestAcks == IngestAcknowledges::NotYet) {
        owedEvery = m_ackWindow == 0 ? 0 : std::max<int64_t>(m_ownWindow, m_ackWindow);
        if (m_ackWindow == 0 && m_ownWindow > 0 && unacknowledged > kSilentWindows * int64_t(m_ownWindow)) {
            m_ingestAcks = IngestAcknowledges::Never;
            logf2("RtmpStream: the ingest acknowledged nothing of %d bytes (%d windows): what it has is judged by "
                  "the system's send queue",
                  static_cast<long long>(unacknowledged), kSilentWindows);
        }
    } else if (m_ingestAcks == IngestAcknowledges::Never) {
        owedEvery = 0;
    }
    if (owedEvery <= 0)
        return true;
    const double now = m_proto->nowMs();
    if (unacknowledged <= owedEvery) {
        m_ackOverdueSince = -1.0;
        return true;
    }
    if (m_ackOverdueSince < 0.0) {
        m_ackOverdueSince = now;
        return true;
    }
    // On a slow link a window takes long to cross (a small show's window is seconds of it, and a
    // link at a quarter of its rate takes four times as long): while the Acknowledgements come,
    // the next one is owed within three of their last interval, if that is longer than the
    // time-out. A link that carries nothing any more has no such interval to grow.
    const double allowed = std::max(double(m_proto->timeoutMs()), 3.0 * m_ackInterval);
    if (now - m_ackOverdueSince <= allowed)
        return true;
    logf3("RtmpStream: the server acknowledged nothing for %.0f ms, %d bytes received past its window of %d, link failed",
          now - m_ackOverdueSince, static_cast<long long>(unacknowledged), static_cast<long long>(owedEvery));
    m_proto->setFailed();
    return false;
}

void RtmpStream::drainInput()
{
    while (std::unique_ptr<RtmpPacketObject> m = RtmpPacketObject::readMessage(m_proto->input())) {
        if (!handleControl(*m))
            log("RtmpStream: Unhanded Rtmp packet *****");
    }
    m_proto->input().compact();
}

void RtmpStream::clearOutput()
{
    m_proto->output().endChunking();
    m_proto->resetBuffers(2);
}

bool RtmpStream::flushOutput()
{
    if (!m_proto || m_proto->failed())
        return false;
    return m_proto->flushPending();
}

void RtmpStream::measureBandwidth(double& average, double& interval)
{
    if (m_proto)
        m_proto->measureBandwidth(average, interval);
}

bool RtmpStream::handleControl(RtmpPacketObject& message)
{
    switch (message.kind) {
    case RtmpPacketObject::KindChunkSize: {
        const uint32_t size = static_cast<RtmpPacketObjectChunkSize&>(message).chunkSize;
        logf1("RtmpStream: Chunk size %d", static_cast<long long>(size));
        if (size < 1 || size > 0x7FFFFFFFu) {
            log("RtmpStream: Chunk size out of range, kept the previous one");
            return true;
        }
        m_inputChunkSize = static_cast<int32_t>(size);
        if (m_proto)
            m_proto->input().setChunkSize(m_inputChunkSize);
        return true;
    }
    case RtmpPacketObject::KindAbort:
        log("RtmpStream: Abort (Not processed) +++");
        return true;
    case RtmpPacketObject::KindAcknowledgement:
        noteAcknowledgement(static_cast<RtmpPacketObjectAcknowledgement&>(message).sequenceNumber);
        return true;
    case RtmpPacketObject::KindPeerBandwidth:
        return true;
    case RtmpPacketObject::KindPing:
        if (static_cast<RtmpPacketObjectPing&>(message).eventType() == RtmpPacketObjectPing::kPingRequest)
            answerPing(message);
        return true;
    case RtmpPacketObject::KindWindowSize:
        m_ackWindow = static_cast<RtmpPacketObjectAcknowledgementWindowSize&>(message).windowSize;
        if (!answerWindowSize(message))
            log("RtmpStream: Acknowledgment Window size response Error");
        return true;
    default:
        return false;
    }
}

bool RtmpStream::sendControl(RtmpPacketObject& message, const char* headerError, const char* bodyError,
                             const char* sendError)
{
    if (!m_proto)
        return false;
    // A control answer goes out as a whole message of its own on chunk stream 2.
    message.headerType = 0;
    message.chunkStreamId = 2;
    message.timeField = 0;
    message.streamId = 0;
    clearOutput();
    RtmpBuffer& out = m_proto->output();
    if (message.writeHeader(out) != RtmpMessageError::None) {
        log(headerError);
        return false;
    }
    if (message.writeBody(out) != RtmpMessageError::None) {
        log(bodyError);
        return false;
    }
    if (!m_proto->Send(true)) {
        log(sendError);
        return false;
    }
    return true;
}

bool RtmpStream::answerWindowSize(RtmpPacketObject& message)
{
    RtmpPacketObjectAcknowledgementWindowSize answer;
    const uint32_t theirs = static_cast<RtmpPacketObjectAcknowledgementWindowSize&>(message).windowSize;
    answer.windowSize = m_ownWindow ? m_ownWindow : theirs;
    answer.length = 4;
    return sendControl(answer, "RtmpStream: write_header error (MEMORY leak!!)", "RtmpStream: write_body error (MEMORY leak!!)",
                       "RtmpStream: Send buffer error");
}

bool RtmpStream::answerPing(RtmpPacketObject& message)
{
    const auto& request = static_cast<RtmpPacketObjectPing&>(message);
    RtmpPacketObjectPing response;
    if (!response.allocateBody(6))
        return false;
    response.body()[0] = 0;
    response.body()[1] = RtmpPacketObjectPing::kPingResponse;
    std::memset(response.body() + 2, 0, 4);
    if (request.length >= 6)
        std::memcpy(response.body() + 2, request.body() + 2, 4);
    response.length = 6;
    return sendControl(response, "RtmpStream: Ping response write error", "RtmpStream: Ping response write error",
                       "RtmpStream: Ping response send error");
}
