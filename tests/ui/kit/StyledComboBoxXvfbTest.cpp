// The styled combos on a real X server, driven by xdotool as a person's mouse would: the hover
// frame follows the pointer across an open and close of the list.
#include "tests/core/support/ScreenshotCheck.h"
#include "tests/core/support/XvfbServer.h"

#include "ui/kit/StyledComboBoxes.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool movePointer(const QPoint& at, bool click)
{
    std::vector<std::string> args{"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y())};
    if (click)
        args.insert(args.end(), {"click", "1"});
    return screenshotServer()->run(std::move(args));
}

class StyledComboBoxXvfbTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
        window.setGeometry(0, 0, 400, 320);
        combo = createBigComboBox(&window, false);
        combo->setGeometry(35, 40, 150, 26);
        combo->addItems({"Mobile Quality (364Kbps)", "Normal Quality (596Kbps)", "Medium + Mobile (1292Kbps)",
                         "High + Medium + Mobile (2920Kbps)"});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The pointer starts away from the combo, on the window's empty part.
        ASSERT_TRUE(movePointer(window.mapToGlobal(QPoint(350, 280)), false));
        ASSERT_TRUE(waitInEventLoop([this] { return !combo->underMouse(); }));
    }

    QPoint face() const { return combo->mapToGlobal(combo->rect().center()); }

    // Opens the list with a click on the face and picks the row with a click on it.
    void pick(int row)
    {
        ASSERT_TRUE(movePointer(face(), true));
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(waitInEventLoop([list] { return list->isVisible(); })) << "the list did not open";
        ASSERT_TRUE(waitInEventLoop([this] { return combo->underMouse(); })) << "no hover on the face that was clicked";
        const QRect rowBox = list->visualRect(combo->model()->index(row, 0));
        const QPoint at = list->viewport()->mapToGlobal(rowBox.center());
        ASSERT_FALSE(combo->rect().contains(combo->mapFromGlobal(at))) << "the row lies over the face";
        ASSERT_TRUE(movePointer(at, true));
        ASSERT_TRUE(waitInEventLoop([list] { return !list->isVisible(); })) << "the list stayed open";
        ASSERT_EQ(combo->currentIndex(), row);
    }

    QWidget window;
    QComboBoxRightIcon* combo = nullptr;
};

TEST_F(StyledComboBoxXvfbTest, APickOffTheFaceLeavesNoHoverFrameBehind)
{
    pick(2);
    if (HasFatalFailure())
        return;
    // The pointer rests on the closed list's row, below the face.
    EXPECT_TRUE(waitInEventLoop([this] { return !combo->underMouse(); })) << "the combo still shows the pointer on it";
    QTest::qWait(300);
    EXPECT_FALSE(combo->underMouse()) << "the hover came back with the pointer elsewhere";

    // It still shows the pointer when the pointer comes back, and lets it go when it leaves.
    ASSERT_TRUE(movePointer(face(), false));
    EXPECT_TRUE(waitInEventLoop([this] { return combo->underMouse(); })) << "no hover with the pointer on the face";
    ASSERT_TRUE(movePointer(window.mapToGlobal(QPoint(350, 280)), false));
    EXPECT_TRUE(waitInEventLoop([this] { return !combo->underMouse(); })) << "the hover stayed after the pointer left";
}

} // namespace
