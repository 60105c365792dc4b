// The skinned scroll bar's style sheet and its arrow feedback; the list view that carries it.
#include "KitTestSupport.h"
#include "ui/kit/ListView.h"
#include "ui/kit/ScrollBar.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QEnterEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The small vertical set of the main panel's combo: arrows 21 x 20, handle 21 x 80, groove 21 x 97,
// each state a picture file of its own.
class SmallSet {
public:
    SmallSet()
    {
        for (const char* state : {"n", "h", "p", "d"}) {
            save(QString("up_%1.png").arg(state), 21, 20);
            save(QString("down_%1.png").arg(state), 21, 20);
            save(QString("handle_%1.png").arg(state), 21, 80);
        }
        save("groove.png", 21, 97);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void applyTo(ScrollBar& bar) const
    {
        bar.setSubLineImages(path("up_n.png"), path("up_h.png"), path("up_p.png"), path("up_d.png"));
        bar.setAddLineImages(path("down_n.png"), path("down_h.png"), path("down_p.png"), path("down_d.png"));
        bar.setHandleImages(path("handle_n.png"), path("handle_h.png"), path("handle_p.png"), path("handle_d.png"));
        bar.setGrooveImage(path("groove.png"));
    }

private:
    void save(const QString& name, int w, int h) { solid(w, h, qRgb(50, 60, 70)).save(m_dir.filePath(name)); }
    QTemporaryDir m_dir;
};

TEST(ScrollBarTest, TheSmallVerticalSetWritesItsLengthsIntoTheStyleSheet)
{
    SmallSet set;
    QWidget owner;
    ScrollBar bar(Qt::Vertical, &owner);
    bar.setGeometry(0, 0, 0, 0);
    set.applyTo(bar);
    EXPECT_EQ(bar.subLineLength(), 20);
    EXPECT_EQ(bar.addLineLength(), 20);
    EXPECT_EQ(bar.handleMinimum(), 26);
    EXPECT_EQ(bar.grooveLength(), 97);
    EXPECT_EQ(bar.size(), QSize(21, 97));
    const QString expected =
        "QScrollBar:vertical {background: transparent;background-image: url(" + set.path("groove.png") +
        ");background-repeat: no-repeat;border: none;margin: 20px 0px 20px 0px;}"
        "QScrollBar::handle:vertical {background: transparent;background-image: url(" + set.path("handle_n.png") +
        ");min-height: 26px;}"
        "QScrollBar::sub-line:vertical {background: transparent;background-image: url(" + set.path("up_n.png") +
        ");background-repeat: no-repeat;border: none;height: 20px;subcontrol-origin: margin;subcontrol-position: top;}"
        "QScrollBar::add-line:vertical {background: transparent;background-image: url(" + set.path("down_n.png") +
        ");background-repeat: no-repeat;border: none;height: 20px;subcontrol-origin: margin;"
        "subcontrol-position: bottom;}";
    EXPECT_EQ(bar.styleSheet(), expected);
}

TEST(ScrollBarTest, ABarWithoutPicturesWritesNoBackgrounds)
{
    QWidget owner;
    ScrollBar bar(Qt::Horizontal, &owner);
    bar.setGeometry(0, 0, 50, 10);
    EXPECT_EQ(bar.styleSheet(),
              "QScrollBar:horizontal {background: none;border: none;margin: 0px 0px 0px 0px;}"
              "QScrollBar::handle:horizontal {background: none;min-width: 0px;}"
              "QScrollBar::sub-line:horizontal {background: none;border: none;width: 0px;subcontrol-origin: "
              "margin;subcontrol-position: left;}"
              "QScrollBar::add-line:horizontal {background: none;border: none;width: 0px;subcontrol-origin: "
              "margin;subcontrol-position: right;}");
}

TEST(ScrollBarTest, TheArrowsShowHoverAndPressFeedback)
{
    SmallSet set;
    QWidget owner;
    owner.resize(100, 120);
    ScrollBar bar(Qt::Vertical, &owner);
    bar.setGeometry(0, 0, 0, 0);
    set.applyTo(bar);
    owner.show();
    auto at = [&](int y) { return bar.mapToGlobal(QPoint(10, y)); };
    QEnterEvent enter(QPointF(10, 5), QPointF(10, 5), QPointF(at(5)));
    QApplication::sendEvent(&bar, &enter);

    sendMouse(bar, QEvent::MouseMove, {10, 18}, Qt::NoButton, at(18));
    EXPECT_EQ(bar.currentPicture(ScrollBar::SubLine), set.path("up_h.png"));
    sendMouse(bar, QEvent::MouseMove, {10, 90}, Qt::NoButton, at(90));
    EXPECT_EQ(bar.currentPicture(ScrollBar::SubLine), set.path("up_n.png"));
    EXPECT_EQ(bar.currentPicture(ScrollBar::AddLine), set.path("down_h.png"));

    sendMouse(bar, QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton, at(5));
    EXPECT_EQ(bar.currentPicture(ScrollBar::SubLine), set.path("up_p.png"));
    sendMouse(bar, QEvent::MouseMove, {10, 90}, Qt::LeftButton, at(90));
    EXPECT_EQ(bar.currentPicture(ScrollBar::SubLine), set.path("up_p.png")) << "a held button freezes the feedback";
    sendMouse(bar, QEvent::MouseButtonRelease, {10, 90}, Qt::LeftButton, at(90));
    EXPECT_EQ(bar.currentPicture(ScrollBar::AddLine), set.path("down_h.png")) << "releasing restores hover feedback";

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    for (ScrollBar::Part part : {ScrollBar::SubLine, ScrollBar::AddLine, ScrollBar::Handle})
        EXPECT_TRUE(bar.currentPicture(part).endsWith("_n.png")) << part;
    EXPECT_FALSE(bar.hasMouseTracking());
}

TEST(ScrollBarTest, AValueChangeRepaintsAVisibleOwnerOnly)
{
    class Owner : public QWidget {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    Owner owner;
    owner.resize(50, 100);
    ScrollBar bar(Qt::Vertical, &owner);
    bar.setRange(0, 10);
    bar.setValue(3);
    EXPECT_EQ(owner.paints, 0);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const int before = owner.paints;
    bar.setValue(5);
    EXPECT_GT(owner.paints, before);
}

TEST(ListViewTest, PicturesMakeTheListAsTallAsItsGrooveAndPinTheBarRight)
{
    SmallSet set;
    QWidget window;
    ListView list(&window);
    list.setGeometry(5, 26, 200, 300);
    list.setSubLineImages(set.path("up_n.png"), set.path("up_h.png"), set.path("up_p.png"), set.path("up_d.png"));
    list.setAddLineImages(set.path("down_n.png"), set.path("down_h.png"), set.path("down_p.png"),
                          set.path("down_d.png"));
    list.setHandleImages(set.path("handle_n.png"), set.path("handle_h.png"), set.path("handle_p.png"),
                         set.path("handle_d.png"));
    list.setGrooveImage(set.path("groove.png"));
    EXPECT_TRUE(list.hasCustomScrollBar());
    EXPECT_EQ(list.geometry(), QRect(5, 26, 200, 97));
    EXPECT_EQ(list.scrollBar()->geometry(), QRect(179, 0, 21, 97));

    ListView plain(&window);
    plain.setGeometry(0, 0, 120, 240);
    EXPECT_FALSE(plain.hasCustomScrollBar());
    EXPECT_EQ(plain.height(), 240);
}

} // namespace
