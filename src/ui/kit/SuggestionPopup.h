#pragma once
// The non-modal popup that advises the user during a broadcast (a frame rate it cannot reach,
// memory running short): warning sign, title, text, close and "Ok" buttons, and a "don't show
// again" check box. The owner attaches its handlers to the buttons and reads the check box. A
// popup left alone may fade out and then presses its own close button.
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

class Button;
class CheckBox;
class Label;

class SuggestionWindow : public CustomDialog {
    Q_OBJECT
public:
    // The popup's kinds: the caption of the check box belongs to these two.
    enum Kind { QualitySuggestion = 0, MemoryWarning = 1 };

    SuggestionWindow(int kind, QWidget* parent, int reserved);
    ~SuggestionWindow() override;

    void setTitle(const QString& title);
    void setText(const QString& text);
    void setDontShowAgain(bool on);
    bool isDontShowAgain() const;
    // After delayMs the popup fades out and presses its close button; 0 or less fades nothing.
    // One popup fades at a time.
    void startFade(int delayMs);

    int kind() const { return m_kind; }
    QString title() const;
    QString text() const;
    CheckBox* checkBox() const { return m_checkBox; }

    QSize sizeHint() const override { return m_background.size(); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 60); }

    Label* titleLabel = nullptr;
    Label* textLabel = nullptr;
    Button* closeButton = nullptr;
    Button* okButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_background;
    CheckBox* m_checkBox = nullptr;
    int m_kind;
};
