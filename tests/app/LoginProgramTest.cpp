// The real program on an X server of the test's own, against the local service: the login window
// comes up at start-up, a person's mouse and keys (xdotool) log in, a wrong password is told in a
// box and the demo account's channels arrive. The screenshots are kept in <build>/screenshots.
#include "tests/app/ProgramUnderTest.h"

using namespace programtest;

namespace {

class LoginProgram : public RealProgram {
protected:
    LoginProgram() : RealProgram("login-program") {}
};

TEST_F(LoginProgram, TheLoginWindowAtStartUpLogsInTheDemoAccountAfterAWrongPassword)
{
    startProgram();

    // Start-up ends by showing the login window alone (the wait box of the start-up goes first).
    std::vector<WindowBox> windows;
    ASSERT_TRUE(waitFor([&] {
        windows = visibleWindows();
        return windows.size() == 1 && windows.front().height == kLoginHeight;
    }, 60000)) << windows.size() << " windows\n" << log().toStdString();
    const WindowBox login = windows.front();
    EXPECT_EQ(login.width, kLoginWidth);
    EXPECT_EQ(login.height, kLoginHeight);
    QThread::msleep(500);
    expectScreenLikeReference("program_login_window");

    // A wrong password: "Login failed" in a box over the login window, which stays.
    click(login, kUserNameX, kUserNameY);
    type(LocalService::kDemoUser);
    click(login, kPasswordX, kPasswordY);
    type("not-the-password");
    click(login, kLoginX, kLoginY);
    ASSERT_TRUE(waitFor([&] { return log().contains("LoginCommander: user demo is not authorized"); }, 30000))
        << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return visibleWindows().size() == 2; }, 20000)) << "no message box";
    QThread::msleep(500);
    expectScreenLikeReference("program_login_failed");
    EXPECT_FALSE(log().contains("Channels received number"));

    // Ok closes the box; the right password logs in.
    for (const WindowBox& box : visibleWindows())
        if (box.id != login.id)
            click(box, box.width / 2, box.height - 52);
    ASSERT_TRUE(waitFor([&] { return visibleWindows().size() == 1; }, 10000)) << "the box stayed";
    ASSERT_TRUE(isVisible(login.id));
    click(login, kPasswordX, kPasswordY);
    xdo({"key", "ctrl+a", "BackSpace"});
    type(LocalService::kDemoPassword);
    click(login, kLoginX, kLoginY);

    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000)) << log().toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains("LoginCommander: user demo is authorized"));
    for (const char* channel : {"short name - demo\n", "short name - demo-pro\n", "short name - friends-live\n"})
        EXPECT_TRUE(text.contains(channel)) << channel;
    EXPECT_TRUE(waitFor([&] { return !isVisible(login.id); }, 10000)) << "the login window stayed";

    // The service saw both operations, the second login's listing last.
    std::vector<std::string> operations;
    for (const servicetest::ServiceRequest& request : service.requestsTo(LocalService::kSoapPath)) {
        const std::string body = request.body();
        operations.push_back(body.find("authenticateUser") != std::string::npos ? "authenticateUser"
                             : body.find("listChannels") != std::string::npos   ? "listChannels"
                                                                                 : "other");
    }
    EXPECT_EQ(operations, (std::vector<std::string>{"authenticateUser", "authenticateUser", "listChannels"}));

    // The password is in the keyring alone.
    EXPECT_FALSE(text.contains(LocalService::kDemoPassword));
    EXPECT_FALSE(readAll(data + "strevix_global.xml").contains(LocalService::kDemoPassword));

    expectCleanExitOnTerm();
}

} // namespace
