// The panel's own windows (the video-source chooser, the promotions box, the page view) on a real
// X server, with a window manager (openbox) or without one as the program is built: each is a
// transient of the panel and stays above it when the panel is shown, raised or changes tab, and
// a window shown over the panel is not covered when the page view opens. The screenshots stay in
// <build>/screenshots.
#include "PanelTestSupport.h"

#include "dialogs/devices/ColorCorrectionWindowCommander.h"
#include "dialogs/main/MainWindow.h"
#include "tests/pipeline/PipelineSettings.h"
#include "ui/kit/ComboBox.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "tests/core/support/StackingCheck.h"

#if STREVIX_SCREENSHOT_WM
#define PanelStackingTest PanelStackingUnderOpenboxTest
#else
#define PanelStackingTest PanelStackingWithoutManagerTest
#endif

namespace {

const char* const kVariant = stacking::variant();
using stacking::level;
using stacking::stackedAbove;
using stacking::transientOwner;

void shoot(const std::string& name)
{
    captureAndCompare(*screenshotServer(), std::string("stacking_") + kVariant + "_" + name, 1024, 768, "");
}

class PanelStackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stacking::serverAsBuilt());
        p = std::make_unique<paneltest::Panel>();
        p->devices = {{"Test pattern", "testpattern", "WEB CAM"}, {"USB camera", "usb0", "WEB CAM"}};
        p->global->setCaptureDevice("testpattern");
        p->controller->initialize();
        panel = p->controller->mainWindow();
        panel->move(100, 100);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 10000));
    }
    void TearDown() override { p.reset(); }

    std::unique_ptr<paneltest::Panel> p;
    MainWindow* panel = nullptr;
};

// Each separate window, as it is shown on its tab, names the panel as its owner.
TEST_F(PanelStackingTest, ThePanelsWindowsAreTransientsOfIt)
{
    EXPECT_EQ(transientOwner(panel->videoSourceCombo()), panel->winId()) << "chooser";
    EXPECT_EQ(transientOwner(panel->adView()), panel->winId()) << "promotions";
    panel->setCurrentTab(MainWindow::ChatTab);
    ASSERT_TRUE(panel->mainView()->isVisible());
    EXPECT_EQ(transientOwner(panel->mainView()), panel->winId()) << "page";
}

TEST_F(PanelStackingTest, TheBroadcastTabsWindowsStayAboveThePanelWhenItIsShownAndRaised)
{
    const std::vector<const QWidget*> own{panel->videoSourceCombo(), panel->adView()};
    const auto text = [&] {
        return stacking::text({{"panel", panel}, {"chooser", own[0]}, {"promotions", own[1]}});
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove(own, panel); }, 10000)) << "shown: " << text();
    shoot("shown");
    // What a click on the panel, a login or a Stop does to it.
    panel->raise();
    panel->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove(own, panel); }, 10000)) << "raised: " << text();
    shoot("raised");
    // Hidden and shown again, as after a sign-out and a new login.
    panel->hide();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove(own, panel); }, 10000)) << "shown again: " << text();
}

TEST_F(PanelStackingTest, ThePageViewOpensAboveThePanelAndUnderAWindowOverIt)
{
    // A window of the studio shown over the panel (as the colour window is at GO LIVE).
    QWidget over(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    over.setAutoFillBackground(true);
    QPalette palette = over.palette();
    palette.setColor(QPalette::Window, Qt::magenta);
    over.setPalette(palette);
    over.setGeometry(150, 300, 200, 150);
    over.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&over, 10000));
    panel->setCurrentTab(MainWindow::ChatTab);
    QWidget* page = panel->mainView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && level(stacking::order(), page) >= 0; }, 10000));
    const auto text = [&] { return stacking::text({{"panel", panel}, {"page", page}, {"over", &over}}); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove({page}, panel) && stackedAbove({&over}, page); }, 10000))
        << text();
    shoot("page_under_window");
    // Back on the broadcast tab the chooser and the promotions box are over the panel again.
    panel->setCurrentTab(MainWindow::BroadcastTab);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return stackedAbove({panel->videoSourceCombo(), panel->adView()}, panel) &&
                     stackedAbove({&over}, panel->adView()); },
        10000))
        << stacking::text({{"panel", panel}, {"promotions", panel->adView()}, {"over", &over}});
}

// The panel shown again on a page tab (as it is when a show goes on air) and raised over the
// page view: the page comes back over it.
TEST_F(PanelStackingTest, ThePageViewStaysOverThePanelShownAgainAndRaised)
{
    panel->setCurrentTab(MainWindow::ChatTab);
    QWidget* page = panel->mainView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && stackedAbove({page}, panel); }, 10000))
        << stacking::text({{"panel", panel}, {"page", page}});
    panel->hide();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && stackedAbove({page}, panel); }, 10000))
        << "shown again: " << stacking::text({{"panel", panel}, {"page", page}});
    panel->raise();
    panel->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove({page}, panel); }, 10000))
        << "raised: " << stacking::text({{"panel", panel}, {"page", page}});
    shoot("page_over_panel_shown_again");
}

// The colour window that opens as a show goes on air belongs to the panel: it stays over the
// panel's page (the channel page while on air) when the panel is raised or activated.
TEST_F(PanelStackingTest, TheColourWindowOpenedOnAirStaysOverThePanelsPage)
{
    panel->setCurrentTab(MainWindow::ChatTab);
    QWidget* page = panel->mainView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible() && stackedAbove({page}, panel); }, 10000));
    PipelineSettings s;
    s.global().setShowColorCorrectionWindow(true);
    ColorCorrectionWindowCommander::Seams seams;
    seams.global = [&s] { return &s.global(); };
    seams.execute = [this](Command& c) {
        if (c.id() == GetMainWindowCmd::kId)
            static_cast<GetMainWindowCmd&>(c).mainWindow = panel;
    };
    seams.broadcastState = [] { return BroadcastState::OnAir; };
    ColorCorrectionWindowCommander colour(nullptr, "ColorCorrectionWindowCommander", seams);
    colour.initialize();
    StartBroadcastFinishedCmd onAir;
    colour.execCommand(&onAir);
    QWidget* window = colour.window();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window, 10000));
    ASSERT_TRUE(window->geometry().intersects(page->geometry())) << "the colour window opens over the page";
    EXPECT_EQ(transientOwner(window), panel->winId());
    const auto text = [&] { return stacking::text({{"panel", panel}, {"page", page}, {"colour", window}}); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove({window}, page) && stackedAbove({page}, panel); }, 10000))
        << "shown: " << text();
    panel->raise();
    panel->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stackedAbove({window}, page) && stackedAbove({page}, panel); }, 10000))
        << "raised: " << text();
    shoot("colour_over_page");
}

#if !STREVIX_SCREENSHOT_WM
// A developer's desktop gives the offscreen tests a DISPLAY: the offscreen platform opens that X
// server too, and the panel's restacking must not take the offscreen windows' ids for X windows
// there (an X error ends the process). The offscreen panel tests of this folder run on this
// program's server as they would beside a desktop session.
TEST(PanelOnTheOffscreenPlatform, LeavesTheXServerThatDisplayNamesAlone)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    const std::string self = QCoreApplication::applicationDirPath().toStdString();
    const pid_t child = screenshotServer()->start(
        {self + "/dialogs_main_tests",
         "--gtest_filter=MainWindowTest.TabsSwitchTheirWidgetSets:MainDialogCommanderTest.TheHubShowsTheWindowsByMaskAndReportsThem"},
        {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(child, 0);
    int status = -1;
    const bool ended = QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 120000);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the offscreen panel tests did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
#endif

} // namespace
