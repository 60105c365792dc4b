// The login window on a real X server, compared with its stored picture. The screenshots stay in
// <build>/screenshots.
#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/ScreenshotCheck.h"

#include "dialogs/login/LoginWindow.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"

#include <gtest/gtest.h>


namespace {

void expectLikeReference(QWidget& window, const std::string& name)
{
    expectWindowLikeReference(*screenshotServer(), window, name, STREVIX_TEST_SOURCE_DIR "/reference");
}

TEST(LoginWindowScreenshotTest, TheEmptyWindowDrawsLikeItsReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    LoginWindow window(nullptr);
    expectLikeReference(window, "login_empty");
}

// A remembered user: the name in clear, the password masked, the box ticked.
TEST(LoginWindowScreenshotTest, TheFilledWindowDrawsLikeItsReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    LoginWindow window(nullptr);
    window.userNameEdit()->setText("anna.broadcaster");
    window.passwordEdit()->setText("hunter22");
    window.rememberBox()->setChecked(true);
    expectLikeReference(window, "login_filled");
}

} // namespace
