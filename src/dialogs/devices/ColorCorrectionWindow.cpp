#include "dialogs/devices/ColorCorrectionWindow.h"

#include "dialogs/devices/DeviceDialogStyle.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Label.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/Slider.h"
#include "ui/kit/TextStyle.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {

const double kHalfPi = std::acos(0.0);

} // namespace

int ColorCorrectionWindow::levelPosition(double factor)
{
    return static_cast<int>(std::trunc(factor * 512 + 0.5));
}

int ColorCorrectionWindow::shiftPosition(double radians)
{
    // Nearest whole degree: 45 degrees stored as 0.785398 is 44.99997 degrees.
    return static_cast<int>(std::lround(radians * 90.0 / kHalfPi));
}

double ColorCorrectionWindow::radiansOf(int degrees)
{
    return degrees * kHalfPi / 90.0;
}

ColorCorrectionWindow::ColorCorrectionWindow(IObserver* observer, bool enabled, double videoLevel, double lumaLevel,
                                             double chromaLevel, double chromaShift, QWidget* parent)
    : CustomDialog(parent), m_observer(observer)
{
    buildBackground();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setGeometry(0, 0, m_background.width(), m_background.height());
    createDesktopHandler()->fitWidget(this, nullptr);

    m_enable = new CheckBox(this);
    m_enable->setImages(":/res/transp/button/check_box/check_box_C.png", ":/res/transp/button/check_box/check_box_C_H.png",
                        ":/res/transp/button/check_box/check_box_C_D.png", ":/res/transp/button/check_box/check_box_U.png",
                        ":/res/transp/button/check_box/check_box_U_H.png",
                        ":/res/transp/button/check_box/check_box_U_D.png");
    m_enable->setCaption(tr("Enable Color Correction"), styleCheckCaption);
    m_enable->move(51, 333);

    const int sliderX[4] = {51, 115, 179, 243};
    const QRect labelGeometry[4] = {{53, 83, 32, 12}, {117, 83, 32, 12}, {181, 83, 32, 12}, {245, 83, 28, 12}};
    for (int i = 0; i < 4; ++i) {
        auto* s = new Slider(Qt::Vertical, this);
        s->setGrooveImage(":/res/transp/vertical_slider_bg.png");
        s->setHandleImages(":/res/transp/vertical_slider_btn_n.png", ":/res/transp/vertical_slider_btn_p.png",
                           ":/res/transp/vertical_slider_btn_h.png", ":/res/transp/vertical_slider_btn_d.png");
        const QImage groove(":/res/transp/vertical_slider_bg.png");
        s->setGeometry(sliderX[i], 95, groove.width(), groove.height());
        if (i < 3) {
            s->setRange(0, 1024);
            s->setValue(512);
            s->setSnap(512, 20);
        } else {
            s->setRange(-180, 180);
            s->setValue(0);
            s->setSnap(0, 6);
        }
        m_sliders[i] = s;
        auto* l = new Label(this);
        l->setGeometry(labelGeometry[i]);
        l->setFont(devices_style::arialFont(9, false));
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        l->setPalette(devices_style::whiteTextPalette(l->palette()));
        m_labels[i] = l;
    }
    m_enable->setStateChangedHandler(&m_enableHandler);
    m_sliders[0]->valueChangedHandler = &m_videoHandler;
    m_sliders[1]->valueChangedHandler = &m_lumaHandler;
    m_sliders[2]->valueChangedHandler = &m_chromaHandler;
    m_sliders[3]->valueChangedHandler = &m_shiftHandler;

    setControlsEnabled(enabled);
    m_enable->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    const double levels[3] = {videoLevel, lumaLevel, chromaLevel};
    for (int i = 0; i < 3; ++i) {
        m_labels[i]->setText(QString("%1").arg(levels[i], 0, 'f', 4));
        m_sliders[i]->setValue(levelPosition(levels[i]));
    }
    const int degrees = shiftPosition(chromaShift);
    m_sliders[3]->setValue(degrees);
    m_labels[3]->setText(QString("%1").arg(degrees));
}

ColorCorrectionWindow::~ColorCorrectionWindow()
{
    m_enable->setStateChangedHandler(nullptr);
    for (Slider* s : m_sliders)
        s->valueChangedHandler = nullptr;
}

void ColorCorrectionWindow::buildBackground()
{
    QImage face = QImage(":/res/transp/ColorCorrectionWnd/ColorCorrectionDlg.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&face);
    painter.drawImage(32, 34, styleSmallWhiteLabel.renderText(tr("COLOR CORRECTION")));
    painter.setFont(devices_style::arialFont(10, false));
    const char* captions[4] = {QT_TR_NOOP("video level"), QT_TR_NOOP("luma level"), QT_TR_NOOP("chroma level"),
                               QT_TR_NOOP("chroma shift")};
    const int x[4] = {30, 94, 160, 222};
    for (int i = 0; i < 4; ++i) {
        painter.setPen(Qt::black);
        painter.drawText(QRect(x[i], 64, 80, 16), Qt::AlignCenter, tr(captions[i]));
        painter.setPen(Qt::white);
        painter.drawText(QRect(x[i], 63, 80, 16), Qt::AlignCenter, tr(captions[i]));
    }
    painter.end();
    m_background = QPixmap::fromImage(face);
}

void ColorCorrectionWindow::setControlsEnabled(bool on)
{
    for (int i = 0; i < 4; ++i) {
        m_sliders[i]->setEnabled(on);
        m_labels[i]->setEnabled(on);
    }
}

void ColorCorrectionWindow::onEnableChanged()
{
    const bool on = m_enable->checkState() == Qt::Checked;
    setControlsEnabled(on);
    if (m_observer)
        m_observer->onEnabledChanged(on);
}

void ColorCorrectionWindow::reportLevel(int which)
{
    const double f = levelOf(m_sliders[which]->value());
    m_labels[which]->setText(QString("%1").arg(f, 0, 'f', 4));
    if (!m_observer)
        return;
    if (which == 0)
        m_observer->onVideoLevelChanged(f);
    else if (which == 1)
        m_observer->onLumaLevelChanged(f);
    else
        m_observer->onChromaLevelChanged(f);
}

void ColorCorrectionWindow::onVideoLevel()
{
    reportLevel(0);
}

void ColorCorrectionWindow::onLumaLevel()
{
    reportLevel(1);
}

void ColorCorrectionWindow::onChromaLevel()
{
    reportLevel(2);
}

void ColorCorrectionWindow::onChromaShift()
{
    const int degrees = m_sliders[3]->value();
    m_labels[3]->setText(QString("%1").arg(degrees));
    if (m_observer)
        m_observer->onChromaShiftChanged(radiansOf(degrees));
}

void ColorCorrectionWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    CustomDialog::keyPressEvent(event);
}

void ColorCorrectionWindow::paintEvent(QPaintEvent* event)
{
    paintBoxBackground(this, event, m_background);
    CustomDialog::paintEvent(event);
}
