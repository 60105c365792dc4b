#include "pipeline/FrameGrabberCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Semaphore.h"
#include "os/Time.h"
#include "os/WaitableTimer.h"
#include "pipeline/DeviceQueries.h"
#include "pipeline/PipelineEnvironment.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// One line per process however many grabbers are refused.
std::atomic<bool> g_priorityRefusalLogged{false};
} // namespace

FrameGrabberConfig FrameGrabberConfig::fromEnvironment()
{
    FrameGrabberConfig config;
    settings::QuorvanSettings* root = pipelineSettings();
    if (root) {
        auto global = root->getGlobalSettings();
        config.frameLimit = global->getEncodeOnlyXFrames();
        config.pacingRate = broadcastFrameRate(root);
        const auto& env = pipelineEnvironment();
        const bool restarting = env.broadcastState && env.broadcastState() == BroadcastState::AudioTest;
        if (global->getRtmpPreviewOnly() && !restarting)
            config.timeLimitMs = global->getPreviewOnlyTimeLimit() * 1000.0;
    }
    config.deviceRate = querySettingDeviceFps();
    return config;
}

struct FrameGrabberCommander::Handled
    : CommandList<Traced<StartBroadcastFinishedCmd, StartSourceCmd, StopSourceCmd, ChangeSourceFpsCmd,
                         SetFrameGrabberSync>> {};

FrameGrabberCommander::FrameGrabberCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, true), m_timer(std::make_unique<WaitableTimer>()),
      m_configSource(&FrameGrabberConfig::fromEnvironment)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

FrameGrabberCommander::~FrameGrabberCommander()
{
    stopThreads(false);
    MutexLocker lock(m_markerMutex);
    delete m_keptStart;
    delete m_keptStop;
}

void FrameGrabberCommander::initialize()
{
    ShowInitializingProgressCmd progress;
    progress.text = "Initialize Frame Grabber";
    if (CommandTarget* r = root(); r && r != this)
        r->execCommand(&progress);
    CommandTarget::initialize();
}

void FrameGrabberCommander::on(const StartBroadcastFinishedCmd&)
{
    m_startFinished.set();
}

void FrameGrabberCommander::on(const StartSourceCmd& c)
{
    if (c.sources.has(VideoSource::Camera))
        m_cameraOn = true;
    if (c.sources.has(VideoSource::Desktop))
        m_desktopOn = true;
}

void FrameGrabberCommander::on(const StopSourceCmd& c)
{
    if (c.sources.has(VideoSource::Camera))
        m_cameraOn = false;
    if (c.sources.has(VideoSource::Desktop))
        m_desktopOn = false;
}

void FrameGrabberCommander::on(const ChangeSourceFpsCmd& c)
{
    m_pacingRate.exchange(static_cast<float>(c.newFps));
}

void FrameGrabberCommander::on(const SetFrameGrabberSync& c)
{
    m_sync = c.sync;
}

void FrameGrabberCommander::ReceivePacket(Packet* packet, int)
{
    delete packet;
}

bool FrameGrabberCommander::beforeEnqueue(Packet* packet, int)
{
    if (packet->type != Packet::Command) {
        delete packet;
        return false;
    }
    auto* marker = static_cast<CommandPacket*>(packet);
    if (marker->kind == CommandPacket::Start) {
        if (m_startCount.fetch_add(1) == 0)
            OnStartCommandPacket(marker);
    } else if (marker->kind == CommandPacket::Stop) {
        if (m_startCount.fetch_sub(1) == 1) {
            log("FrameGrabberCommander::StopBroadcast");
            {
                MutexLocker lock(m_markerMutex);
                delete m_keptStop;
                m_keptStop = new CommandPacket(marker);
            }
            m_startPending = false;
            m_stopRequested = true;
            OnStopCommandPacket();
        }
    }
    // Markers only wake the loop; the loop sends its own copies.
    delete marker;
    m_semaphore->release(1);
    return false;
}

void FrameGrabberCommander::afterEnqueue(int) {}

void FrameGrabberCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("FrameGrabberCommander::StartBroadcast");
    const FrameGrabberConfig config = m_configSource ? m_configSource() : FrameGrabberConfig{};
    m_frameLimit = config.frameLimit;
    m_startFinished.reset();
    {
        MutexLocker lock(m_markerMutex);
        delete m_keptStart;
        m_keptStart = new CommandPacket(packet);
        delete m_keptStop;
        m_keptStop = nullptr;
    }
    m_stopRequested = false;
    m_startPending = true;
    m_pacingRate.store(static_cast<float>(config.pacingRate));
    m_deviceRate = config.deviceRate;
    logf2("FrameGrabberCommander: Fps %.2f (%.2f dev)", m_pacingRate.load(), m_deviceRate);
    m_measuredRate = m_pacingRate.load();
    m_dropFactor = 0.0;
    m_loggedDropFactor = 0.0;
    m_timeLimitMs = config.timeLimitMs;
    if (m_timeLimitMs > 0.0)
        logf1("FrameGrabberCommander: Limit recording time %.2f ms", m_timeLimitMs);
    m_broadcasting = true;
    CommandTarget::OnStartCommandPacket(packet);
    m_startedShared = true;
}

void FrameGrabberCommander::OnStopCommandPacket()
{
    m_startedShared = false;
    CommandTarget::OnStopCommandPacket();
}

double FrameGrabberCommander::pacingWait(double period, double late)
{
    late = std::clamp(late, -period / 2.0, period / 2.0);
    return period - late;
}

double FrameGrabberCommander::nextDropFactor(double factor, double deviceRate, double pacingRate)
{
    const double share = deviceRate > 0.0 ? std::max(deviceRate - pacingRate, 0.0) / deviceRate : 0.0;
    return 0.8 * factor + 0.2 * share;
}

double FrameGrabberCommander::nowMs() { return elapsedMs(); }

void FrameGrabberCommander::armTimer(double ms) { m_timer->set(ms); }

void FrameGrabberCommander::waitTimer() { m_timer->wait(); }

bool FrameGrabberCommander::waitStartFinished(unsigned ms) { return m_startFinished.waitFor(ms); }

int FrameGrabberCommander::setCurrentThreadNice(int nice)
{
    // On Linux the nice value belongs to the thread named by its id, not to the process.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice) == 0 ? 0 : errno;
}

bool FrameGrabberCommander::requestHighPriority(std::atomic<bool>& refusalLogged,
                                                const std::function<int(int)>& setNice)
{
    const int error = setNice(kHighPriorityNice);
    if (error == 0)
        return true;
    if (!refusalLogged.exchange(true))
        logf1("FrameGrabberCommander: high thread priority refused (%s), running at normal priority",
              std::strerror(error));
    return false;
}

void FrameGrabberCommander::raisePriority() { requestHighPriority(g_priorityRefusalLogged); }

int FrameGrabberCommander::threadLoop()
{
    raisePriority();
    m_startedEvent.set();
    m_initializedEvent.waitFor(1000);
    while (m_running) {
        m_semaphore->wait();
        if (!m_running)
            break;
        if (m_broadcasting)
            runBroadcast();
    }
    return 1;
}

void FrameGrabberCommander::runBroadcast()
{
    m_windowStart = nowMs();
    m_startTime = m_windowStart;
    m_lastTick = -1.0;
    m_lastWait = 0.0;
    m_frames = m_limitCounter = m_syncCounter = 0;
    m_limitReported = false;

    while (m_broadcasting) {
        if (!m_running)
            return;
        CommandPacket* start = nullptr;
        if (m_startPending) {
            MutexLocker lock(m_markerMutex);
            start = m_keptStart;
            m_keptStart = nullptr;
        }
        if (start) {
            auto* progress = new ShowStartingProgressCmd();
            progress->text = "Starting Source";
            post(progress);
            sendPacket(start, StreamPin);
            post(new StartBroadcastFinishedCmd());
            log("FrameGrabberCommander: Waiting for start finished command");
            m_startPending = false;
            waitStartFinished(kStartFinishedWaitMs);
            m_windowStart = m_startTime = nowMs();
            m_frames = m_limitCounter = m_syncCounter = 0;
        }

        // Pacing: the lateness of this pass shortens the wait, by half a period at most.
        const double rate = std::max(static_cast<double>(m_pacingRate.load()), 1.0);
        const double now = nowMs();
        const double period = 1000.0 / rate;
        const double late = m_lastTick < 0.0 ? 0.0 : now - m_lastTick - m_lastWait;
        m_lastTick = now;
        const double wait = pacingWait(period, late);
        m_lastWait = wait;
        armTimer(wait);

        if (m_stopRequested) {
            stopBroadcast();
            return;
        }
        if (handleLimits(now, now - m_startTime))
            continue;

        bool waitOwnTimer = true;
        sendTick(now, waitOwnTimer);
        if (m_sync)
            waitOwnTimer = true;
        auto* sync = new Packet(1, m_syncCounter++, "Sync Packet", Packet::Sync, pipelineAllocator());
        sync->timeStamp = now;
        sendPacket(sync, StreamPin);
        if (waitOwnTimer)
            waitTimer();
        else
            m_lastTick = -1.0;
        measure(nowMs());
    }
}

void FrameGrabberCommander::stopBroadcast()
{
    StopBroadcastBreakSourceCmd breakSource;
    if (CommandTarget* r = root(); r && r != this)
        r->execCommand(&breakSource);
    m_broadcasting = false;
    CommandPacket* stop;
    {
        MutexLocker lock(m_markerMutex);
        stop = m_keptStop;
        m_keptStop = nullptr;
    }
    if (stop)
        sendPacket(stop, StreamPin);
    post(new StopBroadcastFinishedCmd());
}

bool FrameGrabberCommander::handleLimits(double, double elapsed)
{
    if (m_frameLimit > 0)
        ++m_limitCounter;
    const bool framesOver = m_frameLimit > 0 && m_limitCounter > m_frameLimit;
    const bool timeOver = m_timeLimitMs > 0.0 && elapsed > m_timeLimitMs;
    if (!framesOver && !timeOver)
        return false;
    waitTimer();
    if (m_limitReported)
        return true;
    armTimer(kLimitPauseMs);
    m_limitReported = true;
    waitTimer();
    if (framesOver) {
        logf1("FrameGrabberCommander: Broadcast stopped after %d frames", m_frameLimit);
        post(new BroadcastErrorNotifyCmd(BroadcastError::FrameCountLimit));
    } else {
        logf1("FrameGrabberCommander: Broadcast stopped after %.2f ms", elapsed);
        post(new BroadcastErrorNotifyCmd(BroadcastError::PreviewTimeLimit));
    }
    return true;
}

void FrameGrabberCommander::sendTick(double now, bool& waitOwnTimer)
{
    auto* tick = new CommandPacket();
    tick->kind = CommandPacket::Tick;
    tick->timeStamp = now;
    tick->dropFactor = 0.0;
    const double pacing = m_pacingRate.load();
    if (m_cameraOn && !m_desktopOn && m_deviceRate - pacing <= 0.1) {
        // The camera is not faster than the broadcast: its frames pace the loop.
        tick->frameFlag = 1;
        waitOwnTimer = false;
    } else if (m_cameraOn) {
        m_dropFactor = nextDropFactor(m_dropFactor, m_deviceRate, pacing);
        if (std::fabs(m_loggedDropFactor - m_dropFactor) > 0.1 || (m_loggedDropFactor == 0.0 && m_dropFactor != 0.0)) {
            logf1("FrameGrabberCommander: Dropping camera frame factor %.3f", m_dropFactor);
            m_loggedDropFactor = m_dropFactor;
        }
        tick->dropFactor = m_dropFactor;
    }
    if (!m_startedShared)
        logf1("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", "FrameGrabberCommander");
    sendPacket(tick, StreamPin);
}

void FrameGrabberCommander::measure(double now)
{
    ++m_frames;
    const double elapsed = now - m_windowStart;
    if (elapsed < 1000.0)
        return;
    const double rate = m_frames * 1000.0 / elapsed;
    m_frames = 0;
    m_windowStart = now;
    m_measuredRate = 0.8 * m_measuredRate + 0.2 * rate;
    auto* info = new ControlBarSetInfoCmd();
    info->extraValue = m_measuredRate;
    post(info);
}
