#pragma once

#include "core/BroadcastCodes.h"
#include "core/CommandTarget.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class DisplayDebugInfoCmd;
class ForceResetCommanderOnStuckCmd;
class MemoryShortageAlertCmd;
class PacketQueue;
class StartBroadcastCmd;
class StopBroadcastCmd;
class ThreadWrapperTime;
namespace settings {
class SettingsBase;
}

// The settings a wrapper reloads at each broadcast start.
struct ThreadWrapperConfig {
    int tcpTimeOutMs = 20000;        // tcp_time_out; the stuck limit is this + 5000
    int startStopTimeOutMs = 300000; // start_stop_time_out: how long a marker's sender waits
    bool displayDebugInfo = false;   // display_debug_info
    bool antilagUse = true;          // antilag_use
    int muxerQueueSizeMax = 300;     // muxer_queue_size_max
    int muxerQueueSizeDrop = 60;     // muxer_queue_size_drop
    int muxerQueueSizeErrorPercent = 30;

    static ThreadWrapperConfig fromSettings(settings::SettingsBase& global);
};

// Runs the commanders behind it on a thread of its own. Packets are queued on the sender's
// thread (pin 0 video or the only stream, pin 1 audio); the worker forwards one per pass, the
// oldest first, on the output pin of the same number. It makes the sender of a Start or Stop
// marker wait until the marker has passed, drops frames on memory alerts, drops late media
// to the next key frame when the muxer queues overflow, reports queue sizes and detects a
// worker that has stopped taking packets.
class ThreadWrapperCommander : public CommandTarget {
public:
    ThreadWrapperCommander(CommandTarget* parent, const std::string& name, bool twoInputs);
    // Stops the worker, releases any sender still waiting, drains the input queues.
    ~ThreadWrapperCommander() override;

    struct Handled;
    void ReceivePacket(Packet* packet, int inPin) override;
    int threadLoop() override;

    void on(const StartBroadcastCmd&);
    void on(const StopBroadcastCmd&);
    void on(const ForceResetCommanderOnStuckCmd&);
    void on(const MemoryShortageAlertCmd& c);
    void on(const DisplayDebugInfoCmd& c);

    // Sender side, before the push (the beforeEnqueue hook).
    void ReceivePacketNotification(Packet* packet, int inPin);
    // Sender side, after the push (the afterEnqueue hook): waits for a marker hand-off.
    void waitForWorker(int inPin);
    // Worker side: forwards a marker.
    void ProcessCommandPacket(CommandPacket* packet, bool fromPin1);

    // Where the broadcast-start settings come from: the installed global settings section, or
    // the built-in defaults when none is installed. Tests give a wrapper a source of its own.
    static void setGlobalSettings(settings::SettingsBase* global);
    void setConfigSource(std::function<ThreadWrapperConfig()> source);
    // The clock of the stuck and marker rules (real time unless given; not owned).
    void setTime(ThreadWrapperTime* time);

    // State for tests and statistics.
    MemoryShortage dropLevel() const { return m_dropLevel.load(); }
    bool debugDisplay() const { return m_debugDisplay.load(); }
    int profileIndex() const { return m_profileIndex.load(); }
    double stuckLimit() const { return m_stuckLimit; }
    int markerWait() const { return m_markerWait; }
    int videoFramesDropped() const { return m_videoDropped; }
    int audioFramesDropped() const { return m_audioDropped; }
    double droppedMediaTime() const { return m_droppedTime; }
    double smoothedDropPercent() const { return m_smoothedDropPercent; }
    int pendingHandoffs() const { return m_pendingHandoffs.load(); }

protected:
    bool beforeEnqueue(Packet* packet, int inPin) override;
    void afterEnqueue(int inPin) override;

private:
    // One marker in flight: its sender waits until the worker has passed it on.
    struct Handoff {
        const Packet* marker;
        std::uint64_t token; // unique, so a late completion never hits a newer hand-off
        bool done;
    };
    struct Selection {
        Packet* packet = nullptr;
        bool fromPin1 = false;
        int queueSize = 0;
        int size0 = 0;
        int size1 = 0;
    };

    void startBroadcast(const CommandPacket* marker);
    // The queues of pins 0 and 1 among the first two inputs (pin mutex held).
    void pinQueues(PacketQueue*& queue0, PacketQueue*& queue1);
    Selection selectNext();
    void keyFrameDrop(PacketQueue& video, PacketQueue& audio);
    void updateDropWindow(double timeStamp);
    void notifyQueueSizes(int size0, int size1);
    void showDebugLine(int waiting, bool syncSelected, int selection);
    BroadcastError stuckErrorCode() const;
    bool waitHandoff(Handoff& handoff, double timeoutMs);
    // Completes every hand-off in flight and every later one at once: the worker has ended.
    void closeHandoffs();
    ThreadWrapperConfig loadConfig();

    const bool m_twoInputs;
    const int m_serial;
    int m_packetsSeen = 0;
    int m_audioSeen = 0;
    int m_videoSeen = 0;
    int m_lastSize0 = 0;
    int m_lastSize1 = 0;
    double m_lastProgress;
    double m_stuckLimit = 30000.0;
    int m_markerWait = 60000;
    std::atomic<int> m_notificationCounter{0};
    int m_selectionCounter = 0;
    int m_wrapperId = -1;
    std::atomic<bool> m_debugDisplay{false};
    int m_lastShown[4] = {-1, -1, -1, -1};
    std::atomic<MemoryShortage> m_dropLevel{MemoryShortage::None};
    bool m_antiLag = true;
    int m_queueLimit = 900;
    int m_dropCount = 30;
    int m_errorPercent = 30;
    int m_videoDropped = 0;
    int m_audioDropped = 0;
    double m_droppedTime = 0.0;
    int m_windowVideo = -1;
    int m_windowDropped = -1;
    double m_windowStart = -1.0;
    double m_windowDropPercent = 0.0;
    double m_smoothedDropPercent = 0.0;
    std::atomic<int> m_profileIndex{10};
    Mutex m_markerMutex;

    // One completion per marker in flight, so that concurrent senders never share one.
    std::mutex m_handoffMutex;
    std::condition_variable m_handoffDone;
    std::vector<Handoff*> m_handoffs;
    bool m_handoffsClosed = false; // guarded by m_handoffMutex
    std::atomic<int> m_pendingHandoffs{0};

    ThreadWrapperTime* m_time;
    std::function<ThreadWrapperConfig()> m_configSource;
};
