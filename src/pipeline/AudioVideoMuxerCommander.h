#pragma once
// Interleaves a profile's encoded video (in 0) and audio (in 1) into strict time-stamp order,
// video on out 0 and audio on out 1, and reports the fill of its two queues. When the audio
// falls behind by more than a bounded media time the video is released without it, so a dead
// audio source cannot stall the stream.
#include "core/CommandTarget.h"
#include "os/Mutex.h"

#include <functional>
#include <memory>

class ForceResetCommanderOnStuckCmd;

class PacketQueue;

class AudioVideoMuxerCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::AudioVideoMuxer;
    static constexpr double kMaxAudioLagMs = 2000.0;

    AudioVideoMuxerCommander(CommandTarget* parent, const std::string& name);
    ~AudioVideoMuxerCommander() override;

    void initialize() override;

    struct Handled;
    void on(const ForceResetCommanderOnStuckCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    // Where the start takes the audio-present flag from (the environment unless given).
    void setAudioPresentSource(std::function<bool()> source) { m_audioPresent = std::move(source); }

    int videoQueued();
    int audioQueued();
    bool interleaving() const { return m_interleave; }

private:
    void releaseLaggingVideo();

    std::unique_ptr<PacketQueue> m_video;
    std::unique_ptr<PacketQueue> m_audio;
    Mutex m_lock;
    bool m_interleave = false;
    bool m_lagLogged = false;
    double m_newestVideo = 0.0;
    int m_profileIndex = 1;
    std::function<bool()> m_audioPresent;
};
