#include "ShellTestSupport.h"

#include "core/Commands.h"
#include "core/Packet.h"
#include "os/Clock.h"
#include "pipeline/TestCommander.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/core/support/LogCapture.h"
#include "tests/pipeline/PipelineSettings.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/SuggestionPopup.h"
#include "ui/shell/SuggestionCommanders.h"
#include "ui/shell/UICommander.h"

#include <QEvent>

#include <gtest/gtest.h>

namespace {

// The root the advisers ask: it counts the output frames as the test says.
class FramesRoot : public CommandRootFake {
public:
    FramesRoot() : CommandRootFake("GlobalCommander", Routing::None)
    {
        answer<GetTotalFramesCmd>([this](GetTotalFramesCmd& frames) {
            frames.totalFrames = total;
            frames.frameIntervalMs = intervalMs;
            frames.streams = streams;
        });
        answer<ShowInitializingProgressCmd>(
            [this](ShowInitializingProgressCmd& progress) { progressTexts.push_back(progress.text); });
    }
    int frameQueries() const { return count(GetTotalFramesCmd::kId); }
    int total = 0;
    double intervalMs = 0.0;
    std::vector<StreamFrameCount> streams;
    std::vector<QString> progressTexts;
};

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class SuggestionTest : public testing::Test {
protected:
    SuggestionTest()
    {
        settings.global().setBorderresolutionscreen(5);
        settings.root.getBroadcastGeneralSettings()->setFramesPerSecond(30.0);
        clock.reset(0.0); // a stopped clock: it reads the time the test sets
        quality().setClock(&clock);
        memory().setClock(&clock);
    }
    QualitySuggestionCommander& quality() { return *hub.qualitySuggestion(); }
    MemorySuggestionCommander& memory() { return *hub.memorySuggestion(); }
    void startBroadcast(BroadcastingMode mode = BroadcastingMode::Screen, int width = 1024, int height = 768)
    {
        BroadcastingModeCmd broadcasting(mode);
        hub.execCommand(&broadcasting);
        CaptureAreaCmd area(0, 0, width, height);
        hub.execCommand(&area);
        StartBroadcastCmd start;
        hub.execCommand(&start);
        root.total = 0; // the output frames count from the broadcast's start
    }
    void stopBroadcast()
    {
        StopBroadcastCmd stop;
        hub.execCommand(&stop);
        runDeferredDeletes();
    }
    void at(double ms) { clock.setTime(ms); }
    // Ten seconds on, with the output at the given rate meanwhile.
    void tenSecondsAt(int rate)
    {
        root.total += rate * 10;
        at(clock.getTime() + 10000.0);
        hub.tick();
    }
    void click(Button* button)
    {
        button->click();
        runDeferredDeletes();
    }

    PipelineSettings settings;
    FramesRoot root;
    Clock clock;
    UICommander hub{&root};
};

TEST_F(SuggestionTest, TheAdviceComesAfterTwoShortChecksInARow)
{
    struct Case {
        std::vector<int> shortfalls; // below the required rate, per check; the tolerance is 5
        int shownAt;                 // the check after which the popup is up, -1 never
    } cases[] = {
        {{6, 7}, 1},
        {{6, 4, 6}, -1},   // the second check clears the pending shortfall
        {{6, 4, 6, 6}, 3},
        {{5, 5, 5}, -1},   // at the tolerance is not short
        {{3, 6, 99, 6}, 3},  // nothing counted (a rate of 0) judges nothing and keeps the pending one
    };
    for (const Case& c : cases) {
        startBroadcast();
        ASSERT_TRUE(quality().checking());
        const int required = quality().requiredRate();
        ASSERT_EQ(required, 30);
        int shownAt = -1;
        for (std::size_t i = 0; i < c.shortfalls.size(); ++i) {
            const int shortfall = c.shortfalls[i];
            tenSecondsAt(shortfall == 99 ? 0 : required - shortfall);
            if (shownAt < 0 && quality().window())
                shownAt = int(i);
        }
        EXPECT_EQ(shownAt, c.shownAt) << "case starting " << c.shortfalls.front() << " of " << c.shortfalls.size();
        stopBroadcast();
        EXPECT_EQ(quality().window(), nullptr);
        EXPECT_FALSE(quality().checking());
    }
}

TEST_F(SuggestionTest, ChecksComeEveryTenSecondsOfTheCommanderClockAndOnlyDuringTheBroadcast)
{
    at(1000.0);
    hub.tick();
    EXPECT_EQ(root.frameQueries(), 0);
    startBroadcast();
    at(10999.0);
    hub.tick();
    EXPECT_EQ(root.frameQueries(), 0);
    at(11000.0);
    hub.tick();
    hub.tick();
    EXPECT_EQ(root.frameQueries(), 1);
    at(31000.0);
    hub.tick();
    EXPECT_EQ(root.frameQueries(), 2);
    stopBroadcast();
    at(60000.0);
    hub.tick();
    EXPECT_EQ(root.frameQueries(), 2);
}

TEST_F(SuggestionTest, GameCaptureOrAnEarlierNoGetsNoChecks)
{
    for (auto set : {&settings::GlobalSettings::setCaptureGame, &settings::GlobalSettings::setNeverresolutionscreen}) {
        (settings.global().*set)(true);
        startBroadcast();
        EXPECT_FALSE(quality().checking());
        tenSecondsAt(1);
        EXPECT_EQ(root.frameQueries(), 0);
        stopBroadcast();
        (settings.global().*set)(false);
    }
}

TEST_F(SuggestionTest, TheAdviceFitsTheModeTheCaptureAreaAndTheCamera)
{
    struct Case {
        BroadcastingMode mode;
        int width, height;
        double intervalMs;
        const char* text; // a part of the advice; null for none
    } cases[] = {
        {BroadcastingMode::Screen, 1280, 1024, 0, "screen resolution to 1024 x 768."},
        {BroadcastingMode::Screen, 1024, 768, 0, "the quality in the main Strevix dialog."},
        {BroadcastingMode::Screen, 1280, 768, 0, "the quality in the main Strevix dialog."},
        {BroadcastingMode::Mix3d, 1920, 1080, 0, "screen resolution to 1024 x 768."},
        {BroadcastingMode::Mix2d, 800, 600, 0, "the quality in the main Strevix dialog."},
        {BroadcastingMode::Camera, 1920, 1080, 0.0, "the quality in the Broadcast tab."},
        {BroadcastingMode::Camera, 640, 480, 150.0, "or increase the light"},
        {static_cast<BroadcastingMode>(3), 1920, 1080, 0, nullptr}, // no mode has the number
    };
    for (const Case& c : cases) {
        root.intervalMs = c.intervalMs;
        startBroadcast(c.mode, c.width, c.height);
        const int required = quality().requiredRate();
        tenSecondsAt(required - 6);
        tenSecondsAt(required - 6);
        EXPECT_TRUE(quality().shown()) << "mode " << static_cast<int>(c.mode); // checked no more in this broadcast
        SuggestionWindow* popup = quality().window();
        if (!c.text) {
            EXPECT_EQ(popup, nullptr);
        } else {
            ASSERT_NE(popup, nullptr) << "mode " << static_cast<int>(c.mode);
            EXPECT_TRUE(popup->text().contains(c.text)) << popup->text().toStdString();
            EXPECT_FALSE(popup->text().contains("||"));
            EXPECT_EQ(popup->title(), "Quality resolution suggestion");
            EXPECT_TRUE(popup->isVisible());
            EXPECT_FALSE(popup->isModal());
            EXPECT_TRUE(popup->isDontShowAgain());
        }
        stopBroadcast();
    }
}

TEST_F(SuggestionTest, EachStreamOfAMultiStreamShowIsJudgedAgainstItsOwnLevelsRate)
{
    // Medium airs 30 pictures a second, Mobile 15: the show's rate is Medium's.
    settings.streams(settings::LevelMediumMobile, {"Medium Quality", "Mobile Quality"});
    settings.root.setCurrentLevel(settings::LevelMediumMobile);
    settings.root.getGeneralSettings(settings::LevelMedium)->setFramesPerSecond(30.0);
    settings.root.getGeneralSettings(settings::LevelMobile)->setFramesPerSecond(15.0);
    struct Case {
        int medium, mobile; // the rates that air, per check
        bool advised;
    } cases[] = {
        {30, 15, false}, // each at its own rate: the smallest (15) is not a shortfall of 30
        {30, 12, false}, // Mobile 3 short is within the tolerance of 5
        {30, 9, true},   // Mobile 6 short of its own 15
        {22, 15, true},  // Medium 8 short
        {0, 0, false},   // nothing counted yet
    };
    for (const Case& c : cases) {
        startBroadcast();
        ASSERT_EQ(quality().requiredRate(), 30);
        root.streams = {{settings::LevelMedium, 0}, {settings::LevelMobile, 0}};
        LogCapture capture;
        for (int check = 0; check < 3; ++check) {
            root.streams[0].totalFrames += c.medium * 10;
            root.streams[1].totalFrames += c.mobile * 10;
            root.total = std::min(root.streams[0].totalFrames, root.streams[1].totalFrames);
            at(clock.getTime() + 10000.0);
            hub.tick();
        }
        SCOPED_TRACE(testing::Message() << "Medium " << c.medium << ", Mobile " << c.mobile);
        EXPECT_EQ(quality().window() != nullptr, c.advised);
        // The advice is logged with its text, as every box is.
        bool logged = false;
        for (const std::string& line : capture.infoTexts())
            logged = logged || line.find("QualitySuggestionCommander: the user is shown the suggestion \"Quality "
                                         "resolution suggestion\": \"It seems that the broadcast is not able to reach "
                                         "the FPS requested.") == 0;
        EXPECT_EQ(logged, c.advised);
        stopBroadcast();
    }
}

TEST_F(SuggestionTest, OkKeepsTheTickedCheckBoxAndSilencesTheMemoryWarningToo)
{
    startBroadcast();
    const int required = quality().requiredRate();
    tenSecondsAt(required - 8);
    tenSecondsAt(required - 8);
    ASSERT_NE(quality().window(), nullptr);
    GetVisibleWindowsCmd visible;
    hub.execCommand(&visible);
    EXPECT_TRUE(visible.windows.has(HubWindow::QualityPopup));
    click(quality().window()->okButton);
    EXPECT_EQ(quality().window(), nullptr);
    EXPECT_FALSE(quality().checking());
    EXPECT_TRUE(settings.global().getNeverresolutionscreen());

    // The next broadcast neither checks nor warns.
    stopBroadcast();
    startBroadcast();
    EXPECT_FALSE(quality().checking());
    at(100000.0);
    MemorySuggestionCmd low;
    hub.execCommand(&low);
    EXPECT_EQ(memory().window(), nullptr);
}

TEST_F(SuggestionTest, UntickingBeforeOkKeepsTheAdviceOnAndCloseStopsWithoutAnswering)
{
    for (bool untick : {true, false}) {
        startBroadcast();
        const int required = quality().requiredRate();
        tenSecondsAt(required - 8);
        tenSecondsAt(required - 8);
        ASSERT_NE(quality().window(), nullptr);
        if (untick) {
            quality().window()->setDontShowAgain(false);
            click(quality().window()->okButton);
        } else {
            click(quality().window()->closeButton);
        }
        EXPECT_FALSE(quality().checking());
        EXPECT_FALSE(settings.global().getNeverresolutionscreen());
        stopBroadcast();
    }
}

TEST_F(SuggestionTest, TheMemoryWarningComesAtMostOnceInThirtySecondsAndFadesToItsCloseButton)
{
    ManualFadeTimer fade;
    StartBroadcastCmd start;
    hub.execCommand(&start);
    MemorySuggestionCmd low;
    at(30000.0);
    hub.execCommand(&low); // not more than 30 s since start-up
    EXPECT_EQ(memory().window(), nullptr);
    at(30001.0);
    hub.execCommand(&low);
    ASSERT_NE(memory().window(), nullptr);
    EXPECT_EQ(memory().window()->title(), "Warning");
    EXPECT_TRUE(memory().window()->text().startsWith("Your computer is about to run out of physical\nmemory"));
    EXPECT_TRUE(memory().window()->isDontShowAgain());
    EXPECT_EQ(fade.intervals, std::vector<int>{10000});
    SuggestionWindow* first = memory().window();
    hub.execCommand(&low); // while shown: nothing new
    EXPECT_EQ(memory().window(), first);

    // Left alone it fades and answers through its close button.
    at(45000.0);
    ASSERT_TRUE(fade.fire(21));
    QCoreApplication::processEvents();
    runDeferredDeletes();
    EXPECT_EQ(memory().window(), nullptr);
    EXPECT_FALSE(memory().shown());
    EXPECT_FALSE(settings.global().getNeverresolutionscreen());

    at(55000.0); // 10 s after the close
    hub.execCommand(&low);
    EXPECT_EQ(memory().window(), nullptr);
    at(75001.0); // more than 30 s after it
    hub.execCommand(&low);
    ASSERT_NE(memory().window(), nullptr);

    // Ok with the box still ticked keeps the answer.
    click(memory().window()->okButton);
    EXPECT_EQ(memory().window(), nullptr);
    EXPECT_TRUE(settings.global().getNeverresolutionscreen());
    at(200000.0);
    hub.execCommand(&low);
    EXPECT_EQ(memory().window(), nullptr);
}

TEST_F(SuggestionTest, StoppingTheBroadcastTakesTheWarningAway)
{
    StartBroadcastCmd start;
    hub.execCommand(&start);
    at(40000.0);
    MemorySuggestionCmd low;
    hub.execCommand(&low);
    ASSERT_NE(memory().window(), nullptr);
    stopBroadcast();
    EXPECT_EQ(memory().window(), nullptr);
}

TEST_F(SuggestionTest, BothAdvisersAnnounceTheirStart)
{
    hub.initialize();
    EXPECT_EQ(root.progressTexts, (std::vector<QString>{"Initialize Quality Suggestion", "Initialize Memory Suggestion"}));
}

TEST(TestCommanderTest, RegistersTheThreeControllersAndNothingElse)
{
    FramesRoot root;
    TestCommander test(&root);
    EXPECT_EQ(static_cast<int>(test.kind()), 22);
    FramesRoot main, preferences, bar;
    using U = UiController;
    for (auto [controller, type] :
         {std::pair<CommandTarget*, U>{&main, U::MainWindow}, {&preferences, U::Preferences}, {&bar, U::ControlBar}}) {
        TestCmd registration(controller, type);
        test.execCommand(&registration);
    }
    // A number outside the family (from a stray sender) and None register nothing.
    TestCmd stray(&root, static_cast<U>(4));
    test.execCommand(&stray);
    TestCmd none(&root, U::None);
    test.execCommand(&none);
    EXPECT_EQ(test.controller(U::MainWindow), &main);
    EXPECT_EQ(test.controller(U::Preferences), &preferences);
    EXPECT_EQ(test.controller(U::ControlBar), &bar);
    EXPECT_EQ(test.controller(static_cast<U>(4)), nullptr);
    EXPECT_EQ(test.controller(U::None), nullptr);
}

} // namespace
