#pragma once
// The audio mixer window: one line per audio device in use (source combo, volume slider,
// mute box, delete button and two level meters), ADD SOURCE, AUTO MIX, Headphone monitor and
// the master section. It speaks to the audio grabber through the commands it executes (and
// the one it posts) through its Seams, all on the GUI thread. It never runs a nested event
// loop: lines taken out of the list are deleted later by Qt.
#include "core/AudioDeviceEntry.h"
#include "ui/kit/CustomDialog.h"

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class Command;
class QComboBox;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class Slider;
class UvMeter;
class AudioMixerWindow;

class AudioMixerLine : public QWidget {
    Q_OBJECT
public:
    AudioMixerLine(QWidget* parent, AudioMixerWindow* owner, int y, int number);

    int number() const { return m_number; }
    void setNumber(int number) { m_number = number; }
    int sourceId() const { return m_sourceId; }
    void setSourceId(int id) { m_sourceId = id; }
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

    QComboBox* combo() const { return m_combo; }
    Slider* slider() const { return m_slider; }
    QCheckBox* muteBox() const { return m_mute; }
    QPushButton* deleteButton() const { return m_delete; }
    bool guarded() const { return m_guard; }
    void setGuard(bool guard) { m_guard = guard; }

private:
    AudioMixerWindow* m_owner;
    int m_number;
    int m_sourceId = -1;
    int m_kind = 0;
    bool m_mono = false;
    bool m_active = true;
    bool m_guard = false;  // the combo's and the boxes' signals are ignored
    bool m_updating = false;
    int m_channels = 2;
    QComboBox* m_combo;
    Slider* m_slider;
    QCheckBox* m_mute;
    QPushButton* m_delete;
    UvMeter* m_left;
    UvMeter* m_right;
    QLabel* m_overLeft;
    QLabel* m_overRight;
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
    void setBroadcastingMode(int mode) { m_broadcastingMode = mode; }
    void LoadDeviceLines(bool listOnly);
    void UpdateDeviceLines();
    AudioMixerLine* findLine(int sourceId) const;
    void setLineLevels(int sourceId, int channels, int levelL, int levelR, int peakL, int peakR, bool overL,
                       bool overR, bool muted);
    void setLineEnabled(int sourceId, bool disabled);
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
    QCheckBox* masterMute() const { return m_masterMute; }
    QLabel* masterLabel() const { return m_masterLabel; }
    QCheckBox* autoMix() const { return m_autoMix; }
    QCheckBox* headphone() const { return m_headphone; }
    QPushButton* closeButton() const { return m_close; }
    QComboBox* monoCombo() const { return m_monoCombo; }
    UvMeter* masterMeter(int side) const { return side ? m_masterRight : m_masterLeft; }
    QLabel* masterLamp(int side) const { return side ? m_lampRight : m_lampLeft; }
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
    int m_broadcastingMode = 0;
    QPointer<QWidget> m_message;

    QScrollArea* m_area;
    QWidget* m_content;
    QPushButton* m_close;
    QPushButton* m_addSource;
    QCheckBox* m_autoMix;
    QCheckBox* m_headphone;
    QCheckBox* m_masterMute;
    Slider* m_masterSlider;
    QLabel* m_masterHighlight;
    UvMeter* m_masterLeft;
    UvMeter* m_masterRight;
    QLabel* m_frameLeft;
    QLabel* m_frameRight;
    QLabel* m_masterLabel;
    QLabel* m_lampLeft;
    QLabel* m_lampRight;
    QComboBox* m_monoCombo;
};
