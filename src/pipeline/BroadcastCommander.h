#pragma once
// The output stages of one profile: the MP4 recorder, the second-ingest (Akamai) writer and
// the main RTMP writer, chained at each start as the settings and configuration commands ask.
// Every packet runs along the chain and comes back on in 4 / in 5, to leave on out 4 / out 5
// for the sink.
#include "core/CommandTarget.h"
#include "core/settings/QualityLevels.h"

#include <functional>
#include <string>

class RequestStreamNameCmd;
class SaveToFileCmd;
class SetProfileLevelTypeCmd;
class SetQuorvanChannelCmd;
class SetUserNameFolderCmd;
class StreamToAkamaiCmd;

class BroadcastCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Broadcast;
    // Media runs out along the chain on VideoPin and AudioPin and comes back from its last stage
    // on these, to leave on the same numbers for the sink.
    enum Pin : int { ReturnedVideo = 4, ReturnedAudio = 5 };
    enum StageRole { MainWriter, FileWriter, AkamaiWriter, AlternativeMuxer };
    // Makes one output stage (null: this program has no such stage).
    using StageFactory = std::function<CommandTarget*(BroadcastCommander* parent, StageRole role)>;
    static StageFactory defaultStages();

    BroadcastCommander(CommandTarget* parent, const std::string& name, const StageFactory& makeStage = defaultStages());
    ~BroadcastCommander() override;

    struct Handled;
    void on(const SaveToFileCmd& c);
    void on(const StreamToAkamaiCmd& c);
    void on(const SetQuorvanChannelCmd& c);
    void on(const SetProfileLevelTypeCmd& c);
    void on(SetUserNameFolderCmd& c);
    void on(RequestStreamNameCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    // "<user><n as 4 digits><date>[-<level suffix>]_<audio + video bitrate>".
    std::string makeStreamName(int level, int streamNumber);

    const std::string& streamName() const { return m_streamName; }
    int qualityLevel() const { return m_level; }
    bool savingToFile() const { return m_saveToFile; }
    bool akamaiOn() const { return m_akamai; }
    bool mainRtmpOn() const { return m_mainRtmp; }
    CommandTarget* stage(StageRole role) const;

private:
    void disconnectChain();
    CommandTarget* recorder() const;

    CommandTarget* m_mainWriter = nullptr;
    CommandTarget* m_fileWriter = nullptr;
    CommandTarget* m_akamaiWriter = nullptr;
    CommandTarget* m_altMuxer = nullptr;
    bool m_saveToFile = false;
    bool m_mainRtmp = false;
    bool m_useAltMuxer = false;
    bool m_akamai = false;
    std::string m_channel;
    std::string m_dateText;
    settings::QualityLevelNumber m_level = settings::LevelMobile;
    std::string m_streamName;
};
