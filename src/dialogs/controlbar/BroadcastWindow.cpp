#include "dialogs/controlbar/BroadcastWindow.h"

#include "dialogs/preview/PreviewWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/GroupBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/TextStyle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
const QString kFolder = ":/res/transp/recording_ctls/";
const QSize kTimeBox(130, 20);
// The three small read-outs sit side by side under the clock, each box ending where the next
// begins and the last one two pixels short of STOP, so no box covers another or the button; they
// stop one row above the status picture.
const QRect kExtraBox(163, 48, 67, 19);
const QRect kBitrateBox(230, 48, 70, 19);
const QRect kCpuBox(300, 48, 36, 19);

QFont fixedFont(const QString& family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setFixedPitch(true);
    return font;
}

// A seven-segment face fills its whole em, so a read-out whose font is taller than its box loses
// the top and bottom segments and shows broken digits: step the size down until the widest text
// the read-out shows fits the box whole.
void fitToBox(QFont& font, const QString& widest, const QSize& box)
{
    for (int size = font.pixelSize(); size > 6; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        if (metrics.height() <= box.height() && metrics.horizontalAdvance(widest) <= box.width())
            return;
    }
}

void stemImages(Button* button, const QString& stem)
{
    const QImage normal(kFolder + stem + ".png");
    button->setImages(normal, QImage(kFolder + stem + "_hi.png"), QImage(kFolder + stem + "_p.png"), normal);
}

const TextStyle& captionStyle()
{
    static const TextStyle style(10, "Arial", false, true, true, 0xFFFFFFFFu, 0xFF000000u, true, 1, 1);
    return style;
}
} // namespace

BroadcastWindow::BroadcastWindow(QWidget* parent) : QMainWindow(parent)
{
    m_strip = QPixmap(kFolder + "skin_6btn.png");
    m_skin = QPixmap(kFolder + "skin_2btn.png");
    // Docked where the controller puts it, never tiled over the picture on air.
    setWindowFlags(placedByProgram(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    setAttribute(Qt::WA_TranslucentBackground);
    // The bar floats over the window the user works in and is rarely the active one (never
    // without a window manager); its read-outs' tips show on hover all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect a = screen->availableGeometry();
        setGeometry(a.x(), a.y() + a.height() - kHeight, a.width(), kHeight);
    }
    buildControls();
    m_previewInBar = true;
    m_preview = new PreviewWindow(this);
    m_preview->setGeometry(5, 5, 112, 88);
    setWindowTitle("Strevix Control Bar");
    setWindowIconText("Strevix Control Bar");
    setWindowIcon(QIcon(":/res/transp/mds.png"));
}

BroadcastWindow::~BroadcastWindow()
{
    delete m_group;
}

void BroadcastWindow::buildControls()
{
    const QFont buttonFont = fixedFont("Arial", 12);
    // The hot keys' labels under the captions: light grey, readable on the dark faces and on
    // STOP's red.
    const QColor labelColour(226, 226, 226);
    QFont clockFont = fixedFont(kClockFontFamily, 28);
    if (QFontMetrics(clockFont).height() > 28)
        clockFont.setPixelSize(20);
    fitToBox(clockFont, "100:00:00", kTimeBox);
    QFont readOutFont = fixedFont(kClockFontFamily, 14);
    fitToBox(readOutFont, "-10.25", kExtraBox.size());
    fitToBox(readOutFont, "99999", kBitrateBox.size());
    fitToBox(readOutFont, "100", kCpuBox.size());

    m_time = new Label(this);
    m_time->setText("00:00:00");
    m_time->setGeometry(QRect(QPoint(148, 16), kTimeBox));
    m_time->setFont(clockFont);
    QPalette readOut = m_time->palette();
    for (QPalette::ColorGroup group : {QPalette::Disabled, QPalette::Active, QPalette::Inactive})
        readOut.setColor(group, QPalette::WindowText, Qt::red);
    m_time->setPalette(readOut);
    for (Label** label : {&m_extra, &m_bitrate, &m_cpu}) {
        *label = new Label(this);
        (*label)->setText("0");
        (*label)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        (*label)->setFont(readOutFont);
        (*label)->setPalette(readOut);
    }
    // What each number is: the frames sent per second, the bitrate and the processor's load.
    m_extra->setToolTip(tr("Frames per second on air"));
    m_bitrate->setToolTip(tr("Bitrate on air, in kbit/s"));
    m_cpu->setToolTip(tr("Processor load, in percent"));
    m_status = new Label(this);

    auto dress = [&](Button* button, const QString& caption) {
        if (!caption.isEmpty())
            button->setCaption(tr(caption.toUtf8().constData()), 0, 0, 36, 10, &captionStyle());
        button->setTextColor(labelColour);
        button->setFont(buttonFont);
    };
    auto pictureSize = [](Button* button) { return button->stateImage(0).size(); };

    m_stop = new Button(this);
    stemImages(m_stop, "btn_stop");
    m_stop->setGeometryScaled(338, 9, 84, 77);
    dress(m_stop, QT_TR_NOOP("STOP"));

    m_mixer = new Button(this);
    const QImage mixer(":/res/transp/button/AudioMixer/AudioMixer.png");
    m_mixer->setImages(mixer, QImage(":/res/transp/button/AudioMixer/AudioMixer_h.png"),
                       QImage(":/res/transp/button/AudioMixer/AudioMixer_p.png"), mixer);
    m_mixer->setGeometryScaled(338 + m_stop->width(), 10, 84, 77);
    dress(m_mixer, QT_TR_NOOP("MIXER"));

    const int barWidth = width();
    m_minimize = new Button(this);
    stemImages(m_minimize, "btn_minimize");
    QSize s = pictureSize(m_minimize);
    m_minimize->setGeometryScaled(barWidth - (s.width() + 30), 10, s.width(), s.height());
    dress(m_minimize, QT_TR_NOOP("MINIMIZE"));

    int rightEdge = m_minimize->x();
    auto leftOf = [&](Button* button) {
        const QSize size = pictureSize(button);
        button->setGeometryScaled(rightEdge - size.width(), 10, size.width(), size.height());
        rightEdge = button->x();
    };
    m_zoomIn = new Button(this);
    stemImages(m_zoomIn, "btn_zoom_in");
    leftOf(m_zoomIn);
    dress(m_zoomIn, QT_TR_NOOP("ZOOM IN"));
    m_zoomOut = new Button(this);
    stemImages(m_zoomOut, "btn_zoom_out");
    leftOf(m_zoomOut);
    dress(m_zoomOut, QT_TR_NOOP("ZOOM OUT"));
    m_mix3d = new EmbeddedButton(this);
    stemImages(m_mix3d, "btn_3dmix");
    leftOf(m_mix3d);
    dress(m_mix3d, QT_TR_NOOP("3D MIX"));
    m_mix2d = new EmbeddedButton(this);
    stemImages(m_mix2d, "btn_2dmix");
    leftOf(m_mix2d);
    dress(m_mix2d, QT_TR_NOOP("2D MIX"));
    m_screen = new EmbeddedButton(this);
    const QImage screen(kFolder + "btn_captute.png");
    m_screen->setImages(screen, QImage(kFolder + "btn_capture_hi.png"), QImage(kFolder + "btn_capture_p.png"), screen);
    leftOf(m_screen);
    dress(m_screen, QT_TR_NOOP("SCREEN"));
    m_camera = new EmbeddedButton(this);
    stemImages(m_camera, "btn_camera");
    leftOf(m_camera);
    dress(m_camera, QT_TR_NOOP("CAMERA"));

    m_audio = new Button(this);
    stemImages(m_audio, "btn_audio");
    s = pictureSize(m_audio);
    m_audio->setGeometryScaled(300, 16, s.width(), s.height());
    m_audio->setTextColor(labelColour);
    m_audio->setFont(buttonFont);

    m_group = new GroupBox();
    m_group->setExclusive(true);
    for (EmbeddedButton* b : {m_mix3d, m_mix2d, m_screen, m_camera})
        m_group->addButton(b);
}

void BroadcastWindow::setElapsedTime(int hours, int minutes, int seconds)
{
    m_time->setText(QString::asprintf("%.2d:%.2d:%.2d", hours, minutes, seconds));
}

void BroadcastWindow::setExtraValue(double value)
{
    if (value <= 70.0)
        m_extra->setText(QString::asprintf("%.2f", value));
    else
        m_extra->setText("??"); // also for a value that is not a number
}

void BroadcastWindow::setBitrate(int value)
{
    m_bitrate->setText(QString::asprintf("%d", value));
}

void BroadcastWindow::setCpuLoad(int value)
{
    m_cpu->setText(QString::asprintf("%d", value));
}

void BroadcastWindow::arrangeButtons()
{
    const int w = width();
    const bool wide = w >= kWideBar;
    m_audio->setVisible(!wide);
    m_mixer->setVisible(wide);
    int o = m_minimize->width() + 20;
    m_minimize->move(w - o, 10);
    o += m_zoomIn->width() + 10;
    m_zoomIn->move(w - o, 10);
    o += m_zoomOut->width();
    m_zoomOut->move(w - o, 10);
    o += m_mix3d->width() + 10;
    m_mix3d->move(w - o, 10);
    for (Button* b : {static_cast<Button*>(m_mix2d), static_cast<Button*>(m_screen), static_cast<Button*>(m_camera)}) {
        o += b->width();
        b->move(w - o, 10);
    }
    repaint();
}

QRect BroadcastWindow::previewBox(int videoWidth, int videoHeight)
{
    if (videoWidth <= 0 || videoHeight <= 0)
        return QRect(5, 5, 112, 88);
    if (videoWidth > videoHeight) {
        const int h = 112 * videoHeight / videoWidth;
        return QRect(5, 49 - h / 2, 112, h);
    }
    const int w = 88 * videoWidth / videoHeight;
    return QRect(61 - w / 2, 5, w, 88);
}

void BroadcastWindow::layoutForPreview(bool inBar, int videoWidth, int videoHeight)
{
    const int s = inBar ? 0 : 112;
    m_time->setGeometry(QRect(QPoint(148 - s, 16), kTimeBox));
    m_extra->setGeometry(kExtraBox.translated(-s, 0));
    m_bitrate->setGeometry(kBitrateBox.translated(-s, 0));
    m_cpu->setGeometry(kCpuBox.translated(-s, 0));
    m_status->move(135 - s, 67);
    m_stop->move(338 - s, 9);
    m_mixer->move(338 - s + 87, 9);
    if (inBar && videoWidth != 0 && videoHeight != 0)
        m_preview->setGeometry(previewBox(videoWidth, videoHeight));
}

QSize BroadcastWindow::sizeHint() const
{
    return size();
}

void BroadcastWindow::paintEvent(QPaintEvent* event)
{
    const QRect e = event->rect();
    if (e.width() == 10 && e.height() == 18)
        return;
    QPainter painter(this);
    const QRect source(0, 0, 8, 96);
    const int s = m_previewInBar ? 0 : 112;
    const int w = width();
    const int x0 = std::max(m_skin.width() + 116, e.x()) - s;
    QRect right = e;
    right.setLeft(x0);
    right.setWidth(w + s - x0);
    if (!m_strip.isNull() && right.width() > 0)
        painter.drawPixmap(right, m_strip, source);
    const int x1 = std::max(e.x(), 0) - s;
    if (x1 >= 0 && x1 < 116 && !m_strip.isNull()) {
        QRect left = e;
        left.setLeft(x1);
        left.setWidth(116 - x1);
        painter.drawPixmap(left, m_strip, source);
    }
    if (!m_skin.isNull() && e.intersects(QRect(116, 0, m_skin.width(), m_skin.height())))
        painter.drawPixmap(116 - s, 0, m_skin);
}

void BroadcastWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
            repaint();
    }
    QMainWindow::changeEvent(event);
}
