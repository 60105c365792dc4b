#pragma once
// The latest figure of every statistics notification of the pipeline. The notifications store
// with atomic exchanges from any thread; the GUI thread reads them for the statistics window and
// the log, at most once per refresh period.
#include "core/CommandHandlers.h"
#include "core/Commands.h"

#include <atomic>
#include <cstdint>

struct DataSize {
    int value = 0;
    int unit = 0; // 0 bytes, 1 KB, 2 MB
};
// 20480 bytes and below stay bytes, up to 20 MiB KB, above MB (integer divisions).
DataSize dataSizeOf(std::int64_t bytes);
const char* dataSizeUnitText(int unit, bool forLog);

struct PanelStatistics {
    static constexpr int kProfiles = 32;
    static constexpr double kRefreshPeriodMs = 50.0;
    static int profileSlot(int profileIndex) { return profileIndex < 0 ? 0 : profileIndex > kProfiles - 1 ? kProfiles - 1 : profileIndex; }

    std::atomic<int> syncVideo[kProfiles];
    std::atomic<int> syncAudio[kProfiles];
    std::atomic<int> internalVideo[kProfiles];
    std::atomic<int> internalAudio[kProfiles];
    std::atomic<int> syncVideoSum{0}, syncAudioSum{0}, internalVideoSum{0}, internalAudioSum{0};
    std::atomic<int> totalQueue{0};
    std::atomic<int> videoEncoderQueue{0}, audioEncoderQueue{0}, processorQueue{0};
    std::atomic<int> cameraDrops{0}, cameraDropLimit{0}, cameraQueue{0}, sourceDrops{0};
    std::atomic<int> offset3d{0}, cameraDrops3d{0}, desktopDrops3d{0}, cameraQueue3d{0}, desktopQueue3d{0};
    std::atomic<int> audioGrabberQueue{0};
    std::atomic<int> frameRate{0}, bandwidth{0};
    std::atomic<int> outputFrameRateMilli{0}, outputFrames{0}, dataSize{0}, dataSizeUnit{0}, outputTime{0};
    std::atomic<int> videoBitrate{0}, audioBitrate{0};
    std::atomic<int> networkDropVideo{0}, networkDropAudio{0}, networkDropTimeMs{0};
    std::atomic<int> memoryAllocated{0}, memoryUsed{0}, memoryTotal{0};
    double lastRefreshMs = 0.0;
    std::atomic<double> drainBaseline{0.0};

    // What handle() did with a command: not a statistics command; took it; took a figure after
    // which the window and the total queue are brought up to date (at most once a period).
    enum class Handled { No, Stored, StoredRefresh };

    PanelStatistics() { reset(); }
    // Stores the figures of a statistics notification (from any thread) or the drain baseline
    // when the source breaks off, or writes the figures to the log.
    Handled handle(const Command& command);
    // The commands handle() takes, and one step each.
    using Commands = CommandList<
        StopBroadcastBreakSourceCmd, ControlBarSetInfoCmd, NotifyAudioVideoMuxerQueueSizeCmd,
        NotifyAudioVideoMuxerInternalQueueSizeCmd, NotifyVideoEncoderQueueSizeCmd,
        NotifyAudioEncoderQueueSizeCmd, NotifyProcessorQueueSizeCmd, NotifyCameraDropFramesCmd,
        NotifyEffectFrameDropCmd, NotifyEffectQueueSizeCmd, NotifyMuxerInternetDropCmd, OutPutInfoCmd,
        NotifyAudioGrabberQueueSizeCmd, NotifyVideoBitrateCmd, NotifyAudioBitrateCmd, NotifyMemoryInfoCmd,
        WriteStatsToLogCmd>;
    Handled on(const StopBroadcastBreakSourceCmd&);
    Handled on(const ControlBarSetInfoCmd& c);
    Handled on(const NotifyAudioVideoMuxerQueueSizeCmd& c);
    Handled on(const NotifyAudioVideoMuxerInternalQueueSizeCmd& c);
    Handled on(const NotifyVideoEncoderQueueSizeCmd& c);
    Handled on(const NotifyAudioEncoderQueueSizeCmd& c);
    Handled on(const NotifyProcessorQueueSizeCmd& c);
    Handled on(const NotifyCameraDropFramesCmd& c);
    Handled on(const NotifyEffectFrameDropCmd& c);
    Handled on(const NotifyEffectQueueSizeCmd& c);
    Handled on(const NotifyMuxerInternetDropCmd& c);
    Handled on(const OutPutInfoCmd& c);
    Handled on(const NotifyAudioGrabberQueueSizeCmd& c);
    Handled on(const NotifyVideoBitrateCmd& c);
    Handled on(const NotifyAudioBitrateCmd& c);
    Handled on(const NotifyMemoryInfoCmd& c);
    Handled on(const WriteStatsToLogCmd&);
    void writeToLog() const;
    // Everything to 0 but the output rate, frames and time and the three memory figures.
    void reset();
    void storeOutputSize(std::int64_t bytes);
    // True when a refresh is due at now (and takes it): the sums and the total are computed.
    bool takeRefresh(double nowMs);
    void computeSums();
    // The drain percentage against the baseline, or a negative value when there is none to show.
    double drainPercent() const;
};
