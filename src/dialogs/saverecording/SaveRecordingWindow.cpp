#include "dialogs/saverecording/SaveRecordingWindow.h"

#include "dialogs/common/DialogButtons.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Edit.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/TextStyle.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr const char kBackground[] = ":/res/transp/SaveRecordingWindow/background.png";

} // namespace

SaveRecordingWindow::SaveRecordingWindow(QWidget* parent) : CustomDialog(parent)
{
    buildBackground();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, m_background.width(), m_background.height());
    createDesktopHandler()->fitWidget(this, nullptr);

    m_deleteButton = makeScaledButton(this, kRedButtonPictures, QRect(40, 148, 168, 26));
    m_deleteButton->setCaptionWithIcon(tr("DELETE RECORDING"), &styleIconButtonCaptionLarge,
                                       &styleIconButtonCaptionGrey, ":/res/transp/Icon/cross_red.png",
                                       ":/res/transp/Icon/cross_red.png");

    m_saveButton = makeScaledButton(this, kGreenButtonPictures, QRect(218, 148, 162, 26));
    m_saveButton->setCaptionWithIcon(tr("SAVE RECORDING"), &styleIconButtonCaptionLarge, &styleIconButtonCaptionGrey,
                                     ":/res/transp/Icon/mark_green.png", ":/res/transp/Icon/mark_green_d.png");
    m_saveButton->setEnabled(false);

    m_nameEdit = new Edit(this);
    QFont font("Arial");
    font.setPixelSize(14);
    font.setBold(true);
    m_nameEdit->setFont(font);
    m_nameEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameEdit->setGeometry(43, 88, 329, 28);
    connect(m_nameEdit, &QLineEdit::textChanged, this, &SaveRecordingWindow::onTextChanged);
    m_nameEdit->setFocus(Qt::ActiveWindowFocusReason);
}

SaveRecordingWindow::~SaveRecordingWindow() = default; // the controls are children; the handlers are the controller's

void SaveRecordingWindow::buildBackground()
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
    painter.end();
    m_background = QPixmap::fromImage(face);
}

void SaveRecordingWindow::done(int code)
{
    m_answer = code;
    CustomDialog::done(code);
}

void SaveRecordingWindow::reject()
{
    done(SaveRecordingClosed);
}

void SaveRecordingWindow::onTextChanged(const QString& text)
{
    m_saveButton->setEnabled(!text.isEmpty());
}

void SaveRecordingWindow::keyPressEvent(QKeyEvent* event)
{
    // The dialog's own key handling is left out, so Escape never rejects it.
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        m_deleteButton->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (!m_nameEdit->text().isEmpty())
            done(KeepRecording);
        return;
    default:
        event->ignore();
        return;
    }
}

void SaveRecordingWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}

void SaveRecordingWindow::showEvent(QShowEvent* event)
{
    CustomDialog::showEvent(event);
    activateWindow();
}

void SaveRecordingWindow::hideEvent(QHideEvent*) {}
