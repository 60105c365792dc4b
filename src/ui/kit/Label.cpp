#include "ui/kit/Label.h"

#include "core/text/ImageHelpers.h"

#include <QtGui/QPainter>

#include <algorithm>

Label::Label(QWidget* parent) : QLabel(parent, Qt::WindowFlags())
{
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(QColor(255, 255, 255, 0)));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128, 255));
    pal.setColor(QPalette::Active, QPalette::WindowText, QColor(208, 208, 208, 255));
    pal.setColor(QPalette::Inactive, QPalette::WindowText, QColor(208, 208, 208, 255));
    setPalette(pal);
    m_palette = palette();
}

void Label::setImage(const QString& path)
{
    m_image = loadPicture(path);
    growToImage();
}

void Label::setImage(const QImage& image)
{
    m_image = image;
    growToImage();
}

void Label::growToImage()
{
    setGeometry(x(), y(), std::max(width(), m_image.width()), std::max(height(), m_image.height()));
}

QSize Label::sizeHint() const
{
    return QLabel::sizeHint().expandedTo(m_image.size());
}

void Label::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_image);
    }
    setPalette(m_palette);
    QLabel::paintEvent(event);
}
