// The save-recording controller offscreen, driven by SaveRecordingWindowCmd: each test acts on
// the modal window from inside its loop and reads the answer the command carries afterwards.
#include "tests/dialogs/DialogRoot.h"
#include "tests/core/support/LogCapture.h"

#include "core/MessageBoxCodes.h"
#include "dialogs/saverecording/SaveRecordingWindow.h"
#include "dialogs/saverecording/SaveRecordingWindowCommander.h"
#include "ui/kit/Button.h"
#include "ui/kit/Edit.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

class SaveRecordingWindowCommanderTest : public testing::Test {
protected:
    // Runs the command; act runs once the dialog is up, inside its modal loop. An act that
    // leaves the dialog open is followed by a window-system close, so no test hangs.
    void run(SaveRecordingWindowCmd& command, const std::function<void(SaveRecordingDialog&)>& act)
    {
        QTimer::singleShot(0, [this, act] {
            SaveRecordingDialog* window = commander->window();
            if (!window) {
                ADD_FAILURE() << "no dialog is open";
                return;
            }
            act(*window);
            if (commander->window() && commander->window()->isVisible())
                commander->window()->close();
        });
        commander->execCommand(&command);
    }

    static void type(SaveRecordingDialog& window, const QString& text) { QTest::keyClicks(window.nameEdit(), text); }
    static void key(SaveRecordingDialog& window, Qt::Key key) { QTest::keyClick(window.nameEdit(), key); }

    DialogRoot root;
    std::unique_ptr<SaveRecordingWindowCommander> commander = std::make_unique<SaveRecordingWindowCommander>(
        nullptr, "SaveRecordingWindowCommander", SaveRecordingWindowCommander::Seams{&root});
};

TEST_F(SaveRecordingWindowCommanderTest, SaveRecordingKeepsTheNameAsTyped)
{
    SaveRecordingWindowCmd command;
    command.result = static_cast<SaveRecordingAnswer>(-1); // no answer has it
    run(command, [](SaveRecordingDialog& window) {
        type(window, "  Friday's \"late\" show ");
        window.saveButton()->click();
    });
    EXPECT_EQ(command.result, SaveRecordingAnswer::Keep);
    EXPECT_EQ(recordingName(command), "  Friday's \"late\" show ") << "the name is not trimmed";
    EXPECT_EQ(commander->window(), nullptr) << "the window goes when the dialog ends";
    EXPECT_FALSE(commander->busy());
    EXPECT_EQ(root.count(GetMainWindowCmd::kId), 1);
}

// SAVE RECORDING and Return with no name (empty, or spaces only) save nothing: the window asks
// for a name until one is typed.
TEST_F(SaveRecordingWindowCommanderTest, ASaveWithoutANameIsRefusedWithARequestForOne)
{
    SaveRecordingWindowCmd command;
    bool stillOpen = false;
    run(command, [&](SaveRecordingDialog& window) {
        EXPECT_FALSE(window.askingForName());
        EXPECT_FALSE(window.saveButton()->isEnabled());
        key(window, Qt::Key_Return);
        EXPECT_TRUE(window.askingForName());
        key(window, Qt::Key_Enter);
        type(window, "   ");
        EXPECT_FALSE(window.saveButton()->isEnabled()) << "spaces are no name";
        QTest::mouseClick(window.saveButton(), Qt::LeftButton); // the waiting button: the window asks
        stillOpen = window.isVisible();
        EXPECT_TRUE(window.askingForName());
        type(window, "x");
        EXPECT_TRUE(window.saveButton()->isEnabled());
        EXPECT_FALSE(window.askingForName()) << "the request goes once there is a name";
    });
    EXPECT_TRUE(stillOpen) << "a save without a name ends nothing";
    EXPECT_EQ(command.result, SaveRecordingAnswer::Closed) << "the test closed it through the window system";
}

TEST_F(SaveRecordingWindowCommanderTest, ReturnAndEnterSaveANamedRecording)
{
    for (Qt::Key end : {Qt::Key_Return, Qt::Key_Enter}) {
        SaveRecordingWindowCmd command;
        command.result = static_cast<SaveRecordingAnswer>(-1); // no answer has it
        run(command, [end](SaveRecordingDialog& window) {
            type(window, "Night run");
            key(window, end);
        });
        EXPECT_EQ(command.result, SaveRecordingAnswer::Keep) << end;
        EXPECT_EQ(recordingName(command), "Night run") << end;
    }
}

// A close by the window system, or Escape, is not "keep": it has its own code, the name goes
// back too, and nothing is asked (with or without a name typed).
TEST_F(SaveRecordingWindowCommanderTest, AWindowSystemCloseOrEscapeIsNotAnAnswer)
{
    const struct {
        const char* typed;
        bool escape;
    } cases[] = {{"half typed", false}, {"half typed", true}, {"", true}};
    for (const auto& c : cases) {
        SaveRecordingWindowCmd command;
        run(command, [&](SaveRecordingDialog& window) {
            type(window, c.typed);
            if (c.escape)
                key(window, Qt::Key_Escape);
            else
                window.close();
        });
        EXPECT_EQ(command.result, SaveRecordingAnswer::Closed) << c.typed << c.escape;
        EXPECT_EQ(recordingName(command), c.typed);
        EXPECT_TRUE(root.boxes.empty()) << "a close asks nothing";
    }
}

// DELETE RECORDING asks first; No keeps the dialog with its name, a box closed without an
// answer too, and Yes deletes.
TEST_F(SaveRecordingWindowCommanderTest, DeleteIsConfirmedFirst)
{
    SaveRecordingWindowCmd command;
    root.answers = {MessageBoxAnswer::No, MessageBoxAnswer::None, MessageBoxAnswer::Yes};
    QString nameDuringQuestion;
    root.onBox = [&] { nameDuringQuestion = commander->window() ? commander->window()->nameEdit()->text() : "?"; };
    bool openAfterNo = false, openAfterClosedBox = false;
    run(command, [&](SaveRecordingDialog& window) {
        type(window, "keep me");
        window.deleteButton()->click();
        openAfterNo = window.isVisible() && commander->window() == &window;
        window.deleteButton()->click();
        openAfterClosedBox = window.isVisible();
        window.deleteButton()->click();
    });
    EXPECT_TRUE(openAfterNo);
    EXPECT_TRUE(openAfterClosedBox) << "a question box closed without an answer leaves the dialog open";
    EXPECT_EQ(command.result, SaveRecordingAnswer::Delete);
    EXPECT_EQ(recordingName(command), "keep me");
    EXPECT_EQ(nameDuringQuestion, "keep me");
    ASSERT_EQ(root.boxes.size(), 3u);
    for (const DialogRoot::Box& box : root.boxes) {
        EXPECT_EQ(box.kind, MessageBoxKind::YesNo);
        EXPECT_EQ(box.title, "Warning");
        EXPECT_EQ(box.text, "Are you sure that you would like to delete\nthis recording on the Zelmora server?\nThe file on this computer is kept.");
    }
}

// While one dialog runs, another request and QuitCmd change nothing.
TEST_F(SaveRecordingWindowCommanderTest, ASecondRequestWhileOpenIsIgnored)
{
    SaveRecordingWindowCmd first;
    SaveRecordingWindowCmd second;
    bool sameWindow = false, openAfterQuit = false;
    run(first, [&](SaveRecordingDialog& window) {
        type(window, "first");
        commander->execCommand(&second);
        sameWindow = commander->window() == &window && window.isVisible();
        QuitCmd quit;
        commander->execCommand(&quit);
        openAfterQuit = window.isVisible();
        window.saveButton()->click();
    });
    EXPECT_TRUE(sameWindow);
    EXPECT_TRUE(openAfterQuit);
    EXPECT_EQ(first.result, SaveRecordingAnswer::Keep);
    EXPECT_EQ(recordingName(first), "first");
    EXPECT_EQ(second.result, SaveRecordingAnswer::Keep); // as it came
    EXPECT_TRUE(recordingName(second).isEmpty());
    // After the first ends, a new request gets a new window.
    SaveRecordingWindowCmd third;
    run(third, [](SaveRecordingDialog& window) {
        EXPECT_TRUE(window.nameEdit()->text().isEmpty());
        type(window, "third");
        window.saveButton()->click();
    });
    EXPECT_EQ(recordingName(third), "third");
}

TEST_F(SaveRecordingWindowCommanderTest, TheDialogTakesTheCommandsParentAndTracesTheCommand)
{
    QWidget parent;
    QWidget mainWindow;
    root.mainWindow = &mainWindow;
    LogCapture log;
    SaveRecordingWindowCmd command(&parent);
    run(command, [&](SaveRecordingDialog& window) {
        EXPECT_EQ(window.parentWidget(), &parent);
        EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(window.focusWidget(), window.nameEdit());
        type(window, "a");
        window.saveButton()->click();
    });
    const auto lines = log.infoTexts();
    const auto has = [&](const std::string& part) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
    };
    EXPECT_TRUE(has("execCommand(SaveRecordingWindowCmd)")) << "enter and leave lines";
    EXPECT_TRUE(has("to \"SaveRecordingWindowCommander\" enter"));
    EXPECT_TRUE(has("to \"SaveRecordingWindowCommander\" leave"));
}

// Other commands stop here (the controller has no children) and take no dialog.
TEST_F(SaveRecordingWindowCommanderTest, OtherCommandsOpenNothing)
{
    AboutCmd about;
    commander->execCommand(&about);
    EXPECT_EQ(commander->window(), nullptr);
    EXPECT_TRUE(root.ids.empty());
    EXPECT_EQ(commander->kind(), CommanderKind::SaveRecordingWindow);
}

// The controller going while its dialog runs ends the dialog as closed, not as an answer.
TEST_F(SaveRecordingWindowCommanderTest, AControllerThatGoesEndsItsDialogAsClosed)
{
    SaveRecordingWindowCmd command;
    SaveRecordingWindowCommander* doomed = commander.get();
    QTimer::singleShot(0, [&] {
        QTest::keyClicks(doomed->window()->nameEdit(), "unsaved");
        commander.reset();
    });
    doomed->execCommand(&command);
    EXPECT_EQ(command.result, SaveRecordingAnswer::Closed);
    EXPECT_EQ(recordingName(command), "unsaved");
}

} // namespace
