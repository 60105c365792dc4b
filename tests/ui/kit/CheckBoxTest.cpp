// Check boxes, progress bars and labels of the skin.
#include "KitTestSupport.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/ProgressBar.h"
#include "ui/kit/TextStyle.h"

#include <QtGui/QCursor>

#include <gtest/gtest.h>

namespace {

const std::string kSet[6] = {
    ":/res/transp/button/check_box/check_box_C.png",   ":/res/transp/button/check_box/check_box_C_H.png",
    ":/res/transp/button/check_box/check_box_C_D.png", ":/res/transp/button/check_box/check_box_U.png",
    ":/res/transp/button/check_box/check_box_U_H.png", ":/res/transp/button/check_box/check_box_U_D.png"};

void giveCommonSet(CheckBox& box)
{
    box.setImages(kSet[0], kSet[1], kSet[2], kSet[3], kSet[4], kSet[5]);
}

TEST(CheckBoxTest, SizesItselfToItsPictureAndGrowsByTheCaption)
{
    CheckBox box(nullptr);
    box.setGeometry(10, 10, 0, 0);
    giveCommonSet(box);
    const QSize picture = QImage(QString::fromStdString(kSet[3])).size();
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(box.size(), picture);
    const QImage caption = styleCheckCaption.renderText("Remember me");
    box.setCaption("Remember me", styleCheckCaption);
    EXPECT_EQ(box.width(), picture.width() + 3 + caption.width());
    EXPECT_EQ(box.pos(), QPoint(10, 10));
}

TEST(CheckBoxTest, FittingNeverShrinksABoxItsWindowMadeLarger)
{
    CheckBox box(nullptr);
    box.setGeometry(0, 0, 200, 40);
    giveCommonSet(box);
    box.fitToContent();
    EXPECT_EQ(box.size(), QSize(200, 40));
}

TEST(CheckBoxTest, AReleaseOutsideChangesNothingAndInsideFlipsAndRunsTheHandler)
{
    QWidget window;
    window.setGeometry(0, 0, 200, 100);
    CheckBox box(&window);
    box.move(20, 20);
    giveCommonSet(box);
    window.show();
    CountingHandler changed;
    box.setStateChangedHandler(&changed);
    int clicks = 0;
    bool clickedWith = false;
    QObject::connect(&box, &QAbstractButton::clicked, [&](bool on) {
        ++clicks;
        clickedWith = on;
    });

    QCursor::setPos(box.mapToGlobal(QPoint(5, 5)));
    sendMouse(box, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, box.mapToGlobal(QPoint(5, 5)));
    QCursor::setPos(window.mapToGlobal(QPoint(190, 90)));
    sendMouse(box, QEvent::MouseButtonRelease, {170, 70}, Qt::LeftButton, window.mapToGlobal(QPoint(190, 90)));
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(changed.calls, 0);
    EXPECT_EQ(clicks, 0);

    QCursor::setPos(box.mapToGlobal(QPoint(5, 5)));
    sendMouse(box, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, box.mapToGlobal(QPoint(5, 5)));
    sendMouse(box, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, box.mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(changed.calls, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(clickedWith);
}

TEST(CheckBoxTest, TheShownPictureFollowsStateHoverAndEnabled)
{
    QWidget window;
    window.setGeometry(0, 0, 200, 100);
    CheckBox box(&window);
    box.move(20, 20);
    giveCommonSet(box);
    window.show();
    QCursor::setPos(window.mapToGlobal(QPoint(190, 90)));
    EXPECT_EQ(box.currentPicture(), CheckBox::Unchecked);
    QCursor::setPos(box.mapToGlobal(QPoint(3, 3)));
    EXPECT_EQ(box.currentPicture(), CheckBox::UncheckedHover);
    box.setChecked(true);
    EXPECT_EQ(box.currentPicture(), CheckBox::CheckedHover);
    box.setEnabled(false);
    EXPECT_EQ(box.currentPicture(), CheckBox::CheckedDisabled) << "disabling a checked box shows it at once";
    box.setChecked(false);
    EXPECT_EQ(box.currentPicture(), CheckBox::UncheckedDisabled);
}

struct ProgressCase {
    int minimum, maximum, value, shown;
};

TEST(ProgressBarTest, ShowsTheShareOfThePictureAndSurvivesAnEmptyRange)
{
    const ProgressCase cases[] = {
        {0, 100, 0, 0}, {0, 100, 100, 300}, {0, 100, 50, 150}, {0, 100, 150, 300}, {0, 100, -20, 0},
        {7, 7, 7, 0},   // an empty range draws nothing rather than dividing by zero
        {0, 3, 1, 100},
    };
    for (const ProgressCase& c : cases) {
        ProgressBar bar(nullptr);
        bar.setImage(":/res/transp/waitingwnd/progress_bar.png");
        ASSERT_EQ(bar.size(), QSize(300, 10));
        bar.minimum = c.minimum;
        bar.maximum = c.maximum;
        bar.value = c.value;
        EXPECT_EQ(bar.shownWidth(), c.shown) << c.minimum << ".." << c.maximum << " at " << c.value;
        bar.grab();   // paints without fault
    }
}

TEST(LabelTest, APictureOnlyEverGrowsTheLabel)
{
    Label label(nullptr);
    label.setGeometry(5, 6, 40, 40);
    label.setImage(solid(10, 10, qRgb(1, 2, 3)));
    EXPECT_EQ(label.geometry(), QRect(5, 6, 40, 40));
    label.setImage(solid(60, 20, qRgb(1, 2, 3)));
    EXPECT_EQ(label.geometry(), QRect(5, 6, 60, 40));
    label.setText("00:00:00");
    EXPECT_EQ(label.palette().color(QPalette::Active, QPalette::WindowText), QColor(208, 208, 208));
    EXPECT_EQ(label.grab().toImage().pixel(1, 1), qRgb(1, 2, 3)) << "the picture lies under the text";
}

} // namespace
