#include "dialogs/login/LoginWindow.h"

#include "core/HandledEvent.h"
#include "core/text/ImageHelpers.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Edit.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/TextStyle.h"

#include <QLabel>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int kWidth = 396;
constexpr int kHeight = 276;
constexpr int kBackgroundExtra = 64;
constexpr int kLabelRightEdge = 130;
constexpr int kFieldFrameBorder = 6;

// A button of the window from its four pictures: normal, hover, pressed, disabled.
Button* makeButton(QWidget* window, const char* const (&pictures)[4])
{
    auto* button = new Button(window);
    button->setImages(pictures[0], pictures[1], pictures[2], pictures[3]);
    return button;
}

// The 81 x 20 coloured buttons: pictures nine-sliced to that size.
Button* makeWideButton(QWidget* window, const char* const (&pictures)[4], int x, int y)
{
    Button* button = makeButton(window, pictures);
    button->setGeometryScaled(x, y, 81, 20);
    return button;
}

// LOGIN and CANCEL: the icon left of the caption, the same in the disabled picture.
void setIconCaption(Button* button, const QString& caption, const QString& icon)
{
    button->setCaptionWithIcon(caption, &styleIconButtonCaption, &styleIconButtonCaption, icon, icon);
}

constexpr const char* kBlueButton[] = {
    ":/res/transp/button/button_blue_20h/normal.png", ":/res/transp/button/button_blue_20h/hight.png",
    ":/res/transp/button/button_blue_20h/pressed.png", ":/res/transp/button/button_blue_20h/disabled.png"};
constexpr const char* kGreenButton[] = {
    ":/res/transp/button/button_green_20h/normal.png", ":/res/transp/button/button_green_20h/hight.png",
    ":/res/transp/button/button_green_20h/pressed.png", ":/res/transp/button/button_green_20h/disabled.png"};
constexpr const char* kRedButton[] = {
    ":/res/transp/button/button_red_20h/normal.png", ":/res/transp/button/button_red_20h/hight.png",
    ":/res/transp/button/button_red_20h/pressed.png", ":/res/transp/button/button_red_20h/disabled.png"};
constexpr const char* kGreyButton[] = {":/res/transp/button/button.png", ":/res/transp/button/button_h.png",
                                       ":/res/transp/button/button_p.png", ":/res/transp/button/button_d.png"};

} // namespace

LoginWindow::LoginWindow(QWidget* parent) : TopLevelWindow(parent)
{
    buildBackground();
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, m_background.width(), m_background.height());
    // Of one size: a tiling window manager floats it rather than stretching it over a tile.
    setFixedSize(m_background.size());
    createDesktopHandler()->fitWidget(this, nullptr);

    QFont font("Arial");
    font.setPixelSize(10);
    font.setBold(true);
    m_userNameEdit = new Edit(this);
    m_userNameEdit->setFont(font);
    m_userNameEdit->setGeometry(138, 76, 148, 17);
    m_passwordEdit = new Edit(this);
    m_passwordEdit->setFont(font);
    m_passwordEdit->setGeometry(138, 101, 148, 16);
    m_passwordEdit->setEchoMode(QLineEdit::Password);

    m_closeButton = makeCloseButton(this, 340);

    m_registerButton = makeWideButton(this, kBlueButton, 277, 217);
    m_registerButton->setCaption(tr("REGISTER"), &styleIconButtonCaption, &styleIconButtonCaption);

    m_forgotButton = makeButton(this, kGreyButton);
    m_forgotButton->move(296, 98);
    m_forgotButton->setCaption(tr("FORGOT?"), &styleButtonCaption, &styleButtonCaption);

    m_loginButton = makeWideButton(this, kGreenButton, 226, 152);
    setIconCaption(m_loginButton, tr("LOGIN"), ":/res/transp/Icon/mark_norm.png");

    m_cancelButton = makeWideButton(this, kRedButton, 135, 152);
    setIconCaption(m_cancelButton, tr("CANCEL"), ":/res/transp/Icon/cross_norm.png");

    m_rememberBox = makeBoxCheckBox(this, 135, 123, tr("Remember me"));
    // Between the box and LOGIN, in the box's column.
    m_rememberNote = new QLabel(this);
    m_rememberNote->setGeometry(135, 138, 250, 13);
    QFont noteFont = m_rememberNote->font();
    noteFont.setPixelSize(10);
    m_rememberNote->setFont(noteFont);
    m_rememberNote->setStyleSheet(QStringLiteral("color: #f0a030; background: transparent;"));
    m_rememberNote->hide();

    setWindowTitle("Strevix");
    setWindowIconText("Strevix");
    setWindowIcon(QIcon(":/res/transp/mds.png"));
}

void LoginWindow::setRememberNote(const QString& text)
{
    m_rememberNote->setText(text);
    m_rememberNote->setVisible(!text.isEmpty());
}

LoginWindow::~LoginWindow() = default; // the controls are children; the handlers are the controller's

void LoginWindow::buildBackground()
{
    QImage face = buildCustomWindowBackground(kWidth, kHeight, kBackgroundExtra);
    QPainter painter(&face);
    const auto labelRightAligned = [&](const QString& text, int top) {
        const QImage label = styleFieldLabel.renderText(text);
        painter.drawImage(kLabelRightEdge - label.width(), top, label);
    };
    labelRightAligned(tr("Username"), 78);
    labelRightAligned(tr("Password"), 103);

    const QImage frame = scaleNineSlice(QImage(":/res/transp/preferences_wnd/hotkeys_edit.png"), 150, 18,
                                        kFieldFrameBorder, kFieldFrameBorder, kFieldFrameBorder, kFieldFrameBorder);
    painter.drawImage(136, 75, frame);
    painter.drawImage(136, 99, frame);

    painter.drawImage(40, 194, styleWindowTitle.renderText(tr("No Zelmora account?")));
    painter.drawImage(40, 212, styleFieldLabel.renderText(tr("Register now and broadcast live")));
    painter.drawImage(40, 230, styleFieldLabel.renderText(tr("in a click!")));
    painter.end();
    m_background = QPixmap::fromImage(face);
}

void LoginWindow::keyPressEvent(QKeyEvent* event)
{
    HandledEvent* handler = event->key() == Qt::Key_Return   ? m_returnKey
                            : event->key() == Qt::Key_Escape ? m_escapeKey
                                                             : nullptr;
    if (handler) {
        handler->invoke();
        event->accept();
        return;
    }
    TopLevelWindow::keyPressEvent(event);
}

void LoginWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}
