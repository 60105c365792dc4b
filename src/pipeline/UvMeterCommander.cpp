#include "pipeline/UvMeterCommander.h"

#include "audio/AudioFrameConvertor.h"
#include "core/AudioFrame.h"
#include "core/Commands.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "core/SampleFormat.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Clock.h"
#include "pipeline/PipelineEnvironment.h"

#include <QString>

UvMeterCommander::UvMeterCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    setKind(kKind);
}

UvMeterCommander::~UvMeterCommander() = default;

void UvMeterCommander::initialize()
{
    log("UvMeterCommander::initialize ...");
}

void UvMeterCommander::readSettings()
{
    settings::QuorvanSettings* root = pipelineSettings();
    if (!root)
        return;
    auto global = root->getGlobalSettings();
    if (!global)
        return;
    m_settings.floor = global->getUvmeterMinimum();
    m_settings.fall = global->getUvmeterFall() * 0.001;
    m_settings.calibration = global->getUvmeterCalibration();
    m_settings.overloadThreshold = global->getUvmeterOvrTreshold();
    m_settings.reportInterval = global->getUvmeterMinimumUpdateInterval();
}

void UvMeterCommander::deleteMeters()
{
    for (auto& meter : m_meters)
        meter.reset();
}

void UvMeterCommander::OnStartCommandPacket(CommandPacket*)
{
    log("UvMeterCommander::OnStartCommandPacket");
    readSettings();
    deleteMeters();
}

void UvMeterCommander::OnStopCommandPacket()
{
    log("UvMeterCommander::OnStopCommandPacket");
    deleteMeters();
}

void UvMeterCommander::ReceivePacket(Packet* packet, int)
{
    if (!packet)
        return;
    if (packet->type == Packet::Sync) {
        sendPacket(packet, StreamPin);
        return;
    }
    if (packet->type != Packet::Audio) {
        delete packet;
        return;
    }
    auto* frame = static_cast<AudioFrame*>(packet);
    const int k = frame->sourceId;
    if (k < 0 || k >= maxSources) {
        sendPacket(frame, StreamPin);
        return;
    }
    std::unique_ptr<AudioFrameConvertor>& meter = m_meters[k];
    if (meter && (meter->getSampleRate() != frame->sampleRate || meter->getChannels() != frame->channels)) {
        log(QString("UvMeterCommander: Changed Source (%1) [%2 %3] to [%4 %5]")
                .arg(k)
                .arg(meter->getSampleRate())
                .arg(meter->getChannels())
                .arg(frame->sampleRate)
                .arg(frame->channels));
        meter.reset();
    }
    if (!meter)
        meter = std::make_unique<AudioFrameConvertor>(SampleS16Le, frame->sampleRate, frame->channels, 0,
                                                      pipelineAllocator(), true, m_settings.floor,
                                                      m_settings.fall, m_settings.calibration);
    // The convertor silences a muted frame and clears its flag: read it first.
    const bool muted = frame->mute != 0;
    frame = meter->convert(frame);
    if (!frame)
        return;
    const double now = clock().getTime();
    if (now - meter->getLastUpdateTime() >= m_settings.reportInterval) {
        meter->setLastUpdateTime(now);
        auto* cmd = new AudioMixerUvMeterValueCmd;
        cmd->sourceId = k;
        cmd->peakLeft = meter->channelPeak(0);
        cmd->peakRight = meter->channelPeak(1);
        cmd->levelLeft = meter->channelLevel(0);
        cmd->levelRight = meter->channelLevel(1);
        cmd->channels = frame->channels;
        cmd->muted = muted;
        cmd->overloadLeft = meter->channelOverCount(0) >= m_settings.overloadThreshold;
        cmd->overloadRight = meter->channelOverCount(1) >= m_settings.overloadThreshold;
        CommandTarget::post(cmd);
    }
    sendPacket(frame, StreamPin);
}
