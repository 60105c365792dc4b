#include "core/ThreadWrapperCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/PacketQueue.h"
#include "core/ThreadWrapperTime.h"
#include "core/VideoFrame.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/SettingsBase.h"
#include "os/Semaphore.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace {

std::atomic<settings::SettingsBase*> g_globalSettings{nullptr};
std::atomic<int> g_nextSerial{1};
std::atomic<std::uint64_t> g_nextToken{1};

// The marker hand-off that the calling thread announced and still has to wait for. Set in
// the before-enqueue step and taken in the after-enqueue step of the same send.
thread_local ThreadWrapperCommander* t_handoffOwner = nullptr;
thread_local void* t_handoff = nullptr;

constexpr double kDropWindowMs = 5000.0;

} // namespace

ThreadWrapperConfig ThreadWrapperConfig::fromSettings(settings::SettingsBase& global)
{
    ThreadWrapperConfig config;
    config.tcpTimeOutMs = global.getTcpTimeOut();
    config.startStopTimeOutMs = global.getStartStopTimeOut();
    config.displayDebugInfo = global.getDisplayDebugInfo();
    config.antilagUse = global.getAntilagUse();
    config.muxerQueueSizeMax = global.getMuxerQueueSizeMax();
    config.muxerQueueSizeDrop = global.getMuxerQueueSizeDrop();
    config.muxerQueueSizeErrorPercent = global.getMuxerQueueSizeErrorPercent();
    return config;
}

struct ThreadWrapperCommander::Handled
    : CommandList<Traced<StartBroadcastCmd, StopBroadcastCmd, ForceResetCommanderOnStuckCmd, MemoryShortageAlertCmd,
                         DisplayDebugInfoCmd>> {};

ThreadWrapperCommander::ThreadWrapperCommander(CommandTarget* parent, const std::string& name,
                                               bool twoInputs)
    : CommandTarget(parent, name, true), m_twoInputs(twoInputs), m_serial(g_nextSerial++),
      m_time(&ThreadWrapperTime::realTime())
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    keepCommandsFromChildren(); // a leaf of the command tree: the stages behind it are reached by pins
    log("Creating ThreadWrapperCommander");
    setKind(CommanderKind::WrapperPlainVideo);
    m_lastProgress = m_time->now();
    log("Creating ThreadWrapperCommander Done");
}

ThreadWrapperCommander::~ThreadWrapperCommander()
{
    stopThreads(false);
    closeHandoffs();
    drainInputQueues();
}

void ThreadWrapperCommander::closeHandoffs()
{
    {
        std::lock_guard lock(m_handoffMutex);
        m_handoffsClosed = true;
        for (Handoff* handoff : m_handoffs)
            handoff->done = true;
    }
    m_handoffDone.notify_all();
}

void ThreadWrapperCommander::setGlobalSettings(settings::SettingsBase* global)
{
    g_globalSettings = global;
}

void ThreadWrapperCommander::setConfigSource(std::function<ThreadWrapperConfig()> source)
{
    m_configSource = std::move(source);
}

void ThreadWrapperCommander::setTime(ThreadWrapperTime* time)
{
    m_time = time ? time : &ThreadWrapperTime::realTime();
    m_lastProgress = m_time->now();
}

ThreadWrapperConfig ThreadWrapperCommander::loadConfig()
{
    if (m_configSource)
        return m_configSource();
    if (settings::SettingsBase* global = g_globalSettings.load())
        return ThreadWrapperConfig::fromSettings(*global);
    return ThreadWrapperConfig{};
}

// ---- commands -----------------------------------------------------------------------------

void ThreadWrapperCommander::on(const StartBroadcastCmd&)
{
    log("ThreadWrapperCommander::onStartBroadcastCmd");
    m_notificationCounter = 0;
}

void ThreadWrapperCommander::on(const StopBroadcastCmd&)
{
    log("ThreadWrapperCommander::onStopBroadcastCmd");
}

void ThreadWrapperCommander::on(const ForceResetCommanderOnStuckCmd&)
{
    // Its enter and leave lines only.
}

void ThreadWrapperCommander::on(const MemoryShortageAlertCmd& c)
{
    m_dropLevel.exchange(c.level);
}

void ThreadWrapperCommander::on(const DisplayDebugInfoCmd& c)
{
    m_debugDisplay = c.show;
}

void ThreadWrapperCommander::ReceivePacket(Packet* packet, int)
{
    delete packet; // the worker loop forwards packets; nothing should arrive here
}

BroadcastError ThreadWrapperCommander::stuckErrorCode() const
{
    switch (kind()) {
    case CommanderKind::WrapperMainVideo:
        return BroadcastError::StuckMainVideoEncoder;
    case CommanderKind::WrapperAudio:
        return BroadcastError::StuckAudioEncoder;
    default:
        return BroadcastError::StuckWorker;
    }
}

void ThreadWrapperCommander::pinQueues(PacketQueue*& queue0, PacketQueue*& queue1)
{
    for (std::size_t i = 0; i < m_inputs.size() && i < 2; ++i) {
        if (m_inputs[i].pin == 0)
            queue0 = m_inputs[i].queue;
        else if (m_inputs[i].pin == 1)
            queue1 = m_inputs[i].queue;
    }
}

// ---- sender side --------------------------------------------------------------------------

bool ThreadWrapperCommander::beforeEnqueue(Packet* packet, int inPin)
{
    ReceivePacketNotification(packet, inPin);
    return true;
}

void ThreadWrapperCommander::afterEnqueue(int inPin)
{
    waitForWorker(inPin);
}

void ThreadWrapperCommander::startBroadcast(const CommandPacket* marker)
{
    const int level = marker->profileIndex;
    logf2("ThreadWrapperCommander::(%s)StartBroadcast Level(%s)", name(), settings::levelDisplayName(level));
    const ThreadWrapperConfig config = loadConfig();
    m_packetsSeen = 0;
    m_profileIndex = level;
    m_lastSize0 = 0;
    m_lastSize1 = 0;
    m_lastProgress = m_time->now();

    m_stuckLimit = config.tcpTimeOutMs + 5000.0;
    m_markerWait = config.startStopTimeOutMs;
    m_debugDisplay = config.displayDebugInfo;
    logf1("ThreadWrapperCommander: Time out %.3f accept", m_stuckLimit);

    std::fill(std::begin(m_lastShown), std::end(m_lastShown), -1);
    m_antiLag = config.antilagUse;
    m_queueLimit = config.muxerQueueSizeMax;
    m_dropCount = config.muxerQueueSizeDrop;
    m_errorPercent = config.muxerQueueSizeErrorPercent;
    logf3("ThreadWrapperCommander: Muxer (internet) queue limit size(%d) drop(%d) ErrorPrc(%d)",
          m_queueLimit, m_dropCount, m_errorPercent);

    m_videoDropped = 0;
    m_audioDropped = 0;
    m_droppedTime = 0.0;
    m_windowDropPercent = 0.0;
    m_smoothedDropPercent = 0.0;
    m_windowVideo = -1;
    m_windowDropped = -1;
    m_windowStart = -1.0;
    m_audioSeen = 0;
    m_videoSeen = 0;
}

void ThreadWrapperCommander::ReceivePacketNotification(Packet* packet, int inPin)
{
    if (!packet) {
        log("ThreadWrapperCommander::ReceivePacketNotification Bad situation. Empty packet");
        return;
    }

    if (packet->type == Packet::Command) {
        auto* marker = static_cast<CommandPacket*>(packet);
        if (marker->kind == CommandPacket::Start || marker->kind == CommandPacket::Stop) {
            auto* handoff = new Handoff{packet, g_nextToken++, false};
            {
                std::lock_guard lock(m_handoffMutex);
                m_handoffs.push_back(handoff);
            }
            ++m_pendingHandoffs;
            t_handoffOwner = this;
            t_handoff = handoff;
            if (marker->kind == CommandPacket::Start && ++m_startCount == 1) {
                MutexLocker pins(m_pinMutex);
                startBroadcast(marker);
            }
        } else if (marker->kind == CommandPacket::Tick) {
            log("ThreadWrapperCommander:: Get Frame receive (IT is Impossible), FIX ME!!");
        }
        return;
    }

    // While a marker is in flight, media from every sender waits until it has passed.
    std::unique_lock<Mutex> markerLock(m_markerMutex, std::defer_lock);
    if (m_pendingHandoffs.load() > 0)
        markerLock.lock();

    bool stuck = false;
    double stuckFor = 0.0;
    bool notify = false;
    int after0 = 0;
    int after1 = 0;
    {
        MutexLocker pins(m_pinMutex);
        ++m_packetsSeen;
        if (packet->type == Packet::Video)
            ++m_videoSeen;
        else if (packet->type == Packet::Audio)
            ++m_audioSeen;

        PacketQueue* queue0 = nullptr;
        PacketQueue* queue1 = nullptr;
        pinQueues(queue0, queue1);
        int size0 = queue0 ? queue0->size() : 0;
        const int size1 = queue1 ? queue1->size() : 0;

        const MemoryShortage level = m_dropLevel.exchange(MemoryShortage::None);
        if (level != MemoryShortage::None
            && (kind() == CommanderKind::WrapperProcessor || kind() == CommanderKind::WrapperMainVideo)) {
            // a tenth of the waiting pictures per level
            const int n = static_cast<int>(level) * size0 * 10 / 100;
            logf3("ThreadWrapperCommander(%s): Drop %d video %d main frame", name(), n, 0);
            if (n > 0 && queue0)
                size0 -= queue0->dropRandom(n);
        }

        bool progress = false;
        if (inPin == VideoPin) {
            progress = size0 != m_lastSize0;
            m_lastSize0 = size0 + 1;
        } else if (inPin == AudioPin) {
            progress = size1 != m_lastSize1;
            m_lastSize1 = size1 + 1;
        }
        const double now = m_time->now();
        if (progress) {
            m_lastProgress = now;
        } else if (now - m_lastProgress > m_stuckLimit) {
            stuck = true;
            stuckFor = now - m_lastProgress;
            m_lastProgress = now;
        }

        after0 = size0 + (inPin == VideoPin ? 1 : 0);
        after1 = size1 + (inPin == AudioPin ? 1 : 0);
        notify = m_notificationCounter.fetch_add(1) % 5 == 0;

        if (kind() == CommanderKind::WrapperMuxer && m_antiLag) {
            if (queue0 && queue1 && (size0 > m_queueLimit || size1 > m_queueLimit)) {
                queue0->lock();
                queue1->lock();
                const auto unmarked = [](const PacketQueue::View& view) {
                    int count = 0;
                    for (std::size_t i = 0; i < view.size(); ++i)
                        count += view[i]->dropMark ? 0 : 1;
                    return count;
                };
                if (unmarked(queue0->packets()) > m_queueLimit && unmarked(queue1->packets()) > m_queueLimit)
                    keyFrameDrop(*queue0, *queue1);
                queue1->unlock();
                queue0->unlock();
            }
            updateDropWindow(packet->timeStamp);
        }
    }

    if (stuck) {
        logf2("ThreadWrapperCommander(%s): thread stuck %.3f ms timeout (Sending De freeze)", name(), stuckFor);
        ForceResetCommanderOnStuckCmd reset;
        root()->execCommand(&reset);
        if (kind() != CommanderKind::WrapperMuxer)
            post(new BroadcastErrorNotifyCmd(stuckErrorCode()));
    }
    if (notify)
        notifyQueueSizes(after0, after1);
}

void ThreadWrapperCommander::updateDropWindow(double timeStamp)
{
    if (m_windowStart >= 0.0 && timeStamp <= m_windowStart + kDropWindowMs)
        return;
    if (m_windowVideo >= 0) {
        const int seen = m_videoSeen - m_windowVideo;
        if (seen > 0) {
            m_windowDropPercent = (m_videoDropped - m_windowDropped) * 100.0 / seen;
            m_smoothedDropPercent = 0.92 * m_smoothedDropPercent + 0.08 * m_windowDropPercent;
        }
    }
    m_windowVideo = m_videoSeen;
    m_windowDropped = m_videoDropped;
    m_windowStart = timeStamp;
}

void ThreadWrapperCommander::keyFrameDrop(PacketQueue& video, PacketQueue& audio)
{
    const PacketQueue::View v = video.packets();
    const PacketQueue::View a = audio.packets();

    std::size_t first = 0;
    while (first < v.size() && v[first]->dropMark)
        ++first;
    if (first == v.size()) {
        log("ThreadWrapperCommander: Muxer drop fail: No keyframe found (It is strange)");
        return;
    }

    std::size_t end = 0; // the key frame that ends the drop; 0 while none was found
    for (std::size_t i = first + 1; i < v.size(); ++i) {
        const Packet* packet = v[i];
        if (packet->type != Packet::Video || !static_cast<const VideoFrame*>(packet)->isEncodedKeyFrame())
            continue;
        end = i;
        if (i - first >= static_cast<std::size_t>(std::max(m_dropCount, 0)))
            break;
    }
    if (end == 0)
        return;

    int videoCount = 0;
    double firstTime = 0.0;
    double lastTime = 0.0;
    for (std::size_t i = first; i < end; ++i) {
        Packet* packet = v[i];
        if (packet->type == Packet::Command || packet->dropMark)
            continue;
        packet->dropMark = 1;
        if (videoCount == 0)
            firstTime = packet->timeStamp;
        lastTime = packet->timeStamp;
        ++videoCount;
    }
    if (videoCount == 0)
        return;

    int audioCount = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        Packet* packet = a[i];
        if (packet->type == Packet::Command || packet->dropMark)
            continue;
        if (packet->timeStamp >= firstTime && packet->timeStamp <= lastTime) {
            packet->dropMark = 1;
            ++audioCount;
        }
    }

    m_videoDropped += videoCount;
    m_audioDropped += audioCount;
    m_droppedTime += lastTime - firstTime;
    post(new NotifyMuxerInternetDropCmd(m_videoDropped, m_audioDropped, m_droppedTime, m_smoothedDropPercent));
    logf7("ThreadWrapperCommander: Muxer[%s] drop %d video and %d audio frames (V%d A%d) TS(%.2f - %.2f)",
          settings::levelDisplayName(m_profileIndex.load()), videoCount, audioCount,
          static_cast<int>(v.size()), static_cast<int>(a.size()), firstTime, lastTime);
}

void ThreadWrapperCommander::notifyQueueSizes(int size0, int size1)
{
    switch (kind()) {
    case CommanderKind::WrapperMuxer: {
        NotifyAudioVideoMuxerQueueSizeCmd cmd(size0, size1, settings::qualityLevelNumber(m_profileIndex.load()));
        root()->execCommand(&cmd);
        break;
    }
    case CommanderKind::WrapperMainVideo: {
        NotifyVideoEncoderQueueSizeCmd cmd(size0);
        root()->execCommand(&cmd);
        break;
    }
    case CommanderKind::WrapperAudio: {
        NotifyAudioEncoderQueueSizeCmd cmd(size0);
        root()->execCommand(&cmd);
        break;
    }
    case CommanderKind::WrapperProcessor: {
        NotifyProcessorQueueSizeCmd cmd(size0);
        root()->execCommand(&cmd);
        break;
    }
    default:
        break;
    }
}

bool ThreadWrapperCommander::waitHandoff(Handoff& handoff, double timeoutMs)
{
    std::unique_lock lock(m_handoffMutex);
    return m_time->waitFor(lock, m_handoffDone, timeoutMs,
                           [this, &handoff] { return handoff.done || m_handoffsClosed; });
}

void ThreadWrapperCommander::waitForWorker(int)
{
    if (t_handoffOwner != this || !t_handoff)
        return;
    auto* handoff = static_cast<Handoff*>(t_handoff);
    t_handoffOwner = nullptr;
    t_handoff = nullptr;

    int wait;
    {
        MutexLocker pins(m_pinMutex);
        wait = m_markerWait;
    }
    {
        MutexLocker markerLock(m_markerMutex);
        if (!waitHandoff(*handoff, wait)) {
            logf3("ThreadWrapperCommander(%s)(%i):: *******Waiting thread time out (%dms). Force Reset Call",
                  name(), m_serial, wait);
            ForceResetCommanderOnStuckCmd reset;
            root()->execCommand(&reset);
            // The reset gets one more wait of the same length; then the sender goes on and
            // the stage is reported stuck.
            if (!waitHandoff(*handoff, wait)) {
                logf3("ThreadWrapperCommander(%s)(%i):: marker not passed %dms after the reset, sender released",
                      name(), m_serial, wait);
                post(new BroadcastErrorNotifyCmd(stuckErrorCode()));
            }
        }
    }
    {
        std::lock_guard lock(m_handoffMutex);
        m_handoffs.erase(std::remove(m_handoffs.begin(), m_handoffs.end(), handoff), m_handoffs.end());
    }
    delete handoff;
    --m_pendingHandoffs;
}

// ---- worker side --------------------------------------------------------------------------

ThreadWrapperCommander::Selection ThreadWrapperCommander::selectNext()
{
    Selection selection;
    MutexLocker pins(m_pinMutex);
    PacketQueue* queue0 = nullptr;
    PacketQueue* queue1 = nullptr;
    pinQueues(queue0, queue1);

    if (!m_twoInputs) {
        selection.size0 = queue0 ? queue0->size() : 0;
        selection.size1 = queue1 ? queue1->size() : 0;
        PacketQueue* only = m_inputs.empty() ? nullptr : m_inputs.front().queue;
        selection.packet = only ? only->pop() : nullptr;
        selection.fromPin1 = selection.packet && selection.packet->type == Packet::Audio;
        selection.queueSize = 0;
        return selection;
    }
    // Each queue is locked once for the whole choice (pin mutex, then queue 0, then queue 1).
    if (queue0)
        queue0->lock();
    if (queue1)
        queue1->lock();
    const PacketQueue::View none = PacketQueue::View::empty();
    const PacketQueue::View view0 = queue0 ? queue0->packets() : none;
    const PacketQueue::View view1 = queue1 ? queue1->packets() : none;
    selection.size0 = static_cast<int>(view0.size());
    selection.size1 = static_cast<int>(view1.size());
    if (selection.size1 == 0) {
        selection.packet = queue0 ? queue0->popLocked() : nullptr;
    } else if (selection.size0 == 0 || view1[0]->timeStamp < view0[0]->timeStamp) {
        selection.packet = queue1->popLocked();
        selection.fromPin1 = true;
    } else {
        selection.packet = queue0->popLocked();
    }
    if (queue1)
        queue1->unlock();
    if (queue0)
        queue0->unlock();
    selection.queueSize = selection.fromPin1 ? selection.size1 : selection.size0;
    return selection;
}

void ThreadWrapperCommander::showDebugLine(int waiting, bool syncSelected, int selection)
{
    int row;
    int line;
    const char* text;
    bool due;
    switch (kind()) {
    case CommanderKind::WrapperMainVideo:
        row = 0, line = 2, text = "H264 encoder queue: %1", due = syncSelected;
        break;
    case CommanderKind::WrapperAudio:
        row = 1, line = 4, text = "MP3 encoder queue: %1", due = selection % 5 == 0;
        break;
    case CommanderKind::WrapperMuxer:
        row = 2, line = 5, text = "Audio-Video muxer queue: %1", due = selection % 5 == 0;
        break;
    case CommanderKind::WrapperProcessor:
        row = 3, line = 7, text = "Processor queue: %1", due = syncSelected;
        break;
    default:
        return;
    }
    if (!due || waiting == m_lastShown[row])
        return;
    m_lastShown[row] = waiting;
    DisplayTextCmd cmd(QString(text).arg(waiting), line, 0xff000000u, 0xffffffffu);
    root()->execCommand(&cmd);
}

void ThreadWrapperCommander::ProcessCommandPacket(CommandPacket* packet, bool fromPin1)
{
    if (!packet) {
        log("ThreadWrapperCommander::ProcessCommandPacket: Bad situation. Empty packet");
        return;
    }
    // The sender's completion is looked up while the marker is still ours to read; it is
    // completed once the marker has been passed on.
    std::uint64_t token = 0;
    {
        std::lock_guard lock(m_handoffMutex);
        for (const Handoff* candidate : m_handoffs) {
            if (candidate->marker == packet && !candidate->done) {
                token = candidate->token;
                break;
            }
        }
    }
    const auto complete = [this, token] {
        if (token == 0)
            return;
        {
            std::lock_guard lock(m_handoffMutex);
            // The sender may have given up and removed its hand-off meanwhile.
            for (Handoff* handoff : m_handoffs)
                if (handoff->token == token)
                    handoff->done = true;
        }
        m_handoffDone.notify_all();
    };

    switch (packet->kind) {
    case CommandPacket::Start: {
        sendPacket(packet, fromPin1 ? AudioPin : VideoPin);
        // The stages behind may take their time to start (a writer waits out its pause between
        // two connections, then connects); no media comes before the start has passed, so
        // the worker's progress is counted from here.
        {
            MutexLocker pins(m_pinMutex);
            m_lastProgress = m_time->now();
        }
        complete();
        break;
    }
    case CommandPacket::AudioLast:
        sendPacket(packet, fromPin1 ? AudioPin : VideoPin);
        complete();
        break;
    case CommandPacket::Stop:
        if (--m_startCount == 0) {
            log("ThreadWrapperCommander::StopBroadcast");
            // Media still waiting belongs to the broadcast that ends; a marker still waiting
            // has a sender waiting for it and stays.
            MutexLocker pins(m_pinMutex);
            for (InputEntry& entry : m_inputs)
                entry.queue->clearMedia();
        }
        sendPacket(packet, fromPin1 ? AudioPin : VideoPin);
        complete();
        break;
    default:
        log("ThreadWrapperCommander:: Bad Command =(");
        delete packet;
        complete();
        break;
    }
}

int ThreadWrapperCommander::threadLoop()
{
    workerLoopStarted();
    while (awaitNextPass()) {
        const Selection selection = selectNext();
        const int counter = m_selectionCounter++;
        if (counter % 7 == 0)
            notifyQueueSizes(selection.size0, selection.size1);
        if (m_debugDisplay.load())
            showDebugLine(selection.size0 + selection.size1,
                          selection.packet && selection.packet->type == Packet::Sync, counter);
        Packet* packet = selection.packet;
        if (!packet)
            continue;
        if (packet->type == Packet::Command) {
            ProcessCommandPacket(static_cast<CommandPacket*>(packet), selection.fromPin1);
            continue;
        }
        packet->queueSize = selection.queueSize;
        packet->wrapperId = m_wrapperId;
        sendPacket(packet, selection.fromPin1 ? AudioPin : VideoPin);
    }
    // The normal end of every worker at each stop and at the exit: a line of the log, not a warning.
    log(QString("%1 exited from it's thread loop").arg(QString::fromStdString(name())));
    // No marker passes from here on: a sender still waiting for one (the stage in front,
    // whose own worker must end too) goes on.
    closeHandoffs();
    m_exitedEvent.set();
    return 1;
}
