#include "ui/kit/SuggestionPopup.h"

#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/MessageBoxFade.h"
#include "ui/kit/MessageBoxWindows.h"

namespace {

BoxFade* g_fade = nullptr; // the popup that fades now

} // namespace

SuggestionWindow::SuggestionWindow(int kind, QWidget* parent, int) : CustomDialog(parent), m_kind(kind)
{
    m_background = warningBoxBackground(396, 246);
    setUpBoxWindow(this, m_background, Qt::CustomizeWindowHint);

    const QColor grey(0x99, 0x99, 0x99);
    const int textWidth = 370 - kBoxTextLeft;
    titleLabel = makeBoxLabel(this, QRect(kBoxTextLeft, 84, textWidth, 27), 12, true, grey);
    textLabel = makeBoxLabel(this, QRect(kBoxTextLeft, 106, textWidth, 59), 12, false, grey);

    closeButton = makeCloseButton(this, 340);
    okButton = makeAnswerButton(this, tr("Ok"));
    okButton->move(width() / 2 - okButton->width() / 2, 188);
    okButton->show();

    const bool captioned = kind == QualitySuggestion || kind == MemoryWarning;
    m_checkBox = makeBoxCheckBox(this, kBoxTextLeft, 164, captioned ? tr("Don't show me any more quality suggestions") : QString());
}

SuggestionWindow::~SuggestionWindow()
{
    if (g_fade && g_fade->target() == this) {
        delete g_fade;
        g_fade = nullptr;
    }
}

void SuggestionWindow::setTitle(const QString& title)
{
    titleLabel->setText(title);
}

void SuggestionWindow::setText(const QString& text)
{
    textLabel->setText(text);
}

QString SuggestionWindow::title() const
{
    return titleLabel->text();
}

QString SuggestionWindow::text() const
{
    return textLabel->text();
}

void SuggestionWindow::setDontShowAgain(bool on)
{
    m_checkBox->setChecked(on);
}

bool SuggestionWindow::isDontShowAgain() const
{
    return m_checkBox && m_checkBox->isChecked();
}

void SuggestionWindow::startFade(int delayMs)
{
    delete g_fade;
    g_fade = nullptr;
    if (delayMs > 0)
        g_fade = new BoxFade(this, delayMs, [this] { closeButton->click(); });
}

void SuggestionWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}
