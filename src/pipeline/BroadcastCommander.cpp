#include "pipeline/BroadcastCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "pipeline/StageMarkers.h"
#include "core/Log.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/FileNames.h"
#include "pipeline/PipelineEnvironment.h"
#include "publish/recording/MP4vSoftsMuxerCommander.h"
#include "publish/recording/RTMPFileWriterCommander.h"
#include "publish/rtmp/RTMPWriterCommander.h"

#include <cstdio>

BroadcastCommander::StageFactory BroadcastCommander::defaultStages()
{
    return [](BroadcastCommander* parent, StageRole role) -> CommandTarget* {
        if (role == MainWriter || role == AkamaiWriter) {
            auto* writer = new RTMPWriterCommander(parent, "RTMPWriterCommander", pipelineSettings());
            // The first video after a connect or a drop is a key picture made at once.
            writer->setKeyFrameRequest([](int profileLevel) {
                if (const auto& request = pipelineEnvironment().requestKeyFrame)
                    request(profileLevel);
            });
            return writer;
        }
        RecorderHost host;
        host.settings = pipelineSettings();
        host.saveFolder = [] {
            const PipelineEnvironment& env = pipelineEnvironment();
            return env.videoSaveFolder ? env.videoSaveFolder() : std::string(".");
        };
        host.broadcastError = [] {
            const PipelineEnvironment& env = pipelineEnvironment();
            return env.broadcastError ? env.broadcastError() : BroadcastError::None;
        };
        if (role == FileWriter)
            return new RTMPFileWriterCommander(parent, "RTMPFileWriterCommander", std::move(host));
        return new MP4vSoftsMuxerCommander(parent, "MP4vSoftsMuxerCommander", std::move(host));
    };
}

// The chain's own settings stop here; the level goes on to the writers and recorders of this
// chain, which publish, name and describe the stream of this level.
struct BroadcastCommander::Handled
    : CommandList<EndsWalk<Traced<SaveToFileCmd, StreamToAkamaiCmd, SetQuorvanChannelCmd, SetUserNameFolderCmd,
                                  RequestStreamNameCmd>>, Traced<SetProfileLevelTypeCmd>> {};

BroadcastCommander::BroadcastCommander(CommandTarget* parent, const std::string& name, const StageFactory& makeStage)
    : CommandTarget(parent, name, false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    log("Creating BroadcastCommander");
    setKind(kKind);
    if (makeStage) {
        m_mainWriter = makeStage(this, MainWriter);
        m_fileWriter = makeStage(this, FileWriter);
        m_altMuxer = makeStage(this, AlternativeMuxer);
        m_akamaiWriter = makeStage(this, AkamaiWriter);
    }
    for (CommandTarget* stage : {m_mainWriter, m_fileWriter, m_altMuxer, m_akamaiWriter})
        if (stage)
            addChild(stage);
    log("Creating BroadcastCommander Done");
}

BroadcastCommander::~BroadcastCommander()
{
    for (CommandTarget* stage : {m_mainWriter, m_fileWriter, m_altMuxer, m_akamaiWriter}) {
        if (!stage)
            continue;
        removeChild(stage);
        delete stage;
    }
}

CommandTarget* BroadcastCommander::stage(StageRole role) const
{
    switch (role) {
    case MainWriter:
        return m_mainWriter;
    case FileWriter:
        return m_fileWriter;
    case AkamaiWriter:
        return m_akamaiWriter;
    case AlternativeMuxer:
        return m_altMuxer;
    }
    return nullptr;
}

CommandTarget* BroadcastCommander::recorder() const { return m_useAltMuxer ? m_altMuxer : m_fileWriter; }

void BroadcastCommander::on(const SaveToFileCmd& c)
{
    m_saveToFile = c.enabled != 0;
}

void BroadcastCommander::on(const StreamToAkamaiCmd& c)
{
    m_akamai = c.enabled != 0;
}

void BroadcastCommander::on(const SetQuorvanChannelCmd& c)
{
    m_channel = c.channel;
    m_dateText = c.second;
}

void BroadcastCommander::on(const SetProfileLevelTypeCmd& c)
{
    m_level = c.level;
}

void BroadcastCommander::on(SetUserNameFolderCmd& c)
{
    // The folder name comes from the user name: it becomes part of a path.
    c.folder = sanitizedFileName(c.folder);
    if (m_fileWriter)
        m_fileWriter->execCommand(&c);
}

void BroadcastCommander::on(RequestStreamNameCmd& c)
{
    if (c.level == m_level)
        c.streamName = makeStreamName(m_level, c.streamNumber);
}

std::string BroadcastCommander::makeStreamName(int level, int streamNumber)
{
    settings::QuorvanSettings* root = pipelineSettings();
    std::string name = root ? root->getGlobalSettings()->getUserName() : std::string();
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", streamNumber);
    name += digits;
    if (m_dateText.empty())
        m_dateText = localDateText();
    name += m_dateText;
    if (root && settings::QuorvanSettings::isMultiStreamLevel(root->getCurrentLevel())) {
        switch (level) {
        case settings::LevelMobile: name += "-mobile"; break;
        case settings::LevelNormal: name += "-normal"; break;
        case settings::LevelMedium: name += "-medium"; break;
        case settings::LevelHigh: name += "-high"; break;
        case settings::LevelHd: name += "-hd"; break;
        case settings::LevelGame: name += "-game"; break;
        default: name += "-custom"; break;
        }
    }
    int bitrate = 0;
    if (root)
        bitrate = root->getGeneralSettings(level)->getAudioBitrate() + root->getH264Settings(level)->getVideoBitrate();
    name += "_" + std::to_string(bitrate);
    return name;
}

void BroadcastCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (dropUnlessStarted(packet, "BroadcastCommander"))
        return;
    sendPacket(packet, inPin);
}

void BroadcastCommander::ReceiveCommandPacket(CommandPacket* packet, int inPin)
{
    handleStageMarker(*this, packet, true);
    sendPacket(packet, inPin);
}

void BroadcastCommander::OnStopCommandPacket() { CommandTarget::OnStopCommandPacket(); }

void BroadcastCommander::disconnectChain()
{
    disconnect(VideoPin);
    disconnect(AudioPin);
    for (CommandTarget* stage : {m_saveToFile ? recorder() : nullptr, m_akamai ? m_akamaiWriter : nullptr,
                                 m_mainRtmp ? m_mainWriter : nullptr})
        if (stage) {
            stage->disconnect(VideoPin);
            stage->disconnect(AudioPin);
        }
}

void BroadcastCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("BroadcastCommander::onStartBroadcastCmd");
    disconnectChain();
    settings::QuorvanSettings* root = pipelineSettings();
    m_mainRtmp = root ? !root->getGlobalSettings()->getRtmpPreviewOnly() : true;
    m_useAltMuxer = root ? root->getGlobalSettings()->getUseVsoftMp4() > 0 : false;
    if (m_akamai && m_akamaiWriter) {
        log("BroadcastCommander:: Akamai broadcasting Enabled");
        RtmpWriterUseAkamaiCmd akamai(true);
        m_akamaiWriter->execCommand(&akamai);
    }
    CommandTarget* current = this;
    auto chain = [&current](CommandTarget* next) {
        current->connect(next, VideoPin, VideoPin);
        current->connect(next, AudioPin, AudioPin);
        current = next;
    };
    if (m_saveToFile) {
        if (CommandTarget* r = recorder())
            chain(r);
        else
            log("BroadcastCommander:: No recorder in this program, the broadcast is not saved");
    }
    if (m_akamai && m_akamaiWriter)
        chain(m_akamaiWriter);
    if (m_mainRtmp && m_mainWriter)
        chain(m_mainWriter);
    current->connect(this, VideoPin, ReturnedVideo);
    current->connect(this, AudioPin, ReturnedAudio);

    m_streamName = makeStreamName(m_level, 0);
    // The recording stages of the other stream levels read it there for the master playlists
    // and the manifest of a multi-stream level.
    if (root)
        root->getH264Settings(m_level)->setStreamName(m_streamName);
    for (CommandTarget* stage : {m_fileWriter, m_mainWriter, m_altMuxer})
        if (stage) {
            SetStreamNameCmd name(m_streamName);
            stage->execCommand(&name);
        }
    CommandTarget::OnStartCommandPacket(packet);
}
