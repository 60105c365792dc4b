// Every kind of box on a real X server, asked through the hub as the program asks it, compared
// with its stored picture. The screenshots stay in <build>/screenshots.
#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/ScreenshotCheck.h"
#include "ShellTestSupport.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "ui/kit/Label.h"
#include "ui/kit/ProgressBar.h"
#include "ui/kit/SuggestionPopup.h"
#include "ui/kit/WaitBox.h"
#include "ui/kit/WindowShape.h"
#include "ui/shell/UICommander.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {


// Beside the warning sign (its yellow), the box's text (light grey to white) keeps the kit's
// gap of ten pixels: in the rows of the sign, no text pixel is nearer its right edge.
void expectTextClearOfTheSign(QWidget& box, const std::string& name)
{
    const QImage picture = box.grab().toImage();
    int signRight = -1, textLeft = picture.width();
    for (int y = 80; y < 140 && y < picture.height(); ++y)
        for (int x = 30; x < picture.width() / 2; ++x) {
            const QColor c = picture.pixelColor(x, y);
            const int low = std::min({c.red(), c.green(), c.blue()}), high = std::max({c.red(), c.green(), c.blue()});
            if (c.red() > 180 && c.green() > 110 && c.blue() < 90)
                signRight = std::max(signRight, x);
            else if (high - low < 30 && low > 120)
                textLeft = std::min(textLeft, x);
        }
    ASSERT_GT(signRight, 0) << name << ": no warning sign";
    EXPECT_GE(textLeft - signRight - 1, 10) << name << ": sign ends at " << signRight << ", text starts at " << textLeft;
}

void expectLikeReference(QWidget& box, const std::string& name)
{
    expectWindowLikeReference(*screenshotServer(), box, name, STREVIX_TEST_SOURCE_DIR "/reference");
}

// Takes the picture of each box the hub raises, then answers it.
class ScreenshotPresenter : public MessageBoxPresenter {
public:
    ScreenshotPresenter() { m_previous = install(this); }
    ~ScreenshotPresenter() override { install(m_previous); }
    std::string name;
    int presented = 0;
    MessageBoxAnswer present(MessageWindow& box) override
    {
        ++presented;
        expectLikeReference(box, name);
        expectTextClearOfTheSign(box, name);
        return MessageBoxAnswer::Ok;
    }

private:
    MessageBoxPresenter* m_previous = nullptr;
};

struct BoxCase {
    const char* name;
    std::function<void(UICommander&)> ask;
};

class BoxScreenshotTest : public testing::TestWithParam<BoxCase> {};

TEST_P(BoxScreenshotTest, TheBoxDrawsLikeItsReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    UICommander hub(nullptr);
    ScreenshotPresenter presenter;
    presenter.name = GetParam().name;
    GetParam().ask(hub);
    EXPECT_EQ(presenter.presented, 1);
}

MessageBoxCmd plain(MessageBoxKind kind, const char* title, const char* text, bool simple = false, bool wide = false)
{
    MessageBoxCmd box(title, text, kind, false, 0);
    box.simple = simple;
    box.wide = wide;
    return box;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BoxScreenshotTest,
    testing::Values(
        BoxCase{"box_question",
                [](UICommander& hub) {
                    MessageBoxCmd box = plain(MessageBoxKind::YesNo, "Plugin installer",
                                              "Strevix should be restarted\nafter plugin installation.");
                    hub.execCommand(&box);
                }},
        BoxCase{"box_three_answers",
                [](UICommander& hub) {
                    MessageBoxCmd box = plain(MessageBoxKind::CancelTryAgainContinue, "Broadcast",
                                              "The connection to the server was lost.\nTry again?");
                    hub.execCommand(&box);
                }},
        BoxCase{"box_retry",
                [](UICommander& hub) {
                    MessageBoxCmd box = plain(MessageBoxKind::RetryCancel, "Zelmora Strevix",
                                              "Strevix has detected an problem with\nOpenGL.");
                    hub.execCommand(&box);
                }},
        BoxCase{"box_wide",
                [](UICommander& hub) {
                    MessageBoxCmd box = plain(MessageBoxKind::YesNoCancel, "Recording",
                                              "The recording could not be saved in the folder you chose.\nChoose "
                                              "another folder, keep the recording in the default one,\nor drop it.",
                                              false, true);
                    hub.execCommand(&box);
                }},
        BoxCase{"box_simple",
                [](UICommander& hub) {
                    MessageBoxCmd box = plain(MessageBoxKind::Ok, "ignored",
                                              "To begin game casting, start an OpenGL\ngame with the launcher, for "
                                              "instance\ntools/game/strevix-game glxgears,\nand press (CTRL+F5)",
                                              true);
                    hub.execCommand(&box);
                }},
        BoxCase{"box_long_text",
                [](UICommander& hub) {
                    MessageBoxCmd box = plain(MessageBoxKind::Ok, "Zelmora Strevix",
                                              "There are currently no audio channels selected for recording.||You "
                                              "need to have at least one audio channel selected.||You can add audio "
                                              "channels through the settings.",
                                              true);
                    hub.execCommand(&box);
                }},
        BoxCase{"box_check",
                [](UICommander& hub) {
                    MessageCheckBoxCmd box;
                    box.title = "Aero found";
                    box.text = "Your computer is using the Aero scheme,\nwhich lowers the screen broadcasting rate.\nDo "
                               "you want to switch to Basic scheme?";
                    box.kind = MessageBoxKind::CheckQuestion;
                    box.checked = true;
                    hub.execCommand(&box);
                }}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// The X display of the test's application (its Xvfb).
Display* appDisplay()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// Without a compositor a box's rounded corners show the desktop under them, not black squares;
// while a compositor runs (here: the test owns the compositor's selection) no mask is set.
TEST(BoxCornerTest, WithoutACompositorTheRoundedCornersShowTheDesktop)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    Display* display = appDisplay();
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, 0x808080);
    XClearWindow(display, root);
    XSync(display, False);
    ASSERT_FALSE(compositorRunning());

    MessageWindow box(nullptr, MessageBoxKind::YesNo, false);
    box.buildUi();
    box.setTitle("Exit");
    box.setText("A broadcast is on air.\nStop it and exit Strevix?");
    box.layoutWidgets(MessageBoxKind::YesNo);
    box.move(100, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::qWait(300);
    const QRegion shape = box.mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "the corner is cut";
    EXPECT_FALSE(shape.contains(QPoint(box.width() - 1, box.height() - 1)));
    EXPECT_TRUE(shape.contains(QPoint(box.width() / 2, box.height() / 2))) << "the middle stays";
    const ScreenshotResult shot = captureAndCompare(*screenshotServer(), "box_corners_over_grey", 600, 400,
                                                    STREVIX_TEST_SOURCE_DIR "/reference");
    ASSERT_TRUE(shot.captured);
    const QImage screen(QString::fromStdString(shot.shot));
    for (const QPoint corner : {QPoint(100, 100), QPoint(100 + box.width() - 1, 100),
                                QPoint(100, 100 + box.height() - 1), QPoint(100 + box.width() - 1, 100 + box.height() - 1)})
        EXPECT_EQ(screen.pixelColor(corner), QColor(0x80, 0x80, 0x80)) << "corner " << corner.x() << "," << corner.y();
    // What the box leaves transparent (its corners and clear rim) shows no black: the skin
    // itself has no pure black pixel.
    int black = 0;
    for (int y = 100; y < 100 + box.height(); ++y)
        for (int x = 100; x < 100 + box.width(); ++x)
            black += screen.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_EQ(black, 0) << "see " << shot.shot;
    box.hide();

    // A compositor owns _NET_WM_CM_S0: it blends the corners itself, and the box keeps no mask.
    const Window owner = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "_NET_WM_CM_S0", False), owner, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(compositorRunning());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_TRUE(box.mask().isEmpty());
    box.hide();
    XDestroyWindow(display, owner);
    XSetWindowBackground(display, root, 0);
    XClearWindow(display, root);
    XSync(display, False);
}

TEST(WaitBoxScreenshotTest, TheWaitBoxDrawsLikeItsReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    WaitingWindow box(nullptr);
    box.progressBar->value = 40;
    box.statusLine->setText("Initialize Capture Devices");
    expectLikeReference(box, "box_wait");
}

TEST(SuggestionScreenshotTest, ThePopupDrawsLikeItsReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    SuggestionWindow popup(SuggestionWindow::QualitySuggestion, nullptr, 0);
    popup.setTitle("Quality resolution suggestion");
    popup.setText("It seems that the broadcast is not able to reach\nthe FPS requested. You might want to lower\nthe "
                  "quality in the main Strevix dialog.");
    popup.setDontShowAgain(true);
    expectLikeReference(popup, "box_suggestion");
    expectTextClearOfTheSign(popup, "box_suggestion");
}

} // namespace

