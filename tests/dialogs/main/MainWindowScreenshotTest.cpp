// The main panel on a real X server, idle and on air, compared with its stored pictures. The
// screenshots stay in <build>/screenshots.
#include "../../capture/desktop/XvfbServer.h"
#include "../../ui/kit/ScreenshotCheck.h"
#include "PanelTestSupport.h"

#include "dialogs/main/MainWindow.h"
#include "ui/services/ChannelInfo.h"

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

} // namespace

