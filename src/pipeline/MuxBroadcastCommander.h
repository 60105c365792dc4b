#pragma once
// The last top-level stage: one output chain per quality profile (thread wrapper, interleaver,
// broadcast stages, sink), chosen, wired and configured at each start; routes every packet and
// marker to the chain of its profile and keeps the list of files recorded in the broadcast.
#include "core/CommandTarget.h"
#include "os/Mutex.h"
#include "pipeline/BroadcastCommander.h"
#include "publish/recording/LocalFileInfo.h"

#include <memory>
#include <vector>

class InitRTMPWriterCmd;
class LocalFileNameCmd;
class RenameLocalFileCmd;
class SendSpsPpsCmd;

class AudioVideoMuxerCommander;
class SinkCommander;
class ThreadWrapperCommander;

struct MuxProfileSlot {
    int level = 10;
    bool main = false;
    int videoPin = 0;
    int audioPin = 0;
    int videoCodec = 200; // RtmpVideoCodec::Unset
    bool enabled = false;
    std::shared_ptr<BroadcastCommander> broadcast;
    std::shared_ptr<AudioVideoMuxerCommander> muxer;
    std::shared_ptr<SinkCommander> sink;
    std::shared_ptr<ThreadWrapperCommander> wrapper;
};

class MuxBroadcastCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::MuxBroadcast;
    static constexpr unsigned kNoSlot = ~0u;

    MuxBroadcastCommander(CommandTarget* parent, const std::string& name,
                          BroadcastCommander::StageFactory stages = BroadcastCommander::defaultStages());
    ~MuxBroadcastCommander() override;

    void initialize() override;

    struct Handled;
    void on(InitRTMPWriterCmd& c);
    void on(SendSpsPpsCmd& c);
    void on(const LocalFileNameCmd& reported);
    void on(const RenameLocalFileCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    const std::vector<MuxProfileSlot>& profileSlots() const { return m_slots; }
    bool multiStream() const { return m_multiStream; }
    unsigned mainSlot() const { return m_mainSlot; }
    std::vector<LocalFileInfo> recordedFiles();

private:
    // The stream settings of one level: to every chain of a single stream, to that level's
    // enabled chain of several.
    void passToProfile(Command& command, int profile);
    void buildChains();
    void chooseChains();
    void wireChains();
    void configureChains();
    void renameRecordings(const std::string& newName);
    const MuxProfileSlot* enabledSlotOf(int level) const;
    const MuxProfileSlot* firstEnabled() const;

    std::vector<MuxProfileSlot> m_slots;
    bool m_multiStream = false;
    unsigned m_mainSlot = kNoSlot;
    bool m_built = false;
    Mutex m_filesMutex;
    std::vector<LocalFileInfo> m_files;
    BroadcastCommander::StageFactory m_stages;
};
