#include "dialogs/devices/ComboBoxDelegate.h"

#include "ui/kit/DeviceListModel.h"

#include <QPainter>
#include <QTextOption>

ComboBoxDelegate::ComboBoxDelegate(QImage badge, QImage hoverBadge, QObject* parent)
    : QItemDelegate(parent), m_badge(std::move(badge)), m_hoverBadge(std::move(hoverBadge))
{
}

void ComboBoxDelegate::drawThreeSliceImage(QPainter* painter, const QRect& target, const QString& imagePath,
                                           int leftCap, int rightCap)
{
    const QImage image(imagePath);
    if (image.isNull())
        return;
    const int middle = image.width() - leftCap - rightCap;
    painter->drawImage(QRect(target.x(), target.y(), leftCap, target.height()), image,
                       QRect(0, 0, leftCap, image.height()));
    painter->drawImage(QRect(target.x() + leftCap, target.y(), target.width() - leftCap - rightCap, target.height()),
                       image, QRect(leftCap, 0, middle, image.height()));
    painter->drawImage(QRect(target.x() + target.width() - rightCap, target.y(), rightCap, target.height()), image,
                       QRect(image.width() - rightCap, 0, rightCap, image.height()));
}

void ComboBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool selected = option.state & QStyle::State_Selected;
    const bool certified = index.data(DeviceListModel::RightIconRole).isValid();
    QImage badge;
    if (!hovered && !selected) {
        if (certified)
            badge = m_badge;
    } else {
        drawThreeSliceImage(painter, QRect(r.x() + 1, r.y(), r.width() - 2, r.height()),
                            hovered ? ":/res/transp/button/other/graySelectItem.png"
                                    : ":/res/transp/button/other/blueSelectItem.png",
                            3, 3);
        if (certified)
            badge = m_hoverBadge;
    }
    if (!badge.isNull())
        painter->drawImage(QPoint(r.width() - badge.width() - 5, r.top() + 2), badge);
    if (selected)
        drawDisplay(painter, option, r, index.data(Qt::DisplayRole).toString());
    else
        QItemDelegate::paint(painter, option, index);
}

QSize ComboBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QItemDelegate::sizeHint(option, index);
    size.setHeight(size.height() + 1);
    return size;
}

void ComboBoxDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem&, const QRect& rect,
                                   const QString& text) const
{
    painter->save();
    const QTextOption plain;
    painter->setPen(QColor(14, 60, 87));
    painter->drawText(QRectF(rect.translated(6, 2)), text, plain);
    painter->setPen(Qt::white);
    painter->drawText(QRectF(rect.translated(5, 1)), text, plain);
    painter->restore();
}
