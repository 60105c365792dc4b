#pragma once
// The broadcast control bar: a borderless, always-on-top, translucent strip 96 pixels high,
// docked at the bottom of a screen while the show is on air. It holds the skin, the small video
// preview, the time on air, three small read-outs, the status picture and ten skinned buttons;
// every reaction to a button belongs to the controller, which hands the buttons its callbacks.
#include <QMainWindow>
#include <QPixmap>

class Button;
class EmbeddedButton;
class GroupBox;
class Label;
class PreviewWindow;

class BroadcastWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kHeight = 96;
    static constexpr int kWideBar = 1280; // from this width on MIXER replaces AUDIO
    // The family of the seven-segment clock font among the program's resources.
    static constexpr const char* kClockFontFamily = "DSEG7 Classic";

    explicit BroadcastWindow(QWidget* parent);
    ~BroadcastWindow() override;

    void setElapsedTime(int hours, int minutes, int seconds);
    void setExtraValue(double value);
    void setBitrate(int value);
    void setCpuLoad(int value);
    void setPreviewInBar(bool inBar) { m_previewInBar = inBar; }
    bool previewInBar() const { return m_previewInBar; }
    // The width-dependent layout of the buttons, then an immediate repaint.
    void arrangeButtons();
    // Places the left-hand children for the preview in the bar or in its own window; the video
    // size (0 when unknown) shapes the preview box.
    void layoutForPreview(bool inBar, int videoWidth, int videoHeight);
    // The preview's box in the bar for a video of that size.
    static QRect previewBox(int videoWidth, int videoHeight);

    PreviewWindow* preview() const { return m_preview; }
    Label* timeLabel() const { return m_time; }
    Label* extraLabel() const { return m_extra; }
    Label* bitrateLabel() const { return m_bitrate; }
    Label* cpuLabel() const { return m_cpu; }
    Label* statusImage() const { return m_status; }
    Button* stopButton() const { return m_stop; }
    Button* mixerButton() const { return m_mixer; }
    EmbeddedButton* cameraButton() const { return m_camera; }
    EmbeddedButton* mix2dButton() const { return m_mix2d; }
    EmbeddedButton* mix3dButton() const { return m_mix3d; }
    EmbeddedButton* screenButton() const { return m_screen; }
    GroupBox* sourceGroup() const { return m_group; }
    Button* audioButton() const { return m_audio; }
    Button* zoomInButton() const { return m_zoomIn; }
    Button* zoomOutButton() const { return m_zoomOut; }
    Button* minimizeButton() const { return m_minimize; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();

    QPixmap m_strip;
    QPixmap m_skin;
    PreviewWindow* m_preview = nullptr;
    bool m_previewInBar = true;
    Label* m_time = nullptr;
    Label* m_extra = nullptr;
    Label* m_bitrate = nullptr;
    Label* m_cpu = nullptr;
    Label* m_status = nullptr;
    Button* m_stop = nullptr;
    Button* m_mixer = nullptr;
    EmbeddedButton* m_camera = nullptr;
    EmbeddedButton* m_mix2d = nullptr;
    EmbeddedButton* m_mix3d = nullptr;
    EmbeddedButton* m_screen = nullptr;
    GroupBox* m_group = nullptr;
    Button* m_audio = nullptr;
    Button* m_zoomIn = nullptr;
    Button* m_zoomOut = nullptr;
    Button* m_minimize = nullptr;
};
