#pragma once

#include <functional>
#include <memory>

#include "core/CommandTarget.h"

class AudioPreviewSetCmd;

class AudioPlayBase;

// The audio test's monitoring stage: plays the audio frames that reach it on the default
// output while audio preview is on, and passes every packet on, on the output pin of the
// number it came in on. The player is opened with the level's rate and channel count at the
// first frame after a Start; frames of another format are passed on without being played.
class PreviewAudioCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::PreviewAudio;
    using PlayerFactory = std::function<AudioPlayBase*()>;

    explicit PreviewAudioCommander(CommandTarget* parent, const std::string& name = "PreviewCommander");
    ~PreviewAudioCommander() override;

    struct Handled;
    void on(const AudioPreviewSetCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    // The player maker (createAudioPlayer unless replaced; tests give their own).
    void setPlayerFactory(PlayerFactory factory) { m_factory = std::move(factory); }
    // Without a settings root the stage plays at this format (the level's otherwise).
    void setFallbackFormat(int sampleRate, int channels);

    bool enabled() const { return m_enabled; }
    bool hasPlayer() const { return m_player != nullptr; }

private:
    void dropPlayer();

    std::unique_ptr<AudioPlayBase> m_player;
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_fallbackChannels = 0;
    int m_fallbackRate = 0;
    bool m_enabled = true;
    // set when the player could not be opened: no new try before the next Start or switch-on
    bool m_openFailed = false;
    bool m_formatLogged = false;
    PlayerFactory m_factory;
};
