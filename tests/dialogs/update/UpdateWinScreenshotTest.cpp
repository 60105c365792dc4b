// The update notice on a real X server, compared with its stored pictures (the release notes'
// own window is the null view here). The screenshots stay in <build>/screenshots.
#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/ScreenshotCheck.h"

#include "dialogs/update/UpdateWin.h"
#include "ui/kit/WebView.h"

#include <gtest/gtest.h>


namespace {

void expectLikeReference(bool threeButtons, const std::string& name)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    WebView::useNullViews(true);
    UpdateWin window(nullptr, threeButtons);
    window.setCaptionText("Strevix 21.0 is out: <b>faster</b> start-up.");
    window.setDetailsText("Your version: 20.2.61");
    window.setButtonsMode(threeButtons);
    expectWindowLikeReference(*screenshotServer(), window, name, STREVIX_TEST_SOURCE_DIR "/reference");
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
