#pragma once

#include <cstdint>
#include <memory>

#include "core/CommandTarget.h"
#include "os/Mutex.h"

class AudioFrame;
class AudioFrameConvertor;
class AudioMixerSettingsCmd;
class DisableAudioDeviceMixerCmd;
class EnableAudioDeviceMixerCmd;
class SetMonoModeCmd;
class SetVolAudioMixerCmd;

// Mixes the audio of up to 32 sources into one 16-bit stream. Each source id is a mixer
// channel whose frames are converted to the mixer format and laid by their time stamps into
// a buffer of 32-bit sums; the buffer is emitted once every active channel has delivered one
// lag (1/30 s) beyond the emitted point. Input pin 1 takes audio frames, the mix leaves on
// output pin 1; everything else passes on the pin of its number.
class MixerCommander : public CommandTarget {
public:
    static constexpr int maxChannels = 32;
    static constexpr int mixSourceId = 65536;
    static constexpr int maxBufferLength = 3528000;

    struct Settings {
        int rate = 44100;
        int channels = 2;
        double masterGain = 1.0;
        bool addNoise = true;
        double meterFloor = -90.0;
        double meterFall = 0.14;
        double meterCalibration = 18.0;
        int overThreshold = 50;
        double meterInterval = 66.0;
        int channelMode = 0;
        int bufferSamplesPerSecond = 44100;
    };

    MixerCommander(CommandTarget* parent, const std::string& name = "MixerCommander");
    ~MixerCommander() override;

    void initialize() override;
    struct Handled;
    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    void on(const AudioMixerSettingsCmd&);
    void on(const SetVolAudioMixerCmd& c);
    void on(const SetMonoModeCmd& c);
    void on(const EnableAudioDeviceMixerCmd& c);
    void on(const DisableAudioDeviceMixerCmd& c);

    // Without a settings root the stage keeps these; tests set them before the Start.
    void setFallbackSettings(const Settings& s) { m_fallback = s; }

    void InitAudio();
    void enableChannel(int channel);
    void disableChannel(int channel);

    // How long the enabled channel that delivered last longest ago has given no samples since
    // (ms of the stage's clock); a channel that has given none since its enabling is not
    // counted (a mixer nothing is routed to). 0 with no such channel. Any thread.
    double longestSilenceMs() const;
    // The same over every mixer alive: the health monitor's view of the sound devices.
    static double longestSilenceOfAllMs();

    int64_t emittedSamples() const { return m_emitted; }
    int64_t channelPosition(int c) const { return (c >= 0 && c < maxChannels) ? m_positions[c] : 0; }
    int bufferLength() const { return m_bufferLength; }
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }

private:
    Settings readSettings() const;
    AudioFrame* convertForChannel(AudioFrame* frame);
    AudioFrame* mix(AudioFrame* frame, int channel);
    AudioFrame* emitSamples(int64_t samples);
    void sendRest();
    void postMeter(AudioFrameConvertor& conv, int channel, int sourceChannels, bool mute);
    AudioFrameConvertor* makeConvertor(int channelMode) const;

    bool m_mixerStarted = false;
    std::unique_ptr<AudioFrameConvertor> m_convertors[maxChannels];
    std::unique_ptr<AudioFrameConvertor> m_output;
    bool m_enabled[maxChannels] = {};
    int64_t m_positions[maxChannels] = {};
    double m_lastDelivery[maxChannels] = {}; // when each enabled channel last gave samples (ms)
    bool m_delivered[maxChannels] = {};      // whether it gave any since its enabling
    int64_t m_emitted = 0;
    bool m_mute = false;
    double m_masterGain = 1.0;
    int m_channelMode = 0;
    double m_lastOverflowLog = 0.0;
    double m_lastRestartCheck = 0.0;
    double m_skippedTime = 0.0;
    int32_t* m_buffer = nullptr;
    int m_bufferLength = 0;
    int m_frameNumber = 0;
    int m_rate = 44100;
    int m_channels = 2;
    int m_sampleFormat = 2;
    bool m_addNoise = true;
    double m_meterFloor = -90.0;
    double m_meterFall = 0.18;
    double m_meterCalibration = 0.0;
    int m_overThreshold = 10;
    double m_meterInterval = 100.0;
    Settings m_fallback;
    mutable Mutex m_lock;
};
