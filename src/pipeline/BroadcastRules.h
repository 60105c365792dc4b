#pragma once
// The rules that keep a broadcast alive when the machine or the network cannot keep up: the
// source frame rate falls while the encoder or processor queue grows and comes back when they
// drain; a runaway queue, a camera dropping too many frames or a due restart end the broadcast;
// memory running short frees pool blocks and asks the queues to shrink.
#include "core/BroadcastCodes.h"

#include <cstdint>
#include <functional>
#include <mutex>

class Command;

struct BroadcastRuleSettings {
    int queueThreshold = 25;     // fps_encoder_drop_treshold
    int affect = 10000;          // fps_encoder_drop_affect
    int deviceThreshold = 10;    // device_drop_frame_treshold (tenths)
    bool restartStream = false;  // restart_stream
    int restartHours = 0;        // restart_stream_interval
};

class BroadcastRules {
public:
    // Reports closer together than this tell nothing about a rate.
    static constexpr double kMinRateIntervalMs = 100.0;

    struct Actions {
        std::function<void(double maximum, double rate)> changeSourceFps; // executed at once
        std::function<void(Command*)> post;                              // takes the command
        std::function<double()> now;                                      // ms
        std::function<void()> freeUnusedMemory;
    };
    explicit BroadcastRules(Actions actions);

    void start(const BroadcastRuleSettings& settings, double broadcastRate);
    // V, A: muxer queues; VE: main video encoder queue; P: processor queue.
    void adjustSourceFrameRate(int v, int a, int ve, int p, double windowStartMs);
    void checkDeviceDropFactor(int droppedCount);
    // usedKb / totalKb of physical memory (or the address-space limit); returns the alert level
    // posted (None: no alert).
    MemoryShortage checkMemory(double usedKb, double totalKb, int64_t poolBytes);
    void checkAutoRestart(double lastWindowMs, double firstFrameMs);

    double currentRate() const { return m_currentRate; }
    double maximumRate() const { return m_maximumRate; }
    double deviceFactor();
    double restartIntervalSeconds() const { return m_restartInterval; }

private:
    Actions m_actions;
    BroadcastRuleSettings m_settings;
    double m_maximumRate = 30.0;
    double m_currentRate = 30.0;
    double m_lastDropLog = -1e18;
    std::mutex m_deviceMutex;
    double m_deviceThreshold = 1.0;
    double m_deviceFactor = 0.0;
    double m_deviceLastTime = -1.0;
    int m_deviceLastCount = 0;
    double m_restartInterval = -1.0;
    double m_lastPercent = -100.0;
};
