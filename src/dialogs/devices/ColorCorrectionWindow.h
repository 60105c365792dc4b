#pragma once
// The colour correction window: an enable check box and four vertical sliders (video level,
// luma level, chroma level, chroma shift). Every change, also the window setting its own
// controls when it is built, is reported to the observer at once. Escape does not close it.
#include "core/EventHandler.h"
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

class CheckBox;
class Label;
class Slider;

class ColorCorrectionWindow : public CustomDialog {
    Q_OBJECT
public:
    class IObserver {
    public:
        virtual ~IObserver() = default;
        virtual void onEnabledChanged(bool enabled) = 0;
        virtual void onVideoLevelChanged(double factor) = 0;
        virtual void onLumaLevelChanged(double factor) = 0;
        virtual void onChromaLevelChanged(double factor) = 0;
        virtual void onChromaShiftChanged(double radians) = 0;
    };

    // Slider positions: a level is position / 512 (0 to 2), the shift is whole degrees.
    static int levelPosition(double factor);
    static int shiftPosition(double radians);
    static double levelOf(int position) { return position / 512.0; }
    static double radiansOf(int degrees);

    ColorCorrectionWindow(IObserver* observer, bool enabled, double videoLevel, double lumaLevel, double chromaLevel,
                          double chromaShift, QWidget* parent = nullptr);
    ~ColorCorrectionWindow() override;

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 60); }

    CheckBox* enableBox() const { return m_enable; }
    // 0 video level, 1 luma level, 2 chroma level, 3 chroma shift.
    Slider* slider(int which) const { return m_sliders[which]; }
    Label* valueLabel(int which) const { return m_labels[which]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildBackground();
    void setControlsEnabled(bool on);
    void reportLevel(int which);
    void onEnableChanged();
    void onVideoLevel();
    void onLumaLevel();
    void onChromaLevel();
    void onChromaShift();

    IObserver* m_observer;
    QPixmap m_background;
    CheckBox* m_enable = nullptr;
    Label* m_labels[4] = {};
    Slider* m_sliders[4] = {};
    EventHandler<ColorCorrectionWindow> m_enableHandler{this, &ColorCorrectionWindow::onEnableChanged};
    EventHandler<ColorCorrectionWindow> m_videoHandler{this, &ColorCorrectionWindow::onVideoLevel};
    EventHandler<ColorCorrectionWindow> m_lumaHandler{this, &ColorCorrectionWindow::onLumaLevel};
    EventHandler<ColorCorrectionWindow> m_chromaHandler{this, &ColorCorrectionWindow::onChromaLevel};
    EventHandler<ColorCorrectionWindow> m_shiftHandler{this, &ColorCorrectionWindow::onChromaShift};
};
