// The main panel on a real X server, idle and on air, compared with its stored pictures. The
// screenshots stay in <build>/screenshots.
#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/ScreenshotCheck.h"
#include "PanelTestSupport.h"

#include "dialogs/main/MainWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/ListView.h"
#include "ui/services/ChannelInfo.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {


void fill(paneltest::Panel& p)
{
    p.devices = {{"Test pattern", "testpattern", "WEB CAM"}, {"USB camera", "usb0", "WEB CAM"}};
    p.global->setCaptureDevice("testpattern");
    p.controller->initialize();
    ChannelInfoList list(2);
    list[0].shortName = "demo";
    list[1].shortName = "demo-pro";
    list[1].isPro = true;
    ChannelsInfoCmd info(&list);
    p.exec(info);
}

TEST(MainWindowScreenshotTest, TheIdlePanelDrawsLikeItsReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    paneltest::Panel p;
    fill(p);
    expectWindowLikeReference(*screenshotServer(), *p.controller->mainWindow(), "main_panel_idle", STREVIX_TEST_SOURCE_DIR "/reference");
}

TEST(MainWindowScreenshotTest, ThePanelOnAirDrawsLikeItsReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    paneltest::Panel p;
    fill(p);
    p.controller->mainWindow()->show();
    StartBroadcastCmd start;
    p.exec(start);
    expectWindowLikeReference(*screenshotServer(), *p.controller->mainWindow(), "main_panel_on_air", STREVIX_TEST_SOURCE_DIR "/reference");
}

// The open video-source list: the certified device's row carries the badge at its right end,
// the chosen row the blue selection picture, and every text its dark shadow.
TEST(MainWindowScreenshotTest, TheVideoSourceListDrawsItsRowsWithTheDelegate)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    paneltest::Panel p;
    p.devices = {{"Test pattern", "testpattern", "WEB CAM", false, true}, {"USB camera", "usb0", "WEB CAM"}};
    p.global->setCaptureDevice("usb0");
    p.controller->initialize();
    MainWindow* w = p.controller->mainWindow();
    w->move(100, 100);
    w->show();
    ComboBox* combo = w->videoSourceCombo();
    combo->onFaceClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->isOpen() && combo->listView()->isVisible(); }, 5000));
    QTest::qWait(500);
    const ScreenshotResult shot = captureAndCompare(*screenshotServer(), "main_panel_video_list", 1280, 1024,
                                                    STREVIX_TEST_SOURCE_DIR "/reference");
    ASSERT_TRUE(shot.captured);
    const QImage screen(QString::fromStdString(shot.shot));
    ASSERT_FALSE(screen.isNull());
    ListView* list = combo->listView();
    auto rowOnScreen = [&](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        return QRect(list->viewport()->mapToGlobal(r.topLeft()), r.size());
    };
    // Green pixels (the badge's mark and rim) where the badge goes: the row's right end.
    auto badgePixels = [&](int row) {
        const QRect r = rowOnScreen(row);
        int green = 0;
        for (int y = r.top() + 2; y < r.top() + 14 && y <= r.bottom(); ++y)
            for (int x = r.left() + r.width() - 75; x < r.left() + r.width() - 5; ++x) {
                const QRgb c = screen.pixel(x, y);
                green += qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40;
            }
        return green;
    };
    EXPECT_GT(badgePixels(0), 10) << "the certified device's badge";
    EXPECT_EQ(badgePixels(2), 0) << "no badge on \"No Camera\"";
    const QRgb chosen = screen.pixel(rowOnScreen(1).center());
    EXPECT_GT(qBlue(chosen), qRed(chosen) + 60) << "the blue selection picture under the chosen row";
    const QRgb plain = screen.pixel(rowOnScreen(2).center() + QPoint(60, 0));
    EXPECT_LT(qBlue(plain), 60) << "no selection picture under the other rows";
    // The open combo paints all of itself below its face: an unpainted part of its translucent
    // window shows as pure black where no compositor runs.
    const QRect open(combo->mapToGlobal(QPoint(6, combo->button()->height())),
                     QSize(combo->width() - 12, combo->height() - combo->button()->height() - 6));
    int black = 0;
    for (int y = open.top(); y <= open.bottom(); ++y)
        for (int x = open.left(); x <= open.right(); ++x) {
            const QRgb c = screen.pixel(x, y);
            black += qRed(c) < 4 && qGreen(c) < 4 && qBlue(c) < 4;
        }
    EXPECT_LT(black, open.width() * open.height() / 100) << "unpainted pixels in the open list";
    combo->showList(false);
}

} // namespace

