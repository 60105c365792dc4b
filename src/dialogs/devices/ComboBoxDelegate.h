#pragma once
// The item delegate of the main window's video-source list: skinned pictures under hovered and
// selected rows, the "certified" badge at the right end of rows with a right icon, and the text
// drawn twice, dark and offset under white.
#include <QImage>
#include <QItemDelegate>

class ComboBoxDelegate : public QItemDelegate {
    Q_OBJECT
public:
    // The badge and its hover variant (the program's certified-device badge pictures).
    ComboBoxDelegate(QImage badge, QImage hoverBadge, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The picture's left and right caps kept, its middle stretched to the target's width.
    static void drawThreeSliceImage(QPainter* painter, const QRect& target, const QString& imagePath, int leftCap,
                                    int rightCap);

protected:
    void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                     const QString& text) const override;

private:
    QImage m_badge, m_hoverBadge;
};
