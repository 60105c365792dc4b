#include "pipeline/MuxBroadcastCommander.h"
#include "pipeline/BroadcastCommander.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "pipeline/StageMarkers.h"
#include "core/Log.h"
#include "core/ThreadWrapperCommander.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/FileNames.h"
#include "core/tables/RtmpVideoCodec.h"
#include "pipeline/AudioVideoMuxerCommander.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/SinkCommander.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <ctime>

namespace {
bool recordableCodec(int codec) { return isRecordableCodec(static_cast<RtmpVideoCodec>(codec)); }
} // namespace

struct MuxBroadcastCommander::Handled
    : CommandList<EndsWalk<Traced<InitRTMPWriterCmd, SendSpsPpsCmd, LocalFileNameCmd, RenameLocalFileCmd>>> {};

MuxBroadcastCommander::MuxBroadcastCommander(CommandTarget* parent, const std::string& name,
                                             BroadcastCommander::StageFactory stages)
    : CommandTarget(parent, name, false), m_stages(std::move(stages))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

MuxBroadcastCommander::~MuxBroadcastCommander()
{
    for (MuxProfileSlot& slot : m_slots) {
        if (slot.wrapper)
            slot.wrapper->stopThreads(false);
        for (CommandTarget* child : std::initializer_list<CommandTarget*>{slot.muxer.get(), slot.broadcast.get(),
                                                                          slot.sink.get(), slot.wrapper.get()})
            removeChild(child);
    }
    m_slots.clear();
}

void MuxBroadcastCommander::initialize()
{
    buildChains();
    CommandTarget::initialize();
}

void MuxBroadcastCommander::buildChains()
{
    if (m_built)
        return;
    m_built = true;
    std::vector<int> levels;
    if (settings::QuorvanSettings* root = pipelineSettings())
        levels = root->getAllStreamLevels();
    m_multiStream = !levels.empty();
    if (levels.empty())
        levels = {10};
    m_mainSlot = 0;
    for (int level : levels) {
        MuxProfileSlot slot;
        slot.level = level;
        slot.muxer = std::make_shared<AudioVideoMuxerCommander>(this, "AudioVideoMuxerCommander");
        slot.broadcast = std::make_shared<BroadcastCommander>(this, "BroadcastCommander", m_stages);
        slot.sink = std::make_shared<SinkCommander>(this, "SinkCommander");
        slot.wrapper = std::make_shared<ThreadWrapperCommander>(this, "AudioVideoMixerThreadWrapperCommander", true);
        m_slots.push_back(std::move(slot));
    }
    for (MuxProfileSlot& slot : m_slots)
        for (CommandTarget* child : std::initializer_list<CommandTarget*>{slot.muxer.get(), slot.broadcast.get(),
                                                                          slot.sink.get(), slot.wrapper.get()})
            addChild(child);
}

std::vector<LocalFileInfo> MuxBroadcastCommander::recordedFiles()
{
    MutexLocker lock(m_filesMutex);
    return m_files;
}

const MuxProfileSlot* MuxBroadcastCommander::enabledSlotOf(int level) const
{
    for (const MuxProfileSlot& slot : m_slots)
        if (slot.level == level && slot.enabled)
            return &slot;
    return nullptr;
}

const MuxProfileSlot* MuxBroadcastCommander::firstEnabled() const
{
    for (const MuxProfileSlot& slot : m_slots)
        if (slot.enabled)
            return &slot;
    return nullptr;
}

// ---- start ------------------------------------------------------------------------------

void MuxBroadcastCommander::chooseChains()
{
    settings::QuorvanSettings* root = pipelineSettings();
    const int current = root ? root->getCurrentLevel() : 10;
    if (root && settings::QuorvanSettings::isMultiStreamLevel(current)) {
        m_multiStream = true;
        auto general = root->getGeneralSettings(current);
        const int width = general->getWidgetWidth();
        const int height = general->getWidgetHeight();
        const std::vector<int> streams = root->getStreamLevels(current);
        m_mainSlot = kNoSlot;
        for (unsigned i = 0; i < m_slots.size(); ++i) {
            MuxProfileSlot& slot = m_slots[i];
            slot.enabled = std::find(streams.begin(), streams.end(), slot.level) != streams.end();
            if (!slot.enabled)
                continue;
            auto level = root->getGeneralSettings(slot.level);
            slot.videoCodec = level->getRtmpVideoCodec();
            slot.main = level->getWidgetWidth() == width && level->getWidgetHeight() == height;
            if (slot.main && m_mainSlot == kNoSlot)
                m_mainSlot = i;
        }
        return;
    }
    m_multiStream = false;
    m_mainSlot = 0;
    if (m_slots.empty())
        return;
    m_slots[0].main = true;
    m_slots[0].enabled = true;
    m_slots[0].videoCodec = root ? root->getGeneralSettings(current)->getRtmpVideoCodec() : static_cast<int>(RtmpVideoCodec::Unset);
}

void MuxBroadcastCommander::wireChains()
{
    for (MuxProfileSlot& slot : m_slots) {
        disconnect(slot.videoPin);
        disconnect(slot.audioPin);
        slot.wrapper->disconnect(VideoPin);
        slot.wrapper->disconnect(AudioPin);
        slot.muxer->disconnect(VideoPin);
        slot.muxer->disconnect(AudioPin);
        slot.broadcast->disconnect(BroadcastCommander::ReturnedVideo);
        slot.broadcast->disconnect(BroadcastCommander::ReturnedAudio);
    }
    int pin = 0;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        MuxProfileSlot& slot = m_slots[i];
        if (!slot.enabled || (!m_multiStream && i > 0))
            continue;
        slot.videoPin = pin;
        slot.audioPin = pin + 1;
        pin += 2;
        slot.wrapper->setKind(CommanderKind::WrapperMuxer);
        connect(slot.wrapper.get(), slot.videoPin, VideoPin);
        connect(slot.wrapper.get(), slot.audioPin, AudioPin);
        slot.wrapper->connect(slot.muxer.get(), VideoPin, VideoPin);
        slot.wrapper->connect(slot.muxer.get(), AudioPin, AudioPin);
        slot.muxer->connect(slot.broadcast.get(), VideoPin, VideoPin);
        slot.muxer->connect(slot.broadcast.get(), AudioPin, AudioPin);
        slot.broadcast->connect(slot.sink.get(), BroadcastCommander::ReturnedVideo, VideoPin);
        slot.broadcast->connect(slot.sink.get(), BroadcastCommander::ReturnedAudio, AudioPin);
    }
}

void MuxBroadcastCommander::configureChains()
{
    settings::QuorvanSettings* root = pipelineSettings();
    if (!root)
        return;
    auto global = root->getGlobalSettings();
    const int current = root->getCurrentLevel();
    const MuxProfileSlot* main = m_mainSlot < m_slots.size() ? &m_slots[m_mainSlot] : nullptr;
    // Without a main slot the first enabled one takes the second-ingest role.
    const MuxProfileSlot* akamaiDefault = main ? main : firstEnabled();
    int akamaiLevel = akamaiDefault ? akamaiDefault->level : 11;
    const std::string overspill = "_" + root->getGeneralSettings(current)->getOverspillLevel();
    bool found = false;
    for (const settings::QualityLevel& row : settings::kQualityLevels)
        if (overspill == row.suffix) {
            akamaiLevel = row.level;
            found = true;
            break;
        }
    if (!found)
        logf1("MuxBroadcastCommander: Cant find overspill level %s", overspill);
    if (global->getProdE().empty())
        akamaiLevel = 11;

    for (const MuxProfileSlot& slot : m_slots) {
        if (!slot.enabled)
            continue;
        StreamToAkamaiCmd akamai(slot.level == akamaiLevel ? 1 : 0);
        slot.broadcast->execCommand(&akamai);
        logf2("MuxBroadcastCommander: [%s] Akamai broadcast %d", settings::levelDisplayName(slot.level),
              akamai.enabled);
    }
    const bool save = global->getSaveToFile();
    if (main) {
        SaveToFileCmd saving((save && recordableCodec(main->videoCodec)) ? 1 : 0);
        main->broadcast->execCommand(&saving);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string date = localDateText();
    const int streamNumber = (local.tm_sec + 60 * local.tm_min + 3600 * local.tm_hour + 86400 * local.tm_mday +
                              2678400 * local.tm_mon) &
                             0xFFFFFF;
    const std::string channel = global->getRtmpQuorvanChannel();
    if (m_multiStream) {
        for (const MuxProfileSlot& slot : m_slots) {
            if (!slot.enabled)
                continue;
            if (&slot != main) {
                SaveToFileCmd saving(
                    (save && recordableCodec(slot.videoCodec) && !global->getRecordOnlyHighest()) ? 1 : 0);
                slot.broadcast->execCommand(&saving);
            }
            SetQuorvanChannelCmd channelCmd(channel, date, streamNumber);
            slot.broadcast->execCommand(&channelCmd);
            SetProfileLevelTypeCmd levelCmd(settings::qualityLevelNumber(slot.level));
            slot.broadcast->execCommand(&levelCmd);
            SetUserNameFolderCmd folder(global->getUserName() + date + "_multibitrate");
            slot.broadcast->execCommand(&folder);
        }
    } else if (main) {
        SetQuorvanChannelCmd channelCmd(channel, date, streamNumber);
        main->broadcast->execCommand(&channelCmd);
        SetProfileLevelTypeCmd levelCmd(settings::qualityLevelNumber(current));
        main->broadcast->execCommand(&levelCmd);
    }
}

void MuxBroadcastCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("MuxBroadcastCommander::onStartBroadcastCmd");
    {
        MutexLocker lock(m_filesMutex);
        m_files.clear();
    }
    buildChains();
    chooseChains();
    wireChains();
    configureChains();
    CommandTarget::OnStartCommandPacket(packet);
}

// ---- routing ----------------------------------------------------------------------------

void MuxBroadcastCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (dropUnlessStarted(packet, "MuxBroadcastCommander"))
        return;
    if (inPin == VideoPin || inPin == AudioPin) {
        const bool video = inPin == VideoPin;
        if (packet->type != (video ? Packet::Video : Packet::Audio)) {
            log(video ? "MuxBroadcastCommander::ReceivePacket ERROR packet is not video"
                      : "MuxBroadcastCommander::ReceivePacket ERROR packet is not audio");
            delete packet;
            return;
        }
        if (!m_multiStream) {
            sendPacket(packet, inPin);
            return;
        }
        const MuxProfileSlot* slot = enabledSlotOf(packet->profileIndex);
        if (!slot) {
            log("MuxBroadcastCommander: *** invalid profile index ***");
            delete packet;
            return;
        }
        sendPacket(packet, video ? slot->videoPin : slot->audioPin);
        return;
    }
    sendPacket(packet, inPin);
}

void MuxBroadcastCommander::ReceiveCommandPacket(CommandPacket* packet, int inPin)
{
    handleStageMarker(*this, packet, false);
    if (inPin != VideoPin && inPin != AudioPin) {
        sendPacket(packet, inPin);
        return;
    }
    if (!m_multiStream) {
        sendPacket(packet, inPin);
        return;
    }
    const MuxProfileSlot* first = firstEnabled();
    if (!first) {
        delete packet;
        return;
    }
    for (const MuxProfileSlot& slot : m_slots) {
        if (!slot.enabled || &slot == first)
            continue;
        auto* copy = new CommandPacket(packet);
        copy->profileIndex = slot.level;
        sendPacket(copy, inPin == VideoPin ? slot.videoPin : slot.audioPin);
    }
    packet->profileIndex = first->level;
    sendPacket(packet, inPin == VideoPin ? first->videoPin : first->audioPin);
}

// ---- commands ---------------------------------------------------------------------------

void MuxBroadcastCommander::passToProfile(Command& command, int profile)
{
    if (!m_multiStream) {
        passOn(&command);
    } else if (const MuxProfileSlot* slot = enabledSlotOf(profile)) {
        slot->broadcast->execCommand(&command);
    }
}

void MuxBroadcastCommander::on(InitRTMPWriterCmd& c)
{
    passToProfile(c, c.profileIndex);
}

void MuxBroadcastCommander::on(SendSpsPpsCmd& c)
{
    passToProfile(c, c.profileIndex);
}

void MuxBroadcastCommander::on(const LocalFileNameCmd& reported)
{
    if (const LocalFileInfo* info = reported.info) {
        MutexLocker lock(m_filesMutex);
        m_files.push_back(*info);
        m_files.back().level = reported.level;
    }
}

void MuxBroadcastCommander::on(const RenameLocalFileCmd& c)
{
    renameRecordings(c.title.toStdString());
}

void MuxBroadcastCommander::renameRecordings(const std::string& newName)
{
    if (newName.empty())
        return;
    MutexLocker lock(m_filesMutex);
    for (LocalFileInfo& file : m_files) {
        if (file.chunk)
            continue;
        // pathNamed passes the typed name through the file-name sanitiser and keeps the
        // suffix that sets the file apart from the other profiles' files.
        const QString after = QString::fromStdString(file.pathNamed(newName));
        const QString before = QString::fromStdString(file.path);
        if (QFile::exists(before) && !QFile::rename(before, after)) {
            // The record keeps naming the file that is really there.
            logf2("MuxBroadcastCommander: Cant rename recording %s to %s", file.path, after.toStdString());
            continue;
        }
        file.namePart = newName;
        file.path = after.toStdString();
    }
}
