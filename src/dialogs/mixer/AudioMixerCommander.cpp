#include "dialogs/mixer/AudioMixerCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "dialogs/mixer/AudioMixerScale.h"
#include "ui/kit/Slider.h"
#include "ui/kit/UvMeter.h"
#include "ui/kit/WindowStacking.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QAbstractButton>
#include <QScreen>

// Traced but for the meters and the lines' volumes, which come many times a second.
struct AudioMixerCommander::Handled
    : CommandList<Traced<QuitCmd, ShowAudioMixerCmd, EnableAudioDeviceMixerCmd, DisableAudioDeviceMixerCmd,
                         BroadcastingModeCmd, StartAudioPacketInMainThreadCmd, StopAudioPacketInMainThreadCmd,
                         AudioMixSetCmd>, AudioMixerUvMeterValueCmd, AudioMixerSetVolumeCmd> {};

AudioMixerCommander::AudioMixerCommander(CommandTarget* parent, const char* name, Seams seams)
    : QObject(nullptr), WindowController(parent, name), m_seams(std::move(seams))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
}

AudioMixerCommander::~AudioMixerCommander()
{
    // The window may still be waiting for its deferred delete; it goes now.
    if (m_window) {
        m_window->hide();
        delete m_window.data();
    }
}

void AudioMixerCommander::exec(Command& command)
{
    if (m_seams.execute)
        m_seams.execute(command);
}

void AudioMixerCommander::initialize()
{
    settings::QuorvanSettings* root = m_seams.settings ? m_seams.settings() : nullptr;
    const int effect = root && root->getGlobalSettings() ? root->getGlobalSettings()->getEffectMode() : 0;
    m_mode.exchange(broadcastingModeOfEffect(effect));
}

void AudioMixerCommander::on(const QuitCmd&)
{
    closeMixerWindow();
}

void AudioMixerCommander::on(const EnableAudioDeviceMixerCmd& c)
{
    if (m_shown && m_window)
        m_window->setLineEnabled(c.sourceId, false);
}

void AudioMixerCommander::on(const DisableAudioDeviceMixerCmd& c)
{
    if (m_shown && m_window)
        m_window->setLineEnabled(c.sourceId, true);
}

void AudioMixerCommander::on(const BroadcastingModeCmd& c)
{
    onBroadcastingMode(c.mode);
}

void AudioMixerCommander::on(const StartAudioPacketInMainThreadCmd&)
{
    settings::QuorvanSettings* root = m_seams.settings ? m_seams.settings() : nullptr;
    if (root && root->getGlobalSettings())
        sendMaster(root->getGlobalSettings()->getAudioVolume(), root->getGlobalSettings()->getAudioMute());
}

void AudioMixerCommander::on(const StopAudioPacketInMainThreadCmd&)
{
    saveMasterAndClose();
}

void AudioMixerCommander::on(const AudioMixSetCmd&)
{
    // Traced only: the sound grabber keeps the choice.
}

void AudioMixerCommander::sendMaster(double volume, bool mute)
{
    SetVolAudioMixerCmd cmd;
    cmd.volume = volume;
    cmd.mute = mute ? 1 : 0;
    exec(cmd);
}

void AudioMixerCommander::on(const ShowAudioMixerCmd& cmd)
{
    if (!cmd.show) {
        if (cmd.keep)
            saveMasterAndClose();
        else
            closeMixerWindow();
        return;
    }
    UpdateMasterVolAudioCmd update;
    exec(update);
    if (m_shown)
        return;
    m_shown = true;
    settings::QuorvanSettings* root = m_seams.settings ? m_seams.settings() : nullptr;
    auto global = root ? root->getGlobalSettings() : nullptr;
    auto general = root ? root->getCurrentGeneralSettings() : nullptr;
    const int channels = general ? general->getAudioNumChannels() : 2;

    AudioMixerWindow::Seams ws;
    ws.execute = m_seams.execute;
    ws.post = m_seams.post;
    ws.warn = m_seams.warn;
    ws.maxVolume = m_seams.maxVolume;
    auto* window = new AudioMixerWindow(nullptr, std::move(ws));
    m_window = window;
    m_forSettings = cmd.forSettings;
    window->setMonoOutput(channels == 1, global ? global->getAudioMonoMode() : 0);
    if (global) {
        window->masterSlider()->setValue(window->volumeToSlider(global->getAudioVolume()));
        window->masterMute()->setChecked(global->getAudioMute());
        window->autoMix()->blockSignals(true);
        window->autoMix()->setChecked(global->getAudioAutoMix());
        window->autoMix()->blockSignals(false);
        window->headphone()->blockSignals(true);
        window->headphone()->setChecked(global->getPreviewAudio());
        window->headphone()->blockSignals(false);
    }
    onMasterVolumeChanged();
    // Handlers after the filling, so filling runs none of them.
    QObject::connect(window->closeButton(), &QAbstractButton::clicked, this, [this] { saveMasterAndClose(); });
    QObject::connect(window->masterMute(), &QCheckBox::toggled, this, [this](bool) { onMasterVolumeChanged(); });
    QObject::connect(window->masterSlider(), &QSlider::valueChanged, this, [this](int) { onMasterVolumeChanged(); });
    QObject::connect(window->monoCombo(), qOverload<int>(&QComboBox::activated), this,
                     &AudioMixerCommander::oncomboMonoModeChange);
    window->LoadDeviceLines(false);
    const QWidget* anchor = cmd.anchor;
    QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        window->move(area.x() + (area.width() - window->width()) / 2, area.y() + (area.height() - window->height()) / 2);
    }
    window->setBroadcastingMode(m_mode.load());
    window->UpdateDeviceLines();
    attachWindow(HubWindow::AudioMixer, window);
    // It belongs to the window it was opened from.
    keepAboveOwner(window, cmd.anchor);
    window->show();
    window->raise();
}

void AudioMixerCommander::closeMixerWindow()
{
    if (m_window) {
        AudioMixerWindow* window = m_window.data();
        detachWindow(window);
        window->hide();
        // Posted commands for the window find it gone (guarded pointer) instead of running
        // inside a nested loop here; Qt deletes it once control is back in the event loop.
        m_window.clear();
        window->deleteLater();
    }
    m_shown = false;
    if (m_forSettings) {
        m_forSettings = false;
        if (m_seams.post)
            m_seams.post(new AudioGrabberStopForSettingCmd);
    }
}

void AudioMixerCommander::saveMasterAndClose()
{
    settings::QuorvanSettings* root = m_seams.settings ? m_seams.settings() : nullptr;
    if (m_window && root && root->getGlobalSettings()) {
        root->getGlobalSettings()->setAudioVolume(m_window->sliderToVolume(m_window->masterSlider()->value()));
        root->getGlobalSettings()->setAudioMute(m_window->masterMute()->isChecked());
    }
    closeMixerWindow();
}

void AudioMixerCommander::onMasterVolumeChanged()
{
    if (!m_window)
        return;
    m_window->placeMasterHighlight();
    const double v = m_window->sliderToVolume(m_window->masterSlider()->value());
    m_window->masterLabel()->setText(mixer::masterLabel(v));
    sendMaster(v, m_window->masterMute()->isChecked());
}

void AudioMixerCommander::oncomboMonoModeChange(int index)
{
    SetMonoModeCmd cmd;
    // the rows are the mono kinds in order; no row (-1) is the sum
    cmd.mode = index >= MonoSum && index <= MonoRight ? static_cast<MonoKind>(index) : MonoSum;
    exec(cmd);
    settings::QuorvanSettings* root = m_seams.settings ? m_seams.settings() : nullptr;
    if (root && root->getGlobalSettings())
        root->getGlobalSettings()->setAudioMonoMode(index);
}

void AudioMixerCommander::on(const AudioMixerUvMeterValueCmd& cmd)
{
    if (!m_shown || !m_window)
        return;
    if (cmd.sourceId == 65536) {
        const struct {
            double level, peak;
            bool over;
        } sides[2] = {{cmd.levelLeft, cmd.peakLeft, cmd.overloadLeft}, {cmd.levelRight, cmd.peakRight, cmd.overloadRight}};
        for (int side = 0; side < 2; ++side) {
            UvMeter* meter = m_window->masterMeter(side);
            meter->setLevel(sides[side].level);
            meter->setPeak(sides[side].peak);
            meter->setGrey(cmd.muted);
            QAbstractButton* lamp = m_window->masterLamp(side);
            if (lamp->isEnabled() != sides[side].over)
                lamp->setEnabled(sides[side].over);
            meter->update();
        }
        return;
    }
    m_window->setLineLevels(cmd.sourceId, cmd.channels, static_cast<int>(cmd.levelLeft),
                            static_cast<int>(cmd.levelRight), static_cast<int>(cmd.peakLeft),
                            static_cast<int>(cmd.peakRight), cmd.overloadLeft, cmd.overloadRight, cmd.muted);
}

void AudioMixerCommander::on(const AudioMixerSetVolumeCmd& cmd)
{
    if (!m_window)
        return;
    if (AudioMixerLine* line = m_window->findLine(cmd.sourceId))
        line->setVolumeAndMute(m_window->volumeToSlider(cmd.volume), line->muteBox()->isChecked());
}

void AudioMixerCommander::onBroadcastingMode(BroadcastingMode mode)
{
    m_mode.exchange(mode);
    if (m_shown && m_window) {
        m_window->setBroadcastingMode(mode);
        m_window->UpdateDeviceLines();
    }
}
