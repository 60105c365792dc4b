#include "dialogs/saverecording/SaveRecordingWindow.h"

#include "dialogs/common/DialogButtons.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Edit.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/WindowStacking.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>

namespace {

constexpr const char kBackground[] = ":/res/transp/SaveRecordingWindow/background.png";
// The name field's place; the frame drawn around it shows the field before anything is typed.
constexpr QRect kNameField(43, 88, 329, 28);
// SAVE RECORDING's caption while there is no name: grey, but readable on the dimmed green face.
const TextStyle kWaitingCaption(11, QStringLiteral("Arial"), false, true, true, 0xFFB4BAB4u, 0xFF000000u, false, 0, 0);
// The request for a name after a save without one: amber, where the note under the field was.
const TextStyle kNameWanted(11, QStringLiteral("Arial"), false, true, true, 0xFFFFB040u, 0xFF000000u, false, 0, 0);

} // namespace

SaveRecordingWindow::SaveRecordingWindow(QWidget* parent) : CustomDialog(parent)
{
    m_background = buildBackground(false);
    m_backgroundAskingForName = buildBackground(true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, m_background.width(), m_background.height());
    createDesktopHandler()->fitWidget(this, nullptr);
    // The question blocks every other window while it is up: it stays over the windows shown
    // after it (the panel coming back after the show, a box over it).
    keepOverLaterWindows(this);

    m_deleteButton = makeScaledButton(this, kRedButtonPictures, QRect(40, 148, 168, 26));
    m_deleteButton->setCaptionWithIcon(tr("DELETE RECORDING"), &styleIconButtonCaptionLarge,
                                       &styleIconButtonCaptionGrey, ":/res/transp/Icon/cross_red.png",
                                       ":/res/transp/Icon/cross_red.png");

    m_saveButton = makeScaledButton(this, kGreenButtonPictures, QRect(218, 148, 162, 26));
    m_saveButton->setCaptionWithIcon(tr("SAVE RECORDING"), &styleIconButtonCaptionLarge, &kWaitingCaption,
                                     ":/res/transp/Icon/mark_green.png", ":/res/transp/Icon/mark_green_d.png");
    m_saveButton->setEnabled(false);
    m_saveButton->installEventFilter(this);

    m_nameEdit = new Edit(this);
    QFont font("Arial");
    font.setPixelSize(14);
    font.setBold(true);
    m_nameEdit->setFont(font);
    m_nameEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameEdit->setGeometry(kNameField);
    connect(m_nameEdit, &QLineEdit::textChanged, this, &SaveRecordingWindow::onTextChanged);
    m_nameEdit->setFocus(Qt::ActiveWindowFocusReason);
}

SaveRecordingWindow::~SaveRecordingWindow() = default; // the controls are children; the handlers are the controller's

QPixmap SaveRecordingWindow::buildBackground(bool askingForName) const
{
    QImage face(kBackground);
    if (face.isNull()) {
        face = QImage(420, 200, QImage::Format_ARGB32_Premultiplied);
        face.fill(Qt::transparent);
    }
    face = face.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&face);
    painter.drawImage(32, 34, styleSmallWhiteLabel.renderText(tr("SAVE YOUR RECORDING")));
    painter.drawImage(42, 68, stylePromptLabel.renderText(tr("Name your recording to save:")));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 136, 146), 1));
    painter.setBrush(QColor(10, 12, 16));
    painter.drawRoundedRect(QRectF(kNameField).adjusted(-2.5, -2.5, 2.5, 2.5), 3, 3);
    if (askingForName)
        painter.drawImage(42, 124, kNameWanted.renderText(tr("Type a name first: the recording is saved under it.")));
    else // what DELETE RECORDING deletes: the recording on the service, not the file of this computer
        painter.drawImage(42, 124, styleFieldLabel.renderText(tr("Delete removes the service's copy; your own file stays.")));
    painter.end();
    return QPixmap::fromImage(face);
}

bool SaveRecordingWindow::hasName() const
{
    return !m_nameEdit->text().trimmed().isEmpty();
}

void SaveRecordingWindow::askForName()
{
    m_askingForName = true;
    m_nameEdit->setFocus(Qt::OtherFocusReason);
    update();
}

void SaveRecordingWindow::done(int code)
{
    m_answer = code;
    CustomDialog::done(code);
}

void SaveRecordingWindow::reject()
{
    end(SaveRecordingAnswer::Closed);
}

void SaveRecordingWindow::onTextChanged(const QString&)
{
    m_saveButton->setEnabled(hasName());
    // The request stays until a name is there.
    if (m_askingForName && hasName()) {
        m_askingForName = false;
        update();
    }
}

void SaveRecordingWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window as the window system's close does: the recording is kept, under
    // the name typed so far if any (deleting always asks first, through DELETE RECORDING).
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (hasName())
            end(SaveRecordingAnswer::Keep);
        else
            askForName();
        return;
    default:
        event->ignore();
        return;
    }
}

bool SaveRecordingWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the waiting SAVE RECORDING, which takes no click itself: the window asks for
    // the name.
    if (watched == m_saveButton && event->type() == QEvent::MouseButtonPress && !m_saveButton->isEnabled()) {
        askForName();
        return true;
    }
    return CustomDialog::eventFilter(watched, event);
}

void SaveRecordingWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_askingForName ? m_backgroundAskingForName : m_background);
}

void SaveRecordingWindow::showEvent(QShowEvent* event)
{
    CustomDialog::showEvent(event);
    raise();
    activateWindow();
}
