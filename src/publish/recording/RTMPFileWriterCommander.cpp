#include "publish/recording/RTMPFileWriterCommander.h"

#include "core/AudioFrame.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "core/text/FileNames.h"
#include "core/text/TextHelpers.h"
#include "publish/recording/ChunkConverter.h"
#include "publish/recording/FileWriterMp4.h"
#include "publish/recording/Mp4Recovery.h"
#include "publish/recording/RecordingName.h"
#include "publish/rtmp/StudioText.h"

#include <QString>

#include <cstdio>
#include <filesystem>
#include <system_error>

QString RTMPFileWriterCommander::tr(const char* text)
{
    return studiotext::translate("RTMPFileWriterCommander", text);
}

namespace {

const char kProductText[] = "Zelmora Strevix";
const char kVideoTrackName[] = "Strevix Video";
const char kAudioTrackName[] = "Strevix Audio";

} // namespace

const char* RTMPFileWriterCommander::kWriterName = "Zelmora Strevix 20.2.61";

struct RTMPFileWriterCommander::Handled
    : CommandList<Traced<InitRTMPWriterCmd, SetProfileLevelTypeCmd, SetUserNameFolderCmd, SetStreamNameCmd,
                         FinishRecordingsCmd>> {};

RTMPFileWriterCommander::RTMPFileWriterCommander(CommandTarget* parent, const std::string& name, Host host)
    : CommandTarget(parent, name, false), m_host(std::move(host)),
      m_converter(m_host.converter ? m_host.converter : std::make_shared<ChunkConverter>()),
      m_uploads(ChunkUploadQueue::shared()), m_export(*m_converter, m_uploads)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

RTMPFileWriterCommander::~RTMPFileWriterCommander()
{
    // A stage destroyed while recording (the program ends on air) still leaves a whole file.
    MutexLocker lock(m_mutex);
    closeMp4File();
}

// ---- commands ---------------------------------------------------------------------------

void RTMPFileWriterCommander::on(const InitRTMPWriterCmd& c)
{
    MutexLocker lock(m_mutex);
    if (c.avcc && c.avccLength > 0)
        m_decoderConfig.assign(c.avcc, c.avcc + c.avccLength);
    else
        m_decoderConfig.clear();
    announceCodecs();
    giveDecoderConfig();
}

void RTMPFileWriterCommander::on(const SetProfileLevelTypeCmd& c)
{
    m_level = c.level;
}

void RTMPFileWriterCommander::on(const SetUserNameFolderCmd& c)
{
    m_userFolder = c.folder;
}

void RTMPFileWriterCommander::on(const SetStreamNameCmd& c)
{
    m_streamName = c.SetStreamNameCmdPayload::name;
}

// ---- start and stop ---------------------------------------------------------------------

void RTMPFileWriterCommander::postProgress(const char* text)
{
    const QString level = translateConst(settings::levelDisplayName(m_level));
    CommandTarget::post(new ShowStartingProgressCmd(tr(text) + " [" + level + "]"));
}

void RTMPFileWriterCommander::readSettings()
{
    settings::QuorvanSettings* root = m_host.settings;
    if (!root)
        return;
    auto general = root->getGeneralSettings(m_level);
    auto h264 = root->getH264Settings(m_level);
    auto global = root->getGlobalSettings();
    m_width = general->getWidgetWidth();
    m_height = general->getWidgetHeight();
    m_frameRate = general->getFramesPerSecond();
    m_keyFrameInterval = general->getKeyFramesEvery();
    m_audioBitrate = general->getAudioBitrate();
    m_audioSampleRate = general->getAudioSamplesPerSeconds();
    m_videoBitrate = h264->getVideoBitrate();
    m_skipAudioBeforeVideo = global->getFileWriterSkipAudioBeforeVideo();
    if (m_skipAudioBeforeVideo)
        log("RTMPFileWriterCommander:: FileWriterSkipAudioBeforeVideo Enabled");
    m_chunkMode = global->getEnableMP4chunks();
    m_convert = m_chunkMode && global->getEnableMp4Convert();
    m_upload = m_convert && global->getPostChunkToHttp();
    m_tsUrl = global->getTsUrlString();
    m_multiStream = settings::QuorvanSettings::isMultiStreamLevel(root->getCurrentLevel());
}

std::string RTMPFileWriterCommander::makeRecordingFolder()
{
    std::string folder = m_host.saveFolder ? m_host.saveFolder() : std::string(".");
    if (!m_chunkMode)
        return folder;
    // The user and stream names become folder names: through the file-name sanitiser.
    if (m_multiStream && m_convert)
        folder += "/" + sanitizedFileName(m_userFolder);
    m_topFolder = folder;
    const std::string& top = m_topFolder;
    folder += "/" + sanitizedFileName(m_streamName);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec) ? folder : top;
}

void RTMPFileWriterCommander::recoverLeftovers()
{
    // A recording an earlier run left unfinished (it crashed or was killed) is completed from
    // its tables before anything else is written here; the tables go only once it is whole.
    for (const mp4recovery::Result& r : mp4recovery::recoverFolder(m_folder, 1))
        if (mp4recovery::worthTelling(r))
            reportRecovery(r);
}

void RTMPFileWriterCommander::reportRecovery(const mp4recovery::Result& r)
{
    // The whole path is in the log; the box names the file on a line of its own.
    const QString file = QString::fromStdString(std::filesystem::path(r.path).filename().string());
    QString text;
    if (r.outcome == mp4recovery::Outcome::Recovered)
        text = tr("A recording was cut short when the program ended unexpectedly.||"
                  "It has been recovered (%1 seconds):||%2")
                   .arg(QString::number(r.seconds, 'f', 1), file);
    else if (r.lost)
        text = tr("A recording was cut short when the program ended unexpectedly.||"
                  "Nothing of it could be kept: the program ended before its first pictures reached the file:||%1")
                   .arg(file);
    else
        text = tr("A recording was cut short when the program ended unexpectedly.||"
                  "It could not be recovered (%1):||%2")
                   .arg(QString::fromStdString(r.why), file);
    auto* box = new MessageBoxCmd(tr("Recording"), text, MessageBoxKind::Ok, false, 0);
    box->wide = true;
    CommandTarget::post(box);
}

void RTMPFileWriterCommander::giveDecoderConfig()
{
    if (!m_writer)
        return;
    if (auto* video = static_cast<FileWriterStreamVideo*>(m_writer->findTrack(m_videoTrack))) {
        video->setDecoderConfig(m_decoderConfig.data(), m_decoderConfig.size());
        m_writer->describeTracks();
    }
}

void RTMPFileWriterCommander::OnStartCommandPacket(CommandPacket* packet)
{
    log("RTMPFileWriterCommander::onStartBroadcastCmd");
    if (m_host.broadcastError && m_host.broadcastError() != BroadcastError::None)
        return;
    m_startOffsetMs = 0.0;
    m_topFolder.clear();
    readSettings();
    m_chunkNumber = 1;
    m_videoFrames = 0;
    m_framesSinceCut = 0;
    m_folder = makeRecordingFolder();
    settings::QuorvanSettings* root = m_host.settings;
    m_recording = root && root->getGlobalSettings()->getSaveToFile() && root->getGlobalSettings()->getUseVsoftMp4() == 0;
    recoverLeftovers();
    if (m_recording) {
        postProgress(QT_TRANSLATE_NOOP("RTMPFileWriterCommander", "Starting file writer"));
        if (!openMp4File())
            m_recording = false;
    }
    m_finishedChunks = 0;
    m_exports.run([this, setup = exportSetup()] { m_export.start(setup); });
    m_running = true;
    CommandTarget::OnStartCommandPacket(packet);
}

void RTMPFileWriterCommander::on(const FinishRecordingsCmd&)
{
    std::unique_lock<Mutex> lock(m_mutex, std::defer_lock);
    if (!lockWithin(lock, kFinishPatienceMs)) {
        log("RTMPFileWriterCommander: a packet holds the stage; the recording is left as it is");
        return;
    }
    if (!m_writer)
        return;
    log("RTMPFileWriterCommander: the show did not stop in order; the recording is completed from what it has");
    m_recording = false;
    closeMp4File();
    finishChunk(true);
}

void RTMPFileWriterCommander::OnStopCommandPacket()
{
    log("RTMPFileWriterCommander::OnStopCommandPacket() enter");
    postProgress(QT_TRANSLATE_NOOP("RTMPFileWriterCommander", "Closing file writer"));
    {
        MutexLocker lock(m_mutex);
        m_running = false;
        closeMp4File();
        finishChunk(true);
        m_decoderConfig.clear();
    }
    log("RTMPFileWriterCommander::OnStopCommandPacket() leave");
    m_lastAudioCodec = 0;
    CommandTarget::OnStopCommandPacket();
}

// ---- files ------------------------------------------------------------------------------

void RTMPFileWriterCommander::makeChunkFileName()
{
    m_file = LocalFileInfo();
    m_file.folder = m_folder;
    m_file.namePart = kProductText;
    m_file.dateTimePart = localDateText();
    m_file.bitratePart = std::to_string(m_audioBitrate + m_videoBitrate);
    m_file.level = m_level;
    std::string stem;
    if (m_chunkMode) {
        const int64_t index = m_videoFrames > 0 ? m_videoFrames - 1 : 0;
        m_chunkBaseName = chunkBaseName(m_chunkNumber, m_streamName, m_file.dateTimePart, index);
        if (m_convert) {
            const std::string mp4 = m_folder + "/mp4";
            std::error_code ec;
            std::filesystem::create_directories(mp4, ec);
            stem = mp4 + "/" + m_chunkBaseName;
        } else {
            stem = m_folder + "/" + m_chunkBaseName;
        }
        m_file.chunk = true;
    } else {
        m_file.chunk = false;
        stem = m_file.stemNamed(m_file.namePart);
    }
    // Profiles recording at the same moment never share a file.
    m_name = RecordingName::claim(stem);
    m_file.suffix = m_name->suffix();
    m_file.path = m_name->path();
    if (m_chunkMode) {
        m_chunkBaseName += m_file.suffix;
        // The multi-stream manifest of every profile names each level's current chunk.
        if (m_host.settings)
            m_host.settings->getH264Settings(m_level)->setChunkName(m_chunkBaseName);
    }
}

bool RTMPFileWriterCommander::openMp4File()
{
    if (m_writer)
        closeMp4File();
    makeChunkFileName();
    m_chunkStartMs = m_startOffsetMs;
    m_closedWhole = false;
    logf1("RTMPFileWriterCommander: Open mp4 File %s", m_file.path);
    m_writer = m_host.makeFileWriter ? m_host.makeFileWriter() : std::make_unique<FileWriterMp4>();
    m_writer->setName(kWriterName);
    if (!m_writer->Open(m_file.path)) {
        reportFailure(m_file.path, m_writer->failure());
        m_writer.reset();
        m_name.reset();
        return false;
    }
    auto* video = new FileWriterStreamVideo;
    video->setName(kVideoTrackName);
    video->setSize(m_width, m_height);
    m_videoTrack = m_writer->addTrack(video);
    m_audioTrack = -1;
    giveDecoderConfig();
    m_file.writer = m_writer.get();
    LocalFileNameCmd report(&m_file, m_level);
    if (CommandTarget* top = root(); top && top != this)
        top->execCommand(&report);
    m_file.writer = nullptr;
    return true;
}

void RTMPFileWriterCommander::closeMp4File()
{
    if (!m_writer)
        return;
    m_writer->finishTracks();
    if (auto* video = static_cast<FileWriterStreamVideo*>(m_writer->findTrack(m_videoTrack))) {
        if (m_decoderConfig.empty())
            log("RTMPFileWriterCommander: no AVC decoder configuration was received, the video track has an empty avcC");
        video->setDecoderConfig(m_decoderConfig.data(), m_decoderConfig.size());
    }
    const std::string path = m_writer->path();
    const FileWriterStream* pictures = m_writer->findTrack(m_videoTrack);
    const FileWriterStream* sound = m_audioTrack >= 0 ? m_writer->findTrack(m_audioTrack) : nullptr;
    if (!(pictures && pictures->hasSamples()) && !(sound && sound->hasSamples())) {
        // Not one sample reached the file (a start that failed, a stop before the first
        // packet): there is no recording to keep, and an empty MP4 would not play.
        m_writer->Close();
        std::error_code ec;
        std::filesystem::remove(path, ec);
        logf1("RTMPFileWriterCommander: No frame was recorded, %s is removed", path);
    } else if (m_writer->Close()) {
        logf1("RTMPFileWriterCommander: Closed mp4 File %s", path);
        m_completed.push_back(path);
        m_closedWhole = true;
    } else {
        reportFailure(path, m_writer->failure(), m_writer->keptSeconds());
    }
    m_writer.reset();
    m_name.reset();
    m_videoTrack = -1;
    m_audioTrack = -1;
}

void RTMPFileWriterCommander::giveUpFile()
{
    // The file is completed with what reached the disk; no later sample goes to it.
    const std::string path = m_writer->path();
    m_writer->Close();
    const std::string why = m_writer->failure();
    const double kept = m_writer->keptSeconds();
    m_writer.reset();
    m_name.reset();
    m_videoTrack = -1;
    m_audioTrack = -1;
    reportFailure(path, why, kept);
}

void RTMPFileWriterCommander::reportFailure(const std::string& path, const std::string& why, double keptSeconds)
{
    logf2("RTMPFileWriterCommander: Error. The recording %s is not complete: %s", path, why);
    m_failed.push_back(path);
    const QString text =
        keptSeconds >= 0.0
            ? tr("The recording %1 stopped (%2).||"
                 "It keeps the first %3 seconds and plays; the broadcast goes on.")
                  .arg(QString::fromStdString(path), QString::fromStdString(why), QString::number(keptSeconds, 'f', 1))
            : tr("The recording %1 could not be written (%2).||"
                 "The broadcast goes on; the recording is not complete.")
                  .arg(QString::fromStdString(path), QString::fromStdString(why));
    CommandTarget::post(new MessageBoxCmd(tr("Recording"), text, MessageBoxKind::Ok, false, 0));
}

void RTMPFileWriterCommander::finishChunk(bool final)
{
    ++m_finishedChunks;
    if (m_convert && !m_file.path.empty()) {
        // Only a chunk that was completed whole is converted and listed; off the delivery thread,
        // so the broadcast behind this stage never waits for the converter.
        m_exports.run([this, path = m_closedWhole ? m_file.path : std::string(), base = m_chunkBaseName,
                       startMs = m_chunkStartMs, final] { m_export.finishChunk(path, base, startMs, final); });
    }
    m_closedWhole = false;
    m_file.path.clear();
}

void RTMPFileWriterCommander::announceCodecs()
{
    std::vector<unsigned char> avcc(m_decoderConfig.begin(), m_decoderConfig.end());
    const std::string codecs = chunktexts::codecs(avcc, m_lastAudioCodec == AudioFrame::Mp3);
    if (!codecs.empty())
        ChunkExport::setLevelCodecs(m_level, codecs);
}

ChunkExport::Setup RTMPFileWriterCommander::exportSetup() const
{
    ChunkExport::Setup s;
    s.recordingFolder = m_folder;
    s.topFolder = m_topFolder;
    s.streamName = m_streamName.empty() ? std::string() : sanitizedFileName(m_streamName);
    s.userFolder = sanitizedFileName(m_userFolder);
    s.multiStream = m_multiStream;
    s.upload = m_upload;
    s.urlPrefix = m_tsUrl;
    s.keyFrameInterval = m_keyFrameInterval;
    s.frameRate = m_frameRate;
    s.width = m_width;
    s.height = m_height;
    s.audioBitrate = m_audioBitrate;
    s.videoBitrate = m_videoBitrate;
    s.uploadPath = "load_ts_video.php";
    if (settings::QuorvanSettings* root = m_host.settings; root && m_upload) {
        auto global = root->getGlobalSettings();
        s.uploadServer = global->getHttpServerChunkPost();
        if (!global->getHttpUrlChunkPost().empty())
            s.uploadPath = global->getHttpUrlChunkPost();
    }
    s.streamLevels = [this] { return streamLevels(); };
    return s;
}

std::vector<chunktexts::StreamLevel> RTMPFileWriterCommander::streamLevels() const
{
    std::vector<chunktexts::StreamLevel> out;
    settings::QuorvanSettings* root = m_host.settings;
    if (!root)
        return out;
    for (int level : root->getStreamLevels(root->getCurrentLevel())) {
        chunktexts::StreamLevel l;
        auto general = root->getGeneralSettings(level);
        auto h264 = root->getH264Settings(level);
        l.width = general->getWidgetWidth();
        l.height = general->getWidgetHeight();
        l.audioBitrate = general->getAudioBitrate();
        l.videoBitrate = h264->getVideoBitrate();
        const std::string stream = h264->getStreamName();
        l.streamName = stream.empty() ? std::string() : sanitizedFileName(stream);
        l.chunkName = h264->getChunkName();
        l.codecs = ChunkExport::levelCodecs(level);
        out.push_back(std::move(l));
    }
    return out;
}

// ---- packets ----------------------------------------------------------------------------

void RTMPFileWriterCommander::ReceivePacket(Packet* packet, int inPin)
{
    if (dropUnlessStarted(packet, "RTMPFileWriterCommander"))
        return;
    {
        MutexLocker lock(m_mutex);
        if (m_recording) {
            if (inPin == VideoPin && packet->type == Packet::Video)
                recordVideo(*static_cast<VideoFrame*>(packet));
            else if (inPin == AudioPin && packet->type == Packet::Audio)
                recordAudio(*static_cast<AudioFrame*>(packet));
        }
    }
    // Passed on outside the lock: a stage after this one that hangs (a stalled ingest) never
    // keeps the recording from being completed.
    sendPacket(packet, inPin);
}

void RTMPFileWriterCommander::recordVideo(VideoFrame& frame)
{
    ++m_videoFrames;
    if (frame.pixelFormat != PixelH264VSOFTS)
        return;
    const bool key = frame.isEncodedKeyFrame();
    if (m_chunkMode) {
        ++m_framesSinceCut;
        if (m_framesSinceCut > m_keyFrameInterval && key) {
            ++m_chunkNumber;
            m_framesSinceCut = 1;
            m_startOffsetMs = frame.timeStamp;
            closeMp4File();
            finishChunk(false);
            openMp4File();
        }
    }
    const double d = frame.timeStamp - m_startOffsetMs;
    if (d < 0)
        log("RTMPFileWriterCommander: Negative time stamp, IT IS NOT GOOD");
    if (!m_writer || frame.length <= 0 || !frame.data)
        return;
    SampleRecord sample;
    sample.size = static_cast<uint32_t>(frame.length);
    sample.keyFrame = key;
    sample.time = static_cast<int64_t>(m_writer->trackTimescale(m_videoTrack) * d * 0.001);
    if (!m_writer->writeSample(m_videoTrack, sample, frame.data, static_cast<size_t>(frame.length)))
        giveUpFile();
}

void RTMPFileWriterCommander::recordAudio(AudioFrame& frame)
{
    if (m_skipAudioBeforeVideo && m_videoFrames == 0)
        return;
    m_lastAudioCodec = frame.codec;
    if (!m_writer || frame.length <= 0 || !frame.data)
        return;
    // Only compressed audio that an MP4 sample entry can describe is recorded.
    if (frame.codec != AudioFrame::Aac && frame.codec != AudioFrame::Mp3)
        return;
    const int rate = m_audioSampleRate > 0 ? m_audioSampleRate : frame.sampleRate;
    if (rate <= 0)
        return;
    const int64_t s0 = static_cast<int64_t>(rate * m_startOffsetMs * 0.001);
    if (m_audioTrack < 0) {
        auto* audio = new FileWriterStreamAudio;
        audio->setName(kAudioTrackName);
        audio->setTimescale(rate);
        audio->setFormat(frame.sampleRate, frame.channels, m_audioBitrate, frame.codec);
        m_audioTrack = m_writer->addTrack(audio);
    }
    SampleRecord sample;
    sample.size = static_cast<uint32_t>(frame.length);
    sample.time = frame.samplePosition - s0;
    if (!m_writer->writeSample(m_audioTrack, sample, frame.data, static_cast<size_t>(frame.length)))
        giveUpFile();
}
