// The real program with Russian chosen in the preferences (the language switch on, language "ru",
// as the preferences store them): start-up loads the Russian catalogue, the login window shows its
// Russian texts, and the panel, the preferences' tabs, the control bar on air and the
// save-recording window are drawn in Russian, under openbox and without a window manager. Their
// screenshots are kept in <build>/screenshots for a person to look at.
#include "tests/app/ShowProgramUnderTest.h"

#include <QRegularExpression>

using namespace programtest;

namespace {

constexpr int kPreferencesX = 308, kPreferencesY = 410; // on the main panel
constexpr int kPreferencesWidth = 651, kPreferencesHeight = 447;
constexpr int kCancelX = 459, kCancelY = 396; // the preferences' CANCEL
// The preferences' tab buttons, left to right, on one row.
constexpr int kFirstTabX = 70, kTabStep = 85, kTabY = 77, kTabCount = 7;
constexpr int kSaveWidth = 420, kSaveHeight = 200;

class RussianProgram : public ShowProgram, public testing::WithParamInterface<bool> {
protected:
    RussianProgram() : ShowProgram("russian-program") {}

    bool underWindowManager() const { return GetParam(); }
    std::string shot(const char* what) const
    {
        return std::string("russian_") + what + (underWindowManager() ? "_openbox" : "");
    }
};

TEST_P(RussianProgram, StartsWithTheRussianCatalogueAndShowsItsWindowsInRussian)
{
    recordToVideosFolder();
    // The language the preferences' ZELMORA tab chooses.
    setGlobal({{"language_selection", "true"}, {"language_id", "ru"}});
    if (underWindowManager()) {
        ASSERT_TRUE(startWindowManager());
    }
    startProgram();

    WindowBox login;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains(QRegularExpression("Successfully loaded locale \\(\\S*/strevix_ru\\)"))) << text.toStdString();
    EXPECT_FALSE(text.contains("Error loading locale")) << text.toStdString();
    QThread::msleep(500);
    if (underWindowManager()) {
        keepScreenshot(shot("login"));
    } else {
        // Its Russian captions and fields, as a person checked them.
        expectScreenLikeReference("russian_login");
    }

    logInAsDemo(login);
    ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 60000)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000));
    QThread::msleep(1500);
    keepScreenshot(shot("panel"));

    // Every tab of the preferences, then CANCEL.
    click(panel, kPreferencesX, kPreferencesY);
    WindowBox prefs;
    ASSERT_TRUE(waitForWindow(kPreferencesWidth, kPreferencesHeight, prefs, 20000)) << log().toStdString();
    QThread::msleep(500);
    for (int tab = 0; tab < kTabCount; ++tab) {
        click(prefs, kFirstTabX + tab * kTabStep, kTabY);
        QThread::msleep(300);
        keepScreenshot(shot("preferences_tab") + std::to_string(tab + 1));
    }
    click(prefs, kCancelX, kCancelY);
    ASSERT_TRUE(waitFor([&] { return !isVisible(prefs.id); }, 10000)) << "the preferences stayed";
    ASSERT_TRUE(waitFor([&] { return isVisible(panel.id); }, 10000)) << "the panel did not come back";

    // On air: the control bar; STOP brings the save-recording window.
    pressGoLive();
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 30000)) << "not on air\n" << log().toStdString();
    WindowBox bar;
    ASSERT_TRUE(waitForWindow(1280, kBarHeight, bar, 10000)) << "no control bar\n" << log().toStdString();
    QThread::msleep(3000);
    keepScreenshot(shot("on_air"));
    click(bar, kStopX, kStopY);
    WindowBox save;
    ASSERT_TRUE(waitForWindow(kSaveWidth, kSaveHeight, save, 30000)) << "no save-recording window\n"
                                                                      << log().toStdString();
    QThread::msleep(500);
    keepScreenshot(shot("save_recording"));
    EXPECT_FALSE(wholeLog().contains("Error loading locale"));
    expectCleanExitOnTerm();
}

// The login's boxes in Russian: an empty user name is refused before anything is sent, saying
// what to enter, and a wrong password's "Login failed" (both were shown in English).
class RussianLoginBoxes : public RealProgram {
protected:
    RussianLoginBoxes() : RealProgram("russian-login-boxes") {}

    // The one box over the login window: its text as logged, its screenshot kept; Ok closes it.
    QString boxShown(const WindowBox& login, const char* screenshot)
    {
        const qsizetype before = log().count("MessageBoxCommander: the user is shown the box");
        click(login, kLoginX, kLoginY);
        EXPECT_TRUE(waitFor([&] { return log().count("MessageBoxCommander: the user is shown the box") > before; },
                            30000))
            << log().toStdString();
        EXPECT_TRUE(waitFor([&] { return visibleWindows().size() == 2; }, 20000)) << "no message box";
        QThread::msleep(500);
        keepScreenshot(screenshot);
        const QStringList lines = log().split('\n').filter("MessageBoxCommander: the user is shown the box");
        for (const WindowBox& box : visibleWindows())
            if (box.id != login.id)
                click(box, box.width / 2, box.height - 52);
        EXPECT_TRUE(waitFor([&] { return visibleWindows().size() == 1; }, 10000)) << "the box stayed";
        return lines.isEmpty() ? QString() : lines.back();
    }
};

TEST_F(RussianLoginBoxes, AnEmptyNameAndAWrongPasswordAreToldInRussian)
{
    // The language the preferences' ZELMORA tab chooses.
    setGlobal({{"language_selection", "true"}, {"language_id", "ru"}});
    startProgram();
    WindowBox login;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
    QThread::msleep(500);

    click(login, kUserNameX, kUserNameY);
    xdo({"key", "ctrl+a", "BackSpace"});
    click(login, kPasswordX, kPasswordY);
    type(LocalService::kDemoPassword);
    const QString empty = boxShown(login, "russian_login_empty_name");
    EXPECT_TRUE(empty.contains("\"Ошибка\": \"Введите имя пользователя, чтобы войти.\"")) << empty.toStdString();
    EXPECT_TRUE(service.requestsTo(LocalService::kSoapPath).empty()) << "the empty name was sent";

    click(login, kUserNameX, kUserNameY);
    type(LocalService::kDemoUser);
    click(login, kPasswordX, kPasswordY);
    xdo({"key", "ctrl+a", "BackSpace"});
    type("not-the-password");
    const QString refused = boxShown(login, "russian_login_failed");
    EXPECT_TRUE(refused.contains("\"Ошибка\": \"Не удалось войти\"")) << refused.toStdString();
    expectCleanExitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, RussianProgram, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderOpenbox" : "WithoutWindowManager";
                         });

} // namespace
