// The save-recording dialog on a real X server, run by its controller: xdotool types the title
// and presses the buttons as a person would, and the window is compared with its stored
// pictures (the screenshots stay in <build>/screenshots).
#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/ScreenshotCheck.h"
#include "tests/dialogs/DialogRoot.h"

#include "core/MessageBoxCodes.h"
#include "dialogs/saverecording/SaveRecordingWindow.h"
#include "dialogs/saverecording/SaveRecordingWindowCommander.h"
#include "ui/kit/Button.h"
#include "ui/kit/Edit.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

bool xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    return screenshotServer()->run(std::move(args));
}

// Moves the pointer to the middle of the widget and clicks the left button.
bool clickOn(QWidget& widget)
{
    const QPoint centre = widget.mapToGlobal(widget.rect().center());
    return xdotool({"mousemove", std::to_string(centre.x()), std::to_string(centre.y()), "click", "1"});
}

class SaveRecordingWindowXvfbTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(screenshotServer()) << "Xvfb did not start"; }

    // Runs the command; act runs once the dialog is on the screen at its corner and has the focus.
    void run(SaveRecordingWindowCmd& command, const std::function<void(SaveRecordingDialog&)>& act)
    {
        QTimer::singleShot(0, [this, act] {
            SaveRecordingDialog* window = commander.window();
            ASSERT_NE(window, nullptr);
            window->move(0, 0);
            const bool ready = QTest::qWaitForWindowExposed(window) && waitInEventLoop([window] {
                return window->isActiveWindow() && window->nameEdit()->hasFocus();
            });
            EXPECT_TRUE(ready) << "the dialog never took the keyboard focus";
            if (ready)
                act(*window);
            if (commander.window() && commander.window()->isVisible())
                commander.window()->close();
        });
        commander.execCommand(&command);
    }
    void expectScreen(const std::string& name, QWidget& window)
    {
        QTest::qWait(300);
        const ScreenshotResult shot = captureAndCompare(*screenshotServer(), name, window.width(), window.height(),
                                                        STREVIX_TEST_SOURCE_DIR "/reference");
        ASSERT_TRUE(shot.captured) << "no screenshot of " << name;
        ASSERT_TRUE(shot.hasReference) << "no reference picture; STREVIX_UPDATE_REFERENCE=1 makes " << shot.shot
                                       << " the reference";
        ASSERT_GE(shot.differing, 0) << "compare failed";
        EXPECT_LE(shot.differing, shot.total / 2000) << "see " << shot.shot << " and " << shot.diff;
    }

    DialogRoot root;
    SaveRecordingWindowCommander commander{nullptr, "SaveRecordingWindowCommander",
                                           SaveRecordingWindowCommander::Seams{&root}};
};

TEST_F(SaveRecordingWindowXvfbTest, ATypedTitleIsSavedWithTheSaveButton)
{
    SaveRecordingWindowCmd command;
    command.result = static_cast<SaveRecordingAnswer>(-1); // no answer has it
    run(command, [this](SaveRecordingDialog& window) {
        expectScreen("save_recording_empty", window);
        // SAVE before a name: the window asks for one, in place of the note under the field.
        ASSERT_TRUE(clickOn(*window.saveButton()));
        ASSERT_TRUE(waitInEventLoop([&] { return window.askingForName(); }));
        EXPECT_TRUE(window.isVisible());
        // The pointer off the button again, which would be drawn hovered.
        const QPoint corner = window.mapToGlobal(QPoint(5, 5));
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(corner.x()), std::to_string(corner.y())}));
        expectScreen("save_recording_asks_for_name", window);
        ASSERT_TRUE(xdotool({"type", "--delay", "30", "Evening show #3"}));
        ASSERT_TRUE(waitInEventLoop([&] { return window.nameEdit()->text() == "Evening show #3"; }))
            << "typed: " << window.nameEdit()->text().toStdString();
        EXPECT_TRUE(window.saveButton()->isEnabled());
        expectScreen("save_recording_named", window);
        ASSERT_TRUE(clickOn(*window.saveButton()));
        EXPECT_TRUE(waitInEventLoop([&] { return !window.isVisible(); }));
    });
    EXPECT_EQ(command.result, SaveRecordingAnswer::Keep);
    EXPECT_EQ(recordingName(command), "Evening show #3");
}

// Before a name is typed the name field shows its frame, and the waiting SAVE RECORDING can be
// read: its caption stands out from its dimmed face.
TEST_F(SaveRecordingWindowXvfbTest, TheEmptyFieldShowsItsFrameAndTheWaitingSaveCanBeRead)
{
    SaveRecordingWindowCmd command;
    run(command, [](SaveRecordingDialog& window) {
        QTest::qWait(300);
        const ScreenshotResult shot = captureAndCompare(*screenshotServer(), "save_recording_waiting", window.width(),
                                                        window.height(), "");
        ASSERT_TRUE(shot.captured);
        const QImage screen(QString::fromStdString(shot.shot));
        ASSERT_FALSE(screen.isNull());
        const QRect field(window.nameEdit()->mapTo(&window, QPoint(0, 0)), window.nameEdit()->size());
        // Along the top and bottom edges of the field, a line lighter than the window above and
        // below it.
        int framed = 0, looked = 0;
        for (int x = field.left() + 20; x < field.right() - 20; x += 10) {
            for (const auto& [edge, outside] : {std::pair{field.top() - 3, field.top() - 8},
                                                std::pair{field.bottom() + 3, field.bottom() + 8}}) {
                int edgeLight = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    edgeLight = std::max(edgeLight, qGray(screen.pixel(x, edge + dy)));
                framed += edgeLight - qGray(screen.pixel(x, outside)) > 40;
                ++looked;
            }
        }
        EXPECT_EQ(framed, looked) << "see " << shot.shot;
        // The caption's lightest pixels against the face's usual shade.
        const QRect save(window.saveButton()->mapTo(&window, QPoint(0, 0)), window.saveButton()->size());
        std::vector<int> shades;
        for (int y = save.top() + 3; y < save.bottom() - 3; ++y)
            for (int x = save.left() + 40; x < save.right() - 10; ++x)
                shades.push_back(qGray(screen.pixel(x, y)));
        std::sort(shades.begin(), shades.end());
        const int face = shades[shades.size() / 2], caption = shades[shades.size() - 1 - shades.size() / 100];
        EXPECT_GT(caption - face, 80) << "face " << face << ", caption " << caption << "; see " << shot.shot;
    });
}

// Clicks on a disabled SAVE RECORDING do nothing; Return saves once there is a name.
TEST_F(SaveRecordingWindowXvfbTest, ReturnSavesOnlyANamedRecording)
{
    SaveRecordingWindowCmd command;
    command.result = static_cast<SaveRecordingAnswer>(-1); // no answer has it
    run(command, [](SaveRecordingDialog& window) {
        ASSERT_TRUE(clickOn(*window.saveButton()));
        ASSERT_TRUE(xdotool({"key", "Return"}));
        QTest::qWait(200);
        EXPECT_TRUE(window.isVisible());
        ASSERT_TRUE(xdotool({"type", "x"}));
        ASSERT_TRUE(xdotool({"key", "Return"}));
        EXPECT_TRUE(waitInEventLoop([&] { return !window.isVisible(); }));
    });
    EXPECT_EQ(command.result, SaveRecordingAnswer::Keep);
    EXPECT_EQ(recordingName(command), "x");
}

// Escape, the window's close, ends it without a name and asks nothing: the recording keeps the
// name it has.
TEST_F(SaveRecordingWindowXvfbTest, EscapeClosesWithoutAQuestion)
{
    SaveRecordingWindowCmd command;
    run(command, [](SaveRecordingDialog& window) {
        ASSERT_TRUE(xdotool({"key", "Escape"}));
        EXPECT_TRUE(waitInEventLoop([&] { return !window.isVisible(); }));
    });
    EXPECT_TRUE(root.boxes.empty());
    EXPECT_EQ(command.result, SaveRecordingAnswer::Closed);
    EXPECT_EQ(recordingName(command), "");
}

// DELETE RECORDING asks first; the dialog ends with 1 only when the answer is Yes.
TEST_F(SaveRecordingWindowXvfbTest, DeleteRecordingAfterTheQuestion)
{
    root.answers = {MessageBoxAnswer::No, MessageBoxAnswer::Yes};
    SaveRecordingWindowCmd command;
    run(command, [this](SaveRecordingDialog& window) {
        ASSERT_TRUE(xdotool({"type", "old take"}));
        ASSERT_TRUE(waitInEventLoop([&] { return window.nameEdit()->text() == "old take"; }));
        ASSERT_TRUE(clickOn(*window.deleteButton()));
        ASSERT_TRUE(waitInEventLoop([&] { return root.boxes.size() == 1; }));
        QTest::qWait(100);
        EXPECT_TRUE(window.isVisible()) << "No keeps the dialog";
        ASSERT_TRUE(clickOn(*window.deleteButton()));
        EXPECT_TRUE(waitInEventLoop([&] { return !window.isVisible(); }));
    });
    EXPECT_EQ(root.boxes.size(), 2u);
    EXPECT_EQ(command.result, SaveRecordingAnswer::Delete);
    EXPECT_EQ(recordingName(command), "old take");
}

} // namespace

