#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/ProgressBar.h"
#include "ui/kit/SuggestionPopup.h"
#include "ui/kit/WaitBox.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// What the box paints for a request of one rectangle, on a transparent picture.
QImage paintedFor(QWidget& box, const QRect& request)
{
    QImage picture(box.size(), QImage::Format_ARGB32);
    picture.fill(0);
    box.render(&picture, request.topLeft(), QRegion(request), QWidget::DrawWindowBackground);
    return picture;
}

bool anyOpaque(const QImage& picture, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qAlpha(picture.pixel(x, y)) != 0)
                return true;
        }
    }
    return false;
}

TEST(BoxPaintTest, ACaretSizedRequestLeavesTheBackgroundUntouched)
{
    WaitingWindow wait(nullptr);
    SuggestionWindow popup(SuggestionWindow::QualitySuggestion, nullptr, 0);
    MessageWindow message(nullptr, MessageBoxKind::Ok, false);
    for (QWidget* box : std::initializer_list<QWidget*>{&wait, &popup, &message}) {
        // The middle of the top frame: the background is opaque there.
        const QRect caret(60, 20, 10, 18);
        EXPECT_FALSE(anyOpaque(paintedFor(*box, caret), caret)) << box->metaObject()->className();
        const QRect wider(60, 20, 11, 18);
        EXPECT_TRUE(anyOpaque(paintedFor(*box, wider), wider)) << box->metaObject()->className();
    }
}

TEST(WaitBoxTest, TheBoxIsItsPictureWithTheBarAndAHiddenSecondLine)
{
    WaitingWindow box(nullptr);
    const QImage picture(":/res/transp/waitingwnd/WaitingWnd.png");
    const QImage bar(":/res/transp/waitingwnd/progress_bar.png");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(box.size(), picture.size());
    EXPECT_EQ(box.sizeHint(), picture.size());
    EXPECT_EQ(box.progressBar->geometry(), QRect(QPoint(48, 84), bar.size()));
    EXPECT_EQ(box.statusLine->geometry(), QRect(48, 84 + bar.height(), bar.width(), 30));
    EXPECT_TRUE(box.secondLine->isHidden());
    EXPECT_EQ(box.secondLine->text(), "");
    EXPECT_EQ(box.windowTitle(), "Strevix");
    EXPECT_EQ(box.dragArea(), QRect(25, 0, box.width() - 50, 65));
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(box.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(SuggestionPopupTest, ButtonsAndCheckBoxSitWhereTheOwnersExpect)
{
    for (int kind : {int(SuggestionWindow::QualitySuggestion), int(SuggestionWindow::MemoryWarning), 2}) {
        SuggestionWindow popup(kind, nullptr, 0);
        EXPECT_EQ(popup.size(), QSize(396, 246));
        EXPECT_EQ(popup.closeButton->pos(), QPoint(340, 35));
        EXPECT_EQ(popup.okButton->pos(), QPoint(396 / 2 - popup.okButton->width() / 2, 188));
        EXPECT_FALSE(popup.okButton->isHidden());
        EXPECT_EQ(popup.checkBox()->pos(), QPoint(kBoxTextLeft, 164)); // under the text
        // The caption (both advisers share it) widens the check box past its picture.
        const int pictureWidth = popup.checkBox()->image(CheckBox::Checked).width();
        if (kind == 2)
            EXPECT_EQ(popup.checkBox()->extraImage(), nullptr);
        else
            EXPECT_GT(popup.checkBox()->width(), pictureWidth + 100) << kind;
        EXPECT_FALSE(popup.isDontShowAgain());
        popup.setDontShowAgain(true);
        EXPECT_TRUE(popup.isDontShowAgain());
        popup.checkBox()->click();
        EXPECT_FALSE(popup.isDontShowAgain()); // read at the moment of asking
        EXPECT_TRUE(popup.windowFlags() & Qt::CustomizeWindowHint);
    }
}

TEST(MessageWindowTest, TheCheckVariantHasItsCheckBoxAndCaptionsOfItsOwnInThreeSlots)
{
    MessageCheckWindow check(nullptr, MessageBoxKind::RetryCancel);
    check.buildUi();
    ASSERT_NE(check.checkBox(), nullptr);
    EXPECT_FALSE(check.checkBox()->isHidden());
    EXPECT_FALSE(check.isChecked());
    check.setChecked(true);
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(check.kind(), MessageBoxKind::Ok); // its arguments are not used

    // "Always", "Never" and "No" are other captions than "No", "Cancel" and "Continue".
    MessageWindow plain(nullptr, MessageBoxKind::Ok, false);
    plain.buildUi();
    const auto same = [](Button* a, Button* b) {
        return a->stateImage(0) == b->stateImage(0);
    };
    EXPECT_FALSE(same(check.noButton, plain.noButton));
    EXPECT_FALSE(same(check.cancelButton, plain.cancelButton));
    EXPECT_FALSE(same(check.continueButton, plain.continueButton));
    EXPECT_TRUE(same(check.okButton, plain.okButton));
    EXPECT_TRUE(same(check.retryButton, plain.retryButton));
    // Every answer button starts hidden until a kind lays them out.
    for (Button* button : {plain.okButton, plain.yesButton, plain.noButton, plain.cancelButton, plain.continueButton,
                           plain.tryAgainButton, plain.retryButton})
        EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(plain.closeButton->isHidden());
    plain.layoutWidgets(MessageBoxKind::YesNoCancel);
    EXPECT_EQ(plain.shownButtons().size(), 3u);
    plain.layoutWidgets(MessageBoxKind::OkCancel); // a new kind hides the buttons of the old one
    EXPECT_EQ(plain.shownButtons(), (std::vector<Button*>{plain.okButton, plain.cancelButton}));
    EXPECT_TRUE(plain.yesButton->isHidden());
}

} // namespace
