// The login window on a real X server, compared with its stored picture. The screenshots stay in
// <build>/screenshots.
#include "../../capture/desktop/XvfbServer.h"
#include "../../ui/kit/ScreenshotCheck.h"

#include "dialogs/login/LoginWindow.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

XvfbServer* g_server = nullptr;

void expectLikeReference(QWidget& window, const std::string& name)
{
    expectWindowLikeReference(*g_server, window, name, STREVIX_TEST_SOURCE_DIR "/reference");
}

TEST(LoginWindowScreenshotTest, TheEmptyWindowDrawsLikeItsReference)
{
    ASSERT_TRUE(g_server && g_server->ready()) << "Xvfb did not start";
    LoginWindow window(nullptr);
    expectLikeReference(window, "login_empty");
}

// A remembered user: the name in clear, the password masked, the box ticked.
TEST(LoginWindowScreenshotTest, TheFilledWindowDrawsLikeItsReference)
{
    ASSERT_TRUE(g_server && g_server->ready()) << "Xvfb did not start";
    LoginWindow window(nullptr);
    window.userNameEdit()->setText("anna.broadcaster");
    window.passwordEdit()->setText("hunter22");
    window.rememberBox()->setChecked(true);
    expectLikeReference(window, "login_filled");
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
