#include "publish/rtmp/ReconnectCommander.h"

#include "tests/core/support/LogCapture.h"
#include "tests/publish/rtmp/WriterTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Shown {
    int step;
    std::string text;
};

class ReconnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.global().setReconnectCount(3);
        root.answer<ShowProgressCmd>([this](ShowProgressCmd& p) { shown.push_back({p.step, p.text.toStdString()}); });
        root.answer<GameServiceMessageCmd>([this](GameServiceMessageCmd& m) { game.push_back(m.message.toStdString()); });
        root.answer<GameErrorMessageCmd>([this](GameErrorMessageCmd& m) { gameErrors.push_back(m.message.toStdString()); });
        root.answer<GetVisibleWindowsCmd>([](GetVisibleWindowsCmd& visible) { visible.windows = HubWindow::Main; });
        commander = std::make_unique<ReconnectCommander>(&root, &settings.root);
        commander->setGameMode([this] { return gameMode; });
    }

    template <class C>
    void exec()
    {
        C c;
        commander->execCommand(&c);
    }

    // One countdown tick, as the timer's second would bring it.
    void tick()
    {
        ASSERT_NE(ReconnectCommander::countdownTimer(), nullptr);
        ReconnectCommander::countdownTimer()->tick();
    }

    int count()
    {
        GetReconnectCountCmd c;
        commander->execCommand(&c);
        return c.count;
    }

    LogCapture capture;
    PostedCommands posted;
    TestSettings settings;
    TestRoot root;
    std::unique_ptr<ReconnectCommander> commander;
    std::vector<Shown> shown;
    std::vector<std::string> game;
    std::vector<std::string> gameErrors;
    bool gameMode = false;
};

TEST_F(ReconnectTest, CountdownTextsAndRestart)
{
    exec<StartBroadcastCmd>();
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].step, 0);
    EXPECT_EQ(shown[0].text, "Try to reconnect (1 of 3) after 10...");
    // The waiting window is brought up once, with the windows already shown.
    auto windows = posted.of<ShowWindowsCmd>();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->windows, HubWindow::Main | HubWindow::WaitBox);

    for (int i = 0; i < 10; ++i)
        tick();
    ASSERT_EQ(shown.size(), 11u);
    EXPECT_EQ(shown[1].step, 0);
    EXPECT_EQ(shown[1].text, "Try to reconnect (1 of 3) after 10...");
    EXPECT_EQ(shown[2].step, 10);
    EXPECT_EQ(shown[2].text, "Try to reconnect (1 of 3) after 9...");
    EXPECT_EQ(shown[10].step, 90);
    EXPECT_EQ(shown[10].text, "Try to reconnect (1 of 3) after 1...");
    EXPECT_TRUE(posted.of<StartBroadcastRequestCmd>().empty());
    tick();
    EXPECT_EQ(shown.back().step, 100);
    EXPECT_EQ(shown.back().text, "Reconnecting (1 of 3)...");
    EXPECT_EQ(posted.of<StartBroadcastRequestCmd>().size(), 1u);
    EXPECT_EQ(posted.of<ShowWindowsCmd>().size(), 1u);
    EXPECT_TRUE(commander->isRunning());
    // The restart is accepted: the start deletes the countdown.
    exec<StartBroadcastCmd>();
    EXPECT_EQ(ReconnectCommander::countdownTimer(), nullptr);
    EXPECT_EQ(count(), 1);
}

TEST_F(ReconnectTest, GivesUpAfterTheLimit)
{
    exec<StartBroadcastCmd>();
    for (int i = 1; i <= 3; ++i) {
        exec<StopBroadcastCmd>();
        exec<ReconnectCmd>();
        EXPECT_EQ(shown.back().text, "Try to reconnect (" + std::to_string(i) + " of 3) after 10...");
        exec<StartBroadcastCmd>();
    }
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    EXPECT_EQ(count(), 4);
    const auto lines = capture.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ReconnectCommander:: count reconnect 4 > max 3"), lines.end());
    auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::None);
    EXPECT_GT(root.count(StopBroadcastRequestCmd::kId), 0);
    auto boxes = posted.of<MessageBoxCmd>();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->title.toStdString(), "Reconnect");
    EXPECT_EQ(boxes[0]->text.toStdString(), "Could not reconnect after 3 retries");
    EXPECT_EQ(boxes[0]->kind, MessageBoxKind::Ok);
}

TEST_F(ReconnectTest, MissingLimitGivesUpAtOnce)
{
    settings.global().setReconnectCount(0);
    exec<StartBroadcastCmd>();
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    auto boxes = posted.of<MessageBoxCmd>();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text.toStdString(), "Could not reconnect after 0 retries");
}

TEST_F(ReconnectTest, ResetMakesTheNextFailureTheFirst)
{
    exec<StartBroadcastCmd>();
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    exec<StartBroadcastCmd>();
    exec<ResetReconnectCmd>();
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    EXPECT_EQ(shown.back().text, "Try to reconnect (1 of 3) after 10...");
}

TEST_F(ReconnectTest, StopDuringTheCountdownEndsIt)
{
    exec<StartBroadcastCmd>();
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    for (int i = 0; i < 5; ++i)
        tick();
    exec<StopBroadcastCmd>();
    EXPECT_EQ(ReconnectCommander::countdownTimer(), nullptr);
    EXPECT_TRUE(posted.of<StartBroadcastRequestCmd>().empty());
}

TEST_F(ReconnectTest, SecondReconnectKeepsTheTickCount)
{
    exec<StartBroadcastCmd>();
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    for (int i = 0; i < 3; ++i)
        tick();
    exec<ReconnectCmd>();
    EXPECT_EQ(shown.back().text, "Try to reconnect (2 of 3) after 10...");
    EXPECT_EQ(ReconnectCommander::countdownTimer()->ticks(), 3);
    EXPECT_EQ(count(), 2);
}

TEST_F(ReconnectTest, GameModeUsesTheInGameDisplay)
{
    gameMode = true;
    exec<StartBroadcastCmd>();
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    tick();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(posted.of<ShowWindowsCmd>().empty());
    ASSERT_EQ(game.size(), 2u);
    EXPECT_EQ(game[0], "Try to reconnect (1 of 3) after 10...");
    settings.global().setReconnectCount(0);
    exec<StartBroadcastCmd>();
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    EXPECT_TRUE(posted.of<MessageBoxCmd>().empty());
    ASSERT_EQ(gameErrors.size(), 1u);
    EXPECT_EQ(gameErrors[0], "Could not reconnect after 0 retries");
}

TEST_F(ReconnectTest, RefusedRestartClearsRunningAndGivesUp)
{
    exec<StartBroadcastCmd>();
    exec<StopBroadcastCmd>();
    exec<ReconnectCmd>();
    for (int i = 0; i < 11; ++i)
        tick();
    ASSERT_EQ(posted.of<StartBroadcastRequestCmd>().size(), 1u);
    // No broadcast start follows the request.
    for (int i = 0; i < ReconnectCommander::kRestartConfirmTicks; ++i)
        tick();
    EXPECT_FALSE(commander->isRunning());
    auto boxes = posted.of<MessageBoxCmd>();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text.toStdString(), "Could not reconnect after 3 retries");
    // A later cycle can restart again.
    exec<ReconnectCmd>();
    for (int i = 0; i < 11; ++i)
        tick();
    EXPECT_EQ(posted.of<StartBroadcastRequestCmd>().size(), 2u);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the countdown is a Qt timer object
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
