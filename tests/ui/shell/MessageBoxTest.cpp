#include "ShellTestSupport.h"

#include "core/Commands.h"
#include "tests/core/support/LogCapture.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Label.h"
#include "ui/shell/MessageBoxCommander.h"
#include "ui/shell/UICommander.h"

#include <gtest/gtest.h>

namespace {

using A = MessageBoxAnswer;

MessageCheckBoxCmd checkQuestion(const QString& title, const QString& text, MessageBoxKind kind, bool exitAfter,
                                 bool checked)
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

    MessageBoxCmd ask(MessageBoxKind kind, MessageBoxAnswer click, bool simple = false, bool wide = false)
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

// The kinds by number, as they cross: numbers without a name are read too.
struct KindCase {
    bool check;
    int kind;
    std::vector<MessageBoxAnswer> answers;
};

TEST_F(MessageBoxTest, EachKindShowsItsButtonsLeftToRightCentredOnTheButtonRow)
{
    const KindCase cases[] = {
        {false, 0, {A::Cancel, A::TryAgain, A::Continue}},
        {false, 1, {A::Cancel, A::TryAgain, A::Continue}},
        {false, 2, {A::Ok, A::Cancel}},
        {false, 3, {A::Retry, A::Cancel}},
        {false, 4, {A::Yes, A::No}},
        {false, 5, {A::Yes, A::No, A::Cancel}},
        {false, 6, {A::Ok}}, // passed on as 7
        {false, 7, {A::Ok}},
        {false, 42, {A::Ok}},
        {false, -1, {A::Ok}},
        {true, 0, {A::Cancel, A::TryAgain, A::Continue}}, // "Never", "Try Again", "No"
        {true, 4, {A::Yes, A::No}},                       // "Yes", "Always"
        {true, 6, {A::Yes, A::No, A::Cancel, A::Continue}},
        {true, 9, {A::Ok}},
    };
    for (const KindCase& c : cases) {
        presenter.seen.clear();
        presenter.click = c.answers.front();
        if (c.check) {
            MessageCheckBoxCmd box = checkQuestion("Title", "Text", static_cast<MessageBoxKind>(c.kind), false, false);
            hub.execCommand(&box);
        } else {
            MessageBoxCmd box("Title", "Text", static_cast<MessageBoxKind>(c.kind), false, 0);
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
        MessageBoxAnswer click;
    } cases[] = {
        {false, 7, A::Close},  {false, 2, A::Ok},       {false, 4, A::Yes},      {false, 4, A::No},
        {false, 5, A::Cancel}, {false, 0, A::Continue}, {false, 1, A::TryAgain}, {false, 3, A::Retry},
        {true, 6, A::No},      {true, 6, A::Cancel},    {true, 6, A::Continue},  {true, 2, A::Ok},
    };
    for (const Case& c : cases) {
        presenter.click = c.click;
        MessageBoxAnswer result = A::None;
        if (c.check) {
            MessageCheckBoxCmd box = checkQuestion("Title", "Text", static_cast<MessageBoxKind>(c.kind), false, false);
            hub.execCommand(&box);
            result = box.result;
        } else {
            MessageBoxCmd box("Title", "Text", static_cast<MessageBoxKind>(c.kind), false, 0);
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
        return MessageBoxPresenter::runModal(box);
    };
    MessageBoxCmd box("Title", "Text", MessageBoxKind::YesNo, false, 0);
    hub.execCommand(&box);
    EXPECT_EQ(box.result, MessageBoxAnswer::None);
}

TEST_F(MessageBoxTest, SimpleBoxHasNoTitleAndOnlyOk)
{
    const MessageBoxCmd box = ask(MessageBoxKind::YesNo, MessageBoxAnswer::Ok, true);
    ASSERT_EQ(presenter.seen.size(), 1u);
    EXPECT_EQ(presenter.seen[0].title, "");
    EXPECT_EQ(presenter.seen[0].text, "Text");
    EXPECT_EQ(presenter.seen[0].answers, std::vector<MessageBoxAnswer>{MessageBoxAnswer::Ok});
    EXPECT_EQ(presenter.seen[0].size, QSize(396, 246));
    EXPECT_EQ(box.result, MessageBoxAnswer::Ok);
}

TEST_F(MessageBoxTest, WideBoxUsesTheLargeLayout)
{
    presenter.answer = [](MessageWindow& box) {
        EXPECT_EQ(box.size(), QSize(628, 276));
        EXPECT_EQ(box.closeButton->pos(), QPoint(570, 35));
        EXPECT_EQ(box.textLabel->geometry(), QRect(106, 111, 464, 92));
        EXPECT_EQ(box.titleLabel->geometry(), QRect(106, 84, 464, 27));
        return MessageBoxAnswer::Yes;
    };
    ask(MessageBoxKind::YesNo, MessageBoxAnswer::Yes, false, true);
    ASSERT_EQ(presenter.seen.size(), 1u);
    for (const QRect& place : presenter.seen[0].places)
        EXPECT_EQ(place.y(), 222);
    presenter.answer = [](MessageWindow& box) {
        EXPECT_EQ(box.size(), QSize(396, 246));
        EXPECT_EQ(box.closeButton->pos(), QPoint(340, 35));
        EXPECT_EQ(box.textLabel->geometry(), QRect(106, 111, 264, 59));
        return MessageBoxAnswer::Yes;
    };
    ask(MessageBoxKind::YesNo, MessageBoxAnswer::Yes);
}

TEST_F(MessageBoxTest, APostedBoxAskedWhileOneIsOpenIsShownAfterIt)
{
    MessageBoxCmd later("Reconnect", "Second", MessageBoxKind::Ok, false, 0);
    later.stamp("ReconnectCommander", true); // posted: its sender does not wait
    presenter.answer = [&](MessageWindow& box) {
        if (box.text() == "First") {
            hub.execCommand(&later);
            EXPECT_EQ(boxes().queuedBoxes(), 1);
            EXPECT_EQ(presenter.seen.size(), 1u); // nothing shown over the open box
            return MessageBoxAnswer::Yes;
        }
        return MessageBoxAnswer::Ok;
    };
    MessageBoxCmd first("Question", "First", MessageBoxKind::YesNo, false, 0);
    hub.execCommand(&first);
    EXPECT_EQ(first.result, MessageBoxAnswer::Yes);
    EXPECT_EQ(later.result, MessageBoxAnswer::None); // nobody answered it for the user
    ASSERT_EQ(presenter.seen.size(), 1u);
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter.seen.size(), 2u);
    EXPECT_EQ(presenter.seen[1].text, "Second");
    EXPECT_EQ(presenter.seen[1].title, "Reconnect");
    EXPECT_EQ(boxes().queuedBoxes(), 0);
}

TEST_F(MessageBoxTest, ABoxWhoseSenderWaitsOpensOverTheOpenOneAndGetsItsOwnAnswer)
{
    MessageBoxCmd inner("Audio", "Inner", MessageBoxKind::YesNo, false, 0);
    presenter.answer = [&](MessageWindow& box) {
        if (box.text() != "Outer")
            return MessageBoxAnswer::No;
        hub.execCommand(&inner);
        EXPECT_EQ(boxes().openBox(), &box); // the outer box is the open one again
        return MessageBoxAnswer::Ok;
    };
    MessageBoxCmd outer("Notice", "Outer", MessageBoxKind::Ok, false, 0);
    hub.execCommand(&outer);
    EXPECT_EQ(inner.result, MessageBoxAnswer::No);
    EXPECT_EQ(outer.result, MessageBoxAnswer::Ok);
}

TEST_F(MessageBoxTest, ACheckBoxOverAPlainBoxTakesItsOwnAnswer)
{
    MessageCheckBoxCmd question = checkQuestion("Aero found", "Check", MessageBoxKind::CheckQuestion, false, false);
    presenter.answer = [&](MessageWindow& box) {
        if (box.text() == "Check") {
            // The person presses "Never" in the upper box.
            QTimer::singleShot(0, &box, [&box] { box.cancelButton->click(); });
            return MessageBoxPresenter::runModal(box);
        }
        hub.execCommand(&question);
        EXPECT_EQ(boxes().openBox(), &box);
        QTimer::singleShot(0, &box, [&box] { box.okButton->click(); });
        return MessageBoxPresenter::runModal(box);
    };
    MessageBoxCmd plain("Notice", "Plain", MessageBoxKind::Ok, false, 0);
    hub.execCommand(&plain);
    EXPECT_EQ(question.result, MessageBoxAnswer::Cancel);
    EXPECT_EQ(plain.result, MessageBoxAnswer::Ok);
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
            return MessageBoxPresenter::runModal(box);
        };
        MessageCheckBoxCmd question = checkQuestion("Aero found", "Switch?", MessageBoxKind::CheckQuestion, false, start);
        hub.execCommand(&question);
        ASSERT_EQ(presenter.seen.size(), start ? 2u : 1u);
        EXPECT_EQ(presenter.seen.back().checked, start);
        EXPECT_EQ(question.checked, !start);
        EXPECT_EQ(question.result, MessageBoxAnswer::Yes);
    }
}

TEST_F(MessageBoxTest, AFatalMessageEndsTheProgramInOrderAfterTheAnswer)
{
    MessageBoxCmd fatal("Codec", "Missing library", MessageBoxKind::Ok, true, 0);
    std::size_t leftBefore = 99;
    presenter.answer = [&](MessageWindow&) {
        leftBefore = leaveCodes.size(); // not left before the person has read it
        return MessageBoxAnswer::Close;
    };
    hub.execCommand(&fatal);
    EXPECT_EQ(leftBefore, 0u);
    EXPECT_EQ(fatal.result, MessageBoxAnswer::Close);
    EXPECT_EQ(leaveCodes, std::vector<int>{MessageBoxCommander::kFatalExitCode});
    EXPECT_NE(MessageBoxCommander::kFatalExitCode, 0);

    MessageCheckBoxCmd fatalCheck = checkQuestion("Codec", "Missing library", MessageBoxKind::Ok, true, false);
    hub.execCommand(&fatalCheck);
    EXPECT_EQ(leftBefore, 1u);
    EXPECT_EQ(leaveCodes.size(), 2u);
    ask(MessageBoxKind::Ok, MessageBoxAnswer::Ok);
    EXPECT_EQ(leaveCodes.size(), 2u);
}

TEST(MessageBoxExitTest, TheEventLoopEndsWithTheFatalCodeEvenWhenItStartsAfterTheBox)
{
    UICommander hub(nullptr);
    ScriptedPresenter presenter;
    MessageBoxCmd fatal("Codec", "Missing library", MessageBoxKind::Ok, true, 0);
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
        return MessageBoxPresenter::runModal(box);
    };
    MessageBoxCmd box("Saved", "Recording saved", MessageBoxKind::Ok, false, 3000);
    hub.execCommand(&box);
    EXPECT_EQ(box.result, MessageBoxAnswer::None);
    EXPECT_EQ(timer.intervals, (std::vector<int>{3000, 50}));
    EXPECT_NEAR(opacityAfterTen, 0.5, 0.02);
    EXPECT_TRUE(fadingAfterNineteen);
    EXPECT_FALSE(timer.running);

    // No fade without a delay.
    presenter.answer = nullptr;
    timer.intervals.clear();
    ask(MessageBoxKind::Ok, MessageBoxAnswer::Ok);
    EXPECT_TRUE(timer.intervals.empty());
}

TEST_F(MessageBoxTest, TheOpenBoxIsReportedVisibleAndGoesWithItsAnswer)
{
    HubWindows visibleDuring;
    presenter.answer = [&](MessageWindow& box) {
        QTimer::singleShot(0, &box, [&] {
            GetVisibleWindowsCmd visible;
            hub.execCommand(&visible);
            visibleDuring = visible.windows;
            box.okButton->click();
        });
        return MessageBoxPresenter::runModal(box);
    };
    ask(MessageBoxKind::Ok, MessageBoxAnswer::Ok);
    EXPECT_TRUE(visibleDuring.has(HubWindow::PlainMessageBox));
    GetVisibleWindowsCmd after;
    hub.execCommand(&after);
    EXPECT_FALSE(after.windows.has(HubWindow::PlainMessageBox));
}

// Each box shown writes its title and whole text to the log, on one line, so that a support log
// says what the user saw; a box that waits behind an open one is written when it is shown.
TEST_F(MessageBoxTest, EveryBoxShownIsLoggedWithItsTitleAndWholeText)
{
    LogCapture capture;
    const auto shownLines = [&] {
        std::vector<std::string> out;
        for (const std::string& line : capture.infoTexts())
            if (line.find("the user is shown") != std::string::npos)
                out.push_back(line);
        return out;
    };
    presenter.click = A::Ok;
    MessageBoxCmd plain("Zelmora Strevix", "No sound device could be opened.||Check the server\nand the device.",
                        MessageBoxKind::Ok, false, 0);
    hub.execCommand(&plain);
    MessageCheckBoxCmd check = checkQuestion("Question", "Keep it?\r\nFor good.", MessageBoxKind::YesNo, false, false);
    hub.execCommand(&check);
    EXPECT_EQ(shownLines(), (std::vector<std::string>{
                                "MessageBoxCommander: the user is shown the box \"Zelmora Strevix\": \"No sound device "
                                "could be opened. Check the server and the device.\"",
                                "MessageBoxCommander: the user is shown the check box \"Question\": \"Keep it? For good.\"",
                            }));

    // Posted while one is open: written when it opens, not when it is queued.
    capture.clear();
    MessageBoxCmd later("Later", "Second", MessageBoxKind::Ok, false, 0);
    later.stamp("ReconnectCommander", true);
    presenter.answer = [&](MessageWindow& box) {
        if (box.text() == "First") {
            hub.execCommand(&later);
            EXPECT_EQ(shownLines().size(), 1u);
        }
        return A::Ok;
    };
    MessageBoxCmd first("Now", "First", MessageBoxKind::Ok, false, 0);
    hub.execCommand(&first);
    QCoreApplication::processEvents();
    ASSERT_EQ(shownLines().size(), 2u);
    EXPECT_EQ(shownLines()[1], "MessageBoxCommander: the user is shown the box \"Later\": \"Second\"");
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
            return MessageBoxAnswer::Ok;
        };
        if (c.check) {
            MessageCheckBoxCmd question = checkQuestion("Zelmora Strevix", longText, MessageBoxKind::YesNo, false, false);
            hub.execCommand(&question);
        } else {
            MessageBoxCmd box("Zelmora Strevix", longText, MessageBoxKind::Ok, false, 0);
            box.simple = c.simple;
            box.wide = c.wide;
            hub.execCommand(&box);
        }
    }
}

