#pragma once
// The one object through which the program reaches capture hardware: a card device driven
// through its own interface when one is selected, otherwise the DirectShow side. Called from
// the GUI thread and the pipeline threads; one lock serialises the calls.
#include "capture/CaptureDevBase.h"
#include "capture/DShowCaptureManager.h"
#include "capture/decklink/DeckLinkDevices.h"
#include "capture/matrox/MMediaDevice.h"

#include <memory>
#include <mutex>
#include <vector>

class BlackMagicH264DeviceEnumerator;

// The capture cards driven through their own SDKs, built with the facade: the DeckLink boards,
// then the H.264 recorder boxes, then the Matrox boards (all arriving and leaving at run time),
// then the devices added beside them.
class CardDeviceList {
public:
    CardDeviceList();
    ~CardDeviceList();
    void GetDevices(std::vector<std::shared_ptr<CaptureDevBase>>& out) const;
    // Devices added by the program (or a test) beside the SDK families.
    void add(std::shared_ptr<CaptureDevBase> device) { m_extra.push_back(std::move(device)); }

private:
    std::unique_ptr<BlackMagicH264DeviceEnumerator> m_h264;
    // Made after the recorder boxes' enumerator, as the boards are looked for last.
    DeckLinkDeviceList m_deckLink;
    std::vector<std::shared_ptr<CaptureDevBase>> m_extra;
    MMediaDeviceEnumerator m_matrox;
};

class CaptureManager {
public:
    CaptureManager();
    ~CaptureManager();

    void EnumerateDevices(CaptureDeviceInfoList& out);
    bool SelectDevice(const std::string& id);
    bool GetDeviceInfo(CaptureDeviceInfo& out);
    std::string SaveDeviceConfig();
    bool LoadDeviceConfig(const char* data, int length);
    void GetMediaTypes(std::vector<MediaTypePtr>& out);
    MediaTypePtr GetCurrentMediaType();
    bool SetMediaType(MediaTypePtr type);
    void GetResolution(int& width, int& height);
    void GetFrameRate(int& ticksPerFrame, int& ticksPerSecond);
    void SetRequestedFormat(int width, int height, double fps);
    void SetDeinterlace(bool on);
    bool IsInterlaced();
    bool HasAudioInput();
    void EnableAudio();
    void DisableAudio();
    void SetVideoCallbackTarget(CommandTarget* target, int sourceId);
    void SetAudioCallbackTarget(CommandTarget* target, int sourceId);
    void SetAudioVolume(int volume, bool mute);
    void SetAudioMono(bool mono);
    void SetAudioChannelPair(int left, int right);
    void GetAudioChannelPair(int& left, int& right);
    void SetCardAudioRenderMode(bool on);
    bool GetDroppedFrameCounts(int& dropped, int& notDropped);
    void SetDropFirstFrames(int n);
    void StartMonitoring();
    void StopMonitoring();
    bool IsRunning();
    bool IsDeviceAvailable();
    std::shared_ptr<CaptureDevConfiguratorBase> GetConfigurator();

    CardDeviceList& cardDevices() { return m_cards; }
    DShowCaptureManager& dshow() { return m_dshow; }
    // Index into `types` of the best match for a requested size and rate, or -1 when the list is
    // empty: the size as near as it comes (at 15 frames a second or more and of the size's shape
    // where there is one), and of its variants the one at the rate, else the nearest faster, else
    // the fastest. A rate of 0 asks for the size alone.
    static int bestMediaType(const std::vector<MediaTypePtr>& types, int width, int height, double fps);

private:
    void SelectBestMediaType(int width, int height, double fps);
    std::recursive_mutex m_lock;
    int m_framesToDrop = 0;
    CardDeviceList m_cards;
    std::shared_ptr<CaptureDevBase> m_card;
    DShowCaptureManager m_dshow;
};

void fillCardDeviceInfo(CaptureDeviceInfo& out, const std::shared_ptr<CaptureDevBase>& device);
