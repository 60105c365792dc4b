#include "publish/recording/MP4vSoftsMuxerCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "core/text/FileNames.h"
#include "publish/recording/MP4VsoftWriter.h"
#include "publish/recording/Mp4Recovery.h"
#include "publish/recording/RecordingName.h"
#include "publish/rtmp/StudioText.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <system_error>

QString MP4vSoftsMuxerCommander::tr(const char* text)
{
    return studiotext::translate("MP4vSoftsMuxerCommander", text);
}

namespace {
constexpr int kHighestMode = 4;
} // namespace

struct MP4vSoftsMuxerCommander::Handled
    : CommandList<Traced<InitRTMPWriterCmd, SendSpsPpsCmd, SendAudioConfigCmd, SetProfileLevelTypeCmd,
                         SetStreamNameCmd, FinishRecordingsCmd>> {};

MP4vSoftsMuxerCommander::MP4vSoftsMuxerCommander(CommandTarget* parent, const std::string& name, RecorderHost host)
    : CommandTarget(parent, name, false), m_host(std::move(host))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

MP4vSoftsMuxerCommander::~MP4vSoftsMuxerCommander()
{
    MutexLocker lock(m_lock);
    if (m_writer) {
        m_writer->Destroy();
        collectFiles();
    }
    m_name.reset();
}

std::shared_ptr<MP4VsoftWriter> MP4vSoftsMuxerCommander::writer()
{
    MutexLocker lock(m_lock);
    return m_writer;
}

void MP4vSoftsMuxerCommander::on(const InitRTMPWriterCmd&)
{
    // The decoder configuration comes with SendSpsPpsCmd.
}

void MP4vSoftsMuxerCommander::on(const SendSpsPpsCmd& c)
{
    onSendSpsPps(c.sps, c.spsLength, c.pps, c.ppsLength);
}

void MP4vSoftsMuxerCommander::on(const SendAudioConfigCmd& c)
{
    onSendAudioConfig(c.config, c.configLength);
}

void MP4vSoftsMuxerCommander::on(const SetProfileLevelTypeCmd& c)
{
    MutexLocker lock(m_lock);
    m_level = c.level;
}

void MP4vSoftsMuxerCommander::on(const SetStreamNameCmd& c)
{
    MutexLocker lock(m_lock);
    m_streamName = c.SetStreamNameCmdPayload::name;
}

void MP4vSoftsMuxerCommander::report(const std::string& why)
{
    logf1("MP4vSoftsMuxerCommander: Error. %s", why);
    if (m_reported)
        return;
    m_reported = true;
    CommandTarget::post(new MessageBoxCmd(tr("Recording"),
                                          tr("The broadcast is not recorded completely: %1.||The broadcast goes on.")
                                              .arg(QString::fromStdString(why)),
                                          MessageBoxKind::Ok, false, 0));
}

void MP4vSoftsMuxerCommander::collectFiles()
{
    for (const std::string& f : m_writer->completedFiles())
        if (std::find(m_completed.begin(), m_completed.end(), f) == m_completed.end())
            m_completed.push_back(f);
    const auto& failed = m_writer->failedFiles();
    for (size_t i = m_seenFailed; i < failed.size(); ++i) {
        m_failed.push_back(failed[i]);
        report(m_writer->lastError());
    }
    m_seenFailed = failed.size();
}

void MP4vSoftsMuxerCommander::initializeWriter()
{
    if (!m_writer->Initialize())
        report(m_writer->lastError());
    else
        reportFile();
    collectFiles();
}

void MP4vSoftsMuxerCommander::reportFile()
{
    // Every file the library starts is reported once, so a rename after the broadcast finds
    // it; the suffix keeps what sets it apart (another profile's name, a continuation).
    const std::string& path = m_writer->currentFile();
    const std::string stem = m_file.stemNamed(m_file.namePart);
    if (path == m_file.path || path.size() < stem.size() + 4 || path.compare(0, stem.size(), stem) != 0)
        return;
    m_file.path = path;
    m_file.suffix = path.substr(stem.size(), path.size() - stem.size() - 4);
    LocalFileNameCmd reported(&m_file, m_level);
    if (CommandTarget* top = root(); top && top != this)
        top->execCommand(&reported);
}

void MP4vSoftsMuxerCommander::onSendSpsPps(const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength)
{
    MutexLocker lock(m_lock);
    m_sps.assign(sps, sps + (sps && spsLength > 0 ? spsLength : 0));
    m_pps.assign(pps, pps + (pps && ppsLength > 0 ? ppsLength : 0));
    if (!m_writer)
        return;
    m_writer->setSpsPps(m_sps.data(), int(m_sps.size()), m_pps.data(), int(m_pps.size()));
    if (!m_audioConfig.empty() && !m_sps.empty())
        initializeWriter();
}

void MP4vSoftsMuxerCommander::onSendAudioConfig(const uint8_t* config, int length)
{
    MutexLocker lock(m_lock);
    m_audioConfig.assign(config, config + (config && length > 0 ? length : 0));
    if (!m_writer)
        return;
    m_writer->setAudioConfig(m_audioConfig.data(), int(m_audioConfig.size()));
    if (!m_sps.empty() && !m_audioConfig.empty())
        initializeWriter();
}

void MP4vSoftsMuxerCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("MP4vSoftsMuxerCommander::onStartBroadcastCmd");
    if (m_host.broadcastError && m_host.broadcastError() != BroadcastError::None)
        return;
    settings::QuorvanSettings* root = m_host.settings;
    auto global = root ? root->getGlobalSettings() : nullptr;
    if (global && global->getSaveToFile() && global->getUseVsoftMp4() > 0) {
        CommandTarget::post(new ShowStartingProgressCmd(tr("Starting file writer")));
        std::string folder = m_host.saveFolder ? m_host.saveFolder() : std::string(".");
        MutexLocker lock(m_lock);
        if (global->getEnableMP4chunks()) {
            // The stream name becomes a folder name: through the file-name sanitiser.
            folder += "/" + sanitizedFileName(m_streamName);
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
        }
        m_file = LocalFileInfo();
        m_file.folder = folder;
        m_file.namePart = mp4recovery::kMuxerNamePart;
        m_file.dateTimePart = localDateText();
        m_file.chunk = global->getEnableMP4chunks();
        m_file.level = m_level;
        // Profiles starting in the same second never share a file.
        m_name = RecordingName::claim(m_file.stemNamed(m_file.namePart));
        const std::string path = m_name->path();
        logf1("MP4vSoftsMuxerCommander: Open mp4 File %s", path);
        m_writer = std::make_shared<MP4VsoftWriter>();
        m_seenFailed = 0;
        m_reported = false;
        auto general = root->getCurrentGeneralSettings();
        const int mode = global->getUseVsoftMp4() <= kHighestMode ? global->getUseVsoftMp4() : 0;
        m_writer->setVideoParams(static_cast<int>(general->getFramesPerSecond()), general->getKeyFramesEvery(), mode,
                                 global->getDisplayDebugInfo(), global->getEnableMP4chunks());
        m_writer->setFileName(path);
        // Configuration announced before this start belongs to this broadcast's encoders.
        m_writer->setSpsPps(m_sps.data(), int(m_sps.size()), m_pps.data(), int(m_pps.size()));
        m_writer->setAudioConfig(m_audioConfig.data(), int(m_audioConfig.size()));
        if (!m_sps.empty() && !m_audioConfig.empty())
            initializeWriter();
    }
    CommandTarget::OnStartCommandPacket(packet);
}

void MP4vSoftsMuxerCommander::on(const FinishRecordingsCmd&)
{
    std::unique_lock<Mutex> lock(m_lock, std::defer_lock);
    if (!lockWithin(lock, kFinishPatienceMs)) {
        log("MP4vSoftsMuxerCommander: a packet holds the stage; the recording is left as it is");
        return;
    }
    if (!m_writer)
        return;
    log("MP4vSoftsMuxerCommander: the show did not stop in order; the recording is completed from what it has");
    m_writer->Destroy();
    collectFiles();
    m_writer.reset();
    // Nothing starts a writer again before the next show's parameter sets.
    m_sps.clear();
    m_pps.clear();
    m_audioConfig.clear();
}

void MP4vSoftsMuxerCommander::OnStopCommandPacket()
{
    log("MP4vSoftsMuxerCommander::OnStopCommandPacket() enter");
    CommandTarget::post(new ShowStoppingProgressCmd(tr("Closing MP4 Muxer")));
    log("MP4vSoftsMuxerCommander::StopBroadcast");
    {
        MutexLocker lock(m_lock);
        if (m_writer) {
            m_writer->Destroy();
            collectFiles();
            m_writer.reset();
        }
        m_name.reset();
        m_sps.clear();
        m_pps.clear();
        m_audioConfig.clear();
    }
    log("MP4vSoftsMuxerCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
}

void MP4vSoftsMuxerCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (dropUnlessStarted(packet, "MP4vSoftsMuxerCommander"))
        return;
    {
        MutexLocker lock(m_lock);
        if (m_writer && (inPin == VideoPin || inPin == AudioPin)) {
            // A failed sample is logged by the writer and the recording goes on; the user learns
            // of the first one.
            if (!m_writer->writeFrame(packet, inPin == VideoPin) && m_writer->failedSamples() > 0 && !m_reported)
                report("the MP4 muxer library could not write to " + m_writer->currentFile());
        }
    }
    // Passed on outside the lock: a stage after this one that hangs never keeps the recording
    // from being completed.
    sendPacket(packet, inPin);
}
