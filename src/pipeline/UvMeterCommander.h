#pragma once
// Measures the levels of the audio frames of each source (ids 0 to 31) as they pass and
// reports them to the audio windows with AudioMixerUvMeterValueCmd, at most once per report
// interval per source. A child of the processor chain without pins of its own there: in 0
// goes out 0.
#include "core/CommandTarget.h"

#include <memory>

class AudioFrameConvertor;

class UvMeterCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::UvMeter;
    static constexpr int maxSources = 32;

    struct Settings {
        double floor = -90.0;        // dB
        double fall = 0.14;          // per window
        double calibration = 0.0;    // dB added to what is reported
        int overloadThreshold = 10;  // overload count that sets an overload flag
        double reportInterval = 100.0; // ms
    };

    UvMeterCommander(CommandTarget* parent, const std::string& name);
    ~UvMeterCommander() override;

    void initialize() override;
    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    const Settings& settings() const { return m_settings; }
    bool hasMeter(int source) const { return source >= 0 && source < maxSources && m_meters[source]; }

private:
    void readSettings();
    void deleteMeters();

    std::unique_ptr<AudioFrameConvertor> m_meters[maxSources];
    Settings m_settings;
};
