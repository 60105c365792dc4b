#include "pipeline/ConstantFrameRate.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "pipeline/DeviceQueries.h"
#include "pipeline/PipelineEnvironment.h"

#include <new>

struct ConstantFrameRate::Handled : CommandList<MemoryShortageAlertCmd> {};

ConstantFrameRate::ConstantFrameRate(CommandTarget* parent, const std::string& name) : CommandTarget(parent, name, false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
}

ConstantFrameRate::~ConstantFrameRate() { delete m_held; }

void ConstantFrameRate::setTiming(int duration, int timeScale)
{
    m_duration = duration > 0 ? duration : 3000;
    m_timeScale = timeScale > 0 ? timeScale : 90000;
}

void ConstantFrameRate::on(const MemoryShortageAlertCmd&)
{
    m_disabled = true;
    log("ConstantFrameRate: *** Disabled!! Memory Problem");
}

void ConstantFrameRate::OnStartCommandPacket(CommandPacket* packet)
{
    log("ConstantFrameRate::onStartBroadcast");
    m_count = 0;
    m_disabled = false;
    if (settings::QuorvanSettings* root = pipelineSettings()) {
        int duration = m_duration, scale = m_timeScale;
        getFrameTiming(duration, scale, *root->getBroadcastGeneralSettings(), *root->getGlobalSettings());
        setTiming(duration, scale);
    }
    logf3("ConstantFrameRate:: Fps(%.2f), FrameDuration(%ld) TimeScale(%ld)",
          static_cast<double>(m_timeScale) / m_duration, static_cast<long>(m_duration), static_cast<long>(m_timeScale));
    delete m_held;
    m_held = nullptr;
    CommandTarget::OnStartCommandPacket(packet);
}

void ConstantFrameRate::OnStopCommandPacket()
{
    if (!m_disabled && m_held)
        emitPicture(m_held);
    m_held = nullptr;
    CommandTarget::OnStopCommandPacket();
}

void ConstantFrameRate::emitPicture(VideoFrame* frame)
{
    frame->timeStamp = static_cast<double>(m_count) * m_duration * 1000.0 / m_timeScale;
    ++m_count;
    sendPacket(frame, VideoPin);
}

void ConstantFrameRate::ReceivePacket(Packet* packet, int inPin)
{
    if (packet->type != Packet::Video) {
        sendPacket(packet, inPin);
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    if (m_disabled) {
        sendPacket(frame, VideoPin);
        return;
    }
    if (!m_held) {
        m_held = frame;
        return;
    }
    const auto slot = static_cast<int64_t>(frame->timeStamp * m_timeScale / (m_duration * 1000.0) + 0.5);
    int64_t repeats = slot - m_count;
    if (repeats <= 0) {
        delete m_held;
        m_held = frame;
        return;
    }
    if (repeats > kMaxRepeats) {
        logf1("ConstantFrameRate:: to many frames to duplicate %d", static_cast<int>(repeats));
        repeats = kMaxRepeats;
    }
    for (int64_t i = 0; i + 1 < repeats; ++i) {
        auto* copy = new (std::nothrow) VideoFrame(m_held, 0, nullptr);
        if (!copy || (m_held->length > 0 && !copy->data)) {
            delete copy;
            delete frame;
            reportNoMemory("ConstantFrameRate");
            return;
        }
        emitPicture(copy);
    }
    emitPicture(m_held);
    m_held = frame;
}
