#include "pipeline/MeasureCommander.h"

#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "os/SystemHelpers.h"
#include "os/Time.h"
#include "pipeline/DeviceQueries.h"
#include "pipeline/PipelineEnvironment.h"

namespace {
BroadcastRules::Actions environmentActions()
{
    BroadcastRules::Actions actions;
    actions.changeSourceFps = [](double maximum, double rate) {
        ChangeSourceFpsCmd change(maximum, rate);
        if (CommandTarget* root = pipelineEnvironment().root)
            root->execCommand(&change);
    };
    actions.post = [](Command* command) { CommandTarget::post(command); };
    actions.now = [] { return getTimeMs(); };
    actions.freeUnusedMemory = [] {
        if (GlobalMemoryAllocator* pool = pipelineAllocator())
            pool->freeUnused();
    };
    return actions;
}

void systemMemory(double& usedKb, double& totalKb)
{
    os::MemoryInfo info;
    os::getMemoryInfo(info);
    usedKb = info.processPrivateKb;
    totalKb = info.totalVirtualKb; // physical memory, or the address-space limit when one is set
}
} // namespace

MeasureCommander::MeasureCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false), m_rules(environmentActions()), m_memory(&systemMemory)
{
}

void MeasureCommander::execCommand(Command* command)
{
    if (!hopsLeft(command))
        return;
    switch (command->id()) {
    case NotifyAudioVideoMuxerQueueSizeCmd::kId: {
        auto* c = static_cast<NotifyAudioVideoMuxerQueueSizeCmd*>(command);
        m_muxVideo = c->videoQueue;
        m_muxAudio = c->audioQueue;
        m_rules.adjustSourceFrameRate(m_muxVideo, m_muxAudio, m_encoderQueue, m_processorQueue, m_ruleWindowStart);
        break;
    }
    case NotifyVideoEncoderQueueSizeCmd::kId:
        m_encoderQueue = static_cast<NotifyVideoEncoderQueueSizeCmd*>(command)->size;
        m_rules.adjustSourceFrameRate(m_muxVideo, m_muxAudio, m_encoderQueue, m_processorQueue, m_ruleWindowStart);
        break;
    case NotifyProcessorQueueSizeCmd::kId:
        m_processorQueue = static_cast<NotifyProcessorQueueSizeCmd*>(command)->size;
        break;
    case NotifyCameraDropFramesCmd::kId:
        traceCommand(command, true);
        m_rules.checkDeviceDropFactor(static_cast<NotifyCameraDropFramesCmd*>(command)->sourceDrops);
        traceCommand(command, false);
        break;
    default:
        break;
    }
    CommandTarget::execCommand(command);
}

void MeasureCommander::checkMemory()
{
    double used = 0.0, total = 0.0;
    if (m_memory)
        m_memory(used, total);
    GlobalMemoryAllocator* pool = pipelineAllocator();
    m_rules.checkMemory(used, total, pool ? pool->totalAllocated() : 0);
}

void MeasureCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("MeasureCommander::StartBroadcast");
    BroadcastRuleSettings rules;
    settings::QuorvanSettings* root = pipelineSettings();
    if (root) {
        auto global = root->getGlobalSettings();
        rules.queueThreshold = global->getFpsEncoderDropTreshold();
        rules.affect = global->getFpsEncoderDropAffect();
        rules.deviceThreshold = global->getDeviceDropFrameTreshold();
        rules.restartStream = global->getRestartStream();
        rules.restartHours = global->getRestartStreamInterval();
    }
    m_rules.start(rules, broadcastFrameRate(root));
    {
        MutexLocker lock(m_packetMutex);
        m_firstFrame = -1.0;
        m_windowStart = -1.0;
    }
    m_ruleWindowStart = -1.0;
    m_muxVideo = m_muxAudio = m_encoderQueue = m_processorQueue = 0;
    checkMemory();
    CommandTarget::OnStartCommandPacket(packet);
}

void MeasureCommander::evaluateWindow(double time)
{
    if (m_firstFrame < 0.0)
        m_firstFrame = time;
    if (m_windowStart < 0.0) {
        m_windowStart = time;
        return;
    }
    if (time - m_windowStart < 1000.0)
        return;
    m_windowStart = time;
    m_ruleWindowStart = time - m_firstFrame;
    checkMemory();
    m_rules.checkAutoRestart(time, m_firstFrame);
}

void MeasureCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (packet->type == Packet::Video && inPin == 0) {
        MutexLocker lock(m_packetMutex);
        evaluateWindow(packet->timeStamp);
    }
    if (inPin == 0 || inPin == 1)
        sendPacket(packet, inPin);
    else
        delete packet;
}
