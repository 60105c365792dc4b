#include "pipeline/MultiQualityCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/ScaledPicture.h"

MultiQualityCommander::MultiQualityCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    setKind(kKind);
}

struct MultiQualityCommander::Handled : CommandList<StopBroadcastCmd> {};

std::span<const int> MultiQualityCommander::handledCommands() const
{
    return Handled::ids;
}

void MultiQualityCommander::execCommand(Command* command)
{
    if (!hopsLeft(command))
        return;
    if (!Handled::dispatch(*command, [this](auto& c) { traced(c, [&] { on(c); }); }))
        CommandTarget::execCommand(command);
}

void MultiQualityCommander::on(const StopBroadcastCmd&)
{
    log("MultiQualityCommander::onStopBroadcastCmd");
    m_active = false;
}

void MultiQualityCommander::buildProfiles()
{
    m_profiles.clear();
    settings::QuorvanSettings* root = pipelineSettings();
    for (int level : root->getStreamLevels(root->getCurrentLevel())) {
        auto general = root->getGeneralSettings(level);
        auto h264 = root->getH264Settings(level);
        TryToApplyVideoSettingsCmd attempt(general->getWidgetWidth(), general->getWidgetHeight(),
                                           general->getFramesPerSecond(), h264->getVbr() ? 1 : 0,
                                           h264->getVideoBitrate(), general->getQualityOrCpu(),
                                           general->getKeyFramesEvery(), h264->getHighProfile() ? 1 : 0,
                                           h264->getFastRc() ? 1 : 0);
        executeAtPipelineRoot(attempt);
        m_profiles.push_back(QualityProfile{attempt.width, attempt.height, attempt.frameRate, attempt.vbr != 0,
                                            attempt.bitrate, attempt.qualityOrCpu, attempt.keyFrameInterval,
                                            attempt.highProfile != 0, attempt.fastRateControl != 0, level});
    }
}

void MultiQualityCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("MultiQualityCommander::onStartBroadcastCmd");
    m_active = true;
    settings::QuorvanSettings* root = pipelineSettings();
    m_copying = root && settings::QuorvanSettings::isMultiStreamLevel(root->getCurrentLevel()) &&
                !root->getGlobalSettings()->getParallelStream();
    if (m_copying)
        buildProfiles();
    CommandTarget::OnStartCommandPacket(packet);
}

void MultiQualityCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (!m_active) {
        delete packet;
        return;
    }
    if (packet->type != Packet::Video || !m_copying) {
        sendPacket(packet, inPin);
        return;
    }
    auto* frame = static_cast<VideoFrame*>(packet);
    const PictureRect whole{0, 0, frame->width, frame->height};
    for (const QualityProfile& p : m_profiles) {
        if (p.width == frame->width && p.height == frame->height) {
            frame->lastFlag = 1;
            frame->profileIndex = p.profileIndex;
            continue;
        }
        ScaledPictureResult result;
        VideoFrame* copy = makeScaledPicture(*frame, whole, p.width, p.height, 0, result);
        if (!copy)
            continue; // skipped; the other profiles still get theirs
        copy->lastFlag = 0;
        copy->profileIndex = p.profileIndex;
        sendPacket(copy, inPin);
    }
    sendPacket(frame, inPin);
}
