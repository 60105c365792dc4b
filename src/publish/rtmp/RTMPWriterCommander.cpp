#include "publish/rtmp/RTMPWriterCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/settings/PublishAddresses.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/TextHelpers.h"
#include "core/tables/RtmpVideoCodec.h"
#include "os/HostPort.h"
#include "os/SystemHelpers.h"
#include "os/Thread.h"
#include "os/Time.h"
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProtoHttp.h"
#include "publish/rtmp/RtmpProtoTcp.h"
#include "publish/rtmp/RtmpSettingsRoot.h"
#include "publish/rtmp/RtmpStream.h"
#include "publish/rtmp/RtmpUrl.h"
#include "publish/rtmp/StudioText.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <type_traits>

QString RTMPWriterCommander::tr(const char* text)
{
    return studiotext::translate("RTMPWriterCommander", text);
}

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The avcC record an InitRTMPWriterCmd carries.
bool avccOf(const InitRTMPWriterCmd& c, const uint8_t*& data, int& length)
{
    data = c.avcc;
    length = c.avccLength;
    return data != nullptr && length > 0;
}

// The broadcast frame rate: time scale 90000 over a duration of 90000 / max(fps, 2).
double broadcastFrameRate(double fps)
{
    const int duration = static_cast<int>(90000.0 / std::max(fps, 2.0));
    return duration > 0 ? 90000.0 / duration : 0.0;
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// The AVC decoder configuration record of one SPS and one PPS (NAL units with their header
// byte), with 4-byte NAL lengths; empty when they cannot form one.
std::vector<uint8_t> avccFromParameterSets(const unsigned char* sps, int spsLength, const unsigned char* pps,
                                           int ppsLength)
{
    if (!sps || !pps || spsLength < 4 || spsLength > 0xFFFF || ppsLength < 1 || ppsLength > 0xFFFF)
        return {};
    std::vector<uint8_t> r = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1, static_cast<uint8_t>(spsLength >> 8),
                              static_cast<uint8_t>(spsLength)};
    r.insert(r.end(), sps, sps + spsLength);
    r.insert(r.end(), {1, static_cast<uint8_t>(ppsLength >> 8), static_cast<uint8_t>(ppsLength)});
    r.insert(r.end(), pps, pps + ppsLength);
    return r;
}

} // namespace

struct RTMPWriterCommander::Handled
    : CommandList<Traced<InitRTMPWriterCmd, SendSpsPpsCmd, ForceResetCommanderOnStuckCmd, ConnectionLostReconnectCmd,
                         GetServerIpCmd, GetPingTimeCmd, RtmpWriterUseAkamaiCmd, SetQuorvanChannelCmd,
                         SetProfileLevelTypeCmd, SetStreamNameCmd>, RequestRtmpBitrateCmd> {};

RTMPWriterCommander::RTMPWriterCommander(CommandTarget* parent, const std::string& name,
                                         settings::QuorvanSettings* settings)
    : CommandTarget(parent, name, false), m_settings(settings)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

RTMPWriterCommander::~RTMPWriterCommander()
{
    disconnect();
    closeCsv();
}

settings::QuorvanSettings* RTMPWriterCommander::settingsRoot() const
{
    return m_settings ? m_settings : rtmpSettingsRoot();
}

std::unique_ptr<RtmpProto> RTMPWriterCommander::makeTransport(Transport transport)
{
    if (transport == Transport::Http)
        return std::make_unique<RtmpProtoHttp>();
    return std::make_unique<RtmpProtoTcp>();
}

std::string RTMPWriterCommander::ingestUrl(bool testServer)
{
    return testServer ? getTestPublishServerUrl() : getPublishServerUrl();
}

std::string RTMPWriterCommander::renderUrl()
{
    settings::QuorvanSettings* root = settingsRoot();
    return root ? root->getGlobalSettings()->getLanPublishServerUrl() : std::string();
}

double RTMPWriterCommander::nowMs() const { return elapsedMs(); }

uint32_t RTMPWriterCommander::fallbackPort() const { return kFallbackPort; }

void RTMPWriterCommander::pause(double ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(ms)));
}

std::string RTMPWriterCommander::routeMacAddress(const std::string& host)
{
    std::string h;
    uint32_t port = 0;
    if (!os::splitHostPort(host, h, port))
        h = host;
    std::string mac;
    if (!os::getServiceRouteMacAddress(h, mac) || mac.empty())
        return "00-00-00-00-00-00";
    return mac;
}

std::string RTMPWriterCommander::urlHost(const std::string& url) { return rtmpurl::host(url); }

uint32_t RTMPWriterCommander::acknowledgementWindowFor(double showKbps)
{
    const double bytes = std::max(0.0, showKbps) * 1000.0 / 8.0;
    return static_cast<uint32_t>(std::clamp(bytes, static_cast<double>(kMinAcknowledgementWindow), 0x7FFFFFFF * 1.0));
}
std::string RTMPWriterCommander::urlApp(const std::string& url) { return rtmpurl::app(url); }

std::string RTMPWriterCommander::levelName() const
{
    return translateConst(settings::levelDisplayName(m_profileLevel.load())).toStdString();
}

void RTMPWriterCommander::postProgress(bool stopping, const std::string& text)
{
    if (stopping)
        CommandTarget::post(new ShowStoppingProgressCmd(q(text)));
    else
        CommandTarget::post(new ShowStartingProgressCmd(q(text)));
}

double RTMPWriterCommander::intervalKbps()
{
    std::lock_guard lock(m_bitrateMutex);
    return m_intervalKbps;
}

void RTMPWriterCommander::on(RequestRtmpBitrateCmd& request)
{
    if (!m_connected || m_linkLost)
        return;
    // The show is as far on air as the writer furthest behind.
    const double confirmed = m_confirmed.mediaTime();
    if (confirmed >= 0.0 && (request.confirmedMediaTime < 0.0 || confirmed < request.confirmedMediaTime))
        request.confirmedMediaTime = confirmed;
    // The pictures and the sound as close as they came since the last request; the writer
    // furthest apart speaks for the show.
    const double apart = m_closestApartMs.exchange(-1.0);
    if (apart > request.audioVideoApartMs)
        request.audioVideoApartMs = apart;
    // Bytes the server does not acknowledge are not on air, whatever the kernel took.
    if (peerSilentMs() > kPeerSilenceTroubleMs) {
        request.peerSilent = true;
        return;
    }
    std::lock_guard lock(m_bitrateMutex);
    request.bitrate += m_intervalKbps;
}

void RTMPWriterCommander::on(const InitRTMPWriterCmd& c)
{
    const uint8_t* data = nullptr;
    int length = 0;
    avccOf(c, data, length);
    std::lock_guard lock(m_avcMutex);
    if (data && length > 0)
        m_avcConfig.assign(data, data + length);
    else
        m_avcConfig.clear();
    logf1("RTMPWriterCommander: Recieve avcc [%d]", static_cast<int>(m_avcConfig.size()));
}

void RTMPWriterCommander::on(const SendSpsPpsCmd& c)
{
    // The same parameter sets as the avcC record: the record is built from them here too,
    // so a sequence header is ready even when no InitRTMPWriterCmd comes (a decoder source).
    std::vector<uint8_t> record = avccFromParameterSets(c.sps, c.spsLength, c.pps, c.ppsLength);
    if (!record.empty()) {
        std::lock_guard lock(m_avcMutex);
        m_avcConfig = std::move(record);
        logf1("RTMPWriterCommander: avcc [%d] from SPS/PPS", static_cast<int>(m_avcConfig.size()));
    }
}

void RTMPWriterCommander::on(const ForceResetCommanderOnStuckCmd&)
{
    logf1("RTMPWriterCommander: Force close socket %i", m_socket.load());
    m_aborted = true;
    std::lock_guard lock(m_streamMutex);
    if (m_stream)
        m_stream->forceReset();
}

void RTMPWriterCommander::on(const ConnectionLostReconnectCmd&)
{
    if (m_linkLost)
        m_reconnectRequested = true;
}

void RTMPWriterCommander::on(GetServerIpCmd& c)
{
    if (m_connected) {
        c.serverIp = static_cast<int>(m_serverAddress.load());
        if (m_serverAddress.load() == 0)
            log("Server ip is 0, this is bad!!");
    }
}

void RTMPWriterCommander::on(GetPingTimeCmd& c)
{
    if (m_connected)
        c.pingMs = m_pingMs.load();
}

void RTMPWriterCommander::on(const RtmpWriterUseAkamaiCmd& c)
{
    m_useAkamai = c.useAkamai;
}

void RTMPWriterCommander::on(const SetQuorvanChannelCmd& c)
{
    std::lock_guard lock(m_textMutex);
    m_channel = c.channel;
    m_streamIdentifier = c.streamId;
}

void RTMPWriterCommander::on(const SetProfileLevelTypeCmd& c)
{
    m_profileLevel = c.level;
}

void RTMPWriterCommander::on(const SetStreamNameCmd& c)
{
    std::lock_guard lock(m_textMutex);
    m_streamName = c.SetStreamNameCmdPayload::name;
}

std::string RTMPWriterCommander::composeApplicationPath()
{
    std::lock_guard textLock(m_textMutex);
    settings::QuorvanSettings* root = settingsRoot();
    if (!root)
        return {};
    auto global = root->getGlobalSettings();
    const int level = m_profileLevel.load();
    const int current = root->getCurrentLevel();
    bool autoLive = global->getAutolive();
    if (settings::QuorvanSettings::isMultiStreamLevel(current)) {
        if (current == settings::LevelMediumMobile)
            autoLive = autoLive && level != settings::LevelMobile;
        else
            autoLive = autoLive && (level == settings::LevelMedium || level == settings::LevelGame);
    }
    const double bitrateSum = static_cast<double>(root->getH264Settings(level)->getVideoBitrate()) +
                              static_cast<double>(root->getGeneralSettings(level)->getAudioBitrate());
    const int bitrate = static_cast<int>(bitrateSum);
    const std::string title = rtmpurl::percentEncode(m_channel + " " + std::to_string(bitrate) + "Kbps");
    m_streamName = rtmpurl::percentEncode(m_streamName);

    // Every value is percent-encoded, so none can add a key of its own.
    auto currentGeneral = root->getCurrentGeneralSettings();
    std::string path = "/" + rtmpurl::percentEncode(m_channel);
    path += "/username=" + rtmpurl::percentEncode(global->getUserName());
    path += "/password=" + rtmpurl::percentEncode(rtmpSecrets().password);
    path += std::string("/isAutoLive=") + boolText(autoLive);
    path += std::string("/autoVOD=") + boolText(global->getVod());
    path += std::string("/autoAutopilot=") + boolText(global->getAutopilot());
    path += std::string("/autoRecord=") + boolText(global->getAutorecord());
    path += std::string("/iphone=") + boolText(currentGeneral->getIphoneStream());
    if (bitrateSum > 0)
        path += "/bitRate=" + std::to_string(bitrate);
    path += "/title=" + title;
    const int aspect = currentGeneral->getAspectRatio();
    if (aspect == 2) {
        path += "/aspectWidth=16/aspectHeight=9";
    } else if (aspect == 3) {
        const int w = currentGeneral->getWidgetWidth();
        const int h = currentGeneral->getWidgetHeight();
        if (!(w == 4 && h == 3))
            path += "/aspectWidth=" + std::to_string(w) + "/aspectHeight=" + std::to_string(h);
    }
    path += "/macId=" + rtmpurl::percentEncode(routeMacAddress(urlHost(m_serverUrl)));
    return path;
}

void RTMPWriterCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("RTMPWriterCommander::onStartBroadcastCmd");
    {
        std::lock_guard lock(m_bitrateMutex);
        m_intervalKbps = 0.0;
    }
    m_lastFlushMs = 0.0;
    m_socket = -1;
    m_aborted = false;
    m_waitKeyFrame = false;
    m_avcHeaderSent = false;
    m_aacHeaderSent = false;
    m_linkLost = false;
    m_reconnectRequested = false;
    m_attempts = 0;
    m_failedRepairs = 0;
    m_linkLostSinceMs = -1.0;
    m_timeBaseMs = 0;
    m_timeBaseSet = false;
    m_soundWaitsForPicture = false;

    const double now = nowMs();
    if (now - kRestartPauseMs < m_lastStopMs) {
        const double wait = std::trunc(m_lastStopMs + kRestartPauseMs - now);
        postProgress(false, tr("Waiting to publish stream %1 sec").arg(wait / 1000.0, 0, 'f', 2).toStdString());
        pause(wait);
    }
    m_lastStopMs = 0.0;

    m_destination = m_useAkamai ? "Akamai" : "Zelmora";
    const std::string connectionTo = tr("Connection to").toStdString() + " " + m_destination + " " +
                                     tr("server").toStdString() + " [" + levelName() + "]";
    postProgress(false, connectionTo);

    settings::QuorvanSettings* root = settingsRoot();
    if (!root) {
        log("RTMPWriterCommander: no settings, nothing is published");
        CommandTarget::OnStartCommandPacket(packet);
        return;
    }
    auto global = root->getGlobalSettings();
    m_serverUrl = ingestUrl(global->getPublishToTestServer());
    {
        std::lock_guard lock(m_textMutex);
        if (m_channel.empty())
            m_channel = global->getRtmpQuorvanChannel();
    }

    m_ignore1935 = global->getRtmpIgnore1935();
    m_ignore80 = global->getRtmpIgnore80();
    m_ignoreHttp = global->getRtmpIgnoreHttp();
    if (m_ignore1935)
        log("RTMPWriterCommander: Ignore Rtmp 1935");
    if (m_ignore80)
        log("RTMPWriterCommander: Ignore Rtmp 80");
    if (m_ignoreHttp)
        log("RTMPWriterCommander: Ignore Rtmp Http");
    logf1("RTMPWriterCommander: Apply Rtmp buffer %d", global->getRtmpBufferSize());
    m_bandwidthIntervalMs = global->getRtmpBandwidthMeasureInterval();
    m_flushIntervalMs = global->getRtmpFlushInterval();
    logf1("RTMPWriterCommander: Bandwidth Measure Interval %.0fms", m_bandwidthIntervalMs);
    logf1("RTMPWriterCommander: Rtmp flush interval %.0fms", m_flushIntervalMs);

    m_serverUrl += composeApplicationPath();

    m_serverKind.clear();
    m_loginUser.clear();
    m_loginPassword.clear();
    if (m_useAkamai) {
        m_serverKind = "AKAMAI";
        m_serverUrl = global->getProdE();
        std::lock_guard lock(m_textMutex);
        m_streamName = rtmpurl::percentEncode(global->getProdS());
        const RtmpSecrets secrets = rtmpSecrets();
        m_loginUser = secrets.prodUser;
        m_loginPassword = secrets.prodPassword;
    }

    m_connected = connectWithFallback(true);

    m_csvEnabled = global->getRtmpLog();
    if (m_csvEnabled)
        openCsv();
    CommandTarget::OnStartCommandPacket(packet);
}

void RTMPWriterCommander::keepRefusal(bool connected)
{
    if (connected || m_refusal.kind != RtmpRefusalKind::None || !m_stream)
        return;
    m_refusal = m_stream->refusal();
    // A way that failed below RTMP says why where it can (the HTTP tunnel). Where a way
    // straight to the server was tried too and nothing answered it, the tunnel, only the last
    // resort, is not what failed: the start reached no server.
    if (m_refusal.kind == RtmpRefusalKind::None && m_stream->proto() && !m_directWayTried)
        m_refusal = m_stream->proto()->transportFailure();
}

QString RTMPWriterCommander::refusalMessage(const RtmpRefusal& refusal)
{
    QString text;
    switch (refusal.kind) {
    case RtmpRefusalKind::None:
        return {};
    case RtmpRefusalKind::Connection:
        text = tr("The server refused the connection.||Check the server address and its application name.");
        break;
    case RtmpRefusalKind::Login:
        text = tr("The server refused the login.||Check your user name and password.");
        break;
    case RtmpRefusalKind::StreamName:
        text = tr("The server refused the stream name.||Check the stream name; it may be in use already.");
        break;
    case RtmpRefusalKind::Publish:
        text = tr("The server refused to publish the stream.");
        break;
    case RtmpRefusalKind::UnexpectedReply:
        text = tr("The server's answer could not be understood.");
        break;
    // The tunnel's figures are part of the sentence, not a status code.
    case RtmpRefusalKind::TunnelUnreachable:
        return tr("The HTTP tunnel (RTMPT) could not reach the server.");
    case RtmpRefusalKind::TunnelStatus:
        return tr("The HTTP tunnel (RTMPT) failed: the server answered with HTTP %1.").arg(q(refusal.code));
    case RtmpRefusalKind::TunnelNoReply:
        return tr("The HTTP tunnel (RTMPT) failed: no reply within %1 s.").arg(q(refusal.code));
    case RtmpRefusalKind::TunnelTooLarge:
        return tr("The HTTP tunnel (RTMPT) failed: the reply exceeded %1 MiB.").arg(q(refusal.code));
    case RtmpRefusalKind::TunnelUnreadable:
        return tr("The HTTP tunnel (RTMPT) failed: the server's reply could not be read (%1).").arg(q(refusal.code));
    }
    if (!refusal.code.empty())
        text += " (" + q(refusal.code) + ")";
    return text;
}

QString RTMPWriterCommander::outageMessage(double lostForMs, const RtmpRefusal& lastRefusal)
{
    const int minutes = std::max(1, static_cast<int>(lostForMs / 60000.0 + 0.5));
    QString text = tr("The server could not be reached for %1 minutes,||so the broadcast has ended.").arg(minutes);
    // An answer of the server itself tells more; the failure of the last way tried (the HTTP
    // tunnel, most often) does not.
    switch (lastRefusal.kind) {
    case RtmpRefusalKind::Connection:
    case RtmpRefusalKind::Login:
    case RtmpRefusalKind::StreamName:
    case RtmpRefusalKind::Publish:
    case RtmpRefusalKind::UnexpectedReply:
        text += "\n" + refusalMessage(lastRefusal);
        break;
    default:
        break;
    }
    return text;
}

bool RTMPWriterCommander::connectWithFallback(bool atStart)
{
    m_avcHeaderSent = false;
    m_aacHeaderSent = false;
    bool skipped = false;
    if (m_attempts % 10 != 0) {
        log("RTMPWriterCommander: RTMP HTTP reconnection skipped");
        skipped = true;
    }
    ++m_attempts;
    m_refusal = {};
    m_directWayTried = false;
    std::string streamName;
    {
        std::lock_guard lock(m_textMutex);
        streamName = m_streamName;
    }
    const std::string level = " [" + levelName() + "]";
    const std::string connectionTo =
        tr("Connection to").toStdString() + " " + m_destination + " " + tr("server").toStdString() + level;
    const std::string fallback = std::to_string(fallbackPort());

    // After a failed way: whether the sequence ends there. A watchdog reset ends it, and so
    // does a server that answered with a refusal: the other ways lead to the same server.
    const auto sequenceEnds = [this] {
        if (m_aborted) {
            log("RTMPWriterCommander: Connection Aborted");
            return true;
        }
        if (m_refusal.kind != RtmpRefusalKind::None) {
            log("RTMPWriterCommander: the server refused, no fall-back");
            return true;
        }
        return false;
    };

    bool ok = false;
    bool ended = false;
    log("RTMPWriterCommander: RTMP Connecting...");
    if (!m_ignore1935) {
        ok = Connect(m_serverUrl, streamName, 1935, Transport::Tcp, m_serverKind, m_loginUser, m_loginPassword);
        m_directWayTried = true;
        keepRefusal(ok);
        if (!ok)
            log("RTMPWriterCommander: RTMP Connect Fail");
    } else {
        log("RTMPWriterCommander: RTMP Connect Skip");
    }
    ended = !ok && sequenceEnds();
    if (!ok && !ended) {
        log("RTMPWriterCommander: RTMP Connecting through port 80...");
        postProgress(false, connectionTo + " port " + fallback);
        if (!m_ignore80 && !skipped) {
            ok = Connect(m_serverUrl, streamName, static_cast<int>(fallbackPort()), Transport::Tcp, m_serverKind, m_loginUser,
                         m_loginPassword);
            m_directWayTried = true;
            keepRefusal(ok);
            if (!ok)
                log("RTMPWriterCommander: RTMP Connecting through port 80 Fail");
        } else {
            log("RTMPWriterCommander: RTMP Connecting through port 80 Skip");
        }
        ended = !ok && sequenceEnds();
    }
    if (!ok && !ended) {
        postProgress(false, connectionTo + " http " + fallback);
        log("RTMPWriterCommander: RTMP Connecting through HTTP port 80...");
        const std::string url2 = "rtmpt://" + urlHost(m_serverUrl) + "/" + urlApp(m_serverUrl);
        if (!m_ignoreHttp && !skipped) {
            ok = Connect(url2, streamName, static_cast<int>(fallbackPort()), Transport::Http, m_serverKind, m_loginUser,
                         m_loginPassword);
            keepRefusal(ok);
            if (!ok)
                log("RTMPWriterCommander: RTMP Connecting through HTTP port 80 Fail");
        } else {
            log("RTMPWriterCommander: RTMP Connecting through HTTP port 80 Skip");
        }
    }
    if (ok) {
        m_failedRepairs = 0;
        m_linkLostSinceMs = -1.0;
        // The first video on a connection is a key frame, preceded by the AVC header.
        holdVideoUntilKeyFrame();
        return true;
    }
    // Every way failed, a watchdog reset included: the failure is reported like any other, so
    // that the next repair is asked for.
    if (atStart) {
        auto* error = new BroadcastErrorNotifyCmd(BroadcastError::ServerConnection);
        error->detail = refusalMessage(m_refusal);
        CommandTarget::post(error);
        return false;
    }
    m_linkLost = true;
    ++m_failedRepairs;
    const double now = nowMs();
    if (m_linkLostSinceMs < 0.0)
        m_linkLostSinceMs = now;
    if (now - m_linkLostSinceMs >= kRepairWindowMs) {
        // The server stays out of reach: the broadcast ends as a start that reaches no server
        // does (and the restart rules take it from there).
        logf2("RTMPWriterCommander: the link stayed lost for %.0f s through %d failed repairs in place, the "
              "broadcast stops",
              (now - m_linkLostSinceMs) / 1000.0, m_failedRepairs);
        auto* error = new BroadcastErrorNotifyCmd(BroadcastError::ServerConnection);
        error->detail = outageMessage(now - m_linkLostSinceMs, m_refusal);
        CommandTarget::post(error);
        return false;
    }
    // A refusal now (a name the server still holds for the lost session, most often) is not
    // final: the server frees it after its own time-out, and the next repair tries again.
    if (m_refusal.kind != RtmpRefusalKind::None)
        logf2("RTMPWriterCommander: repair %d refused (%s), the next one follows", m_failedRepairs,
              m_refusal.code.empty() ? std::string("no status code") : m_refusal.code);
    CommandTarget::post(new NotifyConnectionLostCmd(m_profileLevel.load()));
    return false;
}

void RTMPWriterCommander::createStreamObjects()
{
    m_videoMessage = std::make_unique<RtmpPacketObjectVideo>();
    m_videoMessage->chunkStreamId = 6;
    m_videoMessage->allocateBody(kBodyCapacity);
    m_audioMessage = std::make_unique<RtmpPacketObjectAudio>();
    m_audioMessage->chunkStreamId = 5;
    m_audioMessage->allocateBody(kBodyCapacity);
    std::lock_guard lock(m_streamMutex);
    m_stream = std::make_unique<RtmpStream>();
    m_confirmed.reset();
    m_lastAudioSent = -1.0;
    m_closestApartMs = -1.0;
}

bool RTMPWriterCommander::Connect(const std::string& urlIn, const std::string& streamNameIn, int port,
                                  Transport transport, const std::string& serverKind, const std::string& user,
                                  const std::string& password)
{
    std::string url = urlIn;
    std::string streamName = streamNameIn;
    settings::QuorvanSettings* root = settingsRoot();
    if (!root)
        return false;
    auto global = root->getGlobalSettings();
    if (global->getOutputRenderUse()) {
        url = renderUrl();
        std::string name = global->getRtmpQuorvanChannel();
        if (settings::QuorvanSettings::isMultiStreamLevel(root->getCurrentLevel()))
            name += settings::levelSuffix(m_profileLevel.load());
        streamName = rtmpurl::percentEncode(name);
    }
    logf1("RTMPWriterCommander::Connect Server: %s", rtmpurl::maskSecrets(url));
    logf1("RTMPWriterCommander::Connect Stream Name: %s", rtmpurl::maskSecrets(streamName));

    createStreamObjects();
    std::string host = urlHost(url);
    const std::string app = urlApp(url);
    if (port != 1935) {
        // The fall-backs (RTMP and RTMPT) go to their own port, whatever port the URL names:
        // the port that the progress text shows.
        std::string name;
        uint32_t ownPort = 0;
        if (os::splitHostPort(host, name, ownPort) && ownPort != 0) {
            logf3("RTMPWriterCommander::Connect port %d in place of %d on %s", port, ownPort, name);
            host = os::urlHost(name);
        }
        if (transport == Transport::Http)
            logf2("RTMPWriterCommander::Connect RTMPT to http://%s:%d", host, port);
    }

    std::unique_ptr<RtmpProto> proto = makeTransport(transport);
    proto->setup(host, static_cast<uint32_t>(port), global->getTcpTimeOut(), global->getRtmpBufferSize());
    proto->setMeasureInterval(m_bandwidthIntervalMs);
    RtmpStream& s = *m_stream;
    {
        std::lock_guard lock(m_streamMutex);
        s.setProto(std::move(proto));
    }
    s.init(3, 4096);

    m_serverAddress = 0;
    if (!s.connectTransport()) {
        log("Connect fail");
        return false;
    }
    m_serverAddress = s.getServerAddress();
    m_socket = s.getSocket();
    if (!s.Open()) {
        log("Open fail");
        return false;
    }
    m_pingMs = 0;
    if (!s.Handshake()) {
        log("Handshake fail");
        return false;
    }
    m_pingMs = s.getPingTime();
    const std::string tcUrl = std::string(transport == Transport::Http ? "rtmpt://" : "rtmp://") + host + "/" + app;
    RtmpConnectParams connect;
    connect.app = app;
    connect.flashVersion = "FMS/3,5,4,1003";
    connect.swfUrl = "Strevix";
    connect.tcUrl = tcUrl;
    connect.serverKind = serverKind;
    connect.user = user;
    connect.password = password;
    const int level = m_profileLevel.load();
    s.setAcknowledgementWindow(acknowledgementWindowFor(static_cast<double>(root->getH264Settings(level)->getVideoBitrate()) +
                                                        static_cast<double>(root->getGeneralSettings(level)->getAudioBitrate())));
    if (!s.RtmpConnect(connect)) {
        log("RtmpConnect fail");
        return false;
    }
    if (serverKind == "AKAMAI" && !s.FCPublish(streamName)) {
        log("RtmpFcPublish fail");
        return false;
    }
    if (!s.RtmpCreateStream(2.0)) {
        log("RtmpCreateStream fail");
        return false;
    }
    if (!s.Publish(streamName)) {
        log("RtmpPublish fail");
        return false;
    }

    auto general = root->getGeneralSettings(level);
    const auto codecSetting = static_cast<RtmpVideoCodec>(general->getRtmpVideoCodec());
    const int videoCodec = metaDataVideoCodecId(codecSetting);
    const double videoRate =
        metaDataCarriesBitrate(codecSetting) ? root->getH264Settings(level)->getVideoBitrate() : 0.0;
    const double frameRate =
        root->getStreamFrameRate(level, broadcastFrameRate(root->getBroadcastGeneralSettings()->getFramesPerSecond()));
    const double keyFrameInterval = frameRate > 0 ? general->getKeyFramesEvery() / frameRate : 0.0;
    RtmpMetaData metaData;
    metaData.audioCodecId = kMetaDataAudioCodecAac;
    metaData.audioSampleRate = general->getAudioSamplesPerSeconds();
    metaData.audioChannels = general->getAudioNumChannels();
    metaData.audioDataRate = general->getAudioBitrate();
    metaData.audioDevice = "Strevix Audio";
    metaData.videoCodecId = videoCodec;
    metaData.avcProfile = 66;
    metaData.avcLevel = 0;
    metaData.width = general->getWidgetWidth();
    metaData.height = general->getWidgetHeight();
    metaData.videoDataRate = videoRate;
    metaData.frameRate = frameRate;
    metaData.keyFrameFrequency = keyFrameInterval;
    metaData.author = global->getUserName();
    metaData.copyright = "Strevix 20.2.61";
    metaData.streamIdentifier = m_streamIdentifier;
    metaData.videoDevice = "Strevix Video";
    if (!s.RtmpSendMetaData(metaData)) {
        log("RtmpSendMetaData fail");
        return false;
    }
    log("RTMPWriterCommander::Connect successful");
    return true;
}

void RTMPWriterCommander::disconnect()
{
    if (m_stream) {
        m_stream->RtmpCloseStream();
        m_stream->RtmpDeleteStream();
    }
    m_videoMessage.reset();
    m_audioMessage.reset();
    {
        std::lock_guard lock(m_streamMutex);
        m_stream.reset();
    }
    {
        std::lock_guard lock(m_avcMutex);
        m_avcConfig.clear();
    }
    m_avcHeaderSent = false;
    m_aacHeaderSent = false;
}

void RTMPWriterCommander::OnStopCommandPacket()
{
    log("RTMPWriterCommander::OnStopCommandPacket() enter");
    postProgress(true, tr("Disconnection [").toStdString() + levelName() + "]");
    log("RTMPWriterCommander::StopBroadcast");
    disconnect();
    m_lastStopMs = nowMs();
    {
        std::lock_guard lock(m_bitrateMutex);
        m_intervalKbps = 0.0;
    }
    m_lastFlushMs = 0.0;
    closeCsv();
    m_connected = false;
    log("RTMPWriterCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

void RTMPWriterCommander::reconnectInPlace(const Packet& packet)
{
    m_aborted = false;
    m_reconnectRequested = false;
    if (!m_useAkamai) {
        // The broadcast stage names each attempt anew; the name is encoded as at the Start.
        RequestStreamNameCmd request;
        request.level = m_profileLevel.load();
        request.streamNumber = m_attempts;
        if (CommandTarget* top = root())
            top->execCommand(&request);
        std::lock_guard lock(m_textMutex);
        m_streamName = rtmpurl::percentEncode(request.streamName);
    }
    if (connectWithFallback(false)) {
        m_linkLost = false;
        m_connected = true;
        m_timeBaseMs = static_cast<int64_t>(packet.timeStamp);
        m_timeBaseSet = true;
        m_soundWaitsForPicture = true;
        CommandTarget::post(new NotifyConnectionLostReconnectSuccessfullCmd(m_profileLevel.load()));
    }
}
