// The update notice's controller: the answer of each way the notice closes, the buttons of each
// mode, one notice at a time, the wait box that stands in while a lone notice goes, and the
// notice as the hub's update window while it is up. Offscreen, with the null web view.
#include "dialogs/update/UpdateBoxCommander.h"
#include "dialogs/update/UpdateWin.h"

#include "tests/ui/services/ServiceTestSupport.h"
#include "ui/kit/Button.h"
#include "ui/kit/Label.h"
#include "ui/kit/WebView.h"
#include "ui/services/Updater.h"
#include "ui/shell/UICommander.h"

#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class UpdateBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        WebView::useNullViews(true);
        UICommander::Seams seams;
        seams.updateBox = [this](CommandTarget* parent, const char* name) {
            UpdateBoxCommander::Seams box;
            box.commandRoot = &root;
            box.releaseNotes = [] { return QUrl("http://127.0.0.1:9/mds/releasenotes.html"); };
            box.opened = [this](UpdateWin& notice) {
                QTimer::singleShot(0, [this, &notice] { answer(notice); });
            };
            controller = new UpdateBoxCommander(parent, name, std::move(box));
            return controller;
        };
        hub = new UICommander(&root, "UICommander", std::move(seams));
        root.addChild(hub);
    }
    void TearDown() override
    {
        root.removeChild(hub);
        delete hub;
    }

    // Shows a notice of the mode, answered by the step; its result.
    UpdateBoxAnswer run(UpdateBoxKind mode, std::function<void(UpdateWin&)> step)
    {
        answer = std::move(step);
        UpdateBoxCmd box;
        box.caption = "Strevix 21.0 is out";
        box.details = "Your version: 20.2.61";
        box.mode = mode;
        root.execCommand(&box);
        return box.result;
    }
    static void click(Button* button)
    {
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }

    RecordingRoot root;
    UICommander* hub = nullptr;
    UpdateBoxCommander* controller = nullptr;
    std::function<void(UpdateWin&)> answer;
};

struct AnswerCase {
    const char* name;
    std::function<void(UpdateWin&)> close;
    UpdateBoxAnswer result;
};

TEST_F(UpdateBox, EveryWayOfClosingGivesItsAnswerAndOnlyInstallGivesInstall)
{
    RecordingRoot* tree = &root;
    const AnswerCase cases[] = {
        {"install", [](UpdateWin& w) { click(w.installButton()); }, UpdateBoxAnswer::Install},
        {"skip", [](UpdateWin& w) { click(w.skipButton()); }, UpdateBoxAnswer::SkipThisVersion},
        {"remind", [](UpdateWin& w) { click(w.remindButton()); }, UpdateBoxAnswer::RemindMeLater},
        {"close button", [](UpdateWin& w) { click(w.closeButton()); }, UpdateBoxAnswer::Closed},
        {"Escape", [](UpdateWin& w) { QTest::keyClick(&w, Qt::Key_Escape); }, UpdateBoxAnswer::Closed},
        {"window close", [](UpdateWin& w) { w.close(); }, UpdateBoxAnswer::Closed},
        {"QuitCmd", [tree](UpdateWin&) { QuitCmd quit; tree->execCommand(&quit); }, UpdateBoxAnswer::Closed},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(UpdateBoxKind::Suggested, c.close), c.result);
        EXPECT_EQ(controller->notice(), nullptr);
        EXPECT_FALSE(controller->busy());
    }
}

TEST_F(UpdateBox, ARequiredUpdateOffersInstallAloneASuggestedOneAllThree)
{
    struct Seen {
        bool install = false, skip = false, remind = false, close = false;
    };
    auto look = [](Seen& seen) {
        return [&seen](UpdateWin& w) {
            seen = {w.installButton()->isVisible(), w.skipButton()->isVisible(), w.remindButton()->isVisible(),
                    w.closeButton()->isVisible()};
            w.close();
        };
    };
    Seen forced, suggested;
    run(UpdateBoxKind::Forced, look(forced));
    run(UpdateBoxKind::Suggested, look(suggested));
    EXPECT_TRUE(forced.install && forced.close);
    EXPECT_FALSE(forced.skip || forced.remind);
    EXPECT_TRUE(suggested.install && suggested.skip && suggested.remind && suggested.close);
}

TEST_F(UpdateBox, TheNoticeShowsTheTextsPlainAndTheReleaseNotesAndIsTheHubsUpdateWindow)
{
    QString caption, details;
    Qt::TextFormat format = Qt::AutoText;
    QUrl notes;
    bool reported = false;
    const UpdateBoxAnswer result = run(UpdateBoxKind::Suggested, [&](UpdateWin& w) {
        caption = w.captionLabel()->text();
        details = w.detailsLabel()->text();
        format = w.captionLabel()->textFormat();
        notes = w.notesView()->url();
        GetVisibleWindowsCmd visible;
        root.execCommand(&visible);
        reported = visible.windows.has(HubWindow::UpdateNotice);
        EXPECT_EQ(hub->holderOf(HubWindow::UpdateNotice)->firstWindow(HubWindow::UpdateNotice), &w);
        click(w.remindButton());
    });
    EXPECT_EQ(result, UpdateBoxAnswer::RemindMeLater);
    EXPECT_EQ(caption, "Strevix 21.0 is out");
    EXPECT_EQ(details, "Your version: 20.2.61");
    EXPECT_EQ(format, Qt::PlainText) << "the manifest's text is never read as rich text";
    EXPECT_EQ(notes, QUrl("http://127.0.0.1:9/mds/releasenotes.html"));
    EXPECT_TRUE(reported);
    EXPECT_EQ(hub->holderOf(HubWindow::UpdateNotice)->firstWindow(HubWindow::UpdateNotice), nullptr) << "gone with the notice";
}

TEST_F(UpdateBox, ASecondCommandWhileTheNoticeIsUpKeepsItsResultAndOpensNothing)
{
    UpdateBoxAnswer second = UpdateBoxAnswer::Install;
    int notices = 0;
    // The step is not replaced while it runs (that would free the closure under it): a second
    // notice, if one opened, would only be counted.
    const UpdateBoxAnswer first = run(UpdateBoxKind::Suggested, [&](UpdateWin& w) {
        if (++notices > 1)
            return;
        UpdateBoxCmd again;
        again.mode = UpdateBoxKind::Forced;
        root.execCommand(&again);
        second = again.result;
        click(w.skipButton());
    });
    EXPECT_EQ(first, UpdateBoxAnswer::SkipThisVersion);
    EXPECT_EQ(second, UpdateBoxAnswer::Closed);
    EXPECT_EQ(notices, 1);
}

TEST_F(UpdateBox, ALoneNoticeGoesWithTheWaitBoxStandingInAndNothingShownAfter)
{
    run(UpdateBoxKind::Suggested, [](UpdateWin& w) { click(w.installButton()); });
    const std::vector<SeenCommand> shows = root.of(ShowWindowsCmd::kId);
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0].windows, HubWindow::WaitBox);
    EXPECT_TRUE(shows[1].windows.empty());
}

TEST_F(UpdateBox, WithAnotherWindowUpTheWindowsAreLeftAlone)
{
    QWidget main;
    hub->holderOf(HubWindow::Main)->attachWindow(HubWindow::Main, &main);
    main.show();
    run(UpdateBoxKind::Suggested, [](UpdateWin& w) { click(w.remindButton()); });
    EXPECT_TRUE(root.of(ShowWindowsCmd::kId).empty());
}

TEST_F(UpdateBox, TheNotesMoveWithTheBoxAndHideWithIt)
{
    UpdateWin window(nullptr, true);
    window.move(100, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.notesView()->isVisible());
    EXPECT_EQ(window.notesView()->geometry(), QRect(140, 220, 475, 240));
    window.move(130, 90);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.notesView()->geometry(), QRect(170, 260, 475, 240));
    window.hide();
    EXPECT_FALSE(window.notesView()->isVisible());
}

} // namespace
