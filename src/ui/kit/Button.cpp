#include "ui/kit/Button.h"

#include "core/HandledEvent.h"
#include "core/text/ImageHelpers.h"
#include "ui/kit/TextStyle.h"

#include <QtGui/QCursor>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include <optional>

namespace {

constexpr int kSliceBorder = 6;

void drawAt(QImage& target, const QImage& picture, QPoint at)
{
    if (target.isNull() || picture.isNull())
        return;
    QPainter painter(&target);
    painter.drawImage(at, picture);
}

// Centred placement of a rendering inside the normal picture less the margins.
QPoint centred(const QImage& normal, const QImage& text, int left, int right, int top, int bottom)
{
    return {(normal.width() - left - right - text.width()) / 2 + left,
            (normal.height() - top - bottom - text.height()) / 2 + top};
}

// The style kept for a caption drawn later (none for none).
std::optional<TextStyle> copyOf(const TextStyle* style)
{
    return style ? std::optional<TextStyle>(*style) : std::nullopt;
}

} // namespace

Button::Button(QWidget* parent)
    : QAbstractButton(parent), m_font(QStringLiteral("Arial"), 10), m_textColor(255, 255, 255, 255)
{
    setDown(false);
    QPalette pal = palette();
    pal.setBrush(QPalette::Button, QBrush(QColor(255, 255, 255, 0)));
    setPalette(pal);
    connect(this, &QAbstractButton::clicked, this, &Button::slotClicked);
    connect(this, &QAbstractButton::pressed, this, &Button::slotPressed);
    connect(this, &QAbstractButton::released, this, &Button::slotReleased);
}

Button::~Button() = default;

void Button::slotClicked(bool)
{
    if (m_clicked)
        m_clicked->invoke();
}

void Button::slotPressed()
{
    if (m_pressed)
        m_pressed->invoke();
}

void Button::slotReleased()
{
    if (m_released)
        m_released->invoke();
}

void Button::setImages(const std::string& normal, const std::string& hover, const std::string& pressed,
                       const std::string& disabled)
{
    const std::string* paths[StateCount] = {&normal, &hover, &pressed, &disabled};
    for (int s = 0; s < StateCount; ++s)
        m_paths[s] = *paths[s];
    m_current = &m_images[Normal];
    // The button takes the normal picture's size, read from its header (the current picture's
    // when it cannot be read); setGeometryScaled leaves the decoding to the first draw.
    QSize size;
    if (!m_paths[Normal].empty())
        size = QImageReader(QString::fromStdString(m_paths[Normal])).size();
    if (!size.isValid()) {
        decodePictures();
        size = m_images[Normal].size();
    }
    setGeometryScaled(x(), y(), size.width(), size.height());
}

void Button::setImages(const QImage& normal, const QImage& hover, const QImage& pressed, const QImage& disabled)
{
    m_decoded = true;
    m_waitingDraws.clear();
    m_images[Normal] = normal;
    m_images[Hover] = hover;
    m_images[Pressed] = pressed;
    m_images[Disabled] = disabled;
    m_current = &m_images[Normal];
    setGeometryScaled(x(), y(), normal.width(), normal.height());
}

void Button::setGeometryScaled(int x, int y, int w, int h)
{
    bool fromFiles = false;
    for (const std::string& path : m_paths)
        fromFiles = fromFiles || !path.empty();
    if (fromFiles) {
        // Captions drawn into the pictures before are lost, as the pictures are made anew.
        m_decoded = false;
        m_sliceSize = QSize(w, h);
        m_waitingDraws.clear();
    } else {
        for (QImage& image : m_images)
            if (!image.isNull())
                image = buildNineSliceImage(image, w, h, kSliceBorder, kSliceBorder);
    }
    setGeometry(x, y, w, h);
}

void Button::decodePictures() const
{
    if (m_decoded)
        return;
    m_decoded = true;
    for (int s = 0; s < StateCount; ++s) {
        if (!m_paths[s].empty())
            if (const QImage loaded = loadPicture(QString::fromStdString(m_paths[s])); !loaded.isNull())
                m_images[s] = loaded;
        if (!m_images[s].isNull())
            m_images[s] = buildNineSliceImage(m_images[s], m_sliceSize.width(), m_sliceSize.height(), kSliceBorder,
                                              kSliceBorder);
    }
    std::vector<std::function<void()>> draws;
    draws.swap(m_waitingDraws);
    for (const auto& draw : draws)
        draw();
}

void Button::whenDecoded(std::function<void()> draw)
{
    if (m_decoded)
        draw();
    else
        m_waitingDraws.push_back(std::move(draw));
}

const QImage& Button::stateImage(int state) const
{
    decodePictures();
    return m_images[state];
}

void Button::setOverlayImage(const QImage& image, int x, int y)
{
    m_overlay = image;
    m_overlayPos = QPoint(x, y);
}

void Button::setRightIcon(const QIcon& icon)
{
    m_rightIcon = icon;
    update();
}

void Button::drawOnStates(const QImage& picture, QPoint at, bool disabledToo)
{
    for (int s = Normal; s <= (disabledToo ? Disabled : Pressed); ++s)
        drawAt(m_images[s], picture, at);
}

void Button::setCaption(const QString& text, const TextStyle* style, const TextStyle* disabledStyle)
{
    setCaption(text, 0, 0, 0, 0, style, disabledStyle);
}

void Button::setCaption(const QString& text, int left, int right, int top, int bottom, const TextStyle* style,
                        const TextStyle* disabledStyle)
{
    if (!style)
        return;
    const std::optional<TextStyle> disabled = copyOf(disabledStyle);
    whenDecoded([this, text, left, right, top, bottom, style = *style, disabled] {
        const QImage rendered = style.renderText(text);
        const QImage renderedDisabled = disabled ? disabled->renderText(text) : rendered;
        const QPoint at = centred(m_images[Normal], rendered, left, right, top, bottom);
        drawOnStates(rendered, at, false);
        drawAt(m_images[Disabled], renderedDisabled, at);
    });
}

void Button::setCaptionWithIcon(const QString& text, const TextStyle* style, const TextStyle* disabledStyle,
                                const QString& iconPath, const QString& disabledIconPath)
{
    if (!style)
        return;
    const std::optional<TextStyle> disabled = copyOf(disabledStyle);
    whenDecoded([this, text, style = *style, disabled, iconPath, disabledIconPath] {
        const QImage icon(iconPath);
        const QImage disabledIcon(disabledIconPath.isEmpty() ? iconPath : disabledIconPath);
        const QImage rendered = style.renderText(text);
        const QImage renderedDisabled = disabled ? disabled->renderText(text) : rendered;
        const QImage& normal = m_images[Normal];
        const QPoint caption((normal.width() - rendered.width()) / 2 + icon.width() / 2,
                             (normal.height() - rendered.height()) / 2);
        const QPoint iconAt((caption.x() - icon.width()) / 2, (normal.height() - icon.height()) / 2);
        for (int s = Normal; s <= Pressed; ++s) {
            drawAt(m_images[s], rendered, caption);
            drawAt(m_images[s], icon, iconAt);
        }
        drawAt(m_images[Disabled], renderedDisabled, caption);
        drawAt(m_images[Disabled], disabledIcon, iconAt);
    });
}

void Button::setCaptionStyles(const QString& text, const TextStyle& style, unsigned normal, unsigned hover,
                              unsigned pressed, unsigned disabled)
{
    whenDecoded([this, text, style, normal, hover, pressed, disabled] {
        const unsigned colours[StateCount] = {normal, hover, pressed, disabled};
        QImage renderings[StateCount];
        for (int s = 0; s < StateCount; ++s)
            renderings[s] = style.withColor(colours[s]).renderText(text);
        const QPoint at = centred(m_images[Normal], renderings[Normal], 0, 0, 0, 0);
        for (int s = 0; s < StateCount; ++s)
            drawAt(m_images[s], renderings[s], at);
    });
}

const QImage& Button::currentImage()
{
    decodePictures();
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    const bool inside = cursor.x() >= 0 && cursor.x() < width() && cursor.y() >= 0 && cursor.y() < height();
    if (!isEnabled())
        m_current = &m_images[Disabled];
    else if (isDown() || (isCheckable() && isChecked()))
        m_current = &m_images[Pressed];
    else if (inside && m_hover)
        m_current = &m_images[Hover];
    else
        m_current = &m_images[Normal];
    return *m_current;
}

QSize Button::sizeHint() const
{
    if (!m_decoded)
        return m_sliceSize;
    return m_current ? m_current->size() : size();
}

void Button::enterEvent(QEnterEvent*)
{
    update();
    m_hover = true;
}

void Button::leaveEvent(QEvent*)
{
    update();
    m_hover = false;
}

void Button::changeEvent(QEvent*)
{
    update();
}

void Button::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void Button::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
}

int Button::captionSpace() const
{
    const int shift = icon().isNull() ? 0 : 25;
    return width() - m_textRightMargin - (m_rightIcon.isNull() ? 0 : 66) - shift - m_textOffset.x();
}

QString Button::fitCaption(const QString& text, int textWidth, int available)
{
    if (textWidth <= 0)
        return text;
    const float ratio = static_cast<float>(available - 10) / static_cast<float>(textWidth);
    if (ratio >= 1.0f || ratio < 0.0f)
        return text;
    const int keep = static_cast<int>(ratio * static_cast<float>(text.size()));
    return keep < text.size() ? text.left(keep) + QStringLiteral("...") : text;
}

void Button::paintEvent(QPaintEvent* event)
{
    const QImage& picture = currentImage();
    const QRect area = event->rect();
    if (!picture.isNull()) {
        QPainter painter(this);
        painter.drawImage(area, picture, area);
    }
    if (!text().isEmpty()) {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(isEnabled() ? m_textColor : QColor(128, 128, 128, 255));
        const int hFlags[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        const int vFlags[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
        const int flags = hFlags[qBound(0, m_hAlign, 2)] | vFlags[qBound(0, m_vAlign, 2)];
        const QRect bounds = painter.boundingRect(QRect(0, 0, width(), height()), flags, text());
        const int shift = icon().isNull() ? 0 : 25;
        const QString shown = fitCaption(text(), painter.fontMetrics().horizontalAdvance(text()), captionSpace());
        if (!icon().isNull()) {
            const QRect r = rect();
            icon().paint(&painter, QRect(r.x() + 10, r.y(), width() - 27, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QIcon::Normal, QIcon::On);
        }
        const int x = bounds.x() + m_textOffset.x() + shift;
        const int y = m_textOffset.y() != 0 ? bounds.y() + m_textOffset.y() : bounds.height() - bounds.y();
        painter.drawText(x, y, shown);
    }
    if (!m_overlay.isNull()) {
        QPainter painter(this);
        painter.drawImage(m_overlayPos, m_overlay);
    }
    if (!m_label.isEmpty()) {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(m_textColor);
        const QFontMetrics metrics(m_font);
        const int x = (picture.width() - metrics.horizontalAdvance(m_label)) / 2;
        const int y = static_cast<int>((picture.height() * 1.65 + metrics.height()) * 0.5);
        painter.drawText(x, y, m_label);
    }
    if (!m_rightIcon.isNull()) {
        QPainter painter(this);
        const QRect r = rect();
        m_rightIcon.paint(&painter, QRect(r.x(), r.y(), width() - 27, height()), Qt::AlignRight | Qt::AlignVCenter,
                          QIcon::Normal, QIcon::On);
    }
}
