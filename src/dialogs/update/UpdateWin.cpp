#include "dialogs/update/UpdateWin.h"

#include "core/QuestionCodes.h"
#include "ui/kit/Button.h"
#include "ui/kit/Label.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/WebView.h"

#include <QImage>
#include <QMoveEvent>
#include <QPainter>

namespace {

constexpr int kNotesLeft = 40;
constexpr int kNotesTop = 170;
constexpr int kNotesWidth = 475;
constexpr int kNotesHeight = 240;

QPixmap updateBackground()
{
    QImage face(":/res/transp/updateBox.png");
    face = face.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&face);
    painter.drawImage(38, 38, styleLargeTitle.renderText(UpdateWin::tr("STREVIX UPDATE")));
    painter.end();
    return QPixmap::fromImage(face);
}

Button* makeUpdateAnswerButton(QWidget* box, const QString& caption, int x)
{
    auto* button = new Button(box);
    button->setImages(":/res/transp/button/button_hl/normal.png", ":/res/transp/button/button_hl/hight.png",
                      ":/res/transp/button/button_hl/pressed.png", ":/res/transp/button/button_hl/disabled.png");
    button->setGeometryScaled(x, 440, 128, 20);
    button->setCaption(caption, &styleButtonCaption, &styleButtonCaption);
    button->hide();
    return button;
}

} // namespace

UpdateWin::UpdateWin(QWidget* parent, bool threeButtons, const QUrl& notesUrl)
    : CustomDialog(parent), m_background(updateBackground()), m_threeButtons(threeButtons)
{
    setUpBoxWindow(this, m_background, Qt::CustomizeWindowHint);
    setWindowTitle("Strevix");

    const QColor white(255, 255, 255);
    const QColor grey(0x99, 0x99, 0x99);
    m_headline = makeBoxLabel(this, QRect(40, 68, 270, 24), 12, true, white);
    m_headline->setText(tr("A new version of Strevix is available!"));
    m_notesCaption = makeBoxLabel(this, QRect(40, 150, 170, 24), 12, true, white);
    m_notesCaption->setText(tr("Release Notes:"));
    m_caption = makeBoxLabel(this, QRect(40, 88, 470, 24), 12, false, grey);
    m_details = makeBoxLabel(this, QRect(40, 110, 270, 24), 12, false, grey);
    // The manifest's texts come from outside: shown as they are, never as rich text.
    for (Label* label : {m_headline, m_notesCaption, m_caption, m_details})
        label->setTextFormat(Qt::PlainText);

    m_close = makeCloseButton(this, 500);
    m_install = makeUpdateAnswerButton(this, tr("Install Update"), 390);
    m_remind = makeUpdateAnswerButton(this, tr("Remind Me Later"), 250);
    m_skip = makeUpdateAnswerButton(this, tr("Skip This Version"), 110);

    m_notes = WebView::create(nullptr);
    m_notes->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    placeNotes();
    if (notesUrl.isValid())
        m_notes->load(notesUrl);
}

UpdateWin::~UpdateWin()
{
    delete m_notes;
}

void UpdateWin::setCaptionText(const QString& text)
{
    m_caption->setText(text);
}

void UpdateWin::setDetailsText(const QString& text)
{
    m_details->setText(text);
}

void UpdateWin::setButtonsMode(bool threeButtons)
{
    m_threeButtons = threeButtons;
    m_install->hide();
    m_skip->hide();
    m_remind->hide();
    m_install->show();
    if (m_threeButtons) {
        m_skip->show();
        m_remind->show();
    }
}

void UpdateWin::reject()
{
    done(static_cast<int>(UpdateBoxAnswer::Closed));
}

void UpdateWin::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}

void UpdateWin::placeNotes()
{
    m_notes->setGeometry(x() + kNotesLeft, y() + kNotesTop, kNotesWidth, kNotesHeight);
}

void UpdateWin::moveEvent(QMoveEvent* event)
{
    CustomDialog::moveEvent(event);
    placeNotes();
}

void UpdateWin::showEvent(QShowEvent* event)
{
    CustomDialog::showEvent(event);
    placeNotes();
    m_notes->show();
    m_notes->raise();
}

void UpdateWin::hideEvent(QHideEvent* event)
{
    m_notes->hide();
    CustomDialog::hideEvent(event);
}
