#include "ui/kit/CheckBox.h"

#include "core/HandledEvent.h"
#include "core/text/ImageHelpers.h"
#include "ui/kit/TextStyle.h"

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent)
{
    setCheckable(true);
    setChecked(false);
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Button, QBrush(QColor(255, 255, 255, 0)));
    pal.setBrush(QPalette::ButtonText, QBrush(QColor(153, 153, 153, 255)));
    setPalette(pal);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    setFont(f);
    connect(this, &QCheckBox::stateChanged, this, &CheckBox::slotStateChanged);
}

CheckBox::~CheckBox() = default;

void CheckBox::slotStateChanged(int)
{
    if (m_handler)
        m_handler->invoke();
}

void CheckBox::setImages(const std::string& checked, const std::string& checkedHover,
                         const std::string& checkedDisabled, const std::string& unchecked,
                         const std::string& uncheckedHover, const std::string& uncheckedDisabled)
{
    const std::string* paths[PictureCount] = {&checked,   &checkedHover,   &checkedDisabled,
                                              &unchecked, &uncheckedHover, &uncheckedDisabled};
    for (int i = 0; i < PictureCount; ++i)
        m_images[i] = loadPicture(QString::fromStdString(*paths[i]));
    m_current = Unchecked;
    fitToContent();
}

void CheckBox::scaleImages(int width, int height)
{
    for (QImage& picture : m_images)
        picture = buildNineSliceImage(picture, width, height, 6, 6);
    fitToContent();
}

void CheckBox::setExtraImage(const QString& path)
{
    setExtraImage(loadPicture(path));
}

void CheckBox::setExtraImage(const QImage& image)
{
    m_extra = std::make_unique<QImage>(image);
    fitToContent();
}

void CheckBox::setCaption(const QString& text, const TextStyle& style)
{
    m_captionText = text;
    const QImage caption = style.renderText(text);
    const QImage& box = m_images[Checked];
    const int top = (box.height() - caption.height()) / 2;
    QImage composed(box.width() + 3 + caption.width(), top + caption.height(), QImage::Format_ARGB32);
    composed.fill(0);
    {
        QPainter painter(&composed);
        painter.drawImage(box.width() + 3, top, caption);
    }
    m_extra = std::make_unique<QImage>(composed);
    fitToContent();
}

void CheckBox::drawOverlay(const QString& path, int x, int y)
{
    const QImage overlay = loadPicture(path);
    for (QImage& picture : m_images) {
        if (picture.isNull())
            continue;
        QPainter painter(&picture);
        painter.drawImage(x, y, overlay);
    }
}

void CheckBox::setCaptionStyled(const QString& text, int x, int y, int marginX, int marginY, int pixelSize,
                                const QString& family, bool italic, bool bold, unsigned colour, bool shadow)
{
    // Each rendering is drawn at double size and halved, as every skinned caption.
    auto render = [&](unsigned argb) {
        return TextStyle(pixelSize, family, italic, bold, true, argb | 0xFF000000u, 0, false, 0, 0).renderText(text);
    };
    const QImage main = render(colour), dark = render(0xFF000000u), grey = render(0xFF404040u);
    const QImage& box = m_images[Checked];
    if (x == -1)
        x = (box.width() - marginX - main.width()) / 2 + marginX;
    if (y == -1)
        y = (box.height() - marginY - main.height()) / 2 + marginY;
    for (Picture which : {Checked, CheckedHover, Unchecked, UncheckedHover}) {
        if (m_images[which].isNull())
            continue;
        QPainter painter(&m_images[which]);
        if (shadow)
            painter.drawImage(x + 1, y + 1, dark);
        painter.drawImage(x, y, main);
    }
    for (Picture which : {CheckedDisabled, UncheckedDisabled}) {
        if (m_images[which].isNull())
            continue;
        QPainter painter(&m_images[which]);
        painter.drawImage(x, y, grey);
    }
}

void CheckBox::fitToContent()
{
    const QImage& current = m_images[m_current];
    int w = current.width(), h = current.height();
    if (!text().isEmpty()) {
        w += fontMetrics().horizontalAdvance(text()) + 7;
        h = std::max(h, fontMetrics().height());
    }
    if (m_extra) {
        w = std::max(w, m_extra->width());
        h = std::max(h, m_extra->height());
    }
    setGeometry(x(), y(), std::max(width(), w), std::max(height(), h));
}

bool CheckBox::cursorInside() const
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    return p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() < height();
}

CheckBox::Picture CheckBox::currentPicture() const
{
    const bool hover = cursorInside();
    if (isChecked())
        return !isEnabled() ? CheckedDisabled : hover ? CheckedHover : Checked;
    return !isEnabled() ? UncheckedDisabled : hover ? UncheckedHover : Unchecked;
}

void CheckBox::paintEvent(QPaintEvent* event)
{
    m_current = currentPicture();
    const QImage& picture = m_images[m_current];
    QPainter painter(this);
    if (!picture.isNull())
        painter.drawImage(event->rect(), picture, event->rect());
    if (!text().isEmpty()) {
        const int w = picture.width();
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(QRect(w + 7, 0, std::max(width() - (w + 7), 0), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
    if (m_extra)
        painter.drawImage(m_extraPos, *m_extra);
}

void CheckBox::mouseReleaseEvent(QMouseEvent*)
{
    setDown(false);
    if (!cursorInside())
        return;
    setChecked(!isChecked());
    emit pressed();
    emit clicked(isChecked());
}

void CheckBox::enterEvent(QEnterEvent*)
{
    update();
}

void CheckBox::leaveEvent(QEvent*)
{
    update();
}

void CheckBox::changeEvent(QEvent*)
{
    update();
}
