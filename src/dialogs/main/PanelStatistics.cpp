#include "dialogs/main/PanelStatistics.h"

#include "core/Commands.h"
#include "core/DebugLog.h"

DataSize dataSizeOf(std::int64_t bytes)
{
    if (bytes > 20971520)
        return {static_cast<int>(bytes / 1048576), 2};
    if (bytes > 20480)
        return {static_cast<int>(bytes / 1024), 1};
    return {static_cast<int>(static_cast<std::uint32_t>(bytes)), 0};
}

const char* dataSizeUnitText(int unit, bool forLog)
{
    switch (unit) {
    case 1: return "KB";
    case 2: return "MB";
    default: return forLog ? "B" : "";
    }
}

void PanelStatistics::reset()
{
    for (int i = 0; i < kProfiles; ++i) {
        syncVideo[i] = 0;
        syncAudio[i] = 0;
        internalVideo[i] = 0;
        internalAudio[i] = 0;
    }
    for (std::atomic<int>* v :
         {&syncVideoSum, &syncAudioSum, &internalVideoSum, &internalAudioSum, &totalQueue, &videoEncoderQueue,
          &audioEncoderQueue, &processorQueue, &cameraDrops, &cameraDropLimit, &cameraQueue, &sourceDrops, &offset3d,
          &cameraDrops3d, &desktopDrops3d, &cameraQueue3d, &desktopQueue3d, &audioGrabberQueue, &frameRate,
          &bandwidth, &dataSize, &dataSizeUnit, &videoBitrate, &audioBitrate, &networkDropVideo, &networkDropAudio,
          &networkDropTimeMs})
        v->exchange(0);
    lastRefreshMs = 0.0;
    drainBaseline = 0.0;
}

void PanelStatistics::storeOutputSize(std::int64_t bytes)
{
    const DataSize size = dataSizeOf(bytes);
    dataSize.exchange(size.value);
    dataSizeUnit.exchange(size.unit);
}

bool PanelStatistics::takeRefresh(double nowMs)
{
    if (nowMs - lastRefreshMs < kRefreshPeriodMs)
        return false;
    lastRefreshMs = nowMs;
    computeSums();
    return true;
}

void PanelStatistics::computeSums()
{
    int sv = 0, sa = 0, iv = 0, ia = 0;
    for (int i = 0; i < kProfiles; ++i) {
        sv += syncVideo[i].load();
        sa += syncAudio[i].load();
        iv += internalVideo[i].load();
        ia += internalAudio[i].load();
    }
    syncVideoSum.exchange(sv);
    syncAudioSum.exchange(sa);
    internalVideoSum.exchange(iv);
    internalAudioSum.exchange(ia);
    totalQueue.exchange(ia + iv + sa + sv + processorQueue.load() + audioEncoderQueue.load() +
                        videoEncoderQueue.load());
}

double PanelStatistics::drainPercent() const
{
    const double baseline = drainBaseline.load();
    if (!(baseline > 0.0))
        return -1.0;
    double p = 100.0 - totalQueue.load() / baseline * 100.0;
    return p < 0.0 ? 0.0 : p > 100.0 ? 100.0 : p;
}

PanelStatistics::Handled PanelStatistics::handle(const Command& command)
{
    Handled result = Handled::No;
    Commands::dispatch(command, [&](const auto& c) { result = on(c); });
    return result;
}

PanelStatistics::Handled PanelStatistics::on(const StopBroadcastBreakSourceCmd&)
{
    drainBaseline = static_cast<double>(totalQueue.load());
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const ControlBarSetInfoCmd& c)
{
    if (c.extraValue > 0)
        frameRate.exchange(static_cast<int>(c.extraValue));
    if (c.bitrate > 0)
        bandwidth.exchange(c.bitrate);
    return Handled::StoredRefresh;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyAudioVideoMuxerQueueSizeCmd& c)
{
    const int slot = profileSlot(c.profileIndex);
    syncVideo[slot].exchange(c.videoQueue);
    syncAudio[slot].exchange(c.audioQueue);
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyAudioVideoMuxerInternalQueueSizeCmd& c)
{
    const int slot = profileSlot(c.profileIndex);
    internalVideo[slot].exchange(c.videoQueue);
    internalAudio[slot].exchange(c.audioQueue);
    return Handled::StoredRefresh;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyVideoEncoderQueueSizeCmd& c)
{
    videoEncoderQueue.exchange(c.size);
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyAudioEncoderQueueSizeCmd& c)
{
    audioEncoderQueue.exchange(c.size);
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyProcessorQueueSizeCmd& c)
{
    processorQueue.exchange(c.size);
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyCameraDropFramesCmd& c)
{
    cameraDrops.exchange(c.cameraDrops);
    cameraDropLimit.exchange(c.dropLimit);
    cameraQueue.exchange(c.cameraQueue);
    sourceDrops.exchange(c.sourceDrops);
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyEffectFrameDropCmd& c)
{
    cameraDrops3d.exchange(c.camera);
    desktopDrops3d.exchange(c.desktop);
    return Handled::StoredRefresh;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyEffectQueueSizeCmd& c)
{
    cameraQueue3d.exchange(c.camera);
    desktopQueue3d.exchange(c.desktop);
    return Handled::StoredRefresh;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyMuxerInternetDropCmd& c)
{
    networkDropVideo.exchange(c.videoDropped);
    networkDropAudio.exchange(c.audioDropped);
    networkDropTimeMs.exchange(static_cast<int>(c.droppedTimeMs));
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const OutPutInfoCmd& c)
{
    outputFrameRateMilli.exchange(c.frameRateMilli);
    outputFrames.exchange(c.frames);
    storeOutputSize(c.bytes);
    outputTime.exchange(c.outputTime);
    return Handled::StoredRefresh;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyAudioGrabberQueueSizeCmd& c)
{
    audioGrabberQueue.exchange(c.size);
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyVideoBitrateCmd& c)
{
    videoBitrate.exchange(c.bitrate);
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyAudioBitrateCmd& c)
{
    audioBitrate.exchange(c.bitrate);
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const NotifyMemoryInfoCmd& c)
{
    memoryAllocated.exchange(c.allocatedKiB);
    memoryUsed.exchange(static_cast<int>(c.memoryUsed));
    memoryTotal.exchange(static_cast<int>(c.memoryTotal));
    return Handled::Stored;
}

PanelStatistics::Handled PanelStatistics::on(const WriteStatsToLogCmd&)
{
    writeToLog();
    return Handled::Stored;
}

void PanelStatistics::writeToLog() const
{
    logf2("  Fps: %d; Bdw: %d", frameRate.load(), bandwidth.load());
    logf4("  CamDrop: %d; CamDropLimit: %d; CamQsize: %d; SourceDrop: %d ", cameraDrops.load(), cameraDropLimit.load(),
          cameraQueue.load(), sourceDrops.load());
    logf5("  3dAsync: %.2f; 3dDropCam: %d; 3dDropDesk: %d; 3dCamQsize: %d; 3dDeskQsize: %d", offset3d / 1000.0,
          cameraDrops3d.load(), desktopDrops3d.load(), cameraQueue3d.load(), desktopQueue3d.load());
    logf3("  VEncoderQsize: %d; AEncoderQsize: %d; ProcessorQsize: %d", videoEncoderQueue.load(),
          audioEncoderQueue.load(), processorQueue.load());
    logf5("  VsyncQsize: %d; AsyncQsize: %d; VsyncIntQsize: %d; AsyncIntQsize: %d; AudioQsize: %d", syncVideoSum.load(),
          syncAudioSum.load(), internalVideoSum.load(), internalAudioSum.load(), audioGrabberQueue.load());
    logf5("  Time:  %d; FpsB:  %.4f; Frame: %d; DataSize: %d%s", outputTime.load(), outputFrameRateMilli / 1000.0,
          outputFrames.load(), dataSize.load(), dataSizeUnitText(dataSizeUnit, true));
    logf3("  NetworkDrop: video %d; audio %d; time %d ms", networkDropVideo.load(), networkDropAudio.load(),
          networkDropTimeMs.load());
}
