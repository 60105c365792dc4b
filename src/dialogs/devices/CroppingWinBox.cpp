#include "dialogs/devices/CroppingWinBox.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/text/ImageHelpers.h"
#include "dialogs/common/DialogButtons.h"
#include "dialogs/devices/DeviceDialogStyle.h"
#include "ui/kit/Button.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/Edit.h"
#include "ui/kit/TextStyle.h"
#include "video/kernels/ColorConvert.h"
#include "video/kernels/Drawing.h"
#include "video/kernels/FrameUtils.h"
#include "video/kernels/Scale.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Edits and arrows, top to bottom on the window: Left, Top, Right, Bottom.
struct EdgeRow {
    int edge;
    int editY, frameY, arrowUpY;
    const char* label;
    int labelY;
};
constexpr EdgeRow kRows[] = {{CropLeft, 336, 333, 334, QT_TRANSLATE_NOOP("CroppingWinBox", "Left"), 340},
                             {CropTop, 365, 363, 362, QT_TRANSLATE_NOOP("CroppingWinBox", "Top"), 368},
                             {CropRight, 394, 392, 390, QT_TRANSLATE_NOOP("CroppingWinBox", "Right"), 396},
                             {CropBottom, 421, 419, 418, QT_TRANSLATE_NOOP("CroppingWinBox", "Bottom"), 424}};

bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt;
}

constexpr Qt::KeyboardModifiers kFreeingModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

} // namespace

CroppingWinBox::CroppingWinBox(QWidget* parent) : CustomDialog(parent)
{
    buildBackground();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(m_background.size());
    createDesktopHandler()->fitWidget(this, nullptr);

    m_close = devices_style::makeCloseButton(this, 689, 35);
    m_save = makeScaledButton(this, kGreenButtonPictures, QRect(604, 489, 100, 26));
    devices_style::captionAccept(m_save, tr("SAVE"));
    m_cancel = makeScaledButton(this, kRedButtonPictures, QRect(498, 489, 100, 26));
    devices_style::captionCancel(m_cancel, tr("CANCEL"));
    const QImage up(":/res/transp/up_btn.png"), down(":/res/transp/down_btn.png");
    for (const EdgeRow& row : kRows) {
        auto* edit = new Edit(this);
        edit->setNumeric(true);
        edit->setMaxLength(4);
        QFont font = edit->font();
        font.setPixelSize(12);
        edit->setFont(font);
        edit->setFrame(false);
        edit->setGeometry(601, row.editY, 70, 15);
        edit->setText("0");
        m_edits[row.edge] = edit;
        edit->installEventFilter(this);
        for (int i = 0; i < 2; ++i) {
            auto* arrow = new Button(this);
            const QImage& picture = i == 0 ? up : down;
            arrow->setImages(picture, picture, picture, picture);
            arrow->setGeometry(679, row.arrowUpY + 12 * i, picture.width(), picture.height());
            m_arrows[row.edge * 2 + i] = arrow;
            arrow->installEventFilter(this);
        }
    }
}

CroppingWinBox::~CroppingWinBox() = default;

void CroppingWinBox::buildBackground()
{
    QImage face = buildCustomWindowBackground(740, 554, 45).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&face);
    const QImage frame = buildEditFrame(77, 20);
    for (const EdgeRow& row : kRows) {
        painter.drawImage(554, row.labelY, styleFieldLabel.renderText(tr(row.label)));
        painter.drawImage(601, row.frameY, frame);
    }
    painter.drawImage(44, 82, buildNineSliceImage(QImage(":/res/transp/croppingBox_preview.png"), 482, 362, 4, 4));
    painter.end();
    m_background = QPixmap::fromImage(face);
}

void CroppingWinBox::setCropValues(int top, int right, int left, int bottom)
{
    Lock lock(m_frameLock);
    m_model.setCropValues({top, right, left, bottom});
}

void CroppingWinBox::getCropValues(int& top, int& right, int& left, int& bottom, QRect& pictureRect)
{
    Lock lock(m_frameLock);
    const CropValues& v = m_model.cropValues();
    top = v.top, right = v.right, left = v.left, bottom = v.bottom;
    pictureRect = m_model.pictureRect();
}

void CroppingWinBox::setAspect(int numerator, int denominator)
{
    Lock lock(m_frameLock);
    m_model.setAspect(numerator, denominator);
}

void CroppingWinBox::fitImageRect(int width, int height)
{
    Lock lock(m_frameLock);
    if (m_model.fitImageRect(width, height))
        activateLater();
}

void CroppingWinBox::setFrame(const QImage& picture, bool bottomUp, int frameWidth, int frameHeight)
{
    Lock lock(m_frameLock);
    m_picture = picture.copy();
    m_flip = bottomUp;
    if (m_model.takePicture(frameWidth, frameHeight))
        activateLater();
}

void CroppingWinBox::activateLater()
{
    QMetaObject::invokeMethod(this, [this] { activateWindow(); }, Qt::QueuedConnection);
}

void CroppingWinBox::writeEdits()
{
    const CropValues v = m_model.cropValues();
    m_writingEdits = true;
    m_edits[CropTop]->setText(QString::number(v.top));
    m_edits[CropRight]->setText(QString::number(v.right));
    m_edits[CropLeft]->setText(QString::number(v.left));
    m_edits[CropBottom]->setText(QString::number(v.bottom));
    m_writingEdits = false;
}

void CroppingWinBox::refreshValues(bool applyAspect)
{
    Lock lock(m_frameLock);
    m_model.refreshValues(applyAspect);
    writeEdits();
}

void CroppingWinBox::takeModifiers()
{
    m_model.setFreeAspect(m_modifierKeyDown || (m_inputModifiers & kFreeingModifiers));
}

void CroppingWinBox::noteModifiers(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        Lock lock(m_frameLock);
        m_inputModifiers = static_cast<QInputEvent*>(event)->modifiers();
        break;
    }
    default:
        break;
    }
}

bool CroppingWinBox::eventFilter(QObject* watched, QEvent* event)
{
    noteModifiers(event);
    return CustomDialog::eventFilter(watched, event);
}

void CroppingWinBox::stepEdge(int code)
{
    Lock lock(m_frameLock);
    takeModifiers();
    m_model.stepEdge(code);
    writeEdits();
    update();
}

void CroppingWinBox::applyEditValue(int code)
{
    if (code < CropTypedTop || code > CropTypedBottom)
        return;
    Lock lock(m_frameLock);
    if (m_writingEdits)
        return; // the window writing its own values back
    bool ok = false;
    int value = m_edits[code - CropTypedTop]->text().toInt(&ok, 10);
    if (!ok)
        value = 0;
    takeModifiers();
    m_model.applyEditValue(code, value);
    writeEdits();
    update();
}

void CroppingWinBox::applyAspectCorrection()
{
    Lock lock(m_frameLock);
    m_model.applyAspectCorrection();
}

void CroppingWinBox::done(int result)
{
    {
        Lock lock(m_frameLock);
        m_closed = true;
    }
    CustomDialog::done(result);
}

CropModel CroppingWinBox::model()
{
    Lock lock(m_frameLock);
    return m_model;
}

bool CroppingWinBox::closed()
{
    Lock lock(m_frameLock);
    return m_closed;
}

void CroppingWinBox::mousePressEvent(QMouseEvent* event)
{
    CustomDialog::mousePressEvent(event);
    noteModifiers(event);
    Lock lock(m_frameLock);
    takeModifiers();
    m_model.press(event->position().toPoint());
}

void CroppingWinBox::mouseReleaseEvent(QMouseEvent* event)
{
    CustomDialog::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    Lock lock(m_frameLock);
    m_model.release();
}

void CroppingWinBox::mouseMoveEvent(QMouseEvent* event)
{
    Lock lock(m_frameLock);
    if (m_closed)
        return;
    const QPoint at = event->position().toPoint();
    noteModifiers(event);
    takeModifiers();
    if (m_model.drag(at)) {
        writeEdits();
        update();
        return;
    }
    CustomDialog::mouseMoveEvent(event);
    const auto shape = static_cast<Qt::CursorShape>(m_model.hover(at));
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CroppingWinBox::keyPressEvent(QKeyEvent* event)
{
    logf1("Press %d", event->key());
    if (isModifier(event->key())) {
        Lock lock(m_frameLock);
        m_modifierKeyDown = true;
        m_model.setFreeAspect(true);
    }
    event->accept();
}

void CroppingWinBox::keyReleaseEvent(QKeyEvent* event)
{
    logf1("Release %d", event->key());
    if (isModifier(event->key())) {
        Lock lock(m_frameLock);
        m_modifierKeyDown = false;
        m_model.setFreeAspect(false);
    }
    event->accept();
}

void CroppingWinBox::paintEvent(QPaintEvent* event)
{
    Lock lock(m_frameLock);
    const QRect area = event->rect();
    if (m_closed || (area.width() == 10 && area.height() == 18))
        return;
    QPainter painter(this);
    painter.drawPixmap(area, m_background, area);
    const QRect r = m_model.pictureRect();
    const int w = r.width(), h = r.height();
    const CropValues d = m_model.paintedValues();
    const int depth = m_picture.isNull() ? 0 : m_picture.depth();
    if ((depth == 24 || depth == 32) && w > 0 && h > 0) {
        const int bytes = depth / 8;
        const int pitch = bytes * w;
        const std::size_t needed = std::size_t(2) * pitch * h;
        if (m_scratch.size() < needed)
            m_scratch.resize(needed);
        std::uint8_t* buffer = m_scratch.data();
        const uchar* src = m_picture.constBits();
        const int pw = m_picture.width(), ph = m_picture.height(), sp = int(m_picture.bytesPerLine());
        if (depth == 24) {
            kernels::scaleNearestRgb24(src, pw, ph, sp, 0, 0, pw, ph, buffer, w, h, pitch);
            kernels::swapRedBlueRows(buffer, w, h, pitch, 24);
        } else {
            kernels::scaleNearestRgb32(src, pw, ph, sp, 0, 0, pw, ph, buffer, w, h, pitch);
            kernels::fillAlphaByte(buffer, w, h, 255);
        }
        if (m_flip)
            kernels::flipRowsVertically(buffer, pitch, h);
        const int extra = depth == 32 ? 1 : 0;
        const int middle = h - d.top - d.bottom;
        kernels::blendRectColor(buffer, w, h, pitch, extra, 0, 0, w, d.top, 0, 0, 0, 192);
        kernels::blendRectColor(buffer, w, h, pitch, extra, 0, h - d.bottom, w, d.bottom, 0, 0, 0, 192);
        kernels::blendRectColor(buffer, w, h, pitch, extra, 0, d.top, d.left, middle, 0, 0, 0, 192);
        kernels::blendRectColor(buffer, w, h, pitch, extra, w - d.right, d.top, d.right, middle, 0, 0, 0, 192);
        // The row length is given: 24-bit rows of widths not divisible by 4 are not padded.
        const QImage shown(buffer, w, h, pitch, depth == 24 ? QImage::Format_RGB888 : m_picture.format());
        painter.drawImage(r.topLeft(), shown);
    }
    painter.setPen(QColor(255, 0, 0, 255));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(r.x() + d.left, r.y() + d.top, w - d.left - d.right - 1, h - d.top - d.bottom - 1));
}
