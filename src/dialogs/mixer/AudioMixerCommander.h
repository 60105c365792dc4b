#pragma once
// The controller of the audio mixer window: opens and closes it on ShowAudioMixerCmd, fills
// and relays the master section (volume, mute, mono mode) to the mixing stage, hands the
// level readings to the window's meters and keeps the lines in step with the devices the
// audio stage enables or disables. Closing never runs a nested event loop: the window is
// hidden at once and deleted by Qt when control is back in the event loop, and every later
// use goes through a guarded pointer.
#include "core/Commands.h"
#include "dialogs/mixer/AudioMixerWindow.h"
#include "ui/shell/WindowController.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class AudioMixSetCmd;
class AudioMixerSetVolumeCmd;
class AudioMixerUvMeterValueCmd;
class BroadcastingModeCmd;
class DisableAudioDeviceMixerCmd;
class EnableAudioDeviceMixerCmd;
class QuitCmd;
class ShowAudioMixerCmd;
class StartAudioPacketInMainThreadCmd;
class StopAudioPacketInMainThreadCmd;

namespace settings {
class QuorvanSettings;
}

class AudioMixerCommander : public QObject, public WindowController {
    Q_OBJECT
public:
    struct Seams {
        std::function<void(Command&)> execute; // through the root, at once
        std::function<void(Command*)> post;    // to the GUI thread; takes the command
        std::function<settings::QuorvanSettings*()> settings;
        // Warnings of the window; none: a message window of its own.
        std::function<void(const QString& title, const QString& text)> warn;
        double maxVolume = 7.943282347242815;
    };

    AudioMixerCommander(CommandTarget* parent, const char* name, Seams seams);
    ~AudioMixerCommander() override;

    void initialize() override;

    struct Handled;
    void on(const QuitCmd&);
    void on(const ShowAudioMixerCmd& cmd);
    void on(const EnableAudioDeviceMixerCmd& c);
    void on(const DisableAudioDeviceMixerCmd& c);
    void on(const BroadcastingModeCmd& c);
    void on(const StartAudioPacketInMainThreadCmd&);
    void on(const StopAudioPacketInMainThreadCmd&);
    void on(const AudioMixSetCmd&);
    void on(const AudioMixerUvMeterValueCmd& cmd);
    void on(const AudioMixerSetVolumeCmd& cmd);

    AudioMixerWindow* window() const { return m_window.data(); }
    bool shown() const { return m_shown; }
    bool openedForSettings() const { return m_forSettings; }
    BroadcastingMode broadcastingMode() const { return m_mode.load(); }

public slots:
    void oncomboMonoModeChange(int index);

private:
    void closeMixerWindow();
    void saveMasterAndClose();
    void onMasterVolumeChanged();
    void onBroadcastingMode(BroadcastingMode mode);
    void sendMaster(double volume, bool mute);
    void exec(Command& command);

    Seams m_seams;
    QPointer<AudioMixerWindow> m_window;
    bool m_shown = false;
    bool m_forSettings = false;
    std::atomic<BroadcastingMode> m_mode{BroadcastingMode::Screen};
};
