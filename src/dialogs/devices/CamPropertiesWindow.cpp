#include "dialogs/devices/CamPropertiesWindow.h"

#include "core/text/ImageHelpers.h"
#include "dialogs/common/DialogButtons.h"
#include "dialogs/common/DialogCodes.h"
#include "dialogs/devices/DeviceDialogStyle.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/StyledComboBoxes.h"
#include "ui/kit/TextStyle.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

QComboBox* propertiesCombo(QWidget* window, const QRect& geometry)
{
    QComboBox* combo = createComboBox(window, false);
    combo->setGeometry(geometry);
    combo->setFont(devices_style::arialFont(9, false));
    return combo;
}

// A rate as the note shows it: whole rates without decimals ("30"), others with two ("29.97").
QString rateText(double fps)
{
    const bool whole = std::abs(fps - std::round(fps)) < 0.005;
    return QString::number(fps, 'f', whole ? 0 : 2);
}

} // namespace

CamPropertiesWindow::CamPropertiesWindow(QWidget* parent) : CustomDialog(parent)
{
    QImage face = buildCustomWindowBackground(317, 222, 45).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&face);
        painter.drawImage(40, 74, styleWindowTitle.renderText(tr("CAM PROPERTIES")));
        const QImage size = styleFieldLabel.renderText(tr("Size"));
        painter.drawImage(110 - size.width(), 100, size);
        const QImage space = styleFieldLabel.renderText(tr("Color Space"));
        painter.drawImage(110 - space.width(), 124, space);
    }
    m_background = QPixmap::fromImage(face);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, 317, 222);
    createDesktopHandler()->fitWidget(this, nullptr);

    m_close = devices_style::makeCloseButton(this, 262, 37);
    m_save = makeScaledButton(this, kGreenButtonPictures, QRect(160, 157, 100, 26));
    devices_style::captionAccept(m_save, tr("SAVE"));
    m_cancel = makeScaledButton(this, kRedButtonPictures, QRect(55, 157, 100, 26));
    devices_style::captionCancel(m_cancel, tr("CANCEL"));
    m_colorSpaces = propertiesCombo(this, QRect(120, 120, 128, 20));
    m_sizes = propertiesCombo(this, QRect(120, 95, 128, 20));
    m_rateNote = new QLabel(this);
    m_rateNote->setGeometry(30, 141, 257, 15);
    m_rateNote->setAlignment(Qt::AlignCenter);
    m_rateNote->setFont(devices_style::arialFont(9, false));
    m_rateNote->setStyleSheet("color: #e0b040; background: transparent;");
    m_rateNote->hide();
    connect(m_colorSpaces, qOverload<int>(&QComboBox::activated), this, &CamPropertiesWindow::comboVideoFormatChanged);
    connect(m_sizes, qOverload<int>(&QComboBox::activated), this, &CamPropertiesWindow::comboMediaTypeChanged);
    m_close->setClickedHandler(&m_closeHandler);
    m_save->setClickedHandler(&m_saveHandler);
    m_cancel->setClickedHandler(&m_cancelHandler);
}

CamPropertiesWindow::~CamPropertiesWindow()
{
    m_close->setClickedHandler(nullptr);
    m_save->setClickedHandler(nullptr);
    m_cancel->setClickedHandler(nullptr);
}

void CamPropertiesWindow::setMediaTypes(const std::vector<MediaTypePtr>& types, const MediaTypePtr& current)
{
    m_groups.set(types, current);
    m_groups.fillCombos(m_colorSpaces, m_sizes);
    updateRateNote();
}

void CamPropertiesWindow::setWantedFrameRate(double fps)
{
    m_wantedFps = fps;
    updateRateNote();
}

void CamPropertiesWindow::updateRateNote()
{
    const MediaTypePtr chosen = m_groups.selected();
    const double rate = chosen ? frameRateOf(*chosen) : 0.0;
    if (m_wantedFps <= 0.0 || rate <= 0.0 || isFrameRate(rate, m_wantedFps)) {
        m_rateNote->hide();
        return;
    }
    m_rateNote->setText(tr("The camera gives %1 fps, the quality %2 fps").arg(rateText(rate), rateText(m_wantedFps)));
    m_rateNote->show();
}

void CamPropertiesWindow::comboVideoFormatChanged(int index)
{
    m_groups.chooseGroup(index);
    if (index < 0)
        m_sizes->clear();
    else
        m_groups.fillTypeCombo(m_sizes);
    updateRateNote();
}

void CamPropertiesWindow::comboMediaTypeChanged(int index)
{
    m_groups.chooseType(index);
    updateRateNote();
}

void CamPropertiesWindow::onCloseClicked()
{
    done(DialogClosed);
}

void CamPropertiesWindow::onSaveClicked()
{
    done(DialogAccepted);
}

void CamPropertiesWindow::onCancelClicked()
{
    done(DialogCancelled);
}

void CamPropertiesWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
}
