// The update notice on a real X server, compared with its stored pictures (the release notes'
// own window is the null view here). The screenshots stay in <build>/screenshots.
#include "../../capture/desktop/XvfbServer.h"
#include "../../ui/kit/ScreenshotCheck.h"

#include "dialogs/update/UpdateWin.h"
#include "ui/kit/WebView.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

XvfbServer* g_server = nullptr;

void expectLikeReference(bool threeButtons, const std::string& name)
{
    ASSERT_TRUE(g_server && g_server->ready()) << "Xvfb did not start";
    WebView::useNullViews(true);
    UpdateWin window(nullptr, threeButtons);
    window.setCaptionText("Strevix 21.0 is out: <b>faster</b> start-up.");
    window.setDetailsText("Your version: 20.2.61");
    window.setButtonsMode(threeButtons);
    expectWindowLikeReference(*g_server, window, name, STREVIX_TEST_SOURCE_DIR "/reference");
}

TEST(UpdateWinScreenshotTest, ASuggestedUpdateDrawsLikeItsReference)
{
    expectLikeReference(true, "update_suggested");
}

TEST(UpdateWinScreenshotTest, ARequiredUpdateDrawsLikeItsReference)
{
    expectLikeReference(false, "update_required");
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto server = std::make_unique<XvfbServer>("1024x768x24");
    g_server = server.get();
    setenv("DISPLAY", server->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    g_server = nullptr;
    return result;
}
