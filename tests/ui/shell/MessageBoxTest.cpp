#include "ShellTestSupport.h"

#include "core/Commands.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Label.h"
#include "ui/shell/MessageBoxCommander.h"
#include "ui/shell/UICommander.h"

#include <gtest/gtest.h>

namespace {

MessageCheckBoxCmd checkQuestion(const QString& title, const QString& text, int kind, bool exitAfter, bool checked)
{
    MessageCheckBoxCmd question;
    question.title = title;
    question.text = text;
    question.kind = kind;
    question.exitAfter = exitAfter;
    question.checked = checked;
    return question;
}

class MessageBoxTest : public testing::Test {
protected:
    MessageBoxTest() { boxes().setLeave([this](int code) { leaveCodes.push_back(code); }); }
    MessageBoxCommander& boxes() { return *hub.messageBoxes(); }

    MessageBoxCmd ask(int kind, int click, bool simple = false, bool wide = false)
    {
        presenter.click = click;
        MessageBoxCmd box("Title", "Text", kind, false, 0);
        box.simple = simple;
        box.wide = wide;
        hub.execCommand(&box);
        return box;
    }

    UICommander hub{nullptr};
    ScriptedPresenter presenter;
    std::vector<int> leaveCodes;
};

struct KindCase {
    bool check;
    int kind;
    std::vector<int> answers;
};

TEST_F(MessageBoxTest, EachKindShowsItsButtonsLeftToRightCentredOnTheButtonRow)
{
    const KindCase cases[] = {
        {false, 0, {AnswerCancel, AnswerTryAgain, AnswerContinue}},
        {false, 1, {AnswerCancel, AnswerTryAgain, AnswerContinue}},
        {false, 2, {AnswerOk, AnswerCancel}},
        {false, 3, {AnswerRetry, AnswerCancel}},
        {false, 4, {AnswerYes, AnswerNo}},
        {false, 5, {AnswerYes, AnswerNo, AnswerCancel}},
        {false, 6, {AnswerOk}}, // passed on as 7
        {false, 7, {AnswerOk}},
        {false, 42, {AnswerOk}},
        {false, -1, {AnswerOk}},
        {true, 0, {AnswerCancel, AnswerTryAgain, AnswerContinue}}, // "Never", "Try Again", "No"
        {true, 4, {AnswerYes, AnswerNo}},                          // "Yes", "Always"
        {true, 6, {AnswerYes, AnswerNo, AnswerCancel, AnswerContinue}},
        {true, 9, {AnswerOk}},
    };
    for (const KindCase& c : cases) {
        presenter.seen.clear();
        presenter.click = c.answers.front();
        if (c.check) {
            MessageCheckBoxCmd box = checkQuestion("Title", "Text", c.kind, false, false);
            hub.execCommand(&box);
        } else {
            MessageBoxCmd box("Title", "Text", c.kind, false, 0);
            hub.execCommand(&box);
        }
        ASSERT_EQ(presenter.seen.size(), 1u);
        const SeenBox& seen = presenter.seen.front();
        EXPECT_EQ(seen.answers, c.answers) << "kind " << c.kind << (c.check ? " check box" : "");
        ASSERT_EQ(seen.places.size(), c.answers.size());
        const int gap = c.check ? 20 : 10;
        int total = gap * (int(seen.places.size()) - 1);
        for (const QRect& place : seen.places)
            total += place.width();
        EXPECT_EQ(seen.places.front().x(), seen.size.width() / 2 - total / 2) << "kind " << c.kind;
        for (std::size_t i = 0; i < seen.places.size(); ++i) {
            EXPECT_EQ(seen.places[i].y(), 192);
            if (i > 0) {
                EXPECT_EQ(seen.places[i].x(), seen.places[i - 1].x() + seen.places[i - 1].width() + gap);
            }
        }
    }
}

TEST_F(MessageBoxTest, TheButtonPressedIsTheAnswer)
{
    struct Case {
        bool check;
        int kind;
        int click;
    } cases[] = {
        {false, 7, AnswerClose},    {false, 2, AnswerOk},     {false, 4, AnswerYes},     {false, 4, AnswerNo},
        {false, 5, AnswerCancel},   {false, 0, AnswerContinue}, {false, 1, AnswerTryAgain}, {false, 3, AnswerRetry},
        {true, 6, AnswerNo},        {true, 6, AnswerCancel},  {true, 6, AnswerContinue}, {true, 2, AnswerOk},
    };
    for (const Case& c : cases) {
        presenter.click = c.click;
        int result = -1;
        if (c.check) {
            MessageCheckBoxCmd box = checkQuestion("Title", "Text", c.kind, false, false);
            hub.execCommand(&box);
            result = box.result;
        } else {
            MessageBoxCmd box("Title", "Text", c.kind, false, 0);
            hub.execCommand(&box);
            result = box.result;
        }
        EXPECT_EQ(result, c.click) << "kind " << c.kind << (c.check ? " check box" : "");
    }
    EXPECT_EQ(boxes().openBox(), nullptr);
    EXPECT_EQ(boxes().openCheckBox(), nullptr);
}

TEST_F(MessageBoxTest, ABoxClosedWithoutAButtonAnswersNothing)
{
    presenter.answer = [](MessageWindow& box) {
        QTimer::singleShot(0, &box, [&box] { box.reject(); }); // Escape, or the window system
        return box.exec();
    };
    MessageBoxCmd box("Title", "Text", 4, false, 0);
    hub.execCommand(&box);
    EXPECT_EQ(box.result, AnswerNone);
}

TEST_F(MessageBoxTest, SimpleBoxHasNoTitleAndOnlyOk)
{
    const MessageBoxCmd box = ask(4, AnswerOk, true);
    ASSERT_EQ(presenter.seen.size(), 1u);
    EXPECT_EQ(presenter.seen[0].title, "");
    EXPECT_EQ(presenter.seen[0].text, "Text");
    EXPECT_EQ(presenter.seen[0].answers, std::vector<int>{AnswerOk});
    EXPECT_EQ(presenter.seen[0].size, QSize(396, 246));
    EXPECT_EQ(box.result, AnswerOk);
}

TEST_F(MessageBoxTest, WideBoxUsesTheLargeLayout)
{
    presenter.answer = [](MessageWindow& box) {
        EXPECT_EQ(box.size(), QSize(628, 276));
        EXPECT_EQ(box.closeButton->pos(), QPoint(570, 35));
        EXPECT_EQ(box.textLabel->geometry(), QRect(100, 111, 470, 92));
        EXPECT_EQ(box.titleLabel->geometry(), QRect(100, 84, 470, 27));
        return int(AnswerYes);
    };
    ask(4, AnswerYes, false, true);
    ASSERT_EQ(presenter.seen.size(), 1u);
    for (const QRect& place : presenter.seen[0].places)
        EXPECT_EQ(place.y(), 222);
    presenter.answer = [](MessageWindow& box) {
        EXPECT_EQ(box.size(), QSize(396, 246));
        EXPECT_EQ(box.closeButton->pos(), QPoint(340, 35));
        EXPECT_EQ(box.textLabel->geometry(), QRect(90, 111, 280, 59));
        return int(AnswerYes);
    };
    ask(4, AnswerYes);
}

TEST_F(MessageBoxTest, APostedBoxAskedWhileOneIsOpenIsShownAfterIt)
{
    MessageBoxCmd later("Reconnect", "Second", 7, false, 0);
    later.stamp("ReconnectCommander", true); // posted: its sender does not wait
    presenter.answer = [&](MessageWindow& box) {
        if (box.text() == "First") {
            hub.execCommand(&later);
            EXPECT_EQ(boxes().queuedBoxes(), 1);
            EXPECT_EQ(presenter.seen.size(), 1u); // nothing shown over the open box
            return int(AnswerYes);
        }
        return int(AnswerOk);
    };
    MessageBoxCmd first("Question", "First", 4, false, 0);
    hub.execCommand(&first);
    EXPECT_EQ(first.result, AnswerYes);
    EXPECT_EQ(later.result, AnswerNone); // nobody answered it for the user
    ASSERT_EQ(presenter.seen.size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter.seen.size(), 2u);
    EXPECT_EQ(presenter.seen[1].text, "Second");
    EXPECT_EQ(presenter.seen[1].title, "Reconnect");
    EXPECT_EQ(boxes().queuedBoxes(), 0);
}

TEST_F(MessageBoxTest, ABoxWhoseSenderWaitsOpensOverTheOpenOneAndGetsItsOwnAnswer)
{
    MessageBoxCmd inner("Audio", "Inner", 4, false, 0);
    presenter.answer = [&](MessageWindow& box) {
        if (box.text() != "Outer")
            return int(AnswerNo);
        hub.execCommand(&inner);
        EXPECT_EQ(boxes().openBox(), &box); // the outer box is the open one again
        return int(AnswerOk);
    };
    MessageBoxCmd outer("Notice", "Outer", 7, false, 0);
    hub.execCommand(&outer);
    EXPECT_EQ(inner.result, AnswerNo);
    EXPECT_EQ(outer.result, AnswerOk);
}

TEST_F(MessageBoxTest, ACheckBoxOverAPlainBoxTakesItsOwnAnswer)
{
    MessageCheckBoxCmd question = checkQuestion("Aero found", "Check", 6, false, false);
    presenter.answer = [&](MessageWindow& box) {
        if (box.text() == "Check") {
            // The person presses "Never" in the upper box.
            QTimer::singleShot(0, &box, [&box] { box.cancelButton->click(); });
            return box.exec();
        }
        hub.execCommand(&question);
        EXPECT_EQ(boxes().openBox(), &box);
        QTimer::singleShot(0, &box, [&box] { box.okButton->click(); });
        return box.exec();
    };
    MessageBoxCmd plain("Notice", "Plain", 7, false, 0);
    hub.execCommand(&plain);
    EXPECT_EQ(question.result, AnswerCancel);
    EXPECT_EQ(plain.result, AnswerOk);
}

TEST_F(MessageBoxTest, TheCheckBoxStartsAsAskedAndItsStateComesBack)
{
    for (bool start : {false, true}) {
        presenter.answer = [](MessageWindow& box) {
            auto& check = dynamic_cast<MessageCheckWindow&>(box);
            EXPECT_NE(check.checkBox(), nullptr);
            QTimer::singleShot(0, &box, [&check] {
                check.checkBox()->click(); // the person flips it
                check.yesButton->click();
            });
            return box.exec();
        };
        MessageCheckBoxCmd question = checkQuestion("Aero found", "Switch?", 6, false, start);
        hub.execCommand(&question);
        ASSERT_EQ(presenter.seen.size(), start ? 2u : 1u);
        EXPECT_EQ(presenter.seen.back().checked, start);
        EXPECT_EQ(question.checked, !start);
        EXPECT_EQ(question.result, AnswerYes);
    }
}

TEST_F(MessageBoxTest, AFatalMessageEndsTheProgramInOrderAfterTheAnswer)
{
    MessageBoxCmd fatal("Codec", "Missing library", 7, true, 0);
    std::size_t leftBefore = 99;
    presenter.answer = [&](MessageWindow&) {
        leftBefore = leaveCodes.size(); // not left before the person has read it
        return int(AnswerClose);
    };
    hub.execCommand(&fatal);
    EXPECT_EQ(leftBefore, 0u);
    EXPECT_EQ(fatal.result, AnswerClose);
    EXPECT_EQ(leaveCodes, std::vector<int>{MessageBoxCommander::kFatalExitCode});
    EXPECT_NE(MessageBoxCommander::kFatalExitCode, 0);

    MessageCheckBoxCmd fatalCheck = checkQuestion("Codec", "Missing library", 7, true, false);
    hub.execCommand(&fatalCheck);
    EXPECT_EQ(leftBefore, 1u);
    EXPECT_EQ(leaveCodes.size(), 2u);
    ask(7, AnswerOk);
    EXPECT_EQ(leaveCodes.size(), 2u);
}

TEST(MessageBoxExitTest, TheEventLoopEndsWithTheFatalCodeEvenWhenItStartsAfterTheBox)
{
    UICommander hub(nullptr);
    ScriptedPresenter presenter;
    MessageBoxCmd fatal("Codec", "Missing library", 7, true, 0);
    hub.execCommand(&fatal); // the loop is not running yet, as during start-up
    EXPECT_EQ(QCoreApplication::exec(), MessageBoxCommander::kFatalExitCode);
}

TEST_F(MessageBoxTest, ABoxLeftAloneFadesOutInTwentyStepsAndAnswersNothing)
{
    ManualFadeTimer timer;
    bool fadingAfterNineteen = false;
    double opacityAfterTen = 0.0;
    presenter.answer = [&](MessageWindow& box) {
        QTimer::singleShot(0, &box, [&] {
            timer.fire();     // the delay has passed
            timer.fire(10);
            opacityAfterTen = box.windowOpacity();
            timer.fire(9);
            fadingAfterNineteen = timer.running && box.isVisible();
            timer.fire();     // the twentieth step closes the box
        });
        return box.exec();
    };
    MessageBoxCmd box("Saved", "Recording saved", 7, false, 3000);
    hub.execCommand(&box);
    EXPECT_EQ(box.result, AnswerNone);
    EXPECT_EQ(timer.intervals, (std::vector<int>{3000, 50}));
    EXPECT_NEAR(opacityAfterTen, 0.5, 0.02);
    EXPECT_TRUE(fadingAfterNineteen);
    EXPECT_FALSE(timer.running);

    // No fade without a delay.
    presenter.answer = nullptr;
    timer.intervals.clear();
    ask(7, AnswerOk);
    EXPECT_TRUE(timer.intervals.empty());
}

TEST_F(MessageBoxTest, TheOpenBoxIsReportedVisibleAndGoesWithItsAnswer)
{
    int visibleDuring = 0;
    presenter.answer = [&](MessageWindow& box) {
        QTimer::singleShot(0, &box, [&] {
            GetVisibleWindowsCmd visible;
            hub.execCommand(&visible);
            visibleDuring = visible.windows;
            box.okButton->click();
        });
        return box.exec();
    };
    ask(7, AnswerOk);
    EXPECT_EQ(visibleDuring & PlainMessageBoxWindow, PlainMessageBoxWindow);
    GetVisibleWindowsCmd after;
    hub.execCommand(&after);
    EXPECT_EQ(after.windows & PlainMessageBoxWindow, 0);
}

} // namespace

// A text longer than a line wraps inside the box; more lines than the text's room make the box
// taller, with the answer row (and the check box) moved under the text; "||" is a line break.
TEST_F(MessageBoxTest, ALongTextWrapsAndTheBoxGrowsToHoldIt)
{
    const QString longText = "There are currently no audio channels selected for recording.||You need to have at least "
                             "one audio channel selected.||You can add audio channels through the settings.";
    struct Case {
        const char* name;
        bool simple, wide, check;
        QSize base;
        bool grows; // the wide box has room for the text as it is
    };
    const Case cases[] = {{"simple", true, false, false, QSize(396, 246), true},
                          {"plain", false, false, false, QSize(396, 246), true},
                          {"wide", false, true, false, QSize(628, 276), false},
                          {"check", false, false, true, QSize(396, 246), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.answer = [&](MessageWindow& box) {
            Label* text = box.textLabel;
            EXPECT_FALSE(box.text().contains("||"));
            EXPECT_EQ(box.text().count('\n'), 2);
            EXPECT_TRUE(text->wordWrap());
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every wrapped line has room";
            EXPECT_LE(text->geometry().right(), box.width() - 20) << "the text stays inside the box";
            EXPECT_EQ(box.width(), c.base.width()) << "the box keeps its width";
            EXPECT_EQ(box.height() > c.base.height(), c.grows) << box.height();
            for (Button* button : box.shownButtons()) {
                EXPECT_GT(button->y(), text->geometry().bottom()) << "the answer row is under the text";
                EXPECT_LE(button->geometry().bottom(), box.height() - 10) << "and inside the box";
            }
            if (auto* check = dynamic_cast<MessageCheckWindow*>(&box)) {
                // It keeps its place between the text's end (170) and the answer row (192).
                EXPECT_EQ(check->checkBox()->y() - (text->geometry().bottom() + 1), 168 - 170);
                EXPECT_EQ(box.shownButtons().front()->y() - check->checkBox()->y(), 192 - 168);
            }
            return int(AnswerOk);
        };
        if (c.check) {
            MessageCheckBoxCmd question = checkQuestion("Zelmora Strevix", longText, 4, false, false);
            hub.execCommand(&question);
        } else {
            MessageBoxCmd box("Zelmora Strevix", longText, 7, false, 0);
            box.simple = c.simple;
            box.wide = c.wide;
            hub.execCommand(&box);
        }
    }
}

