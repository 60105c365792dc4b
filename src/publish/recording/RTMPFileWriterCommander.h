#pragma once
// Records one quality profile of the show to MP4 while it is broadcast. It stands first in the
// profile's broadcast chain, records what it can of every packet and always passes the packet
// on unchanged on the pin it came in on: a recording that fails (a full disk) is reported to
// the user and logged, and the broadcast goes on. Plain mode writes one file per broadcast;
// chunk mode cuts the recording at key frames into numbered files.
#include "core/CommandTarget.h"
#include "core/settings/QualityLevels.h"
#include "os/Mutex.h"
#include "publish/recording/ChunkExport.h"
#include "publish/recording/ExportThread.h"
#include "publish/recording/LocalFileInfo.h"
#include "publish/recording/RecorderHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FinishRecordingsCmd;
class InitRTMPWriterCmd;
class SetProfileLevelTypeCmd;
class SetStreamNameCmd;
class SetUserNameFolderCmd;

class AudioFrame;
namespace mp4recovery {
struct Result;
}
class RecordingName;
class FileWriterMp4;
class VideoFrame;

class QString;

class RTMPFileWriterCommander : public CommandTarget {
public:
    // A text for the user, translated in the class's own context, "||" made a line break.
    static QString tr(const char* text);
    static constexpr CommanderKind kKind = CommanderKind::RtmpFileWriter;
    // How long FinishRecordingsCmd waits for a packet that holds the stage.
    static constexpr int kFinishPatienceMs = 500;

    using Host = RecorderHost;

    RTMPFileWriterCommander(CommandTarget* parent, const std::string& name, Host host);
    // Completes an open file.
    ~RTMPFileWriterCommander() override;

    void initialize() override {}

    struct Handled;
    void on(const InitRTMPWriterCmd& c);
    void on(const SetProfileLevelTypeCmd& c);
    void on(const SetUserNameFolderCmd& c);
    void on(const SetStreamNameCmd& c);
    void on(const FinishRecordingsCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    bool recording() const { return m_recording; }
    const LocalFileInfo& currentFile() const { return m_file; }
    int chunkNumber() const { return m_chunkNumber; }
    int finishedChunks() const { return m_finishedChunks; }
    const std::string& recordingFolder() const { return m_folder; }
    const std::string& topFolder() const { return m_topFolder; }
    // Chunks are exported on a thread of the stage's own: waits until every chunk closed so far
    // is (tests).
    void waitForExports() { m_exports.waitIdle(); }
    // The export of the chunks, once every chunk closed so far is exported (tests).
    const ChunkExport& chunkExport()
    {
        waitForExports();
        return m_export;
    }
    // Waits until the chunks are exported and the upload thread has sent what it was given.
    void waitForUploads()
    {
        waitForExports();
        m_uploads.waitIdle();
    }
    // The files this stage closed whole since it was made, and those it could not complete.
    const std::vector<std::string>& completedFiles() const { return m_completed; }
    const std::vector<std::string>& failedFiles() const { return m_failed; }

    static const char* kWriterName;

private:
    void readSettings();
    std::string makeRecordingFolder();
    void recoverLeftovers();
    void giveDecoderConfig();
    bool openMp4File();
    void closeMp4File();
    void makeChunkFileName();
    void finishChunk(bool final);
    ChunkExport::Setup exportSetup() const;
    std::vector<chunktexts::StreamLevel> streamLevels() const;
    void announceCodecs();
    void recordVideo(VideoFrame& frame);
    void recordAudio(AudioFrame& frame);
    // After a failed write: the file is completed with what reached the disk, the user told,
    // recording of it ends.
    void giveUpFile();
    // keptSeconds: what the file holds when it was completed after the failure, negative when not.
    void reportFailure(const std::string& path, const std::string& why, double keptSeconds = -1.0);
    void postProgress(const char* text);

public:
    // Tells the user about a recording completed (or not, or lost whole) after a crash.
    static void reportRecovery(const mp4recovery::Result& result);

private:
    Host m_host;
    // Level values read at each start.
    int m_width = 0;
    int m_height = 0;
    double m_frameRate = 0.0;
    int m_keyFrameInterval = 60;
    int m_audioBitrate = 0;
    int m_audioSampleRate = 0;
    int m_videoBitrate = 0;
    bool m_convert = false; // chunk conversion, playlists, manifests and pages
    bool m_upload = false;
    std::string m_tsUrl;
    int m_lastAudioCodec = 0;
    bool m_skipAudioBeforeVideo = false;
    Mutex m_mutex; // the stage mutex: packets, cuts and the closing at stop
    std::vector<uint8_t> m_decoderConfig; // the whole avcC record
    double m_startOffsetMs = -1.0;
    bool m_chunkMode = false;
    std::string m_streamName;
    int m_chunkNumber = 1;
    int64_t m_videoFrames = 0;
    int64_t m_framesSinceCut = 0;
    bool m_recording = false;
    std::string m_folder;
    std::string m_topFolder;
    double m_chunkStartMs = 0.0; // where the open chunk starts in the broadcast
    bool m_closedWhole = false;  // the last file closed was completed
    settings::QualityLevelNumber m_level = settings::LevelMobile;
    std::string m_chunkBaseName;
    int m_finishedChunks = 0;
    bool m_multiStream = false;
    std::string m_userFolder;
    bool m_running = false;
    LocalFileInfo m_file;
    std::unique_ptr<FileWriterMp4> m_writer;
    std::unique_ptr<RecordingName> m_name; // the open file's name, held while it is written
    int m_videoTrack = -1;
    int m_audioTrack = -1;
    std::vector<std::string> m_completed;
    std::vector<std::string> m_failed;
    std::shared_ptr<ChunkConverter> m_converter;
    ChunkUploadQueue& m_uploads; // the shared chunk upload thread
    ChunkExport m_export; // used on m_exports' thread only
    // Last, so it ends (running what was queued) before the export and the converter go.
    ExportThread m_exports;
};
