#pragma once
// The encoder fan-out: one H.264 encoder per quality profile and one audio encoder per distinct
// sound (sample rate, channels, bitrate), each behind a thread wrapper of its own. Raw video goes
// to the encoder of its profile index, raw audio is copied to every audio encoder, and what the
// encoders make comes back on in 1 (video) and in 3 (audio) to leave on out 1 and out 3. Profiles
// whose sound is the same share the encoder of the first of them: what it makes (its coded sound
// and the markers that pass it) leaves once for each of them, with each one's profile index. With the image_debug_folder setting,
// each raw picture on its way to an encoder is also saved as a JPEG file.
#include "core/CommandTarget.h"
#include "pipeline/FrameDump.h"
#include "pipeline/QualityProfile.h"

#include "core/settings/QualityLevels.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class H264vSoftsEncoderCommander;
class PnsrCommander;
class MP3EncoderCommander;
class ThreadWrapperCommander;

// A video encoder of the fan-out: the profile it encodes, and its place in the stage.
struct EncoderSlot : QualityProfile {
    bool main = false;
    int outPin = 0;
    std::shared_ptr<CommandTarget> encoder;
    std::shared_ptr<ThreadWrapperCommander> wrapper;
    bool enabled = false;
};

struct AudioEncoderSlot {
    bool enabled = false;
    int outPin = -1;
    int profileIndex = 10;
    std::shared_ptr<ThreadWrapperCommander> wrapper;
    std::shared_ptr<CommandTarget> encoder;
};

class EncoderCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Encoder;
    // Raw pictures come in on Video and raw sound on Audio; the coded media comes back from the
    // encoders on CodedVideo and CodedAudio and leaves on the same numbers. With the quality
    // path, raw pictures leave on Video for the PSNR stage and come back on kRoutingPin, the main
    // profile's coded pictures come in on MainCodedVideo and leave on it for the decoder, and
    // the PSNR stage's end comes back on Measured (and is dropped). Pictures for the profile
    // wrappers leave on kRoutingPin and up, sound for the audio wrappers on kFirstAudioPin and up.
    enum Pin : int { Video = 0, CodedVideo = 1, Audio = 2, CodedAudio = 3, MainCodedVideo = 4, Measured = 5 };
    static constexpr int kRoutingPin = 6;
    static constexpr int kFirstAudioPin = 20;

    // Makes the encoder stages of a slot (the codec kit's by default; tests give their own).
    struct Stages {
        std::function<CommandTarget*(CommandTarget* parent)> video;
        std::function<CommandTarget*(CommandTarget* parent)> audio;
        // The decoder of the quality-measurement path (the codec kit's when not given).
        std::function<CommandTarget*(CommandTarget* parent)> decoder;
        static Stages codecKit();
    };

    EncoderCommander(CommandTarget* parent, const std::string& name, Stages stages = Stages::codecKit());
    ~EncoderCommander() override;

    void initialize() override;
    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    const std::vector<EncoderSlot>& videoSlots() const { return m_video; }
    const std::vector<AudioEncoderSlot>& audioSlots() const { return m_audio; }
    bool multiProfile() const { return m_multiProfile; }
    // The audio encoders running, and the sound streams they make (more when profiles share).
    int audioEncoderCount() const { return m_audioCount; }
    int audioStreamCount() const { return m_audioStreams; }
    const FrameDump& frameDump() const { return m_dump; }
    // The quality-measurement path (psnr_calc): the main profile's coded pictures pass the
    // decoder stage, whose pictures the PSNR stage compares with the encoder's input.
    bool qualityPath() const { return m_qualityPath; }
    CommandTarget* decoderStage() const { return m_decoder; }
    PnsrCommander* psnrStage() const { return m_psnr; }
    // The H.264 encoder of the profile makes its next picture a key picture; when no slot has
    // that profile (one encoder serves every level), every enabled H.264 encoder does. Callable
    // from any thread once the slots are built.
    void requestKeyFrame(int profile);

private:
    void buildSlots();
    void disconnectAll();
    void applySingleLevel(int level);
    void applyMultiStreamSettings(int level);
    void connectAll(int level);
    void sendToAllAudioEncoders(Packet* packet);
    void sendCodedAudio(Packet* packet);
    void sendToAllVideoEncoders(CommandPacket* packet);
    const EncoderSlot* findSlotByProfile(int profile) const;

    std::vector<EncoderSlot> m_video;
    std::vector<AudioEncoderSlot> m_audio;
    bool m_multiProfile = false;
    bool m_multiStreamLevel = false;
    int m_audioCount = 0;
    int m_audioStreams = 0;
    // By the profile index of an audio encoder, the other profiles (one bit each) whose sound it
    // makes. Read on the encoders' threads as their output comes back.
    std::array<std::atomic<unsigned>, settings::kQualityLevelCount> m_sharedSound{};
    bool m_built = false;
    Stages m_stages;
    FrameDump m_dump; // used on the routing path only (one thread)
    CommandTarget* m_decoder = nullptr; // owned
    PnsrCommander* m_psnr = nullptr;    // owned
    bool m_qualityPath = false;
};
