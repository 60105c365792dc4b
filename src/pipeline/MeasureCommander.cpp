#include "pipeline/MeasureCommander.h"

#include "audio/AudioRecorderBase.h"
#include "audio/MixerCommander.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "core/PictureSourceWatch.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "os/SystemHelpers.h"
#include "os/Time.h"
#include "pipeline/CameraCommander.h"
#include "pipeline/ScreenSaverKeepAlive.h"
#include "pipeline/DeviceQueries.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/StatsUpload.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint32_t kTextBlack = 0xff000000u;
constexpr std::uint32_t kBackgroundWhite = 0xffffffffu;

MeasureCommander::Sources withSystemDefaults(MeasureCommander::Sources sources)
{
    if (!sources.now)
        sources.now = [] { return getTimeMs(); };
    if (!sources.processorTimes)
        sources.processorTimes = &readProcessorTimes;
    if (!sources.memory)
        sources.memory = [](os::MemoryInfo& info) { os::getMemoryInfo(info); };
    if (!sources.screenSaver)
        sources.screenSaver = std::make_shared<ScreenSaverKeepAlive>();
    if (!sources.soundSilenceMs)
        sources.soundSilenceMs = [] {
            return std::max(AudioRecorderBase::longestSilenceOfAllMs(), MixerCommander::longestSilenceOfAllMs());
        };
    if (!sources.pictureStaleMs)
        sources.pictureStaleMs = [] { return PictureSourceWatch::longestStaleOfAllMs(); };
    if (!sources.cameraFrameIntervalMs)
        sources.cameraFrameIntervalMs = [] { return CameraCommander::longestFrameIntervalOfAllMs(); };
    return sources;
}

BroadcastRules::Actions ruleActions(std::function<double()> now)
{
    BroadcastRules::Actions actions;
    actions.changeSourceFps = [](double maximum, double rate) {
        ChangeSourceFpsCmd change(maximum, rate);
        executeAtPipelineRoot(change);
    };
    actions.post = [](Command* command) { CommandTarget::post(command); };
    actions.now = std::move(now);
    actions.freeUnusedMemory = [] {
        if (GlobalMemoryAllocator* pool = pipelineAllocator())
            pool->freeUnused();
    };
    return actions;
}

void displayText(const QString& text, int line)
{
    DisplayTextCmd display(text, line, kTextBlack, kBackgroundWhite);
    executeAtPipelineRoot(display);
}

bool isLostSlot(int profile)
{
    return profile >= 0 && profile < MeasureCommander::kLostSlots;
}
} // namespace

// Traced but for the stages' figures, which come many times a second.
struct MeasureCommander::Handled
    : CommandList<Traced<NotifyConnectionLostCmd, NotifyConnectionLostReconnectSuccessfullCmd,
                         NotifyCameraDropFramesCmd, GetAverageBandWidthCmd, SendStatsCmd, WriteStatsToLogCmd>,
                  NotifyMuxerInternetDropCmd, NotifyAudioVideoMuxerQueueSizeCmd, NotifyVideoEncoderQueueSizeCmd,
                  NotifyProcessorQueueSizeCmd, DisplayDebugInfoCmd, GetTotalFramesCmd> {};

MeasureCommander::MeasureCommander(CommandTarget* parent, const std::string& name, Sources sources)
    : CommandTarget(parent, name, false), m_sources(withSystemDefaults(std::move(sources))),
      m_rules(ruleActions(m_sources.now))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(CommanderKind::Measure);
    for (std::atomic<double>& time : m_lostTime)
        time = -1.0;
}

void MeasureCommander::on(const NotifyConnectionLostCmd& c)
{
    onConnectionLost(c.profileLevel);
}

void MeasureCommander::on(const NotifyConnectionLostReconnectSuccessfullCmd& c)
{
    onReconnectSuccessful(c.profileLevel);
}

void MeasureCommander::on(const NotifyMuxerInternetDropCmd& c)
{
    m_muxVideoDropped = c.videoDropped;
    m_muxAudioDropped = c.audioDropped;
    m_muxDroppedTime = static_cast<int>(c.droppedTimeMs);
    m_muxDropPercent = static_cast<int>(c.smoothedDropPercent);
}

void MeasureCommander::on(const NotifyAudioVideoMuxerQueueSizeCmd& c)
{
    m_muxVideo = c.videoQueue;
    m_muxAudio = c.audioQueue;
    adjustSourceFrameRate();
}

void MeasureCommander::on(const NotifyVideoEncoderQueueSizeCmd& c)
{
    const int size = c.size;
    m_encoderQueue = size;
    if (m_displayDebug && m_lastShownEncoderQueue.exchange(size) != size)
        displayText(QString("H264 encoder queue: %1").arg(size), 2);
    adjustSourceFrameRate();
}

void MeasureCommander::on(const NotifyProcessorQueueSizeCmd& c)
{
    m_processorQueue = c.size;
}

void MeasureCommander::on(const NotifyCameraDropFramesCmd& c)
{
    m_rules.checkDeviceDropFactor(c.sourceDrops);
}

void MeasureCommander::on(const DisplayDebugInfoCmd& c)
{
    m_displayDebug = c.show;
}

void MeasureCommander::on(GetTotalFramesCmd& c)
{
    c.totalFrames = totalFrames();
    c.frameIntervalMs = m_sources.cameraFrameIntervalMs();
    MutexLocker lock(m_packetMutex);
    c.streams.clear();
    if (m_multiProfile) {
        for (const ProfileCounter& counter : m_profiles)
            c.streams.push_back({counter.profileIndex, counter.totalFrames.load()});
    }
}

void MeasureCommander::on(GetAverageBandWidthCmd& c)
{
    c.bandwidth = m_averageBandwidth;
}

void MeasureCommander::on(SendStatsCmd& c)
{
    uploadStats(c);
}

void MeasureCommander::on(const WriteStatsToLogCmd&)
{
    // The statistics themselves are gathered and sent by the upload stage.
}

void MeasureCommander::adjustSourceFrameRate()
{
    m_rules.adjustSourceFrameRate(m_muxVideo, m_muxAudio, m_encoderQueue, m_processorQueue, m_ruleWindowStart);
}

void MeasureCommander::onConnectionLost(int profile)
{
    if (!isLostSlot(profile)) {
        logf1("MeasureCommander: lost connection of profile %d ignored (profiles are 0 to 10)", profile);
        return;
    }
    // The time first: the packet path reads the flag and then the time without a lock.
    m_lostTime[profile] = now();
    m_lost[profile] = true;
}

void MeasureCommander::onReconnectSuccessful(int profile)
{
    if (!isLostSlot(profile)) {
        logf1("MeasureCommander: reconnection of profile %d ignored (profiles are 0 to 10)", profile);
        return;
    }
    m_lost[profile] = false;
    m_lostTime[profile] = -1.0;
}

int MeasureCommander::totalFrames()
{
    MutexLocker lock(m_packetMutex);
    if (!m_multiProfile || m_profiles.empty())
        return m_totalFrames;
    int smallest = m_profiles.front().totalFrames;
    for (const ProfileCounter& counter : m_profiles)
        smallest = std::min(smallest, counter.totalFrames.load());
    return smallest;
}

void MeasureCommander::getMemoryUsage(double& usedKb, double& totalKb, bool log)
{
    os::MemoryInfo info;
    m_sources.memory(info);
    usedKb = info.processPrivateKb;
    totalKb = info.totalVirtualKb; // physical memory, or the address-space limit when one is set
    if (!log)
        return;
    const double percent = totalKb > 0.0 ? usedKb / totalKb * 100.0 : 0.0;
    auto mib = [](std::uint32_t kb) { return static_cast<int>(kb / 1024); };
    logf8("MeasureCommander: Memory usage: usePh(%d), +useVirt(%d), avPh(%d), avVirt(%d), totPh(%d), +totVirt(%d) "
          "used(%.2f) (%.2f)",
          mib(info.processWorkingSetKb), mib(info.processPrivateKb), mib(info.availablePhysicalKb),
          mib(info.availableVirtualKb), mib(info.totalPhysicalKb), mib(info.totalVirtualKb), 0.0, percent);
}

void MeasureCommander::checkMemory(bool log)
{
    double used = 0.0, total = 0.0;
    getMemoryUsage(used, total, log);
    GlobalMemoryAllocator* pool = pipelineAllocator();
    m_rules.checkMemory(used, total, pool ? pool->totalAllocated() : 0);
}

void MeasureCommander::buildProfileCounters()
{
    m_profiles.clear();
    settings::QuorvanSettings* root = pipelineSettings();
    m_multiProfile = root && settings::QuorvanSettings::isMultiStreamLevel(root->getCurrentLevel());
    if (!m_multiProfile)
        return;
    const int shown = root->getHighestStreamLevel(root->getCurrentLevel());
    const double showRate = broadcastFrameRate(root);
    m_shownProfile = 0;
    for (int level : root->getStreamLevels(root->getCurrentLevel())) {
        if (level == shown)
            m_shownProfile = m_profiles.size();
        m_profiles.emplace_back(level);
        m_profiles.back().requiredRate = root->getStreamFrameRate(level, showRate);
    }
}

void MeasureCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("MeasureCommander::StartBroadcast");
    BroadcastRuleSettings rules;
    bool antilag = true;
    int muxerQueueMax = 300;
    bool displayDebug = false;
    settings::QuorvanSettings* root = pipelineSettings();
    if (root) {
        auto global = root->getGlobalSettings();
        rules.queueThreshold = global->getFpsEncoderDropTreshold();
        rules.affect = global->getFpsEncoderDropAffect();
        rules.deviceThreshold = global->getDeviceDropFrameTreshold();
        rules.restartStream = global->getRestartStream();
        rules.restartHours = global->getRestartStreamInterval();
        antilag = global->getAntilagUse();
        muxerQueueMax = global->getMuxerQueueSizeMax();
        displayDebug = global->getDisplayDebugInfo();
    }
    {
        MutexLocker lock(m_packetMutex);
        m_rules.start(rules, broadcastFrameRate(root));
        buildProfileCounters();
        m_antilag = antilag;
        m_muxerQueueMax = muxerQueueMax;
        m_displayDebug = displayDebug;
        m_lastShownRate = -1;
        m_lastShownEncoderQueue = -1;

        m_totalFrames = 0;
        m_windowFrames = 0;
        m_windowBytes = 0;
        m_totalBytes = 0;
        m_windowStart = m_firstMediaTime = m_firstFrameTime = m_lastWindowTime = -1.0;
        m_ruleWindowStart = -1.0;
        m_outputFrameRate = 0.0;
        m_rtmpBitrate = 0.0;
        m_averageBandwidth = 0.0;

        m_muxVideo = m_muxAudio = m_encoderQueue = m_processorQueue = 0;
        m_muxVideoDropped = m_muxAudioDropped = m_muxDroppedTime = m_muxDropPercent = 0;
        m_muxDroppedTimeSeen = 0;
        m_processorLoad = 0.0;
        m_lastTimes = ProcessorTimes{};
        m_lastLoadTime = -1.0;
        for (int i = 0; i < kLostSlots; ++i) {
            m_lost[i] = false;
            m_lostTime[i] = -1.0;
        }
        m_health.reset();
        m_verdict = {};
        m_status = BroadcastStatus::Perfect;
        m_repeatCount = 0;
        m_peerSilent = false;
        m_lastMessageTime = 0.0;
        m_latestVideoTime = m_confirmedMediaTime = m_lastAudioClock = m_windowRate = m_audioVideoApartMs = -1.0;
        m_requiredRate = broadcastFrameRate(root);

        checkMemory(true);
    }
    post(new BroadcastStatusMessageCmd(BroadcastStatus::Perfect, 0));
    m_sources.screenSaver->begin();
    CommandTarget::OnStartCommandPacket(packet);
}

MeasureCommander::~MeasureCommander() = default;

void MeasureCommander::OnStopCommandPacket()
{
    log("MeasureCommander::OnStopCommandPacket() enter");
    collectStats();
    m_sources.screenSaver->end();
    log("MeasureCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

void MeasureCommander::collectStats()
{
    GetServerIpCmd server;
    executeAtPipelineRoot(server);
    GetReconnectCountCmd reconnects;
    executeAtPipelineRoot(reconnects);
    GetPingTimeCmd ping;
    executeAtPipelineRoot(ping);
    GetAverageBandWidthCmd bandwidth;
    executeAtPipelineRoot(bandwidth);
    os::MemoryInfo memory;
    m_sources.memory(memory);
    auto* stats = new SendStatsCmd();
    // The writer keeps the address as its four bytes in network order, first byte first.
    static_assert(sizeof server.serverIp == sizeof stats->serverAddress);
    std::memcpy(stats->serverAddress, &server.serverIp, sizeof stats->serverAddress);
    stats->reconnectCount = reconnects.count;
    stats->pingMs = ping.pingMs;
    stats->bandwidth = bandwidth.bandwidth;
    stats->memoryKiB = static_cast<int>(memory.processWorkingSetKb);
    post(stats);
}

void MeasureCommander::uploadStats(const SendStatsCmd& stats)
{
    settings::QuorvanSettings* root = pipelineSettings();
    if (!root) {
        log("MeasureCommander: no settings name the statistics host; the statistics are not sent");
        return;
    }
    const std::string host = root->getGlobalSettings()->getStatsHost();
    if (!m_statsUploader)
        m_statsUploader = std::make_unique<StatsUploader>();
    m_statsUploader->upload(host, stats);
}

void MeasureCommander::countVideo(const VideoFrame& frame)
{
    if (m_firstFrameTime < 0.0)
        m_firstFrameTime = m_lastWindowTime = now();
    if (m_multiProfile) {
        for (ProfileCounter& counter : m_profiles) {
            if (counter.profileIndex == frame.profileIndex) {
                ++counter.totalFrames;
                ++counter.windowFrames;
                break;
            }
        }
    } else {
        ++m_totalFrames;
        ++m_windowFrames;
    }
    int size = 0;
    switch (frame.pixelFormat) {
    case PixelH264QT:
        size = frame.qtPayloadSize;
        break;
    case PixelON2:
    case PixelH264VSOFTS:
        size = frame.length;
        break;
    default:
        size = frame.ippPayloadSize;
        break;
    }
    m_windowBytes += std::max(size, 0);
}

void MeasureCommander::checkLostConnections()
{
    double current = -1.0;
    for (int i = 0; i < kLostSlots; ++i) {
        if (!m_lost[i])
            continue;
        double lostAt = m_lostTime[i];
        if (lostAt < 0.0)
            continue;
        if (current < 0.0)
            current = now();
        // One request per loss: whoever clears the time posts it.
        if (current - lostAt > m_reconnectDelayMs && m_lostTime[i].compare_exchange_strong(lostAt, -1.0)) {
            post(new ConnectionLostReconnectCmd());
            showReconnecting(current);
        }
    }
}

void MeasureCommander::showReconnecting(double current)
{
    // The bar says so from the first attempt on, and goes on through its connection texts.
    if (m_status != BroadcastStatus::Connection)
        return;
    post(new BroadcastStatusMessageCmd(BroadcastStatus::Connection, kReconnectingText));
    m_repeatCount = kReconnectingText + 1;
    m_lastMessageTime = current;
}

void MeasureCommander::measureOutput(double current)
{
    if (m_firstFrameTime < 0.0) // video only ever seen on the audio pin
        m_firstFrameTime = m_lastWindowTime = current;
    const int elapsedMs = static_cast<int>(current - m_firstFrameTime) + 555;
    const int hours = elapsedMs / 3600000;
    const int minutes = elapsedMs / 60000 % 60;
    const int seconds = elapsedMs / 1000 % 60;
    const bool settling = elapsedMs / 1000 < 7;

    const double interval = current - m_lastWindowTime;
    auto measureRate = [&](double& rate, int& windowFrames, double& ownRate) {
        if (interval <= 0.0)
            return; // nothing measurable yet: the frames count into the next window
        const double windowRate = windowFrames / interval * 1000.0;
        rate = settling ? windowRate : 0.2 * windowRate + 0.8 * rate;
        ownRate = windowRate;
        windowFrames = 0;
    };
    if (m_multiProfile) {
        for (ProfileCounter& counter : m_profiles)
            measureRate(counter.frameRate, counter.windowFrames, counter.windowRate);
    } else {
        measureRate(m_outputFrameRate, m_windowFrames, m_windowRate);
    }
    m_totalBytes += m_windowBytes;

    RequestRtmpBitrateCmd request;
    executeAtPipelineRoot(request);
    // A writer whose link is lost answers nothing: the silence is over only for a connected one.
    const bool anyLost = std::any_of(std::begin(m_lost), std::end(m_lost), [](const auto& lost) { return lost.load(); });
    if (request.peerSilent && !m_peerSilent)
        log("MeasureCommander: the ingest acknowledges nothing of what is sent, the connection is in trouble");
    else if (!request.peerSilent && m_peerSilent && !anyLost)
        log("MeasureCommander: the ingest acknowledges what is sent again");
    m_peerSilent = request.peerSilent;
    m_confirmedMediaTime = request.confirmedMediaTime;
    m_audioVideoApartMs = request.audioVideoApartMs;
    m_rtmpBitrate = settling ? request.bitrate : 0.8 * m_rtmpBitrate + 0.2 * request.bitrate;
    post(new ControlBarSetInfoCmd(-1.0, static_cast<int>(m_rtmpBitrate), hours, minutes, seconds,
                                  static_cast<int>(m_processorLoad)));
    m_lastWindowTime = current;
    m_windowBytes = 0;
}

void MeasureCommander::measureCpu(double current)
{
    ProcessorTimes times;
    if (!m_sources.processorTimes(times)) {
        if (!m_loadUnreadableNoted) {
            m_loadUnreadableNoted = true;
            log("MeasureCommander: the system processor times cannot be read; the load stays as it was");
        }
        return;
    }
    if (m_lastLoadTime >= 0.0) {
        const double load = processorLoadPercent(m_lastTimes, times);
        if (load >= 0.0)
            m_processorLoad = load;
    }
    m_lastTimes = times;
    m_lastLoadTime = current;
}

void MeasureCommander::resetScreenSaver()
{
    m_sources.screenSaver->keepAway();
}

bool MeasureCommander::ratesHeld() const
{
    // A window's own rate, judged once a first whole window has been measured.
    auto held = [](double windowRate, double required) {
        return windowRate < 0.0 || windowRate >= required * kRateHeldShare;
    };
    if (!m_multiProfile)
        return held(m_windowRate, m_requiredRate);
    return std::all_of(m_profiles.begin(), m_profiles.end(),
                       [&](const ProfileCounter& c) { return held(c.windowRate, c.requiredRate); });
}

HealthFacts MeasureCommander::gatherFacts(double current)
{
    HealthFacts facts;
    facts.connectionLost = std::any_of(std::begin(m_lost), std::end(m_lost), [](const auto& lost) { return lost.load(); });
    facts.ingestSilent = m_peerSilent;
    if (m_confirmedMediaTime >= 0.0 && m_latestVideoTime >= 0.0)
        facts.backlogMs = std::max(0.0, m_latestVideoTime - m_confirmedMediaTime);
    const int dropped = m_muxDroppedTime;
    facts.mediaDropped = dropped > m_muxDroppedTimeSeen;
    m_muxDroppedTimeSeen = dropped;
    facts.muxerQueueLong = !m_antilag && m_muxVideo > m_muxerQueueMax;
    facts.processorLoad = m_processorLoad;
    // Every selected device gives samples, and the encoded sound comes on.
    facts.soundDelivers = m_sources.soundSilenceMs() <= kSoundSilentMs &&
                          (m_lastAudioClock < 0.0 || current - m_lastAudioClock <= kSoundSilentMs);
    facts.frameMs = 1000.0 / std::max(1.0, m_requiredRate);
    facts.picturesFresh = m_sources.pictureStaleMs() <= std::max(kPictureStaleMs, 3.0 * facts.frameMs);
    facts.audioVideoApartMs = m_audioVideoApartMs;
    facts.ratesHeld = ratesHeld();
    return facts;
}

void MeasureCommander::reportStatus(const HealthVerdict& verdict, double current)
{
    if (verdict.fault != m_verdict.fault)
        logf2("MeasureCommander: the status is %d: %s", static_cast<int>(verdict.status),
              std::string(healthFaultName(verdict.fault)));
    const bool changed = verdict.status != m_verdict.status;
    m_verdict = verdict;
    m_status = verdict.status;
    if (changed) {
        m_lastMessageTime = current;
        m_repeatCount = 0;
        post(new BroadcastStatusMessageCmd(m_status, BroadcastHealth::shownText(m_verdict, 0)));
        return;
    }
    if (m_status != BroadcastStatus::Perfect && current - m_lastMessageTime > kStatusRepeatMs) {
        post(new BroadcastStatusMessageCmd(m_status, BroadcastHealth::shownText(m_verdict, m_repeatCount)));
        ++m_repeatCount;
        m_lastMessageTime = current;
    }
}

bool MeasureCommander::evaluateWindow(double mediaTime)
{
    const double current = now();
    measureOutput(current);
    checkMemory(false);
    const bool releaseHeap = current - m_lastHeapRelease >= kHeapReleaseIntervalMs;
    if (releaseHeap)
        m_lastHeapRelease = current;
    measureCpu(current);
    m_rules.checkAutoRestart(m_lastWindowTime, m_firstFrameTime);
    resetScreenSaver();
    m_windowStart = static_cast<int>(mediaTime * 0.001) * 1000.0;
    // The frame-rate rule waits for the first seconds of the broadcast's own media time.
    m_ruleWindowStart = m_windowStart - m_firstMediaTime;
    reportStatus(m_health.update(gatherFacts(current), current), current);
    return releaseHeap;
}

void MeasureCommander::postOutputInfo(const Packet& packet)
{
    // With several streams on air, the figures are those of the level's own stream.
    double rate = m_outputFrameRate;
    int frames = m_totalFrames.load();
    if (m_multiProfile && m_shownProfile < m_profiles.size()) {
        rate = m_profiles[m_shownProfile].frameRate;
        frames = m_profiles[m_shownProfile].totalFrames.load();
    }
    post(new OutPutInfoCmd(static_cast<int>(rate * 1000.0), frames, m_totalBytes, static_cast<int>(packet.timeStamp)));
    if (!m_displayDebug)
        return;
    const int shown = static_cast<int>(rate * 100.0);
    if (shown == m_lastShownRate)
        return;
    m_lastShownRate = shown;
    displayText(QString("OutPut fps: %1").arg(rate, 0, 'f', 2, QChar(' ')), 6);
}

void MeasureCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (inPin != VideoPin && inPin != AudioPin) {
        if (!m_strayPinNoted.exchange(true))
            logf1("MeasureCommander::ReceivePacket: nothing is connected behind in pin %d; its packets are deleted", inPin);
        delete packet;
        return;
    }
    bool releaseHeap = false;
    {
        MutexLocker lock(m_packetMutex);
        const bool video = packet->type == Packet::Video;
        if (inPin == VideoPin && video) {
            countVideo(*static_cast<VideoFrame*>(packet));
            m_latestVideoTime = std::max(m_latestVideoTime, packet->timeStamp);
        } else if (inPin == AudioPin) {
            m_windowBytes += packet->length;
            if (packet->type == Packet::Audio)
                m_lastAudioClock = now();
        }
        if (m_windowStart < 0.0)
            m_windowStart = m_firstMediaTime = packet->timeStamp;
        if (video) {
            checkLostConnections();
            if (packet->timeStamp - m_windowStart >= 1000.0)
                releaseHeap = evaluateWindow(packet->timeStamp);
            if (packet->tag % 7 == 0)
                postOutputInfo(*packet);
        }
    }
    sendPacket(packet, inPin);
    // A backlog that drained (an encoder or the network stalled a moment) leaves what it held
    // free in the threads' heaps but resident: it goes back to the system now and then, once
    // the picture has gone on and outside the lock.
    if (releaseHeap)
        os::releaseFreeHeapPages();
}
