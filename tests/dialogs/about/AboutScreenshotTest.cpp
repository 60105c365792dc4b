// The about box on a real X server, compared with its stored picture. The screenshots stay in
// <build>/screenshots.
#include "../XvfbTestMain.h"
#include "../../ui/kit/ScreenshotCheck.h"

#include "dialogs/about/AboutWindow.h"

namespace {

void expectLikeReference(QWidget& window, const std::string& name)
{
    expectWindowLikeReference(*g_screen, window, name, STREVIX_TEST_SOURCE_DIR "/reference");
}

TEST(AboutScreenshotTest, TheAboutBoxDrawsLikeItsReference)
{
    ASSERT_TRUE(g_screen && g_screen->ready()) << "Xvfb did not start";
    AboutWindow window(nullptr);
    window.setVersion("20.2.61");
    window.setHomePageAddress("http://www.zelmora.com");
    expectLikeReference(window, "about");
}

} // namespace

int main(int argc, char** argv)
{
    return runOnOwnXvfb(argc, argv);
}
