#include "ui/kit/MessageBoxWindows.h"

#include "core/text/ImageHelpers.h"
#include "os/SystemHelpers.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Label.h"
#include "ui/kit/MessageBoxFade.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/WindowStacking.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// The box that fades now; one at a time.
BoxFade* g_fade = nullptr;

using A = MessageBoxAnswer;

// The answer buttons of each kind, left to right, by kind number. Kind 6 and above show "Ok"
// alone in a plain box; the check box gives kind 6 four answers of its own.
const std::vector<A>& answersOfKind(MessageBoxKind kind)
{
    static const std::vector<A> table[] = {
        {A::Cancel, A::TryAgain, A::Continue}, // 0
        {A::Cancel, A::TryAgain, A::Continue}, // 1
        {A::Ok, A::Cancel},                    // 2
        {A::Retry, A::Cancel},                 // 3
        {A::Yes, A::No},                       // 4
        {A::Yes, A::No, A::Cancel},            // 5
        {A::Ok},                               // 6 and above
    };
    const int number = static_cast<int>(kind);
    return table[number < 0 ? 0 : std::min(number, 6)];
}

const std::vector<A> kCheckQuestionAnswers = {A::Yes, A::No, A::Cancel, A::Continue};

constexpr char kCheckCaption[] = QT_TRANSLATE_NOOP("MessageCheckWindow", "Always switch to Windows Basic");

} // namespace

QPixmap warningBoxBackground(int width, int height)
{
    QImage background = buildCustomWindowBackground(width, height, 34);
    {
        QPainter painter(&background);
        painter.drawImage(kBoxSignLeft, kBoxSignTop, loadPicture(":/res/transp/Icon/Warning.png"));
    }
    return QPixmap::fromImage(background);
}

void setUpBoxWindow(QWidget* box, const QPixmap& background, Qt::WindowFlags extraFlags)
{
    // On a Wayland desktop the panel and the control bar bypass the manager of Xwayland's
    // windows, which keeps every window it manages under them: there a box bypasses it too, so
    // that it stacks over them by the order the program shows and raises its windows
    // (keepOverLaterWindows), and as a plain window, the kind such a manager gives the keyboard.
    const Qt::WindowFlags kind = os::isWaylandSession() ? Qt::Window : Qt::Tool;
    box->setWindowFlags(placedByProgram(kind | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | extraFlags));
    box->setAttribute(Qt::WA_TranslucentBackground);
    box->setGeometry(0, 0, background.width(), background.height());
    createDesktopHandler()->fitWidget(box, nullptr);
}

void paintBoxBackground(QWidget* box, QPaintEvent* event, const QPixmap& background)
{
    const QRect area = event->rect();
    // A 10 x 18 request comes from the caret of a text field above the box; the box keeps its
    // picture.
    if (area.width() == 10 && area.height() == 18)
        return;
    QPainter painter(box);
    painter.drawPixmap(area, background, area);
}

Label* makeBoxLabel(QWidget* box, const QRect& geometry, int pixelSize, bool bold, const QColor& colour)
{
    auto* label = new Label(box);
    label->setGeometry(geometry);
    QFont font("Arial");
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    label->setPalette(palette);
    return label;
}

Button* makeCloseButton(QWidget* box, int x)
{
    auto* button = new Button(box);
    button->setImages(":/res/transp/close.png", ":/res/transp/close_h.png", ":/res/transp/close_p.png",
                      ":/res/transp/close_d.png");
    button->setGeometryScaled(x, 35, button->width(), button->height());
    button->show();
    return button;
}

Button* makeAnswerButton(QWidget* box, const QString& caption)
{
    auto* button = new Button(box);
    button->setImages(":/res/transp/button/button.png", ":/res/transp/button/button_h.png",
                      ":/res/transp/button/button_p.png", ":/res/transp/button/button_d.png");
    button->setCaption(caption, &styleButtonCaptionLarge);
    button->hide();
    return button;
}

CheckBox* makeBoxCheckBox(QWidget* box, int x, int y, const QString& caption)
{
    auto* check = new CheckBox(box);
    check->move(x, y);
    check->setImages(":/res/transp/button/check_box/check_box_C.png", ":/res/transp/button/check_box/check_box_C_H.png",
                     ":/res/transp/button/check_box/check_box_C_D.png", ":/res/transp/button/check_box/check_box_U.png",
                     ":/res/transp/button/check_box/check_box_U_H.png",
                     ":/res/transp/button/check_box/check_box_U_D.png");
    if (!caption.isEmpty())
        check->setCaption(caption, styleCheckCaption);
    check->show();
    return check;
}

MessageWindow::MessageWindow(QWidget* parent, MessageBoxKind kind, bool wide) : CustomDialog(parent), m_kind(kind), m_wide(wide)
{
    keepOverLaterWindows(this);
    if (wide)
        buildBackground(628, 276);
    else
        buildBackground(396, 246);
}

void MessageWindow::buildBackground(int width, int height)
{
    m_background = warningBoxBackground(width, height);
    setUpBoxWindow(this, m_background);
}

MessageWindow::~MessageWindow()
{
    if (g_fade && g_fade->target() == this) {
        delete g_fade;
        g_fade = nullptr;
    }
    // The labels and buttons are children: they go with the window.
}

void MessageWindow::buildUi()
{
    createLabels();
    createButtons();
}

void MessageWindow::makeLabels(int right, int textHeight)
{
    delete titleLabel;
    delete textLabel;
    const int width = right - kBoxTextLeft;
    titleLabel = makeBoxLabel(this, QRect(kBoxTextLeft, 84, width, 27), 16, true, Qt::white);
    textLabel = makeBoxLabel(this, QRect(kBoxTextLeft, 111, width, textHeight), 12, false, Qt::white);
    textLabel->setWordWrap(true);
}

void MessageWindow::createLabels()
{
    if (m_wide)
        makeLabels(570, 92);
    else
        makeLabels(370, 59);
}

std::vector<const char*> MessageWindow::captions() const
{
    return {QT_TR_NOOP("Ok"),       QT_TR_NOOP("Yes"),       QT_TR_NOOP("No"),   QT_TR_NOOP("Cancel"),
            QT_TR_NOOP("Continue"), QT_TR_NOOP("Try Again"), QT_TR_NOOP("Retry")};
}

void MessageWindow::createButtons()
{
    closeButton = makeCloseButton(this, m_wide ? 570 : 340);
    Button** const answers[] = {&okButton,       &yesButton,      &noButton,   &cancelButton,
                                &continueButton, &tryAgainButton, &retryButton};
    const std::vector<const char*> texts = captions();
    for (std::size_t i = 0; i < std::size(answers); ++i)
        *answers[i] = makeAnswerButton(this, tr(texts[i]));
}

void MessageWindow::setTitle(const QString& title)
{
    if (titleLabel)
        titleLabel->setText(title);
}

void MessageWindow::setText(const QString& text)
{
    if (!textLabel)
        return;
    textLabel->setText(text);
    fitText();
}

void MessageWindow::fitText()
{
    // The text wraps at its label's width; lines taller than the label make the box grow by the
    // difference, and what lies under the text (the check box, the answer row) moves down with it.
    const int grow = textLabel->heightForWidth(textLabel->width()) - textLabel->height();
    if (grow <= 0)
        return;
    textLabel->resize(textLabel->width(), textLabel->height() + grow);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != textLabel && child->y() > textLabel->y())
            child->move(child->x(), child->y() + grow);
    }
    m_grown += grow;
    m_background = warningBoxBackground(width(), height() + grow);
    resize(m_background.size());
    createDesktopHandler()->fitWidget(this, nullptr);
}

QString MessageWindow::title() const
{
    return titleLabel ? titleLabel->text() : QString();
}

QString MessageWindow::text() const
{
    return textLabel ? textLabel->text() : QString();
}

Button* MessageWindow::buttonOf(MessageBoxAnswer answer) const
{
    switch (answer) {
    case MessageBoxAnswer::Close:
        return closeButton;
    case MessageBoxAnswer::Ok:
        return okButton;
    case MessageBoxAnswer::Yes:
        return yesButton;
    case MessageBoxAnswer::No:
        return noButton;
    case MessageBoxAnswer::Cancel:
        return cancelButton;
    case MessageBoxAnswer::Continue:
        return continueButton;
    case MessageBoxAnswer::TryAgain:
        return tryAgainButton;
    case MessageBoxAnswer::Retry:
        return retryButton;
    default:
        return nullptr;
    }
}

std::vector<Button*> MessageWindow::buttonsOfKind(MessageBoxKind kind) const
{
    std::vector<Button*> buttons;
    for (MessageBoxAnswer answer : answersOfKind(kind))
        buttons.push_back(buttonOf(answer));
    return buttons;
}

void MessageWindow::layoutWidgets(MessageBoxKind kind)
{
    m_kind = kind;
    for (MessageBoxAnswer answer : kButtonAnswers) {
        // Shown, not visible: a box laid out again before it is on screen hides the old kind too.
        if (Button* button = buttonOf(answer); button && !button->isHidden())
            button->hide();
    }
    const std::vector<Button*> buttons = buttonsOfKind(kind);
    int total = 0;
    for (Button* button : buttons)
        total += button ? button->width() : 0;
    total += buttonGap() * (int(buttons.size()) - 1);
    int x = width() / 2 - total / 2;
    const int y = buttonRowY() + m_grown;
    for (Button* button : buttons) {
        if (!button)
            continue;
        button->setGeometry(x, y, button->width(), button->height());
        if (button->isHidden())
            button->show();
        x += button->width() + buttonGap();
    }
}

std::vector<Button*> MessageWindow::shownButtons() const
{
    std::vector<Button*> shown;
    for (Button* button : buttonsOfKind(m_kind)) {
        if (button && !button->isHidden())
            shown.push_back(button);
    }
    return shown;
}

void MessageWindow::startFade(int delayMs)
{
    delete g_fade;
    g_fade = nullptr;
    if (delayMs > 0)
        g_fade = new BoxFade(this, delayMs, [this] { close(); });
}

QSize MessageWindow::sizeHint() const
{
    return m_background.size();
}

QRect MessageWindow::dragArea() const
{
    return QRect(25, 0, width() - 50, 60);
}

void MessageWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}

SimpleMessageWindow::SimpleMessageWindow(QWidget*, MessageBoxKind) : MessageWindow(nullptr, MessageBoxKind::Ok, false) {}

void SimpleMessageWindow::setTitle(const QString&) {}

void SimpleMessageWindow::layoutWidgets(MessageBoxKind)
{
    MessageWindow::layoutWidgets(MessageBoxKind::Ok);
}

MessageCheckWindow::MessageCheckWindow(QWidget*, MessageBoxKind) : MessageWindow(nullptr, MessageBoxKind::Ok, false) {}

MessageCheckWindow::~MessageCheckWindow() = default;

std::vector<const char*> MessageCheckWindow::captions() const
{
    return {QT_TR_NOOP("Ok"),     QT_TR_NOOP("Yes"),       QT_TR_NOOP("Always"), QT_TR_NOOP("Never"),
            QT_TR_NOOP("No"),     QT_TR_NOOP("Try Again"), QT_TR_NOOP("Retry")};
}

void MessageCheckWindow::createButtons()
{
    MessageWindow::createButtons();
    m_checkBox = makeBoxCheckBox(this, kBoxTextLeft, 168, tr(kCheckCaption));
}

std::vector<Button*> MessageCheckWindow::buttonsOfKind(MessageBoxKind kind) const
{
    if (kind != MessageBoxKind::CheckQuestion)
        return MessageWindow::buttonsOfKind(kind);
    std::vector<Button*> buttons;
    for (MessageBoxAnswer answer : kCheckQuestionAnswers)
        buttons.push_back(buttonOf(answer));
    return buttons;
}

void MessageCheckWindow::setChecked(bool checked)
{
    if (m_checkBox)
        m_checkBox->setChecked(checked);
}

bool MessageCheckWindow::isChecked() const
{
    return m_checkBox && m_checkBox->isChecked();
}
