#pragma once
// Records one quality profile to MP4 through the MP4 muxer library, in place of the recording
// stage when the UseVsoftMp4 setting asks for it. The writer starts once the H.264 parameter
// sets and the AAC configuration are both known; every packet passes on unchanged whatever
// the library does with it. A library that is missing or fails is told to the user once per
// broadcast and the broadcast goes on.
#include "core/CommandTarget.h"
#include "core/settings/QualityLevels.h"
#include "os/Mutex.h"
#include "publish/recording/LocalFileInfo.h"
#include "publish/recording/RecorderHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FinishRecordingsCmd;
class InitRTMPWriterCmd;
class SendAudioConfigCmd;
class SendSpsPpsCmd;
class SetProfileLevelTypeCmd;
class SetStreamNameCmd;

class MP4VsoftWriter;
class RecordingName;

class QString;

class MP4vSoftsMuxerCommander : public CommandTarget {
public:
    // A text for the user, translated in the class's own context, "||" made a line break.
    static QString tr(const char* text);
    static constexpr CommanderKind kKind = CommanderKind::Mp4Muxer;
    // How long FinishRecordingsCmd waits for a packet that holds the stage.
    static constexpr int kFinishPatienceMs = 500;

    MP4vSoftsMuxerCommander(CommandTarget* parent, const std::string& name, RecorderHost host);
    // Completes an open file.
    ~MP4vSoftsMuxerCommander() override;

    void initialize() override {}

    struct Handled;
    void on(const InitRTMPWriterCmd&);
    void on(const SendSpsPpsCmd& c);
    void on(const SendAudioConfigCmd& c);
    void on(const SetProfileLevelTypeCmd& c);
    void on(const SetStreamNameCmd& c);
    void on(const FinishRecordingsCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    // The writer of the running recording; null outside one.
    std::shared_ptr<MP4VsoftWriter> writer();
    const std::vector<std::string>& completedFiles() const { return m_completed; }
    const std::vector<std::string>& failedFiles() const { return m_failed; }

private:
    void onSendSpsPps(const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength);
    void onSendAudioConfig(const uint8_t* config, int length);
    void initializeWriter();
    void collectFiles();
    void reportFile();
    void report(const std::string& why);

    RecorderHost m_host;
    std::shared_ptr<MP4VsoftWriter> m_writer;
    Mutex m_lock;
    std::vector<uint8_t> m_sps;
    std::vector<uint8_t> m_pps;
    std::vector<uint8_t> m_audioConfig;
    std::string m_streamName;
    settings::QualityLevelNumber m_level = settings::LevelMobile;
    LocalFileInfo m_file; // the record of the file the library writes now
    std::unique_ptr<RecordingName> m_name;
    bool m_reported = false;
    size_t m_seenFailed = 0;
    std::vector<std::string> m_completed;
    std::vector<std::string> m_failed;
};
