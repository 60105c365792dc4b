#pragma once
// A recorder box of our own behind the streaming interface: it detects an input mode on one
// video connection, offers encoding presets for it, and while capturing encodes a moving test
// picture and a tone (BoxEncoder) and delivers the NAL units and AAC frames on its capture
// thread, stamped in the mode's time. Tests plug boxes into the BoxBus, unplug them, change
// their input at run time, make a step fail (dshow::injectFault with the step names below) and
// make a box hang when asked to stop.
#include "platform/h264pro/BoxEncoder.h"
#include "platform/h264pro/StreamingApi.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace h264pro {

// Step names for dshow::injectFault; each answers the injected result in place of its own.
namespace step {
constexpr const char* kCreateDiscovery = "h264pro.createStreamingDiscovery";
constexpr const char* kInstallNotifications = "h264pro.InstallDeviceNotifications";
constexpr const char* kGetDetectedMode = "h264pro.GetCurrentDetectedVideoInputMode";
constexpr const char* kGetPresetIterator = "h264pro.GetVideoEncodingModePresetIterator";
constexpr const char* kSetEncodingMode = "h264pro.SetVideoEncodingMode";
constexpr const char* kSetCallback = "h264pro.SetCallback";
constexpr const char* kStartCapture = "h264pro.StartCapture";
constexpr const char* kStopCapture = "h264pro.StopCapture";
constexpr const char* kGetConfigInt = "h264pro.IDeckLinkConfiguration.GetInt";
constexpr const char* kPacketBytes = "h264pro.Packet.GetBytes";
constexpr const char* kDisplayTime = "h264pro.GetDisplayTime";
} // namespace step

struct BoxOptions {
    std::string modelName = "H.264 Pro Recorder";
    FourCC inputMode = fourcc("hp60");
    std::int64_t connection = 2;   // the 'vicn' value: 1 SDI, 2 HDMI, 4 optical SDI, 8, 16, 32 analogue
    bool streamingInput = true;    // false: a DeckLink board without the streaming input
    bool offerNativePreset = true; // false: no "Native (Progressive)" preset for any mode
    bool realTime = true;          // false: deliver as fast as the encoders go
    // When set, capture replays these NAL units (stamped with picture indices) as fast as the
    // callback takes them, with no sound, instead of encoding.
    std::shared_ptr<const std::vector<EncodedUnit>> replayVideo;
};

// What the last SetVideoEncodingMode asked for.
struct AppliedEncoding {
    std::string presetName;
    std::uint32_t width = 0, height = 0;
    std::map<FourCC, std::int64_t> flags;
    std::map<FourCC, std::int64_t> ints;
};

class SimulatedBox : public IDeckLink,
                     public IDeckLinkConfiguration,
                     public IBMDStreamingDeviceInput,
                     public std::enable_shared_from_this<SimulatedBox> {
public:
    static std::shared_ptr<SimulatedBox> create(BoxOptions options = {});
    ~SimulatedBox() override;

    // IDeckLink
    HRESULT GetModelName(std::string* name) override;
    HRESULT QueryStreamingDeviceInput(std::shared_ptr<IBMDStreamingDeviceInput>* out) override;
    HRESULT QueryConfiguration(std::shared_ptr<IDeckLinkConfiguration>* out) override;
    // IDeckLinkConfiguration
    HRESULT GetInt(FourCC item, std::int64_t* value) override;
    HRESULT SetInt(FourCC item, std::int64_t value) override;
    // IBMDStreamingDeviceInput
    HRESULT GetCurrentDetectedVideoInputMode(FourCC* mode) override;
    HRESULT GetVideoEncodingModePresetIterator(
        FourCC inputMode, std::shared_ptr<IBMDStreamingVideoEncodingModePresetIterator>* out) override;
    HRESULT SetVideoEncodingMode(const std::shared_ptr<IBMDStreamingVideoEncodingMode>& mode) override;
    HRESULT SetCallback(IBMDStreamingH264InputCallback* callback) override;
    HRESULT StartCapture() override;
    HRESULT StopCapture() override;

    // Test controls. A new input mode or connection is announced to the callback.
    void setInputMode(FourCC mode);
    void setConnection(std::int64_t connection);
    // When on, StopCapture stops the streams but the box never reports STOPPING or IDLE.
    void setHangOnStop(bool on) { m_hangOnStop = on; }
    bool isCapturing() const { return m_capturing; }
    AppliedEncoding appliedEncoding() const;
    std::int64_t videoFramesSent() const { return m_framesSent; }
    std::int64_t audioFramesSent() const { return m_audioSent; }
    const BoxOptions& options() const { return m_options; }

    // The frame size and rate of an input mode (0 when the box knows no such mode).
    static bool modeGeometry(FourCC mode, std::uint32_t& width, std::uint32_t& height, int& ticksPerFrame,
                             int& ticksPerSecond, bool& interlaced);

private:
    friend class BoxBus;
    explicit SimulatedBox(BoxOptions options);
    void captureLoop();
    void replay(const EncodingSettings& settings);
    void stopThread();
    void pluggedChanged(bool plugged);

    BoxOptions m_options;
    mutable std::mutex m_lock;
    std::mutex m_callbackLock; // held while a callback runs
    IBMDStreamingH264InputCallback* m_callback = nullptr;
    FourCC m_inputMode;
    std::int64_t m_connection;
    bool m_encodingSet = false;
    AppliedEncoding m_applied;
    EncodingSettings m_encoding;
    std::atomic<bool> m_plugged{false};
    std::atomic<bool> m_capturing{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_hangOnStop{false};
    std::atomic<std::int64_t> m_framesSent{0};
    std::atomic<std::int64_t> m_audioSent{0};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::thread m_thread;
};

class StreamingDiscovery;

// The boxes connected to this machine and the discovery objects that watch them.
class BoxBus {
public:
    static BoxBus& instance();

    void plugIn(const std::shared_ptr<SimulatedBox>& box);
    // Stops the box's capture and reports its removal.
    void unplug(const std::shared_ptr<SimulatedBox>& box);
    void unplugAll();
    // Waits until every watcher has delivered what was reported so far.
    void flush();
    std::size_t watcherCount() const;

private:
    friend class SimulatedBox;
    friend class StreamingDiscovery;
    void modeChanged(SimulatedBox& box, FourCC mode);
    // Adds the watcher with an arrival for every box now connected.
    void attach(StreamingDiscovery* watcher);
    void detach(StreamingDiscovery* watcher);

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<SimulatedBox>> m_boxes;
    std::vector<StreamingDiscovery*> m_watchers;
};

} // namespace h264pro
