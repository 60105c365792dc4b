#pragma once
// The controller of the two device dialogs: for a capture card the configuration window with
// its live preview and level meters, for any other device the camera properties window. When
// the user accepts, the device's configuration text and its channel pair are stored per device
// under cam_settings. Preview frames and the device's sound arrive on the device's callback
// thread through AddPacket; while a broadcast runs the device belongs to it and no dialog opens.
#include "core/BroadcastCodes.h"
#include "core/CaptureDeviceInfo.h"
#include "core/EventHandler.h"
#include "ui/shell/WindowController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class AudioMixerUvMeterValueCmd;
class QuitCmd;
class SelectedDeviceChangedCmd;
class ShowDeviceConfigCmd;

class CamPropertiesWindow;
class CaptureManager;
class DeviceConfigWnd;
class SinkCommander;
class UvMeterCommander;
namespace settings {
class SettingsBase;
}

enum DeviceConfigDialogMode : int {
    NoDeviceDialog = 0,
    CardDialogOpen = 1,
    CameraPropertiesOpen = 2,
};

class DeviceConfigWndCommander : public WindowController {
public:
    static constexpr double kPreviewIntervalMs = 40.0;

    struct Seams {
        std::shared_ptr<CaptureManager> captureManager;
        std::function<settings::SettingsBase*()> global;
        std::function<BroadcastState()> broadcastState;
        std::function<double()> now;                   // milliseconds; getTimeMs when empty
        std::function<CaptureDeviceInfo()> selectedDevice; // querySettingDeviceInfo when empty
        // The broadcast's picture size and rate: the camera's format when none is saved.
        std::function<void(int& width, int& height, double& fps)> broadcastFormat;
        // Runs once a dialog is shown, inside its modal loop (tests drive the dialogs from here).
        std::function<void(DeviceConfigDialogMode)> onShown;
        // Sees every frame handed to the preview: its size and depth (any thread).
        std::function<void(int width, int height, int bitsPerPixel)> frameShown;
    };

    DeviceConfigWndCommander(CommandTarget* parent, const char* name, Seams seams);
    ~DeviceConfigWndCommander() override;

    void initialize() override;

    struct Handled;
    void on(const QuitCmd&);
    void on(const SelectedDeviceChangedCmd&);
    void on(ShowDeviceConfigCmd& show);
    void on(const AudioMixerUvMeterValueCmd& cmd);

    void AddPacket(Packet* packet) override;

    DeviceConfigWnd* window() const { return m_window; }
    CamPropertiesWindow* propertiesWindow() const { return m_properties; }
    DeviceConfigDialogMode mode() const { return m_mode; }
    bool previewOn() const { return m_previewOn.load(); }

    void onFinishClicked();
    void onCancelClicked();
    void onCloseClicked();

private:
    bool showDeviceConfiguration(QWidget* owner);
    bool runCardDialog(const std::string& devicePath, std::string& config, int& left, int& right);
    bool runCameraPropertiesDialog(const std::string& devicePath, std::string& config);
    void closeOpenDialog();
    void endCardDialog(int code);
    void showPreviewFrame(class VideoFrame* frame);
    double now() const;

    Seams m_seams;
    std::unique_ptr<UvMeterCommander> m_uvMeter;
    std::unique_ptr<SinkCommander> m_sink;
    DeviceConfigWnd* m_window = nullptr;
    CamPropertiesWindow* m_properties = nullptr;
    EventHandler<DeviceConfigWndCommander> m_finishHandler{this, &DeviceConfigWndCommander::onFinishClicked};
    EventHandler<DeviceConfigWndCommander> m_cancelHandler{this, &DeviceConfigWndCommander::onCancelClicked};
    EventHandler<DeviceConfigWndCommander> m_closeHandler{this, &DeviceConfigWndCommander::onCloseClicked};
    DeviceConfigDialogMode m_mode = NoDeviceDialog;
    std::recursive_mutex m_frameLock; // the preview path and the meter pins
    std::atomic<bool> m_previewOn{false};
    std::atomic<bool> m_audioRouted{false};
    std::atomic<bool> m_stillShown{false};
    std::atomic<int> m_previewWidth{84}, m_previewHeight{64};
    double m_lastPreviewMs = 0; // under m_frameLock
};
