// The about box on a real X server, compared with its stored picture. The screenshots stay in
// <build>/screenshots.
#include "tests/core/support/ScreenshotCheck.h"

#include <gtest/gtest.h>

#include "dialogs/about/AboutWindow.h"

namespace {

void expectLikeReference(QWidget& window, const std::string& name)
{
    expectWindowLikeReference(*screenshotServer(), window, name, STREVIX_TEST_SOURCE_DIR "/reference");
}

TEST(AboutScreenshotTest, TheAboutBoxDrawsLikeItsReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    AboutWindow window(nullptr);
    window.setVersion("20.2.61");
    window.setHomePageAddress("http://www.zelmora.com");
    expectLikeReference(window, "about");
}

} // namespace

