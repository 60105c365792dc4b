#pragma once
// The camera source: drives one capture device through the capture facade, queues the pictures
// its callback thread delivers, and on each tick of the frame grabber sends at most one picture
// per device (the placeholder while the device is lost).
#include "core/CaptureDeviceInfo.h"
#include "core/CommandTarget.h"
#include "core/GuiAnswer.h"
#include "pipeline/CameraDeviceRecord.h"
#include "pipeline/CameraSettings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ChangeSourceFpsCmd;
class DeviceAsyncDetectNotifyCmd;
class DeviceStateEventCmd;
class DisableCaptureDeviceAudioCmd;
class DisplayDebugInfoCmd;
class EnableCaptureDeviceAudioCmd;
class GetSettingDeviceFpsCmd;
class GetSettingDeviceInfoCmd;
class GetSettingDeviceResolutionCmd;
class SetCaptureDeviceAudioMonoCmd;
class SetCaptureDeviceAudioVolumeCmd;
class SettingDeviceAudioPresentCmd;
class StartCameraPacketInMainThreadCmd;
class StartSourceCmd;
class StopCameraPacketInMainThreadCmd;
class StopSourceCmd;

class CaptureManager;
class VideoFrame;

class CameraCommander : public CommandTarget {
public:
    // The seams the stage is built with: its neighbours and clock, replaced in tests.
    struct Seams {
        std::shared_ptr<CaptureManager> captureManager;
        std::shared_ptr<CameraSettings> settings;
        std::function<bool()> cameraMode;    // the root's camera-mode flag
        std::function<double()> now;         // program time in ms (getTimeMs when empty)
        CommandTarget* commandRoot = nullptr; // where executed commands go (the root)
    };
    // Pictures, placeholders and markers all leave on one pin.
    enum Pin : int { PicturesOut = 1 };

    CameraCommander(CommandTarget* parent, std::string name, Seams parts);
    ~CameraCommander() override;

    void initialize() override;

    struct Handled;
    void on(const StartSourceCmd& c);
    void on(const StopSourceCmd& c);
    void on(const EnableCaptureDeviceAudioCmd& c);
    void on(const DisableCaptureDeviceAudioCmd&);
    void on(const SetCaptureDeviceAudioVolumeCmd& c);
    void on(const SetCaptureDeviceAudioMonoCmd& c);
    void on(const ChangeSourceFpsCmd& c);
    void on(const StartCameraPacketInMainThreadCmd&);
    void on(const StopCameraPacketInMainThreadCmd&);
    void on(const DisplayDebugInfoCmd& c);
    void on(const DeviceAsyncDetectNotifyCmd& c);
    void on(const DeviceStateEventCmd& c);
    void on(GetSettingDeviceInfoCmd& c);
    void on(SettingDeviceAudioPresentCmd& c);
    void on(GetSettingDeviceFpsCmd& c);
    void on(GetSettingDeviceResolutionCmd& c);

    // The interval between the last two pictures of the first device (the only one in
    // practice), ms; 0 before two came. Any thread.
    double frameIntervalMs() const;
    // The longest of them over every camera source alive; 0 with none. The health monitor
    // answers the frame-count question with it.
    static double longestFrameIntervalOfAllMs();

    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void onThreadsStopping() override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void AddPacket(Packet* packet) override;
    int64_t smoothTime(int64_t time) override;
    bool getStateFlag() override;

    int cameraState() const { return m_cameraState; }
    int missingFrames() const { return m_missingFrames; }
    int droppedFrames() const { return m_droppedFrames; }
    int queueLimit() const { return m_queueLimit; }
    std::vector<std::shared_ptr<CameraDeviceRecord>> records() const;
    // The "Lost Signal" picture (24-bit rows, 320 x 240).
    const std::vector<uint8_t>& placeholder() const { return m_placeholder; }

private:
    // The devices' pictures go to this stage again / stop going anywhere (the camera source of
    // StartSourceCmd and StopSourceCmd).
    void resumeDelivery();
    void pauseDelivery();
    // The device the preferences' questions about the video device are put to: the running
    // device, else the configured one (null without either).
    std::shared_ptr<CaptureManager> queriedDevice();
    using RecordList = std::vector<std::shared_ptr<CameraDeviceRecord>>;
    double now() const;
    void execute(Command& command);
    void setRecords(RecordList records);
    std::shared_ptr<const RecordList> currentRecords() const;
    std::shared_ptr<CameraDeviceRecord> makeRecord();
    void loadDeviceSettings(CameraDeviceRecord& record);
    void startDevices();
    bool prepareDevice(CameraDeviceRecord& record, int index);
    void onStopBroadcastCmd();
    void onDeviceStateEventCmd(const std::string& device, DeviceState state);
    bool DeviceStartAgain(CameraDeviceRecord& record, int index);
    void enableDeviceAudio(CommandTarget* target, int sourceId);
    void disableDeviceAudio();
    void handleTick(CommandPacket* tick);
    Packet* takeFrame(bool desktopActive, bool frameFlag, CameraDeviceRecord& record, double silenceLimit);
    VideoFrame* makePlaceholderFrame(int index);
    Packet* deinterlaceFrame(Packet* picture);
    void checkDeviceDrops(CameraDeviceRecord& record);
    void clearQueue(CameraDeviceRecord& record);

    Seams m_parts;
    mutable std::mutex m_recordsMutex;
    std::shared_ptr<const RecordList> m_records;
    std::atomic<CommandTarget*> m_packetTarget;
    bool m_mono = false;
    int m_volume = 1000;
    bool m_mute = false;
    int64_t m_smoothedTime = 0;
    int m_waitTimeOut = 30000;
    bool m_sourceLog = false;
    GuiAnswer m_deviceAnswer; // the GUI thread's start or stop of the devices
    int m_cameraState = 0;
    int m_queueLimit = 100;
    double m_lastEraseLog = 0;
    double m_placeholderRate = 10.0;
    std::vector<uint8_t> m_placeholder;
    int m_placeholderWidth = 320, m_placeholderHeight = 240;
    int m_tickCount = 0;
    double m_firstTickTime = 0;
    int m_missingFrames = 0;
    std::atomic<int> m_droppedFrames{0};
    int m_lastFrameNumber = -1;
    bool m_deviceRate = false;
    bool m_streaming3d = false;
    int m_orientation3d = 1;
    std::atomic<bool> m_refusing{true};
    double m_lastDropCheck = 0;
    bool m_debugText = true;
    int m_lastShownQueue = -1;
};
