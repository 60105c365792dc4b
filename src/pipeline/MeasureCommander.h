#pragma once
// The health monitor between the encoders and the mux graph: passes encoded video (in 0) and
// audio (in 1) on, counts media time in one-second windows and applies the drop, memory and
// restart rules to the queue and device reports of the stages.
#include "core/CommandTarget.h"
#include "os/Mutex.h"
#include "pipeline/BroadcastRules.h"

#include <atomic>

class MeasureCommander : public CommandTarget {
public:
    MeasureCommander(CommandTarget* parent, const std::string& name);

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    BroadcastRules& rules() { return m_rules; }
    // The memory figures the rule reads (physical memory, or the address-space limit).
    void setMemorySource(std::function<void(double& usedKb, double& totalKb)> source) { m_memory = std::move(source); }

private:
    void evaluateWindow(double time);
    void checkMemory();

    BroadcastRules m_rules;
    Mutex m_packetMutex;
    double m_firstFrame = -1.0;
    double m_windowStart = -1.0;
    std::atomic<int> m_muxVideo{0}, m_muxAudio{0}, m_encoderQueue{0}, m_processorQueue{0};
    std::atomic<double> m_ruleWindowStart{-1.0};
    std::function<void(double&, double&)> m_memory;
};
