#include "dialogs/debugsettings/DebugSettingsWindow.h"

#include "core/Log.h"
#include "core/settings/SettingsBase.h"
#include "core/text/ImageHelpers.h"
#include "dialogs/common/DialogButtons.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Edit.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/TextStyle.h"

#include <QImage>
#include <QPainter>

namespace {

constexpr int kDebugWidth = 512;
constexpr int kDebugHeight = 300;
constexpr int kDebugBackgroundExtra = 45;
constexpr int kFrameBorder = 6;

// The label of each edit, its place, and the edit's frame.
struct FieldPlace {
    const char* label;
    QPoint labelAt;
    QRect frame;
};
constexpr FieldPlace kFields[DebugSettingsWindow::FieldCount] = {
    {QT_TRANSLATE_NOOP("DebugSettingsWindow", "Entry point"), {32, 100}, {100, 97, 125, 18}},
    {QT_TRANSLATE_NOOP("DebugSettingsWindow", "Stream name"), {32, 120}, {100, 117, 125, 18}},
    {QT_TRANSLATE_NOOP("DebugSettingsWindow", "User name"), {32, 140}, {100, 137, 125, 18}},
    {QT_TRANSLATE_NOOP("DebugSettingsWindow", "Password"), {32, 160}, {100, 157, 125, 18}},
    {QT_TRANSLATE_NOOP("DebugSettingsWindow", "Frame limit"), {230, 100}, {350, 97, 125, 18}},
    {QT_TRANSLATE_NOOP("DebugSettingsWindow", "Image dump folder"), {230, 120}, {350, 117, 125, 18}},
    {QT_TRANSLATE_NOOP("DebugSettingsWindow", "Drop BM frames"), {230, 140}, {350, 137, 125, 18}},
};

Button* makeCaptionButton(QWidget* window, const char* const (&pictures)[4], int x, int y, const QString& caption,
                          const char* icon)
{
    Button* button = makeScaledButton(window, pictures, QRect(x, y, 100, 26));
    button->setCaptionWithIcon(caption, &styleIconButtonCaptionLarge, &styleIconButtonCaption, icon, icon);
    return button;
}

// A number field's text: a decimal integer, 0 when it is empty or no number.
int numberOf(const Edit* edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

DebugSettingsWindow::DebugSettingsWindow(QWidget* parent, std::shared_ptr<settings::SettingsBase> global)
    : CustomDialog(parent), m_global(std::move(global))
{
    buildBackground();

    QFont font("Arial");
    font.setPixelSize(10);
    font.setBold(true);
    for (int field = 0; field < FieldCount; ++field) {
        auto* edit = new Edit(this);
        edit->setFont(font);
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        edit->setGeometry(kFields[field].frame);
        m_edits[field] = edit;
    }
    m_edits[FrameLimit]->setNumeric(true);
    m_edits[DropBmFrames]->setNumeric(true);
    m_edits[Password]->setEchoMode(QLineEdit::Password);

    m_crashMenuBox = makeBoxCheckBox(this, 32, 180, tr("Show crash menu item"));
    m_restartBox = makeBoxCheckBox(this, 32, 200, tr("Automatically restart on error"));

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, m_background.width(), m_background.height());
    createDesktopHandler()->fitWidget(this, nullptr);

    const int x0 = (m_background.width() - 220) / 2;
    const int y = m_background.height() - 65;
    m_closeButton = makeCloseButton(this, m_background.width() - 54);
    m_closeButton->setClickedHandler(&m_closeClicked);
    m_saveButton = makeCaptionButton(this, kGreenButtonPictures, x0 + 120, y, tr("SAVE"), ":/res/transp/Icon/mark_norm.png");
    m_saveButton->setClickedHandler(&m_saveClicked);
    m_cancelButton = makeCaptionButton(this, kRedButtonPictures, x0, y, tr("CANCEL"), ":/res/transp/Icon/cross_norm.png");
    m_cancelButton->setClickedHandler(&m_cancelClicked);

    load();
}

DebugSettingsWindow::~DebugSettingsWindow()
{
    // The buttons go after this body: they must not run a handler of a window half gone.
    for (Button* button : {m_closeButton, m_saveButton, m_cancelButton})
        button->setClickedHandler(nullptr);
}

void DebugSettingsWindow::buildBackground()
{
    QImage face = buildCustomWindowBackground(kDebugWidth, kDebugHeight, kDebugBackgroundExtra);
    QPainter painter(&face);
    painter.drawImage(32, 80, styleFieldLabel.renderText(tr("Akamai settings:")));
    const QImage frame = QImage(":/res/transp/preferences_wnd/hotkeys_edit.png");
    for (const FieldPlace& place : kFields) {
        painter.drawImage(place.labelAt, styleFieldLabel.renderText(tr(place.label)));
        painter.drawImage(place.frame.topLeft(), scaleNineSlice(frame, place.frame.width(), place.frame.height(),
                                                                kFrameBorder, kFrameBorder, kFrameBorder, kFrameBorder));
    }
    painter.end();
    m_background = QPixmap::fromImage(face);
}

void DebugSettingsWindow::load()
{
    if (!m_global)
        return;
    settings::SettingsBase& global = *m_global;
    m_edits[EntryPoint]->setText(QString::fromStdString(global.getProdE()));
    m_edits[StreamName]->setText(QString::fromStdString(global.getProdS()));
    m_edits[UserName]->setText(QString::fromStdString(global.getProdU()));
    m_edits[Password]->setText(QString::fromStdString(global.getProdP()));
    m_edits[FrameLimit]->setText(QString::number(global.getEncodeOnlyXFrames()));
    m_edits[ImageDumpFolder]->setText(QString::fromStdString(global.getImageDebugFolder()));
    m_edits[DropBmFrames]->setText(QString::number(global.getDropFirstBmFrames()));
    m_crashMenuBox->setChecked(global.getMenucrashitem());
    m_restartBox->setChecked(global.getAutomaticRestartOnError());
}

void DebugSettingsWindow::save()
{
    if (m_global) {
        settings::SettingsBase& global = *m_global;
        global.setProdE(m_edits[EntryPoint]->text().toStdString());
        global.setProdS(m_edits[StreamName]->text().toStdString());
        global.setProdU(m_edits[UserName]->text().toStdString());
        global.setProdP(m_edits[Password]->text().toStdString());
        global.setEncodeOnlyXFrames(numberOf(m_edits[FrameLimit]));
        global.setImageDebugFolder(m_edits[ImageDumpFolder]->text().toStdString());
        global.setDropFirstBmFrames(numberOf(m_edits[DropBmFrames]));
        global.setMenucrashitem(m_crashMenuBox->isChecked());
        global.setAutomaticRestartOnError(m_restartBox->isChecked());
    } else {
        log("DebugSettingsWindow: no settings to save to");
    }
    done(DialogAccepted);
}

void DebugSettingsWindow::cancel()
{
    done(DialogCancelled);
}

void DebugSettingsWindow::closeDialog()
{
    done(DialogClosed);
}

void DebugSettingsWindow::reject()
{
    closeDialog();
}

void DebugSettingsWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}
