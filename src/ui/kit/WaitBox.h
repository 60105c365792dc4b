#pragma once
// The small box with a progress bar shown while the studio starts, logs in and loads. Its owner
// moves the bar and writes the two text lines directly. A wait the user may give up gets a
// cancel handler: the box then shows its close button, and the button, Escape and the window
// manager's close run the handler; otherwise none of them does anything.
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

class Button;
class HandledEvent;
class Label;
class ProgressBar;

class WaitingWindow : public CustomDialog {
    Q_OBJECT
public:
    explicit WaitingWindow(QWidget* parent);
    ~WaitingWindow() override;

    // The picture at path, with the program's logo drawn on it, becomes the background.
    void setBackgroundImage(const QString& path);
    // Not owned; null takes the close button away again.
    void setCancelHandler(HandledEvent* handler);
    bool cancellable() const { return m_cancel != nullptr; }

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 65); }

    ProgressBar* progressBar = nullptr;
    Label* statusLine = nullptr;
    Label* secondLine = nullptr; // empty and hidden until the owner uses it
    Button* closeButton = nullptr; // hidden unless the wait can be given up

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
    HandledEvent* m_cancel = nullptr;
};
