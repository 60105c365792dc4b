#include "pipeline/MultiQualityCommander.h"

#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "core/tables/RtmpVideoCodec.h"
#include "pipeline/ColorspaceConverterCommander.h"
#include "pipeline/PipelineEnvironment.h"
#include "video/kernels/Scale.h"

#include <cmath>

MultiQualityCommander::MultiQualityCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    setKind(kKind);
}

void MultiQualityCommander::execCommand(Command* command)
{
    if (!hopsLeft(command))
        return;
    if (command->id() == StopBroadcastCmd::kId) {
        traceCommand(command, true);
        log("MultiQualityCommander::onStopBroadcastCmd");
        m_active = false;
        traceCommand(command, false);
        return;
    }
    CommandTarget::execCommand(command);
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
    m_yuvOutput = !root || static_cast<RtmpVideoCodec>(root->getCurrentGeneralSettings()->getRtmpVideoCodec()) !=
                               RtmpVideoCodec::H264FromRgb;
    if (m_copying)
        buildProfiles();
    CommandTarget::OnStartCommandPacket(packet);
}

bool MultiQualityCommander::copiesFromI420(const VideoFrame& frame) const
{
    // The conversion reads rows of width x pixel bytes: a padded picture keeps the RGB road.
    if (!m_yuvOutput || (frame.pixelFormat != PixelRGB24 && frame.pixelFormat != PixelRGB32) || frame.width % 2 != 0 ||
        frame.height % 2 != 0 || frame.stride != frame.width * frame.bitsPerPixel() / 8)
        return false;
    bool copies = false;
    for (const QualityProfile& p : m_profiles) {
        if (p.width <= 0 || p.height <= 0 || (p.width == frame.width && p.height == frame.height))
            continue;
        // The aspect-keeping scale stretches planar pictures where it puts bars around packed
        // ones: only copies whose shape is within its tolerance of the picture's (so that it
        // draws no bars either way) are made from the 4:2:0 picture.
        const double tolerance = static_cast<double>(0.02f);
        const double sx = static_cast<double>(frame.width) / p.width, sy = static_cast<double>(frame.height) / p.height;
        if (p.width % 2 != 0 || p.height % 2 != 0 || std::abs(sx - sy) > tolerance)
            return false;
        copies = true;
    }
    return copies;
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
    // The picture goes to 4:2:0 on its way to the encoders anyway: converted once here, each
    // copy is scaled from it plane by plane and needs no conversion of its own. Without the
    // memory for it the copies are made from the RGB picture as they are.
    if (copiesFromI420(*frame)) {
        if (VideoFrame* yuv = ColorspaceConverterCommander::rgbToI420(*frame)) {
            delete frame;
            frame = yuv;
        }
    }
    const bool planar = frame->pixelFormat == PixelYUV12;
    const int bits = frame->bitsPerPixel();
    const int srcPitch = planar ? frame->width : frame->stride;
    for (const QualityProfile& p : m_profiles) {
        if (p.width == frame->width && p.height == frame->height) {
            frame->lastFlag = 1;
            frame->profileIndex = p.profileIndex;
            continue;
        }
        if (p.width <= 0 || p.height <= 0)
            continue;
        const int stride = planar ? p.width : p.width * bits / 8;
        const int bytes = planar ? ColorspaceConverterCommander::i420Size(p.width, p.height) : stride * p.height;
        auto* copy = new VideoFrame(frame, bytes, pipelineAllocator());
        if (!copy->data) {
            delete copy; // skipped; the other profiles still get theirs
            continue;
        }
        copy->width = p.width;
        copy->height = p.height;
        copy->stride = stride;
        copy->setAspectRatio(static_cast<double>(p.width) / p.height);
        copy->lastFlag = 0;
        copy->profileIndex = p.profileIndex;
        const double aspect = static_cast<double>(p.width) / p.height;
        kernels::scaleFrameKeepingAspect(frame->data, frame->width, frame->height, srcPitch, 0, 0, frame->width,
                                         frame->height, copy->data, p.width, p.height, stride, bits, aspect, aspect, 3,
                                         0, 0, 0);
        sendPacket(copy, inPin);
    }
    sendPacket(frame, inPin);
}
