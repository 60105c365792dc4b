#pragma once
// The clock of a broadcast: a threaded commander whose loop sends a tick and a sync packet
// down output pin 0 at the broadcast frame rate, hands the Start and Stop markers on at the
// right moment, lets the camera pace the ticks when it is not faster than the broadcast,
// estimates how many camera frames to drop when it is, and ends a broadcast after a frame or
// time limit.
#include "core/CommandTarget.h"
#include "os/Mutex.h"

#include <atomic>
#include <functional>
#include <memory>

class ChangeSourceFpsCmd;
class SetFrameGrabberSync;
class StartBroadcastFinishedCmd;
class StartSourceCmd;
class StopSourceCmd;

class WaitableTimer;

// What the grabber reads at each start.
struct FrameGrabberConfig {
    int frameLimit = 0;        // encode_only_x_frames; 0 = none
    double timeLimitMs = 0.0;  // preview-only time limit; 0 = none
    double pacingRate = 21.0;  // broadcast frame rate
    double deviceRate = 30.0;  // the capture device's rate
    // Built from the installed settings root and device queries.
    static FrameGrabberConfig fromEnvironment();
};

class FrameGrabberCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::FrameGrabber;
    static constexpr unsigned kStartFinishedWaitMs = 20000;
    static constexpr double kLimitPauseMs = 300.0;
    // The nice value the pacing thread asks for: above normal, below the real-time classes.
    static constexpr int kHighPriorityNice = -5;

    explicit FrameGrabberCommander(CommandTarget* parent, const std::string& name = "FrameGrabberCommander");
    ~FrameGrabberCommander() override;

    void initialize() override;

    struct Handled;
    void on(const StartBroadcastFinishedCmd&);
    void on(const StartSourceCmd& c);
    void on(const StopSourceCmd& c);
    void on(const ChangeSourceFpsCmd& c);
    void on(const SetFrameGrabberSync& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;
    int threadLoop() override;

    // Tests give their own settings.
    void setConfigSource(std::function<FrameGrabberConfig()> source) { m_configSource = std::move(source); }

    // The wait before the next tick: the period less the lateness of this pass, the lateness
    // kept within half a period either way.
    static double pacingWait(double period, double late);
    // One step of the smoothed share of camera frames to drop.
    static double nextDropFactor(double factor, double deviceRate, double pacingRate);

    // Sets the nice value of the calling thread alone; 0 or the errno of the refusal.
    static int setCurrentThreadNice(int nice);
    // Asks for high priority for the calling thread through setNice. Without the right the
    // thread keeps normal priority, and the first refusal that refusalLogged has not yet seen
    // is logged. True when granted.
    static bool requestHighPriority(std::atomic<bool>& refusalLogged,
                                    const std::function<int(int)>& setNice = &setCurrentThreadNice);

    double pacingRate() const { return m_pacingRate.load(); }
    double dropFactor() const { return m_dropFactor; }
    double measuredRate() const { return m_measuredRate; }
    bool broadcasting() const { return m_broadcasting.load(); }

protected:
    // The markers arrive here on the sender's thread; they are taken over, not queued.
    bool beforeEnqueue(Packet* packet, int inPin) override;
    void afterEnqueue(int inPin) override;

    // Time and waiting; tests replace them with a hand-driven clock.
    virtual double nowMs();
    virtual void armTimer(double ms);
    virtual void waitTimer();
    virtual bool waitStartFinished(unsigned ms);
    // First thing on the grabber's thread: asks for high priority (logged once per process
    // when refused).
    virtual void raisePriority();

private:
    void runBroadcast();
    bool handleLimits(double now, double elapsed);
    void sendTick(double now, bool& waitOwnTimer);
    void measure(double now);
    void stopBroadcast();

    std::unique_ptr<WaitableTimer> m_timer;
    std::atomic<bool> m_broadcasting{false};
    std::atomic<bool> m_sync{false};
    std::atomic<bool> m_cameraOn{false};
    std::atomic<bool> m_desktopOn{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_startPending{true};
    std::atomic<bool> m_startedShared{false}; // the started flag as the loop reads it
    std::atomic<double> m_pacingRate{21.0};
    double m_deviceRate = 30.0;
    int m_frameLimit = 0;
    double m_loggedDropFactor = 0.0;
    double m_dropFactor = 0.0;
    double m_measuredRate = 0.0;
    double m_timeLimitMs = 0.0;
    Mutex m_markerMutex; // guards the kept markers between the sender and the loop
    CommandPacket* m_keptStart = nullptr;
    CommandPacket* m_keptStop = nullptr;
    Event m_startFinished;
    std::function<FrameGrabberConfig()> m_configSource;

    // Loop state of one broadcast.
    double m_windowStart = 0.0;
    double m_startTime = 0.0;
    double m_lastTick = -1.0;
    double m_lastWait = 0.0;
    int m_frames = 0;
    int m_limitCounter = 0;
    int m_syncCounter = 0;
    bool m_limitReported = false;
};
