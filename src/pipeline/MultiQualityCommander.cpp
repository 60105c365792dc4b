#include "pipeline/MultiQualityCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/DebugLog.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "pipeline/DeviceQueries.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/ScaledPicture.h"

#include <cmath>

bool SlowerRateGrid::keep(double timeStampMs)
{
    if (m_rate <= 0.0)
        return true;
    // A picture on the show's grid falls a hair short of its period's start when the two
    // grids meet: the thousandth of a period makes up for the rounding.
    const auto period = static_cast<std::int64_t>(std::floor(timeStampMs * m_rate / 1000.0 + 1e-3));
    if (period <= m_lastPeriod)
        return false;
    m_lastPeriod = period;
    return true;
}

struct MultiQualityCommander::Handled : CommandList<EndsWalk<Traced<StopBroadcastCmd>>> {};

MultiQualityCommander::MultiQualityCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

void MultiQualityCommander::on(const StopBroadcastCmd&)
{
    log("MultiQualityCommander::onStopBroadcastCmd");
    m_active = false;
}

void MultiQualityCommander::buildProfiles()
{
    m_profiles.clear();
    m_grids.clear();
    settings::QuorvanSettings* root = pipelineSettings();
    const double showRate = broadcastFrameRate(root);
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
        const double rate = root->getStreamFrameRate(level, showRate);
        m_grids.emplace_back(rate < showRate * 0.999 ? rate : 0.0);
        if (rate < showRate * 0.999)
            logf2("MultiQualityCommander: level %d airs at %.2f fps", level, rate);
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
    bool frameDue = true;
    for (std::size_t k = 0; k < m_profiles.size(); ++k) {
        const QualityProfile& p = m_profiles[k];
        const bool due = m_grids[k].keep(frame->timeStamp);
        if (p.width == frame->width && p.height == frame->height) {
            frame->lastFlag = 1;
            frame->profileIndex = p.profileIndex;
            frameDue = due;
            continue;
        }
        if (!due)
            continue;
        ScaledPictureResult result;
        VideoFrame* copy = makeScaledPicture(*frame, whole, p.width, p.height, 0, result);
        if (!copy)
            continue; // skipped; the other profiles still get theirs
        copy->lastFlag = 0;
        copy->profileIndex = p.profileIndex;
        sendPacket(copy, inPin);
    }
    if (frameDue)
        sendPacket(frame, inPin);
    else
        delete frame; // its profile is slower than the show and this picture falls between
}
