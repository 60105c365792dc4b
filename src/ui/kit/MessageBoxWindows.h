#pragma once
// The skinned message boxes: MessageWindow (title, text, warning icon, a close button and up to
// three answer buttons), SimpleMessageWindow (text and "Ok" only) and MessageCheckWindow (up to
// four answers, "Always" and "Never" among them, and a check box). The kinds and the answer
// codes of the buttons are in core/MessageBoxCodes.h; a controller attaches its handlers to the
// public buttons.
#include "core/MessageBoxCodes.h"
#include "ui/kit/CustomDialog.h"

#include <QPixmap>

#include <vector>

class BoxFade;
class Button;
class CheckBox;
class Label;

// What the boxes (message boxes, wait box, suggestion popup) share: a framed background with the
// warning sign, frameless tool windows that stay on top at their background's size, centred on
// their screen, and painting that copies the background.
// The sign is drawn at (kBoxSignLeft, kBoxSignTop); the text beside it begins the kit's gap
// between a picture and its text to the sign's right.
constexpr int kBoxSignLeft = 48;
constexpr int kBoxSignTop = 84;
constexpr int kBoxSignSize = 48;
constexpr int kPictureTextGap = 10;
constexpr int kBoxTextLeft = kBoxSignLeft + kBoxSignSize + kPictureTextGap;
QPixmap warningBoxBackground(int width, int height);
void setUpBoxWindow(QWidget* box, const QPixmap& background, Qt::WindowFlags extraFlags = {});
void paintBoxBackground(QWidget* box, QPaintEvent* event, const QPixmap& background);
// A left- and top-aligned "Arial" label in the colour (grey when disabled).
Label* makeBoxLabel(QWidget* box, const QRect& geometry, int pixelSize, bool bold, const QColor& colour);
// The close picture at (x, 35), shown; an answer button with its caption, hidden.
Button* makeCloseButton(QWidget* box, int x);
Button* makeAnswerButton(QWidget* box, const QString& caption);
// The skin's check box at (x, y) with a caption, shown.
CheckBox* makeBoxCheckBox(QWidget* box, int x, int y, const QString& caption);

// A box stays over every window of the program shown or raised after it (keepOverLaterWindows).
class MessageWindow : public CustomDialog {
    Q_OBJECT
public:
    MessageWindow(QWidget* parent, MessageBoxKind kind, bool wide);
    ~MessageWindow() override;

    // createLabels, then createButtons.
    void buildUi();
    virtual void setTitle(const QString& title);
    // The text wraps in its label; a text of more lines than the label holds makes the box taller.
    void setText(const QString& text);
    // Shows the answer buttons of the kind, left to right, centred on the button row.
    virtual void layoutWidgets(MessageBoxKind kind);
    // Fades the box out and closes it delayMs from now (answer 0); 0 or less fades nothing. One
    // box fades at a time: a new fade ends the one before.
    void startFade(int delayMs);

    MessageBoxKind kind() const { return m_kind; }
    bool isWide() const { return m_wide; }
    QString title() const;
    QString text() const;
    // The answer buttons shown, left to right.
    std::vector<Button*> shownButtons() const;
    // The button that answers the code; null for None and unknown codes.
    Button* buttonOf(MessageBoxAnswer answer) const;

    QSize sizeHint() const override;
    QRect dragArea() const override;

    Label* titleLabel = nullptr;
    Label* textLabel = nullptr;
    Button* closeButton = nullptr;
    Button* okButton = nullptr;
    Button* yesButton = nullptr;
    Button* noButton = nullptr;
    Button* cancelButton = nullptr;
    Button* tryAgainButton = nullptr;
    Button* retryButton = nullptr;
    Button* continueButton = nullptr;

protected:
    // The answer buttons of a kind, left to right, and the gap between them.
    virtual std::vector<Button*> buttonsOfKind(MessageBoxKind kind) const;
    virtual int buttonGap() const { return 10; }
    virtual int buttonRowY() const { return m_wide ? 222 : 192; }
    virtual void createLabels();
    virtual void createButtons();
    // The captions of the answer buttons in the order ok, yes, no, cancel, continue, try again, retry.
    virtual std::vector<const char*> captions() const;
    void buildBackground(int width, int height);
    // The title and the text from kBoxTextLeft to the right edge.
    void makeLabels(int right, int textHeight);
    void fitText();

    void paintEvent(QPaintEvent* event) override;

    QPixmap m_background;
    MessageBoxKind m_kind = MessageBoxKind::Ok;
    bool m_wide = false;
    int m_grown = 0; // pixels the box grew by for a long text
};

// Text and a single "Ok"; no title.
class SimpleMessageWindow : public MessageWindow {
    Q_OBJECT
public:
    SimpleMessageWindow(QWidget* parent, MessageBoxKind kind);
    void setTitle(const QString& title) override;
    void layoutWidgets(MessageBoxKind kind) override;
};

// The variant with "Always" and "Never" and a check box under the text.
class MessageCheckWindow : public MessageWindow {
    Q_OBJECT
public:
    MessageCheckWindow(QWidget* parent, MessageBoxKind kind);
    ~MessageCheckWindow() override;

    void setChecked(bool checked);
    bool isChecked() const;
    CheckBox* checkBox() const { return m_checkBox; }

protected:
    std::vector<Button*> buttonsOfKind(MessageBoxKind kind) const override;
    int buttonGap() const override { return 20; }
    int buttonRowY() const override { return 192; }
    void createButtons() override;
    std::vector<const char*> captions() const override;

private:
    CheckBox* m_checkBox = nullptr;
};
