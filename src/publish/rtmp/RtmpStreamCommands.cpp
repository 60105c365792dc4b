// The command layer of RtmpStream: connect, createStream, publish, metadata, the Akamai login
// and the closing commands, each one synchronous exchange.
#include "publish/rtmp/RtmpStream.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "os/SystemHelpers.h"
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProto.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

std::unique_ptr<RtmpPacketObjectObjects> makeCommand(const char* name, double transactionId, int chunkStreamId,
                                                     int headerType, uint32_t streamId)
{
    auto m = std::make_unique<RtmpPacketObjectObjects>();
    m->chunkStreamId = chunkStreamId;
    m->headerType = headerType;
    m->timeField = 0;
    m->streamId = reverseBytes32(streamId);
    m->values.append(std::make_unique<FlashFieldString>(name));
    m->values.append(std::make_unique<FlashFieldNumber>(transactionId));
    return m;
}

void appendNull(FlashFieldArrayField& values) { values.append(std::make_unique<FlashFieldNull>()); }

void appendString(FlashFieldArrayField& values, const std::string& text)
{
    values.append(std::make_unique<FlashFieldString>(text));
}

RtmpPacketObjectObjects* asCommand(RtmpPacketObject* m)
{
    return m && m->kind == RtmpPacketObject::KindCommand ? static_cast<RtmpPacketObjectObjects*>(m) : nullptr;
}

// The status code a server puts in the information object of an answer (onStatus, _error,
// _result), or "no status code".
std::string statusCode(const RtmpPacketObjectObjects& answer)
{
    for (int i = 2; i < answer.values.count(); ++i) {
        const FlashField* info = answer.values.at(i);
        if (info && (info->marker() == FlashField::Object || info->marker() == FlashField::EcmaArray ||
                     info->marker() == FlashField::TypedObject))
            if (const std::string* code = flashText(static_cast<const FlashFieldArrayNamedField*>(info)->find("code")))
                return *code;
    }
    return "no status code";
}

} // namespace

RtmpRefusalKind publishRefusalKind(const std::string& code)
{
    return code == "NetStream.Publish.BadName" ? RtmpRefusalKind::StreamName : RtmpRefusalKind::Publish;
}

void RtmpStream::noteRefusal(RtmpRefusalKind kind, const std::string& code)
{
    if (m_refusal.kind == RtmpRefusalKind::None)
        m_refusal = {kind, code == "no status code" ? std::string() : code};
}

bool RtmpStream::sendCommand(RtmpPacketObject& message, const char* writeError, const char* sendError,
                             const char* beforeSend)
{
    RtmpBuffer& out = m_proto->output();
    if (message.writeMessage(out) != RtmpMessageError::None) {
        log(writeError);
        out.clear();
        return false;
    }
    if (beforeSend)
        log(beforeSend);
    if (!m_proto->Send(true)) {
        log(sendError);
        return false;
    }
    return true;
}

std::unique_ptr<RtmpPacketObject> RtmpStream::WaitResult(double waitMs)
{
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::WaitResult Skip (Fail)");
        return nullptr;
    }
    RtmpProto& proto = *m_proto;
    const double start = proto.nowMs();
    for (;;) {
        while (std::unique_ptr<RtmpPacketObject> m = RtmpPacketObject::readMessage(proto.input())) {
            if (handleControl(*m))
                continue;
            RtmpPacketObjectObjects* c = asCommand(m.get());
            if (c && c->values.count() > 0 && c->isNamed("onBWDone"))
                continue;
            return m;
        }
        const double waited = proto.nowMs() - start;
        if (!proto.receive(static_cast<int>(waitMs - waited) + 1)) {
            log("RtmpStream: WaitResult receive error");
            return nullptr;
        }
        const double elapsed = proto.nowMs() - start;
        if (elapsed > waitMs) {
            logf1("RtmpStream: WaitResult fail TimeOut %.2fms", elapsed);
            return nullptr;
        }
    }
}

std::unique_ptr<RtmpPacketObject> RtmpStream::waitAnswer(const char* name, double transactionId, int minValues,
                                                         double waitMs)
{
    m_lastErrorCode.clear();
    if (!m_proto)
        return nullptr;
    const double start = m_proto->nowMs();
    for (;;) {
        const double left = waitMs - (m_proto->nowMs() - start);
        if (left <= 0.0) {
            logf2("RtmpStream: no %s answer within %.0fms", name, waitMs);
            return nullptr;
        }
        std::unique_ptr<RtmpPacketObject> m = WaitResult(left);
        if (!m)
            return nullptr;
        RtmpPacketObjectObjects* c = asCommand(m.get());
        double id = -1.0;
        const bool idMatches = c && c->values.count() >= 2 && flashNumber(c->values.at(1), id) && id == transactionId;
        if (c && idMatches && c->values.count() >= minValues && c->isNamed(name))
            return m;
        // The server refused this very command (a refusal of a command without a transaction
        // number cannot be told from others and is skipped like them).
        if (c && idMatches && transactionId != 0.0 && c->isNamed("_error")) {
            m_lastErrorCode = statusCode(*c);
            logf2("RtmpStream: %s refused (%s)", name, m_lastErrorCode);
            return nullptr;
        }
        const std::string* first = c && c->values.count() > 0 ? flashText(c->values.at(0)) : nullptr;
        logf3("RtmpStream: skipped message type %d (%s) while waiting for %s", static_cast<int>(m->kind),
              first ? *first : std::string("-"), name);
    }
}

bool RtmpStream::RtmpConnect(const RtmpConnectParams& params)
{
    const std::string& app = params.app;
    const std::string& tcUrl = params.tcUrl;
    const std::string& serverKind = params.serverKind;
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::RtmpConnect Skip (Fail)");
        return false;
    }
    if (m_state != HandshakeDone) {
        log("RtmpStream: Connect error(Use handshake first)");
        return false;
    }
    clearOutput();
    if (!m_proto->writeRaw(m_serverHandshake, kHandshakeSize)) {
        log("RtmpStream: Connect WriteBuffer error(Memory LEEK!!)");
        return false;
    }

    RtmpPacketObjectChunkSize chunkSize;
    chunkSize.chunkStreamId = 2;
    chunkSize.chunkSize = static_cast<uint32_t>(m_wantedChunkSize);
    if (m_wantedChunkSize >= 1) {
        m_outputChunkSize = m_wantedChunkSize;
        m_proto->output().setChunkSize(m_outputChunkSize);
        chunkSize.writeMessage(m_proto->output());
    }
    if (m_ownWindow > 0) {
        // How often the ingest acknowledges what it receives: each window, where its own window
        // (echoed back) would make it every few megabytes.
        RtmpPacketObjectAcknowledgementWindowSize window;
        window.chunkStreamId = 2;
        window.windowSize = m_ownWindow;
        window.writeMessage(m_proto->output());
        logf1("RtmpStream: Window Acknowledgement Size %d sent", static_cast<long long>(m_ownWindow));
    }

    const bool akamai = serverKind == "AKAMAI";
    auto connect = makeCommand("connect", 1.0, 3, 0, 0);
    auto object = std::make_unique<FlashFieldArrayNamedField>();
    object->addString("app", app);
    if (!tcUrl.empty())
        object->addString("tcUrl", tcUrl);
    if (!params.flashVersion.empty())
        object->addString("flashVer", params.flashVersion);
    if (!params.swfUrl.empty())
        object->addString("swfUrl", params.swfUrl);
    object->addBoolean("fpad", params.fpad ? 1 : 0);
    if (params.capabilities > -1)
        object->addNumber("capabilities", params.capabilities);
    if (params.audioCodecs > -1)
        object->addNumber("audioCodecs", params.audioCodecs);
    if (params.videoCodecs > -1)
        object->addNumber("videoCodecs", params.videoCodecs);
    if (params.videoFunction > -1)
        object->addNumber("videoFunction", params.videoFunction);
    if (!params.pageUrl.empty())
        object->addString("pageUrl", params.pageUrl);
    object->addString("broadcasting_app", kAppName);
    object->addString("operation_system", os::getOsVersionString());
    if (!params.type.empty())
        object->addString("type", params.type);
    connect->values.append(std::move(object));
    if (akamai) {
        appendString(connect->values, std::string("encoder:") + kEncoderAddress + ":" + params.user);
        appendString(connect->values, "EntryPoint");
        appendNull(connect->values);
    }
    if (!sendCommand(*connect, "RtmpStream: Error writing data", "RtmpStream: CONNECTING Send error"))
        return false;
    if (!waitAnswer("_result", 1.0, 2)) {
        if (!m_lastErrorCode.empty()) {
            // A refused connect that carried a login (its own or in the service's address) is
            // taken as a refused login.
            const bool login = !params.user.empty() || params.app.find("/password=") != std::string::npos ||
                               params.tcUrl.find("/password=") != std::string::npos;
            noteRefusal(login ? RtmpRefusalKind::Login : RtmpRefusalKind::Connection, m_lastErrorCode);
        }
        log("RtmpStream: Connect Fail");
        return false;
    }

    if (akamai) {
        std::unique_ptr<RtmpPacketObject> challenge = WaitResult();
        if (!challenge || !parseSetChallenge(*challenge))
            log("Akamai: error getting SessionId and Challenge");
        else
            logf2("Akamai: SessionId(%.2f) Challenge(%s)", m_challengeValue, m_challengeText);
        if (!ClientLogin(params.user, params.password)) {
            noteRefusal(RtmpRefusalKind::Login, m_lastErrorCode);
            log("RtmpStream: ClientLogin Failed");
            return false;
        }
    }
    m_state = Connected;
    log("RtmpStream: Connect Successful");
    return true;
}

bool RtmpStream::parseSetChallenge(RtmpPacketObject& message)
{
    RtmpPacketObjectObjects* c = asCommand(&message);
    double zero = -1.0, value = 0.0;
    if (!c || c->values.count() < 5 || !c->isNamed("setChallenge") || !flashNumber(c->values.at(1), zero) ||
        zero != 0.0 || !c->values.at(2) || c->values.at(2)->marker() != FlashField::Null ||
        !flashNumber(c->values.at(3), value) || !flashText(c->values.at(4)))
        return false;
    m_challengeValue = value;
    m_challengeText = *flashText(c->values.at(4));
    return true;
}

bool RtmpStream::ClientLogin(const std::string& user, const std::string& password)
{
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::ClientLogin Skip (Fail)");
        return false;
    }
    log("RtmpStream::ClientLogin ...");
    clearOutput();
    char value[64];
    std::snprintf(value, sizeof value, "%.1f", m_challengeValue);
    const std::string login = std::string("encoder:") + kEncoderAddress + ":" + user + ":" + value;
    const std::string response =
        md5Hex(m_challengeText + ":" + password + md5Hex(login + ":" + m_challengeText + ":" + password));
    auto m = makeCommand("ClientLogin", 0.0, 3, 0, 0);
    appendNull(m->values);
    appendString(m->values, login);
    appendString(m->values, response);
    if (!sendCommand(*m, "RtmpStream: Error writing data", "RtmpStream: ClientLogin Send error"))
        return false;
    if (!waitAnswer("onClientLogin", 0.0, 2)) {
        log("RtmpStream: ClientLogin Cant find answer object");
        return false;
    }
    log("RtmpStream: ClientLogin Successful");
    return true;
}

bool RtmpStream::RtmpCreateStream(double transactionId)
{
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::RtmpCreateStream Skip (Fail)");
        return false;
    }
    clearOutput();
    if (m_state != Connected)
        return false;
    auto m = makeCommand("createStream", transactionId, 3, 0, 0);
    appendNull(m->values);
    if (!sendCommand(*m, "RtmpStream: Error writing data", "RtmpStream: CreateStream send error"))
        return false;
    std::unique_ptr<RtmpPacketObject> answer = waitAnswer("_result", transactionId, 4);
    double id = 0.0;
    if (!answer || !flashNumber(asCommand(answer.get())->values.at(3), id) || !(id > -2147483649.0) ||
        !(id < 2147483648.0)) {
        if (!m_lastErrorCode.empty())
            noteRefusal(RtmpRefusalKind::Publish, m_lastErrorCode);
        else if (answer)
            noteRefusal(RtmpRefusalKind::UnexpectedReply, "");
        log("RtmpStream: CreateStream can't find answer object");
        return false;
    }
    m_streamId = static_cast<int32_t>(std::trunc(id));
    logf1("RtmpStream: CreateStream Successfull (stream_id=%d)", m_streamId);
    m_state = StreamCreated;
    return true;
}

bool RtmpStream::FCPublish(const std::string& streamName)
{
    logf1("RtmpStream: FCPublish (%s)", streamName);
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::Publish Skip (Fail)");
        return false;
    }
    clearOutput();
    if (m_state != Connected) {
        log("RtmpStream: FCPublish error (Use CreateStream first)");
        return false;
    }
    if (m_streamId == -1)
        m_streamId = 0;
    auto m = makeCommand("FCPublish", 0.0, 4, 1, 0);
    appendNull(m->values);
    appendString(m->values, streamName);
    if (!sendCommand(*m, "RtmpStream: Publish WriteFull error (Memory LEEK!!!)", "RtmpStream: FCPublish Send error", "RtmpStream: FCPublish request send"))
        return false;
    if (!waitAnswer("onFCPublish", 0.0, 4)) {
        log("RtmpStream: FCPublish no answer publish packet");
        return false;
    }
    log("RtmpStream: FCPublish Successful");
    return true;
}

bool RtmpStream::Publish(const std::string& streamName)
{
    logf1("RtmpStream: Publish (%s)", streamName);
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::Publish Skip (Fail)");
        return false;
    }
    clearOutput();
    if (m_state != StreamCreated) {
        log("RtmpStream: Publish error (Use CreateStream first)");
        return false;
    }
    if (m_streamId == -1) {
        log("RtmpStream: Publish no stream (Use CreateStream first)");
        return false;
    }
    auto m = makeCommand("publish", 0.0, 4, 0, static_cast<uint32_t>(m_streamId));
    appendNull(m->values);
    appendString(m->values, streamName);
    if (!sendCommand(*m, "RtmpStream: Publish WriteFull error (Memory LEEK!!!)", "RtmpStream: Publish Send error"))
        return false;
    std::unique_ptr<RtmpPacketObject> answer = waitAnswer("onStatus", 0.0, 4);
    if (!answer) {
        log("RtmpStream: Publish no answer publish packet");
        return false;
    }
    // The server accepts with the status code NetStream.Publish.Start; any other code refuses.
    const std::string code = statusCode(*asCommand(answer.get()));
    if (code != "NetStream.Publish.Start") {
        noteRefusal(publishRefusalKind(code), code);
        logf1("RtmpStream: Publish refused (%s)", code);
        return false;
    }
    m_state = Publishing;
    return true;
}

bool RtmpStream::RtmpSendMetaData(const RtmpMetaData& metaData)
{
    const auto& [audioCodecId, audioSampleRate, audioChannels, audioDataRate, audioDevice, videoCodecId, avcProfile,
                 avcLevel, width, height, videoDataRate, frameRate, keyFrameFrequency, author, copyright,
                 streamIdentifier, videoDevice] = metaData;
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::RtmpSendMetaData Skip (Fail)");
        return false;
    }
    char identifier[32];
    std::snprintf(identifier, sizeof identifier, "%.6X", static_cast<unsigned>(streamIdentifier));
    logf5("RtmpStream: SendMetaData Audio(%d %d %d %d) (%s)", audioSampleRate, audioChannels, audioCodecId,
          audioDataRate, audioDevice);
    logf8("                         Video(%d (%d %d) %dx%d %.2fkbts %.2fFps %.2fKeyFrameInt)", videoCodecId,
          avcProfile, avcLevel, width, height, videoDataRate, frameRate, keyFrameFrequency);
    logf4("                         (%s) (%s) Id(%s) Device(%s)", author, copyright, identifier, videoDevice);
    clearOutput();
    if (m_state != Publishing) {
        log("RtmpStream: SendMetaData (Use Publish first)");
        return false;
    }

    auto m = std::make_unique<RtmpPacketNotify>();
    m->chunkStreamId = 4;
    m->headerType = 0;
    m->streamId = reverseBytes32(static_cast<uint32_t>(m_streamId));
    appendString(m->values, "@setDataFrame");
    appendString(m->values, "onMetaData");
    auto o = std::make_unique<FlashFieldArrayNamedField>();
    if (!author.empty())
        o->addString("author", author);
    if (!copyright.empty())
        o->addString("copyright", copyright);
    o->addString("broadcasting_app", kAppName);
    o->addString("operation_system", os::getOsVersionString());
    o->addString("presetname", "Custom");
    const std::time_t now = m_creationTime ? static_cast<std::time_t>(m_creationTime) : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64];
    std::snprintf(date, sizeof date, "%d.%02d.%02d-%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    o->addString("creationdate", date);
    if (audioCodecId == 99)
        o->addString("audiocodecid", "mp4a");
    else
        o->addNumber("audiocodecid", audioCodecId);
    o->addNumber("audiosamplerate", audioSampleRate);
    o->addNumber("audiochannels", audioChannels);
    o->addNumber("audiodatarate", audioDataRate);
    if (videoCodecId == 99) {
        o->addString("videocodecid", "avc1");
        o->addNumber("avcprofile", avcProfile);
        o->addNumber("avclevel", avcLevel);
    } else {
        o->addNumber("videocodecid", videoCodecId);
    }
    o->addNumber("width", width);
    o->addNumber("height", height);
    o->addNumber("videodatarate", videoDataRate);
    o->addString("keywords", "");
    o->addString("rating", "");
    o->addString("title", "Strevix stream");
    o->addString("videodevice", videoDevice);
    o->addNumber("framerate", frameRate);
    o->addNumber("videokeyframe_frequency", keyFrameFrequency);
    o->addString("audiodevice", audioDevice);
    o->addNumber("audioinputvolume", 100);
    o->addString("streamIdentifier", identifier);
    m->values.append(std::move(o));
    return sendCommand(*m, "RtmpStream: SendMetaData WriteFull error", "RtmpStream: SendMetaData Send error");
}

bool RtmpStream::RtmpCloseStream()
{
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::RtmpCloseStream Skip (Fail)");
        return false;
    }
    log("RtmpStream: CloseStream");
    clearOutput();
    if (m_state != Publishing) {
        log("RtmpStream: CloseStream (Use Publish first)");
        return false;
    }
    auto m = makeCommand("closeStream", 0.0, 4, 1, 0);
    appendNull(m->values);
    if (!sendCommand(*m, "RtmpStream: Error writing data", "RtmpStream: CloseStream Send error", "RtmpStream: CloseStream request send"))
        return false;
    // Not every server confirms: deleteStream may follow either way.
    if (!waitAnswer("onStatus", 0.0, 2, kCloseWaitMs)) {
        log("RtmpStream: RtmpCloseStream Fail");
        m_state = StreamCreated;
        return false;
    }
    m_state = StreamCreated;
    return true;
}

bool RtmpStream::RtmpDeleteStream()
{
    if (!m_proto || m_proto->failed()) {
        log("RtmpStream::RtmpDeleteStream Skip (Fail)");
        return false;
    }
    log("RtmpStream: DeleteStream");
    clearOutput();
    if (m_state != StreamCreated) {
        log("RtmpStream: DeleteStream (Use RTMP_CloseStream first)");
        return false;
    }
    auto m = makeCommand("deleteStream", 0.0, 4, 1, 0);
    appendNull(m->values);
    m->values.append(std::make_unique<FlashFieldNumber>(m_streamId));
    if (!sendCommand(*m, "RtmpStream: Error writing data", "RtmpStream: DeleteStream Send error", "RtmpStream: DeleteStream request send"))
        return false;
    m_streamId = -1;
    m_state = Created;
    return true;
}
