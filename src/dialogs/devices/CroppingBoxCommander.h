#pragma once
// The controller of the cropping box: on CroppingBoxCmd it opens the selected capture device
// for the preview, runs the box modally and closes the device again. Camera frames arrive on
// the device's callback thread through AddPacket; at most one per 50 ms is drawn. SAVE stores
// the crop (device-frame pixels) in the global settings. While a broadcast runs the camera
// belongs to it and the box does not open.
#include "core/BroadcastCodes.h"
#include "core/HandledEvent.h"
#include "ui/shell/WindowController.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CroppingBoxCmd;
class QuitCmd;
class SelectedDeviceChangedCmd;

class CaptureManager;
class CroppingWinBox;
class CroppingBoxCommander;
class QWidget;
namespace settings {
class SettingsBase;
}

// One action of the box's controls (CropAction), run through the controller.
class CroppingBoxBtnHandler : public HandledEvent {
public:
    CroppingBoxBtnHandler(CroppingBoxCommander* controller, int code) : m_controller(controller), m_code(code) {}
    void invoke() override;
    int code() const { return m_code; }

private:
    CroppingBoxCommander* m_controller;
    int m_code;
};

// The auto-repeat of a held arrow: a 50 ms timer whose ticks step the edge from the eleventh on.
class CropBtnTimer : public QObject {
public:
    CropBtnTimer(CroppingBoxCommander* controller, int stepCode);
    ~CropBtnTimer() override;
    int stepCode() const { return m_step; }
    int ticks() const { return m_ticks; }
    // One tick, as the timer runs it.
    void tick();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    CroppingBoxCommander* m_controller;
    int m_timer = 0;
    int m_step;
    int m_ticks = 0;
};

class CroppingBoxCommander : public WindowController {
public:
    struct Seams {
        std::shared_ptr<CaptureManager> captureManager;
        std::function<settings::SettingsBase*()> global;
        std::function<BroadcastState()> broadcastState;
        std::function<double()> now; // milliseconds; getTimeMs when empty
        // The size and rate a broadcast asks of a camera that has no stored configuration (the
        // current level's): the box shows the camera in the format the broadcast will crop.
        std::function<void(int& width, int& height, double& fps)> broadcastFormat;
        // Runs once the window is shown, inside its modal loop (tests drive the box from here).
        std::function<void(CroppingWinBox&)> onShown;
    };

    CroppingBoxCommander(CommandTarget* parent, const char* name, Seams seams);
    ~CroppingBoxCommander() override;

    struct Handled;
    void on(const QuitCmd&);
    void on(const SelectedDeviceChangedCmd&);
    void on(const CroppingBoxCmd& c);

    // A VideoFrame from the capture device's callback thread; the controller owns it.
    void AddPacket(Packet* packet) override;

    void onStartBroadcastCmd(QWidget* beside, int numerator, int denominator);
    void closeWindow();
    void cancelWindow();
    void saveAndClose();
    void startRepeat(int stepCode);
    void stopRepeat();
    void runAction(int code);
    void step(int stepCode);

    CroppingWinBox* window() const { return m_window; }
    bool monitoring();
    const CropBtnTimer* repeatTimer() const { return m_repeat.get(); }

private:
    void installHandlers();
    void deleteHandlers();
    void endWindow(int result, bool save);
    double now() const;

    Seams m_seams;
    std::recursive_mutex m_lock; // the monitoring flag and the window pointer
    CroppingWinBox* m_window = nullptr;
    std::vector<std::unique_ptr<CroppingBoxBtnHandler>> m_handlers;
    std::unique_ptr<CropBtnTimer> m_repeat;
    bool m_busy = false;
    bool m_monitoring = false;
    double m_lastDrawn = 0;
};
