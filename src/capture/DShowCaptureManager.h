#pragma once
// The DirectShow side of one camera source: its copy of the video device list, the selected
// device, the chosen format and its saved text, and capture start and stop through the graph
// object, each run on a short thread of its own while the caller waits (with a deadline).
#include "capture/CGrabBitmap.h"
#include "capture/CaptureDevBase.h"
#include "capture/MediaTypeBase.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class DShowCaptureManager {
public:
    DShowCaptureManager();
    ~DShowCaptureManager();
    DShowCaptureManager(const DShowCaptureManager&) = delete;
    DShowCaptureManager& operator=(const DShowCaptureManager&) = delete;

    bool SelectDevice(const std::string& path);
    void RefreshDeviceList();
    const CaptureDeviceInfoList& deviceList() const { return m_devices; }
    bool GetDeviceInfo(CaptureDeviceInfo& out) const;
    std::shared_ptr<CaptureDevConfiguratorBase> GetConfigurator() const;
    HRESULT GetMediaTypes(std::vector<MediaTypePtr>& out);
    void SetMediaType(MediaTypePtr type);
    void ResetMediaType();
    MediaTypePtr GetCurrentMediaType();
    void GetResolution(int& width, int& height);
    void GetFrameRate(int& ticksPerFrame, int& ticksPerSecond);
    std::string SaveConfig();
    bool LoadConfig(const char* text, int length);
    void StartMonitoring(int framesToDrop, bool probe);
    void StopMonitoring();
    bool HasAudioInput();
    bool GetDroppedFrameCounts(int& dropped, int& notDropped);

    // Controls of the facade's DirectShow path.
    void SetDeinterlace(bool on) { m_deinterlace = on; }
    bool IsInterlaced() const { return m_deinterlace; }
    bool IsRunning() const { return m_monitoringStarted.load() != 0; }
    void EnableAudio() { m_grab.EnableAudio(); }
    void DisableAudio() { m_grab.DisableAudio(); }
    void SetCardAudioRenderMode(bool on) { m_grab.SetCardAudioRenderMode(on ? 1 : 0); }
    void SetVideoCallbackTarget(CommandTarget* target, int sourceId) { m_grab.SetVideoTarget(target, sourceId); }
    void SetAudioCallbackTarget(CommandTarget* target, int sourceId) { m_grab.SetAudioTarget(target, sourceId); }
    void SetAudioVolume(int volume, bool mute) { m_grab.SetAudioVolume(volume, mute); }
    void SetAudioMono(bool mono) { m_grab.SetAudioMono(mono); }
    void SetAudioChannelPair(int left, int right) { m_grab.SetAudioChannelPair(left, right); }
    void GetAudioChannelPair(int& left, int& right) { m_grab.GetAudioChannelPair(left, right); }
    void ShowNoSignalImage(const NoSignalImage* image);

    // Longest wait of the caller for a start or stop thread (ms); the work goes on past it
    // and the next start, stop or the destructor waits for it first.
    void setWaitDeadlineMs(int ms) { m_waitDeadlineMs = ms; }
    static unsigned StopMonitoringThread(void* manager);
    const AM_MEDIA_TYPE& currentFormat() const { return m_format; }
    CGrabBitmap& grabber() { return m_grab; }

private:
    const CaptureDeviceInfo* selected() const;
    void runWorker(void (DShowCaptureManager::*body)(), const char* what);
    bool finishWorker(int deadlineMs);
    void monitoringThread();
    void stopThread();
    void resolveCardMediaType(const CaptureDeviceInfo& device);

    CaptureDeviceInfoList m_devices;
    std::uint64_t m_seenVersion = 0;
    AM_MEDIA_TYPE m_format;
    int m_selected = -1;
    MediaTypePtr m_current;
    CGrabBitmap m_grab;
    std::atomic<int> m_monitoringStarted{0};
    bool m_deinterlace = false;
    int m_waitDeadlineMs = 20000;
    std::thread m_worker;
    std::mutex m_workerMutex;
    std::condition_variable m_workerDone;
    bool m_workerFinished = true;
};
