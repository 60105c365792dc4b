#pragma once
// The small box with a progress bar shown while the studio starts, logs in and loads. Its owner
// moves the bar and writes the two text lines directly.
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

class Label;
class ProgressBar;

class WaitingWindow : public CustomDialog {
    Q_OBJECT
public:
    explicit WaitingWindow(QWidget* parent);
    ~WaitingWindow() override;

    // The picture at path, with the program's logo drawn on it, becomes the background.
    void setBackgroundImage(const QString& path);

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 65); }

    ProgressBar* progressBar = nullptr;
    Label* statusLine = nullptr;
    Label* secondLine = nullptr; // empty and hidden until the owner uses it

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
};
