#include "dialogs/main/PanelStatistics.h"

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
