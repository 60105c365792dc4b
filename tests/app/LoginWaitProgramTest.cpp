// The real program while the channel guide is slow or silent: after LOGIN the login window
// stays up and drawn (the GUI thread does not wait on the network), its CANCEL and close end the
// program, and so does SIGTERM, each within moments, with status 0. The screenshots of the wait
// are kept in <build>/screenshots.
#include "tests/app/ProgramUnderTest.h"

#include <QElapsedTimer>
#include <QImage>

#include <ostream>

using namespace programtest;

namespace {

// The login window's CANCEL and close buttons, in window coordinates.
constexpr int kCancelX = 175, kCancelY = 162;
constexpr int kCloseX = 348, kCloseY = 43;

enum class End { Cancel, Close, Sigterm };

struct WaitCase {
    const char* name;
    const char* soap; // the service's answers: slow (20 s) or silent (never)
    End end;
};
// Its name, in the test lists.
inline void PrintTo(const WaitCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoginWaitProgram : public RealProgram, public testing::WithParamInterface<WaitCase> {
protected:
    LoginWaitProgram() : RealProgram("login-wait-program") {}
};

// The share of the rectangle's pixels that are pure black, as a window that is not drawn shows.
double blackShare(const QImage& shot, const WindowBox& box)
{
    long black = 0, total = 0;
    for (int y = box.y; y < box.y + box.height && y < shot.height(); ++y)
        for (int x = box.x; x < box.x + box.width && x < shot.width(); ++x) {
            ++total;
            black += (shot.pixel(x, y) & 0xFFFFFF) == 0;
        }
    return total ? double(black) / double(total) : 1.0;
}

TEST_P(LoginWaitProgram, TheLoginWindowStaysDrawnAndTheProgramEndsAtOnce)
{
    const WaitCase& c = GetParam();
    service.setMode(c.soap, "normal", 20000);
    startProgram();
    WindowBox login;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
    QThread::msleep(500);
    logInAsDemo(login);
    // The service holds the login's request.
    ASSERT_TRUE(waitFor([&] { return !service.requestsTo(LocalService::kSoapPath).empty(); }, 20000))
        << log().toStdString();
    QThread::msleep(1500);

    const std::string name = std::string("login_wait_") + c.name;
    const ScreenshotResult shot =
        captureAndCompare(xvfb, name, 1280, 1024, (folder + "/no-references").toStdString());
    ASSERT_TRUE(shot.captured);
    const QImage screen(QString::fromStdString(shot.shot));
    ASSERT_FALSE(screen.isNull()) << shot.shot;
    ASSERT_TRUE(isVisible(login.id)) << "the login window went during the wait";
    // A drawn login window has a few pure black pixels (its edge and shadow, about 6 %); one the
    // GUI thread does not draw is black all over.
    EXPECT_LT(blackShare(screen, login), 0.25) << "the login window is not drawn: " << shot.shot;
    EXPECT_FALSE(log().contains("Channels received number")) << "the service answered";

    QElapsedTimer ending;
    ending.start();
    switch (c.end) {
    case End::Cancel:
        click(login, kCancelX, kCancelY);
        break;
    case End::Close:
        click(login, kCloseX, kCloseY);
        break;
    case End::Sigterm:
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        break;
    }
    ASSERT_TRUE(program.waitForFinished(20000)) << "still running 20 s after the end was asked";
    const qint64 took = ending.elapsed();
    std::printf("the program ended %lld ms after it was asked\n", static_cast<long long>(took));
    // Two seconds on a quiet machine; the bound leaves room for a loaded one.
    EXPECT_LT(took, 6000);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(log().contains("------- PROGRAM END -------"));
}

INSTANTIATE_TEST_SUITE_P(Services, LoginWaitProgram,
                         testing::Values(WaitCase{"slow_cancel", "slow", End::Cancel},
                                         WaitCase{"silent_close", "silent", End::Close},
                                         WaitCase{"silent_sigterm", "silent", End::Sigterm}),
                         [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

} // namespace
