#include "dialogs/devices/ComboBoxDelegate.h"
#include "ui/kit/DeviceListModel.h"

#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

QIcon chip(Qt::GlobalColor colour)
{
    QPixmap p(8, 8);
    p.fill(colour);
    return QIcon(p);
}

TEST(DeviceList, RowsTheirIconsAndIds)
{
    DeviceListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.addItem("Camera", "cam-1");
    model.addItemWithRightIcon("Card", chip(Qt::green), "card-1");
    model.addItemWithIcon(chip(Qt::red), "Screen", "screen");
    EXPECT_EQ(inserted.count(), 3) << "views learn of every new row";
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.data(model.index(0), Qt::DecorationRole).isValid()) << "no icon: no decoration";
    EXPECT_FALSE(model.data(model.index(0), DeviceListModel::RightIconRole).isValid());
    EXPECT_TRUE(model.data(model.index(1), DeviceListModel::RightIconRole).isValid());
    EXPECT_TRUE(model.data(model.index(2), Qt::DecorationRole).isValid());
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), "Screen");
    EXPECT_EQ(model.getId(2), "screen");
    EXPECT_TRUE(model.getId(3).isEmpty());
    EXPECT_TRUE(model.getId(-1).isEmpty());
    EXPECT_TRUE(model.iconAt(model.index(7)).isNull());

    model.removeItem(0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), "Card");
    EXPECT_EQ(model.getId(0), "card-1");
    EXPECT_FALSE(model.rightIconAt(model.index(0)).isNull()) << "the icons moved with the row";
    model.removeItem(5);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(removed.count(), 1);
}

class Delegate : public ::testing::Test {
protected:
    Delegate() : delegate(solid(QColor(0, 255, 0)), solid(QColor(255, 0, 255)))
    {
        model.addItem("Plain", "a");
        model.addItemWithRightIcon("Certified", chip(Qt::green), "b");
    }
    static QImage solid(QColor c)
    {
        QImage i(12, 10, QImage::Format_ARGB32);
        i.fill(c);
        return i;
    }
    QImage paintRow(int row, QStyle::State state)
    {
        QImage out(200, 20, QImage::Format_ARGB32);
        out.fill(Qt::black);
        QPainter painter(&out);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 200, 20);
        option.state = state | QStyle::State_Enabled;
        delegate.paint(&painter, option, model.index(row));
        return out;
    }
    DeviceListModel model;
    ComboBoxDelegate delegate;
};

TEST_F(Delegate, BadgesAndSelectionPictures)
{
    // The badge sits at (200 - 12 - 5, 2).
    const QPoint badge(183 + 6, 2 + 5);
    EXPECT_EQ(QColor(paintRow(1, QStyle::State_None).pixel(badge)), QColor(0, 255, 0));
    const QImage selected = paintRow(1, QStyle::State_Selected);
    EXPECT_EQ(QColor(selected.pixel(badge)), QColor(255, 0, 255)) << "the hover badge on a selected row";
    const QImage hovered = paintRow(0, QStyle::State_MouseOver);
    EXPECT_NE(QColor(hovered.pixel(badge)), QColor(0, 255, 0)) << "no badge without a right icon";
    EXPECT_NE(QColor(hovered.pixel(100, 10)), QColor(Qt::black)) << "the grey selection picture";
    EXPECT_NE(QColor(hovered.pixel(100, 10)), QColor(selected.pixel(100, 10))) << "grey and blue differ";
    EXPECT_EQ(QColor(paintRow(0, QStyle::State_None).pixel(100, 19)), QColor(Qt::black));
}

TEST_F(Delegate, RowsAreOnePixelTaller)
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    QItemDelegate plain;
    EXPECT_EQ(delegate.sizeHint(option, model.index(0)).height(), plain.sizeHint(option, model.index(0)).height() + 1);
}

} // namespace
