#pragma once
// The audio mixer window: one line per audio device in use (source combo, volume slider,
// mute box, delete button and two level meters), ADD SOURCE, AUTO MIX, Headphone monitor and
// the master section. It speaks to the audio grabber through the commands it executes (and
// the one it posts) through its Seams, all on the GUI thread. It never runs a nested event
// loop: lines taken out of the list are deleted later by Qt.
#include "core/AudioDeviceEntry.h"
#include "core/BroadcastCodes.h"
#include "ui/kit/CustomDialog.h"

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class Button;
class CheckBox;
class Command;
class Label;
class QAbstractButton;
class QComboBox;
class QCheckBox;
class QLabel;
class QScrollArea;
class Slider;
class UvMeter;
class AudioMixerWindow;

class AudioMixerLine : public QWidget {
    Q_OBJECT
public:
    AudioMixerLine(QWidget* parent, AudioMixerWindow* owner, int y, int number);

    // The line's place in the list from 0; it shows it from 1, as the devices are numbered.
    int number() const { return m_number; }
    void setNumber(int number);
    QString shownNumber() const;
    int sourceId() const { return m_sourceId; }
    void setSourceId(int id);
    int deviceKind() const { return m_kind; }
    void setDeviceKind(int kind) { m_kind = kind; }
    bool mono() const { return m_mono; }
    void setMono(bool mono) { m_mono = mono; }
    bool active() const { return m_active; }
    void setActive(bool active);
    void setChannels(int channels);
    // Sets the slider and the mute box without reporting them to the window.
    void setVolumeAndMute(int position, bool mute);
    void setLevels(int levelL, int levelR, int peakL, int peakR, bool overL, bool overR, bool muted);
    // Whether the broadcasting mode leaves this line's sound out (camera mode with AUTO MIX
    // mutes the speakers' sound).
    void setModeMuted(bool muted);
    // Why the line is greyed or silent, shown under its meters and as their tool tip; empty
    // while it sounds.
    QString reason() const;

    QComboBox* combo() const { return m_combo; }
    Slider* slider() const { return m_slider; }
    QCheckBox* muteBox() const;
    UvMeter* meter(int side) const { return side ? m_right : m_left; }
    QAbstractButton* deleteButton() const;
    QString readOut() const;
    const QWidget* highlight() const;
    bool guarded() const { return m_guard; }
    void setGuard(bool guard) { m_guard = guard; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Places the meters and lamps for the channel count.
    void relayout();
    // The dB read-out and the highlight for a slider position.
    void showVolume(int position);
    void showReason();

    AudioMixerWindow* m_owner;
    QPixmap m_background;
    int m_number;
    int m_sourceId = -1;
    int m_kind = 0;
    bool m_mono = false;
    bool m_active = true;
    bool m_modeMuted = false;
    bool m_guard = false;  // the combo's and the boxes' signals are ignored
    bool m_updating = false;
    int m_channels = 2;
    Label* m_numberLabel;
    Label* m_reason;
    QComboBox* m_combo;
    Slider* m_slider;
    Label* m_highlight;
    CheckBox* m_mute;
    Button* m_delete;
    Button* m_readOut;
    UvMeter* m_left;
    UvMeter* m_right;
    Button* m_overLeft;
    Button* m_overRight;
};

class AudioMixerWindow : public CustomDialog {
    Q_OBJECT
public:
    struct Seams {
        std::function<void(Command&)> execute; // synchronously through the root
        std::function<void(Command*)> post;    // to the GUI thread; takes the command
        std::function<void(const QString& title, const QString& text)> warn; // none: a message window
        double maxVolume = 7.943282347242815;
    };

    AudioMixerWindow(QWidget* parent, Seams seams);
    ~AudioMixerWindow() override;
    QSize sizeHint() const override;

    double sliderToVolume(int position) const;
    int volumeToSlider(double volume) const;
    void setMonoOutput(bool monoOutput, int monoMode);
    void setBroadcastingMode(BroadcastingMode mode) { m_broadcastingMode = mode; }
    void LoadDeviceLines(bool listOnly);
    void UpdateDeviceLines();
    AudioMixerLine* findLine(int sourceId) const;
    void setLineLevels(int sourceId, int channels, int levelL, int levelR, int peakL, int peakR, bool overL,
                       bool overR, bool muted);
    void setLineEnabled(int sourceId, bool disabled);
    // Deletes the first line showing that device, then re-numbers and re-places the rest.
    void RemoveDeviceLine(const std::string& deviceId);
    // Deletes every line.
    void RemoveAllLines();
    void placeMasterHighlight();
    std::string lineDeviceId(int number) const;
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    AudioMixerLine* lineAt(int number) const;

    // From the lines.
    void oncomboSourceItemSelected(int number);
    void deleteLine(int number);
    void onLineMuteChanged(int number, bool muted);
    void onLineVolumeChanged(int number, int position);
    void turnOffAutoMix();

    // Buttons.
    void onAddSourceClicked();

    Slider* masterSlider() const { return m_masterSlider; }
    QCheckBox* masterMute() const;
    QLabel* masterLabel() const { return m_masterLabel; }
    QCheckBox* autoMix() const;
    QCheckBox* headphone() const;
    QAbstractButton* closeButton() const;
    QComboBox* monoCombo() const { return m_monoCombo; }
    UvMeter* masterMeter(int side) const { return side ? m_masterRight : m_masterLeft; }
    QAbstractButton* masterLamp(int side) const;
    void repaintMasterMeters();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QRect dragArea() const override;

private:
    int createLine(int y, int number);
    void fillLineSources(int number);
    void selectLineDevice(int number, const std::string& deviceId, bool select);
    void removeLineAt(int number);
    void placeLines();
    void readDevices(std::vector<MixDeviceRecord>* inUse);
    void onAutoMixChanged();
    void showWarning(const QString& text);
    void exec(Command& command);

    Seams m_seams;
    QPixmap m_background;
    std::vector<AudioDeviceEntry> m_devices;
    std::vector<AudioMixerLine*> m_lines;
    bool m_monoOutput = false;
    int m_monoMode = 0;
    BroadcastingMode m_broadcastingMode = BroadcastingMode::Screen;
    QPointer<QWidget> m_message;

    QScrollArea* m_area;
    QWidget* m_content;
    Button* m_close;
    Button* m_addSource;
    CheckBox* m_autoMix;
    CheckBox* m_headphone;
    CheckBox* m_masterMute;
    Slider* m_masterSlider;
    Label* m_masterHighlight;
    UvMeter* m_masterLeft;
    UvMeter* m_masterRight;
    Label* m_frameLeft;
    Label* m_frameRight;
    QLabel* m_masterLabel;
    Button* m_lampLeft;
    Button* m_lampRight;
    QComboBox* m_monoCombo;
};
