#include "publish/h264/H264vSoftsEncoderCommander.h"

#include "publish/h264/CodecEnvironment.h"
#include "publish/h264/H264EncoderConfig.h"
#include "publish/h264/H264vSoftsEncoder.h"

#include "platform/codeckit/v4e.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/TextHelpers.h"

#include <algorithm>
#include <new>

namespace {

// The broadcast frame rate of the general settings: time scale 90000 over a whole frame
// duration of 90000 / max(frames_per_second, 2).
double broadcastFrameRate(double framesPerSecond)
{
    const int duration = static_cast<int>(90000.0 / std::max(framesPerSecond, 2.0));
    return duration > 0 ? 90000.0 / duration : 10.0;
}

} // namespace

struct H264vSoftsEncoderCommander::Handled
    : CommandList<Traced<TryToApplyVideoSettingsCmd, ApplyVideoSettingsCmd, SetEncoderProfileCmd>> {};

H264vSoftsEncoderCommander::H264vSoftsEncoderCommander(CommandTarget* parent, const std::string& name)
    : CommandTarget(parent, name, false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
}

H264vSoftsEncoderCommander::~H264vSoftsEncoderCommander()
{
    MutexLocker lock(m_encoderMutex);
    if (m_encoder) {
        // No Stop marker reached the stage: the pictures still in the kit are dropped, not
        // handed on from a stage that is being taken down.
        m_encoder->dropOutput();
        m_encoder->Destroy();
        delete m_encoder;
        m_encoder = nullptr;
    }
}

void H264vSoftsEncoderCommander::initialize()
{
    if (settings::QuorvanSettings* root = codec_env::settingsRoot()) {
        if (auto general = root->getCurrentGeneralSettings()) {
            m_width = general->getWidgetWidth();
            m_height = general->getWidgetHeight();
            m_frameRate = general->getFramesPerSecond();
            m_qualityOrCpu = general->getQualityOrCpu();
            m_keyFrameInterval = general->getKeyFramesEvery();
        }
        if (auto h264 = root->getCurrentH264Settings())
            m_bitrate = h264->getVideoBitrate();
    }
    CommandTarget::initialize();
}

void H264vSoftsEncoderCommander::adjustVideoSettings(int& width, int& height, int& bitrate, int& keyFrameInterval)
{
    if (width % 4 != 0) {
        const int raise = 4 - ((width % 4) + 4) % 4;
        width += raise;
        height += raise;
    }
    if (height % 2 != 0)
        height += 1;
    bitrate = std::clamp(bitrate, 16, 30000);
    keyFrameInterval = std::clamp(keyFrameInterval, 1, 1000);
}

void H264vSoftsEncoderCommander::on(const SetEncoderProfileCmd& c)
{
    m_profileIndex = c.level;
    m_mainProfile = c.main != 0;
}

void H264vSoftsEncoderCommander::on(TryToApplyVideoSettingsCmd& c)
{
    // The command answers in its own fields: the values the stage would use.
    adjustVideoSettings(c.width, c.height, c.bitrate, c.keyFrameInterval);
    logf5("H264vSoftsEncoderCommander::onTryToApplyVideoSettingsCmd Settings modify (%dx%d) %dkb %dfps %dkfi",
          c.width, c.height, c.bitrate, static_cast<int>(c.frameRate), c.keyFrameInterval);
}

void H264vSoftsEncoderCommander::on(const ApplyVideoSettingsCmd& c)
{
    int width = c.width, height = c.height, bitrate = c.bitrate, interval = c.keyFrameInterval;
    adjustVideoSettings(width, height, bitrate, interval);
    m_width = width;
    m_height = height;
    m_frameRate = c.frameRate;
    m_bitrate = bitrate;
    m_qualityOrCpu = c.qualityOrCpu;
    m_keyFrameInterval = interval;
    m_highProfile = c.last != 0;
}

void H264vSoftsEncoderCommander::buildSingleStream(bool allowSkipping)
{
    m_layers.clear();
    StreamRecord layer;
    if (m_profileIndex == settings::kCustomLevel) {
        layer.bitrate = m_bitrate;
        layer.maxBitrate = static_cast<int>(m_bitrate * (allowSkipping ? 2.2 : 1.3));
    } else {
        v4e_settings_t record{};
        loadEncoderConfig(record, m_profileIndex, allowSkipping, m_configFolder);
        layer.bitrate = record.rc.kbps;
        layer.maxBitrate = record.rc.max_kbps;
        m_bitrate = layer.bitrate;
    }
    layer.width = m_width;
    layer.height = m_height;
    layer.levelIdc = layerLevelIdc(m_width, m_height);
    layer.highProfile = m_highProfile;
    layer.profileIndex = m_profileIndex;
    layer.main = m_mainProfile;
    layer.position = 0;
    m_layers.push_back(std::move(layer));
}

void H264vSoftsEncoderCommander::buildStreamList()
{
    m_layers.clear();
    settings::QuorvanSettings* root = codec_env::settingsRoot();
    if (!root)
        return;
    auto global = root->getGlobalSettings();
    const bool allowSkipping = global && global->getAllowSkiping();
    const std::vector<int> members = root->getStreamLevels(root->getCurrentLevel());
    int position = 0;
    for (int level : members) {
        StreamRecord layer;
        if (auto general = root->getGeneralSettings(level)) {
            layer.width = general->getWidgetWidth();
            layer.height = general->getWidgetHeight();
        }
        v4e_settings_t record{};
        loadEncoderConfig(record, level, allowSkipping, m_configFolder);
        layer.bitrate = record.rc.kbps;
        layer.maxBitrate = record.rc.max_kbps;
        layer.speed.i = record.speed.i;
        layer.speed.p = record.speed.p;
        if (auto h264 = root->getH264Settings(level))
            layer.highProfile = h264->getHighProfile();
        layer.profileIdc = levelProfileIdc(record.profile_idc, layer.highProfile);
        layer.levelIdc = layerLevelIdc(layer.width, layer.height);
        layer.profileIndex = level;
        layer.main = layer.width == m_width && layer.height == m_height;
        layer.position = position++;
        insertLayerByArea(m_layers, std::move(layer));
    }
}

void H264vSoftsEncoderCommander::OnStartCommandPacket(CommandPacket* packet)
{
    CommandTarget::OnStartCommandPacket(packet);
    log("H264vSoftsEncoderCommander::onStartBroadcastCmd");
    CommandTarget::post(
        new ShowStartingProgressCmd(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Starting H264VSofts Encoder"))));

    MutexLocker lock(m_encoderMutex);
    if (m_encoder) {
        m_encoder->Destroy();
        delete m_encoder;
        m_encoder = nullptr;
    }
    m_keyFrameCounter = 0;
    m_encoder = new (std::nothrow) H264vSoftsEncoder;
    if (!m_encoder) {
        log("H264vSoftsEncoderCommander:: cannot create the encoder");
        return;
    }

    settings::QuorvanSettings* root = codec_env::settingsRoot();
    auto global = root ? root->getGlobalSettings() : nullptr;
    const bool allowSkipping = global && global->getAllowSkiping();
    const bool parallel = global && global->getParallelStream();
    const int configuredThreads = global ? global->getCountEncoderThreads() : 0;
    const bool displayDebug = global && global->getDisplayDebugInfo();
    const bool detect = global && global->getVsoftTimeScaleDetect();
    const int maxFrameIn = global ? global->getMaxFrameIn() : 0;
    const int maxFrameOut = global ? global->getMaxFrameOut() : 0;

    const bool multiStream = parallel && settings::QuorvanSettings::isMultiStreamLevel(m_profileIndex);
    if (multiStream)
        buildStreamList();
    else
        buildSingleStream(allowSkipping);
    const int profiles = root ? static_cast<int>(root->getStreamLevels(root->getCurrentLevel()).size()) : 0;
    const int threads = encoderThreadCount(getProcessorCount(), multiStream, profiles, m_highProfile, configuredThreads);

    if (codec_env::FrameRateRule rule = codec_env::broadcastFrameRateRule())
        m_frameRate = rule(root);
    else if (root)
        if (auto general = root->getBroadcastGeneralSettings())
            m_frameRate = broadcastFrameRate(general->getFramesPerSecond());
    // A stream of a multi-stream show gets the pictures of its own level's rate.
    if (root && !multiStream)
        m_frameRate = root->getStreamFrameRate(m_profileIndex, m_frameRate);

    const double maxBitrate = multiStream || m_layers.empty() ? 0.0 : m_layers[0].maxBitrate;
    m_encoder->SetVideoSettings(m_width, m_height, m_frameRate, m_bitrate, maxBitrate, m_qualityOrCpu,
                                m_keyFrameInterval, threads, displayDebug, detect);
    m_encoder->setAllowSkipping(allowSkipping);
    m_encoder->setConfigFolder(m_configFolder);
    logf5("H264vSoftsEncoder:: set SetVideoSettings ( m_width = %i, m_height = %i, m_fps = %.2f, m_bitrate = %i, "
          "m_keyframe = %i)",
          m_width, m_height, m_frameRate, m_bitrate, m_keyFrameInterval);
    m_encoder->setStreams(m_layers);
    if (!m_encoder->Initialize())
        CommandTarget::post(new BroadcastErrorNotifyCmd(BroadcastError::H264Init));
    m_encoder->setFrameLimits(maxFrameIn, maxFrameOut);
}

void H264vSoftsEncoderCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (inPin == VideoPin && packet && packet->type == Packet::Video && packet->length > 0)
        encodePacket(static_cast<VideoFrame*>(packet));
    delete packet;
}

void H264vSoftsEncoderCommander::encodePacket(VideoFrame* picture)
{
    MutexLocker lock(m_encoderMutex);
    if (!m_encoder)
        return;
    if (m_keyFrameRequested.exchange(false, std::memory_order_acq_rel) || ++m_keyFrameCounter > m_keyFrameInterval) {
        picture->keyFrame = 1;
        m_keyFrameCounter = 1;
    }
    m_encoder->Encode(picture, this);
}

void H264vSoftsEncoderCommander::OnStopCommandPacket()
{
    CommandTarget::OnStopCommandPacket();
    log("H264vSoftsEncoderCommander::OnStopCommandPacket() enter");
    CommandTarget::post(
        new ShowStoppingProgressCmd(studioText(QT_TRANSLATE_NOOP("GlobalCommander", "Stopping H264VSofts Encoder"))));
    {
        MutexLocker lock(m_encoderMutex);
        log("H264vSoftsEncoderCommander::StopBroadcast");
        if (m_encoder) {
            m_encoder->Destroy();
            delete m_encoder;
            m_encoder = nullptr;
        }
    }
    log("H264vSoftsEncoderCommander::OnStopCommandPacket() leave");
}
