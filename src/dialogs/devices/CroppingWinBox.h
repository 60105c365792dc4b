#pragma once
// The cropping box: a live picture of the selected camera with everything outside the crop
// darkened and the crop outlined in red; the crop is changed by dragging, by the arrow buttons
// or by typing. Pictures arrive on the capture device's thread (setFrame); everything else
// runs on the GUI thread. The frame lock guards the crop and the picture.
#include "dialogs/devices/CropModel.h"
#include "ui/kit/CustomDialog.h"

#include <QImage>
#include <QPixmap>

#include <mutex>
#include <vector>

class Button;
class Edit;
class HandledEvent;

class CroppingWinBox : public CustomDialog {
    Q_OBJECT
public:
    explicit CroppingWinBox(QWidget* parent = nullptr);
    ~CroppingWinBox() override;

    void setCropValues(int top, int right, int left, int bottom);
    void getCropValues(int& top, int& right, int& left, int& bottom, QRect& pictureRect);
    void setAspect(int numerator, int denominator);
    // Any thread. Fits the picture rectangle to a device frame's size; the window is activated
    // when the rectangle changed.
    void fitImageRect(int width, int height);
    // Any thread. A deep copy of the picture; frameWidth and frameHeight are the device frame's
    // size (the picture may be a reduced copy of it), the unit of the crop values.
    void setFrame(const QImage& picture, bool bottomUp, int frameWidth, int frameHeight);
    void refreshValues(bool applyAspect);
    void stepEdge(int code);
    // Takes the text of the edit of action code 20 to 23.
    void applyEditValue(int code);
    void applyAspectCorrection();
    void done(int result) override;

    // The controls the controller installs its handlers on.
    Button* closeButton() const { return m_close; }
    Button* saveButton() const { return m_save; }
    Button* cancelButton() const { return m_cancel; }
    // Arrow of an edge (CropTop ..), up or down.
    Button* arrow(int edge, bool up) const { return m_arrows[edge * 2 + (up ? 0 : 1)]; }
    Edit* edit(int edge) const { return m_edits[edge]; }
    // A copy of the crop model (for tests and the controller's saving).
    CropModel model();
    bool closed();

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 60); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBackground();
    void writeEdits();
    void activateLater();
    // The crop keeps its aspect unless a modifier key is held: its key pressed in this window,
    // or held with this window's last click, move or key (the modifier's own key event goes to
    // the window that has the keyboard focus, which need not be this one).
    void takeModifiers();
    void noteModifiers(QEvent* event);

    std::recursive_mutex m_frameLock;
    QImage m_picture;
    bool m_flip = false;
    bool m_closed = false;
    QPixmap m_background;
    CropModel m_model;
    std::vector<std::uint8_t> m_scratch;
    bool m_writingEdits = false;
    bool m_modifierKeyDown = false; // a modifier's key press reached this window, its release not yet
    Qt::KeyboardModifiers m_inputModifiers;
    Edit* m_edits[4] = {};
    Button* m_close = nullptr;
    Button* m_save = nullptr;
    Button* m_cancel = nullptr;
    Button* m_arrows[8] = {};
};
