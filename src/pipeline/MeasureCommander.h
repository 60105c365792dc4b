#pragma once
// The health monitor between the encoders and the mux graph: passes encoded video (in 0) and
// audio (in 1) on, unchanged and on the out pin of the same number. On the way it counts frames
// and bytes, and once per second of media time it measures the output frame rate, the RTMP
// bitrate, the processor load and the memory use, computes the broadcast health status for the
// broadcast bar and applies the drop, memory and restart rules. It also asks the RTMP writers to
// reconnect once after a lost connection and answers a few queries.
#include "core/BroadcastCodes.h"
#include "core/CommandTarget.h"
#include "os/Mutex.h"
#include "pipeline/BroadcastHealth.h"
#include "pipeline/BroadcastRules.h"
#include "pipeline/ProcessorLoad.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DisplayDebugInfoCmd;
class GetAverageBandWidthCmd;
class GetTotalFramesCmd;
class NotifyAudioVideoMuxerQueueSizeCmd;
class NotifyCameraDropFramesCmd;
class NotifyConnectionLostCmd;
class NotifyConnectionLostReconnectSuccessfullCmd;
class NotifyMuxerInternetDropCmd;
class NotifyProcessorQueueSizeCmd;
class NotifyVideoEncoderQueueSizeCmd;
class WriteStatsToLogCmd;

namespace os {
struct MemoryInfo;
}
class ScreenSaverKeepAlive;
class VideoFrame;
class SendStatsCmd;
class StatsUploader;

// Frame figures of one stream level of a multi-stream broadcast.
struct ProfileCounter {
    std::atomic<int> totalFrames{0};
    int windowFrames = 0;
    double frameRate = 0.0;
    double windowRate = -1.0;   // of the last window alone; -1 before the first
    double requiredRate = 30.0; // the rate the stream's level airs at
    int profileIndex = 0;

    explicit ProfileCounter(int index) : profileIndex(index) {}
    ProfileCounter(const ProfileCounter& other)
        : totalFrames(other.totalFrames.load()), windowFrames(other.windowFrames), frameRate(other.frameRate),
          windowRate(other.windowRate), requiredRate(other.requiredRate), profileIndex(other.profileIndex)
    {
    }
};

class MeasureCommander : public CommandTarget {
public:
    // Where the monitor reads the time and the system figures, and what keeps the screen saver
    // away; an empty member takes the system's own (the monotonic clock, /proc/stat, the
    // process and system memory, the X display and the session bus).
    struct Sources {
        std::function<double()> now; // ms
        std::function<bool(ProcessorTimes&)> processorTimes;
        std::function<void(os::MemoryInfo&)> memory;
        std::shared_ptr<ScreenSaverKeepAlive> screenSaver;
        // How long the selected sound device that delivered last longest ago has given no
        // samples (ms); the recorders' and the mixers' own figures unless set.
        std::function<double()> soundSilenceMs;
        // How long the running picture source that gave a new picture longest ago has given
        // none (ms); the sources' own watches (core/PictureSourceWatch.h) unless set.
        std::function<double()> pictureStaleMs;
        // The camera's interval between its last two pictures (ms), which the frame-count
        // question carries beside the frames; the camera sources' own unless set.
        std::function<double()> cameraFrameIntervalMs;
    };

    static constexpr int kLostSlots = 11;            // profile indices 0..10
    static constexpr double kReconnectDelayMs = 10000.0;
    // Encoded sound that stopped coming for this long while the pictures go on: a sound device
    // gives no samples.
    static constexpr double kSoundSilentMs = 1000.0;
    // A picture source that gave no new picture for this long, or for three of the show's
    // frames when they are longer, stands still (the fault's onset keeps a short gap off the bar).
    static constexpr double kPictureStaleMs = 500.0;
    // A stream whose window rate is below this share of its level's rate does not keep it.
    static constexpr double kRateHeldShare = 0.8;
    // How often the heaps' free pages go back to the system while a show runs.
    static constexpr double kHeapReleaseIntervalMs = 30000.0;
    static constexpr double kStatusRepeatMs = 2800.0;
    // The counter of the connection status that the bar shows as the attempt to reconnect
    // (0: the lost connection, 2: the local recording going on).
    static constexpr int kReconnectingText = 1;

    MeasureCommander(CommandTarget* parent, const std::string& name, Sources sources = {});
    ~MeasureCommander() override;

    struct Handled;
    void on(const NotifyConnectionLostCmd& c);
    void on(const NotifyConnectionLostReconnectSuccessfullCmd& c);
    void on(const NotifyMuxerInternetDropCmd& c);
    void on(const NotifyAudioVideoMuxerQueueSizeCmd& c);
    void on(const NotifyVideoEncoderQueueSizeCmd& c);
    void on(const NotifyProcessorQueueSizeCmd& c);
    void on(const NotifyCameraDropFramesCmd& c);
    void on(const DisplayDebugInfoCmd& c);
    void on(GetTotalFramesCmd& c);
    void on(GetAverageBandWidthCmd& c);
    void on(SendStatsCmd& c);
    void on(const WriteStatsToLogCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    BroadcastRules& rules() { return m_rules; }
    // How long a lost connection waits before the writers are asked to reconnect in place;
    // kReconnectDelayMs unless set.
    void setReconnectDelayMs(double ms) { m_reconnectDelayMs = ms; }
    // The statistics report of a finished broadcast: collected where the Stop marker passes,
    // posted as SendStatsCmd and uploaded on the GUI thread.
    void collectStats();
    void uploadStats(const SendStatsCmd& stats);
    StatsUploader* statsUploader() const { return m_statsUploader.get(); }

private:
    void countVideo(const VideoFrame& frame);
    void checkLostConnections();
    void showReconnecting(double now);
    // The window's figures and rules; true when the heaps' free pages are due to go back.
    bool evaluateWindow(double mediaTime);
    void measureOutput(double now);
    void measureCpu(double now);
    void resetScreenSaver();
    HealthFacts gatherFacts(double now);
    bool ratesHeld() const;
    void reportStatus(const HealthVerdict& verdict, double now);
    void postOutputInfo(const Packet& packet);
    void checkMemory(bool log);
    void getMemoryUsage(double& usedKb, double& totalKb, bool log);
    void buildProfileCounters();
    void onConnectionLost(int profile);
    void onReconnectSuccessful(int profile);
    void adjustSourceFrameRate();
    int totalFrames();
    double now() const { return m_sources.now(); }

    Sources m_sources;
    BroadcastRules m_rules;

    // Counting, under the packet mutex except where atomic.
    Mutex m_packetMutex;
    std::atomic<int> m_totalFrames{0};
    std::atomic<double> m_reconnectDelayMs{kReconnectDelayMs};
    int m_windowFrames = 0;
    int64_t m_windowBytes = 0;
    int64_t m_totalBytes = 0;
    std::vector<ProfileCounter> m_profiles;
    bool m_multiProfile = false;
    size_t m_shownProfile = 0; // the counter of the level's own (highest) stream: the read-outs show it
    double m_windowStart = -1.0;     // media time
    double m_firstMediaTime = -1.0;  // media time of the first packet, where the rules' grace period starts
    double m_firstFrameTime = -1.0;  // clock time
    double m_lastWindowTime = -1.0;  // clock time
    double m_outputFrameRate = 0.0;
    double m_rtmpBitrate = 0.0;
    std::atomic<double> m_averageBandwidth{0.0};

    // Health status, under the packet mutex.
    BroadcastHealth m_health;
    HealthVerdict m_verdict;
    BroadcastStatus m_status = BroadcastStatus::Perfect;
    double m_latestVideoTime = -1.0;   // media time of the latest picture passed on
    double m_confirmedMediaTime = -1.0; // what the ingest confirmed receiving (-1: no writer tells)
    double m_audioVideoApartMs = -1.0;  // how close the sent sound and pictures came (-1: unknown)
    double m_lastAudioClock = -1.0;    // clock time of the latest encoded sound (-1: none yet)
    double m_windowRate = -1.0;        // single stream: the last window's own rate
    double m_requiredRate = 30.0;      // single stream: the level's rate
    double m_lastHeapRelease = 0.0;
    double m_lastMessageTime = 0.0;
    int m_repeatCount = 0;
    bool m_peerSilent = false; // a writer's server acknowledges nothing of what it is sent
    int m_muxDroppedTimeSeen = 0;
    double m_processorLoad = 0.0;
    ProcessorTimes m_lastTimes;
    double m_lastLoadTime = -1.0;
    bool m_loadUnreadableNoted = false;

    // Written by commands from other threads.
    std::atomic<int> m_muxVideoDropped{0}, m_muxAudioDropped{0}, m_muxDroppedTime{0}, m_muxDropPercent{0};
    std::atomic<bool> m_lost[kLostSlots] = {};
    std::atomic<double> m_lostTime[kLostSlots];
    std::atomic<int> m_muxVideo{0}, m_muxAudio{0}, m_encoderQueue{0}, m_processorQueue{0};
    std::atomic<double> m_ruleWindowStart{-1.0};

    // Settings of the running broadcast.
    bool m_antilag = true;
    int m_muxerQueueMax = 300;
    std::atomic<bool> m_displayDebug{false};
    int m_lastShownRate = -1;
    std::atomic<int> m_lastShownEncoderQueue{-1};
    std::atomic<bool> m_strayPinNoted{false};
    std::unique_ptr<StatsUploader> m_statsUploader; // GUI thread only
};
