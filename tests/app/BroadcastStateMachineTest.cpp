#include "ScriptedTree.h"

#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "os/Keyring.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

class BroadcastStateMachine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        root = GlobalCommanderAccessor::create(folder.path().toStdString() + "/", scriptedSeams(&script),
                                               std::make_shared<os::MemoryKeyring>());
        ASSERT_NE(root, nullptr);
        global = root->globalSettings();
        global->setSavetofile(true);
    }
    void TearDown() override
    {
        global.reset();
        GlobalCommanderAccessor::destroy();
    }

    template <class Cmd>
    void send()
    {
        Cmd command;
        root->execCommand(&command);
    }
    void error(BroadcastError code, const QString& detail = {})
    {
        BroadcastErrorNotifyCmd command;
        command.code = code;
        command.detail = detail;
        root->execCommand(&command);
    }
    bool seen(int id) const { return std::count(script.seen.begin(), script.seen.end(), id) > 0; }
    int count(int id) const { return static_cast<int>(std::count(script.seen.begin(), script.seen.end(), id)); }

    // Brings the root on air the way the pipeline would.
    void goOnAir()
    {
        send<StartBroadcastRequestCmd>();
        ASSERT_EQ(root->broadcastState(), GlobalCommander::Starting);
        send<StartBroadcastFinishedCmd>();
        runPosted();
        ASSERT_EQ(root->broadcastState(), GlobalCommander::OnAir);
    }

    QTemporaryDir folder;
    Script script;
    GlobalCommander* root = nullptr;
    std::shared_ptr<settings::GlobalSettings> global;
};

} // namespace

TEST_F(BroadcastStateMachine, StartSendsOneStartMarkerAndFinishGoesOnAir)
{
    root->settingsRoot().setCurrentLevel(3);
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Starting);
    ASSERT_EQ(script.markers, std::vector<int>{CommandPacket::Start});
    EXPECT_EQ(script.markerProfiles, std::vector<int>{3});
    EXPECT_TRUE(seen(StartBroadcastCmd::kId));
    EXPECT_TRUE(root->audioPresent());

    send<StartBroadcastRequestCmd>(); // a second request while starting is ignored
    EXPECT_EQ(script.markers.size(), 1u);

    send<StopBroadcastRequestCmd>(); // a stop asked during the start is not acted on
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Starting);

    send<StartBroadcastFinishedCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::OnAir);
    EXPECT_TRUE(seen(ShowBroadcastingUiCmd::kId));
    EXPECT_FALSE(seen(ResetReconnectCmd::kId)); // posted, not yet run
    runPosted();
    EXPECT_TRUE(seen(ResetReconnectCmd::kId));
    EXPECT_EQ(script.windowSets, std::vector<HubWindows>{HubWindow::WaitBox});
}

// The mode that goes on air: the panel's chosen camera until a mode is chosen on the bar, the
// stored choice after that, the desktop (or the game) without a camera.
TEST_F(BroadcastStateMachine, TheFirstShowsModeFollowsThePanelUntilTheBarChoosesOne)
{
    struct Case {
        const char* what;
        bool camera, game;
        int stored;
        BroadcastingMode mode;
        int storedAfter;
    };
    using M = BroadcastingMode;
    const Case cases[] = {
        {"a camera chosen, no mode yet", true, false, 0, M::Camera, 2},
        {"a camera chosen, an unknown mode stored", true, false, 7, M::Camera, 2},
        {"a camera chosen, SCREEN chosen on the bar", true, false, 1, M::Screen, 1},
        {"a camera chosen, 2D MIX chosen on the bar", true, false, 3, M::Mix2d, 3},
        {"No Camera", false, false, 0, M::Screen, 0},
        {"game mode", true, true, 0, M::Screen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script = Script{};
        script.cameraMode = c.camera;
        script.gameMode = c.game;
        global->setEffectMode(c.stored);
        goOnAir();
        EXPECT_EQ(script.broadcastingModes, (std::vector<BroadcastingMode>{c.mode, c.mode}));
        EXPECT_EQ(global->getEffectMode(), c.storedAfter);
        send<StopBroadcastRequestCmd>();
        send<StopBroadcastFinishedCmd>();
        runPosted();
        ASSERT_EQ(root->broadcastState(), GlobalCommander::Idle);
    }
}

TEST_F(BroadcastStateMachine, PlainStopReturnsToIdleAndTellsTheMainWindow)
{
    goOnAir();
    send<StopBroadcastRequestCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Stopping);
    EXPECT_EQ(script.markers, (std::vector<int>{CommandPacket::Start, CommandPacket::Stop}));
    send<StopBroadcastFinishedCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    EXPECT_TRUE(seen(StopBroadcastCmd::kId));
    runPosted();
    EXPECT_TRUE(seen(ShowMainDialogOnStop::kId));
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(BroadcastStateMachine, FirstErrorOfARunDecidesTheMessage)
{
    goOnAir();
    error(BroadcastError::InternetConnection);
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Stopping);
    error(BroadcastError::EncoderTooSlow);
    EXPECT_EQ(root->errorCode(), BroadcastError::InternetConnection);
    send<StopBroadcastFinishedCmd>();
    runPosted();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], "You have problem with internet connection.\nTry to set lower bandwith");
    EXPECT_EQ(root->errorCode(), BroadcastError::None);
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
}

// A stage that knows why (a server's refusal) says so below the code's message; the detail of
// a later error of the same run, and of an earlier run, is not shown.
TEST_F(BroadcastStateMachine, TheFirstErrorsDetailFollowsItsMessage)
{
    send<StartBroadcastRequestCmd>();
    error(BroadcastError::ServerConnection, "The server refused the stream name.");
    error(BroadcastError::CameraOpen, "not this one");
    send<StartBroadcastFinishedCmd>();
    send<StopBroadcastFinishedCmd>();
    runPosted();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], "Error connecting to server\nThe server refused the stream name.");

    send<StartBroadcastRequestCmd>();
    error(BroadcastError::ServerConnection);
    send<StartBroadcastFinishedCmd>();
    send<StopBroadcastFinishedCmd>();
    runPosted();
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[1], "Error connecting to server");
}

TEST_F(BroadcastStateMachine, ErrorDuringStartStopsAtOnceWhenTheStartFinishes)
{
    send<StartBroadcastRequestCmd>();
    error(BroadcastError::CameraOpen);
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Starting);
    send<StartBroadcastFinishedCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Stopping);
    EXPECT_FALSE(seen(ShowBroadcastingUiCmd::kId));
    send<StopBroadcastFinishedCmd>();
    runPosted();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], "Error opening camera (it can be busy)");
}

TEST_F(BroadcastStateMachine, StuckStageRestartsWithoutAMessage)
{
    goOnAir();
    error(BroadcastError::StuckWorker);
    EXPECT_TRUE(root->reconnectFlag());
    send<StopBroadcastFinishedCmd>();
    runPosted();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::WaitingToReconnect);
    EXPECT_TRUE(seen(ReconnectCmd::kId));
    EXPECT_FALSE(seen(ShowMainDialogOnStop::kId));
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(script.windowSets.back(), HubWindow::WaitBox | HubWindow::ControlBar | HubWindow::CaptureFrame);

    // The reconnect countdown's request is accepted while waiting.
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Starting);
}

TEST_F(BroadcastStateMachine, ConnectionErrorRestartsOnlyDuringAnAutomaticRestart)
{
    goOnAir();
    error(BroadcastError::ServerConnection);
    send<StopBroadcastFinishedCmd>();
    runPosted();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], "Error connecting to server");

    // Now one restart is under way: a failed connection restarts again.
    goOnAir();
    error(BroadcastError::AutomaticRestart);
    send<StopBroadcastFinishedCmd>();
    runPosted();
    ASSERT_EQ(root->broadcastState(), GlobalCommander::WaitingToReconnect);
    send<StartBroadcastRequestCmd>();
    error(BroadcastError::ServerConnection);
    send<StartBroadcastFinishedCmd>(); // the error recorded during the start stops the run
    ASSERT_EQ(root->broadcastState(), GlobalCommander::Stopping);
}

TEST_F(BroadcastStateMachine, StopWhileWaitingToReconnectSendsNoMarker)
{
    goOnAir();
    error(BroadcastError::StuckMainVideoEncoder);
    send<StopBroadcastFinishedCmd>();
    runPosted();
    ASSERT_EQ(root->broadcastState(), GlobalCommander::WaitingToReconnect);
    const auto markers = script.markers.size();
    send<StopBroadcastRequestCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Stopping);
    runPosted(); // the posted stop-finished ends it
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    EXPECT_FALSE(root->reconnectFlag());
    EXPECT_EQ(script.markers.size(), markers);
}

TEST_F(BroadcastStateMachine, AutomaticRestartSettingRestartsAfterAnyErrorWhenItMayMakeAnAttempt)
{
    global->setAutomaticRestartOnError(true);
    global->setReconnectCount(3);
    goOnAir();
    error(BroadcastError::AudioDeviceOpen);
    send<StopBroadcastFinishedCmd>();
    runPosted();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::WaitingToReconnect);
    EXPECT_TRUE(script.messages.empty());
    send<StopBroadcastRequestCmd>();
    runPosted();
    ASSERT_EQ(root->broadcastState(), GlobalCommander::Idle);

    // No attempt allowed (the setting absent reads 0): the cause is shown, and why nothing restarts.
    global->setReconnectCount(0);
    const int restarts = count(ReconnectCmd::kId);
    goOnAir();
    error(BroadcastError::ServerConnection, "The server could not be reached for 5 minutes.");
    send<StopBroadcastFinishedCmd>();
    runPosted();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    EXPECT_EQ(count(ReconnectCmd::kId), restarts);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], "Error connecting to server\nThe server could not be reached for 5 minutes.\nThe "
                                  "broadcast is not restarted: the settings allow no restart\nattempts "
                                  "(reconnect_count is 0).");
}

TEST_F(BroadcastStateMachine, DecliningTheNoAudioQuestionAbandonsTheStart)
{
    script.audioCount = 0;
    script.questionAnswer = MessageBoxAnswer::No;
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    EXPECT_TRUE(script.markers.empty());
    ASSERT_EQ(script.messageKinds, std::vector<MessageBoxKind>{MessageBoxKind::YesNo});
    EXPECT_EQ(script.messages[0], "It appears that you don't have any\naudio source selected.\nIs this intentional?");

    // With no device at all there was nothing to choose: the question says what is missing.
    script.audioOffered = 0;
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[1], root->errorMessage(BroadcastError::AudioDeviceOpen) +
                                      "\nGo live without sound?");
    script.audioOffered = 1;

    script.questionAnswer = MessageBoxAnswer::Yes;
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Starting);

    // With the warning switched off nobody is asked.
    GlobalCommanderAccessor::destroy();
    script = Script{};
    script.audioCount = 0;
    root = GlobalCommanderAccessor::create(folder.path().toStdString() + "/", scriptedSeams(&script),
                                           std::make_shared<os::MemoryKeyring>());
    global = root->globalSettings();
    global->setNoAudioWarning(true);
    send<StartBroadcastRequestCmd>();
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Starting);
}

TEST_F(BroadcastStateMachine, GameModeWithoutAGameEndsTheStartWithAMessage)
{
    script.gameMode = true;
    script.gameReady = GameReadiness::NoGame;
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    runPosted();
    ASSERT_EQ(script.messages.size(), 1u);
    // It tells how a game must be started to be captured.
    EXPECT_TRUE(script.messages[0].startsWith("To begin game casting, start an OpenGL\ngame with the launcher, for "
                                              "instance\ntools/game/strevix-game glxgears,\nand press "))
        << script.messages[0].toStdString();
    EXPECT_TRUE(script.markers.empty());

    script.gameReady = GameReadiness::NoOffsets;
    send<StartBroadcastRequestCmd>();
    runPosted();
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[1], "Game mode can not start because\nDirectX testing returned an error");
}

// The questions asked of the tree before a show starts: one that no commander answers keeps
// the show from starting, with the reason in the log, before anything is shown; an answer of
// 0 or false is an answer, and the start goes on with it.
TEST_F(BroadcastStateMachine, AStartQuestionNobodyAnswersKeepsTheShowFromStarting)
{
    struct Case {
        const char* question;
        int id;
        bool gameMode;
    } const cases[] = {
        {"GetGameModeCmd", GetGameModeCmd::kId, false},
        {"GameReadyCmd", GameReadyCmd::kId, true},
        {"GetAllAudioDeviceCountCmd", GetAllAudioDeviceCountCmd::kId, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        script.seen.clear();
        script.gameMode = c.gameMode;
        script.unanswered = {c.id};
        LogCapture logs;
        send<StartBroadcastRequestCmd>();
        runPosted();
        EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
        EXPECT_TRUE(script.markers.empty());
        EXPECT_TRUE(script.messages.empty());
        EXPECT_FALSE(seen(SetProgressMaxCmd::kId)) << "the wait box was shown";
        const std::string reason =
            std::string("GlobalCommander: no commander answered ") + c.question + ", the broadcast does not start";
        const auto lines = logs.infoTexts();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), reason), 1);
    }

    // Answered with nothing to record and no game: the user is asked, says yes, and the show starts.
    script.unanswered.clear();
    script.gameMode = false;
    script.audioCount = 0;
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(script.messageKinds, std::vector<MessageBoxKind>{MessageBoxKind::YesNo});
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Starting);
    EXPECT_EQ(script.markers, std::vector<int>{CommandPacket::Start});
}

TEST_F(BroadcastStateMachine, ProgressMaximumCountsStreamsAndOutputs)
{
    global->setRtmpPreviewOnly(false);
    global->setProdE("");
    root->settingsRoot().setCurrentLevel(3);
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(script.progressMax, (2 + 1) + 10);
    send<StartBroadcastFinishedCmd>();
    send<StopBroadcastRequestCmd>();
    EXPECT_EQ(script.progressMax, 12);
    send<StopBroadcastFinishedCmd>();
    runPosted();

    // Level 6 broadcasts three single levels at once.
    global->setList("high_med_mobile", "quality", {"High Quality", "Medium Quality", "Mobile Quality"});
    root->settingsRoot().loadStreamLevels();
    ASSERT_EQ(root->settingsRoot().getStreamLevels(6).size(), 3u);
    root->settingsRoot().setCurrentLevel(6);
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(script.progressMax, (2 + 1) * 3 + 10);
}

// The codes by their stored numbers: a number must keep its meaning.
struct ErrorTextCase {
    int code;
    const char* text; // empty: the code restarts
};
class ErrorTexts : public BroadcastStateMachine, public testing::WithParamInterface<ErrorTextCase> {};
TEST_P(ErrorTexts, CodeGivesItsMessageOrARestart)
{
    const ErrorTextCase& c = GetParam();
    EXPECT_EQ(GlobalCommander::isRestartCode(BroadcastError(c.code)), c.text[0] == '\0') << c.code;
    if (c.text[0] != '\0') {
        EXPECT_EQ(root->errorMessage(BroadcastError(c.code)), QString(c.text)) << c.code;
    }
}
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorTexts,
    testing::Values(ErrorTextCase{3, "No sound device could be opened.\nCheck that the sound server is running\nand "
                                     "that a sound capture device is connected."},
                    ErrorTextCase{4, "Capture Card asynhronization detected"},
                    ErrorTextCase{7, "Error initialization VP6 encoder"},
                    ErrorTextCase{8, "Error initialization H264VSofts encoder"},
                    ErrorTextCase{11, "Recording Desktop error"},
                    ErrorTextCase{17, "Strevix ran out of memory.\nPlease close other memory-intensive "
                                      "applications\nand restart Strevix"},
                    ErrorTextCase{14, ""}, ErrorTextCase{15, ""}, ErrorTextCase{16, ""}, ErrorTextCase{20, ""}));

TEST_F(BroadcastStateMachine, TimeAndFrameLimitMessagesCarryTheirSettings)
{
    global->setPreviewOnlyTimeLimit(3661);
    EXPECT_TRUE(root->errorMessage(BroadcastError::PreviewTimeLimit).endsWith(" (1:01:01)")) << root->errorMessage(BroadcastError::PreviewTimeLimit).toStdString();
    EXPECT_TRUE(root->errorMessage(BroadcastError::PreviewTimeLimit).contains("You can click \"Go Live\" again\nto start another preview"));
    global->setPreviewOnlyTimeLimit(300);
    EXPECT_TRUE(root->errorMessage(BroadcastError::PreviewTimeLimit).endsWith(" (0:05:00)"));
    global->setEncodeOnlyXFrames(250);
    EXPECT_EQ(root->errorMessage(BroadcastError::FrameCountLimit), "Frame count limit reached (250 frames)");
}

TEST_F(BroadcastStateMachine, PostedCommandsRunInOrderOnTheGuiThreadAndAreDeleted)
{
    static std::vector<BroadcastError> order;
    static int alive = 0;
    struct Probe : ShowMainDialogOnStop {
        explicit Probe(BroadcastError code) { errorCode = code; ++alive; }
        ~Probe() override { order.push_back(errorCode); --alive; }
    };
    order.clear();
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i)
            root->postCommand(new Probe(BroadcastError(i)));
    });
    worker.join();
    EXPECT_EQ(alive, 3);
    runPosted();
    EXPECT_EQ(order, (std::vector<BroadcastError>{BroadcastError::ServerConnection, BroadcastError::CameraOpen,
                                                  BroadcastError::AudioDeviceOpen}));
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(count(ShowMainDialogOnStop::kId), 3);
}

TEST_F(BroadcastStateMachine, PostStampsTheSenderOnlyWhenItIsEmpty)
{
    auto* fresh = new ResetReconnectCmd();
    root->postCommand(fresh);
    EXPECT_EQ(fresh->senderName(), "GlobalCommander");
    EXPECT_EQ(fresh->posted(), 1);
    auto* sent = new ResetReconnectCmd();
    sent->stamp("ReconnectCommander", false);
    root->postCommand(sent);
    EXPECT_EQ(sent->senderName(), "ReconnectCommander");
    EXPECT_EQ(sent->receiverName(), "GlobalCommander");
    EXPECT_EQ(sent->posted(), 0);
    runPosted();
}

TEST_F(BroadcastStateMachine, CrashFlagsAreAskedInOrderAndClearedOnlyOnTryAgain)
{
    global->setOpenglCrashFail(true);
    global->setDirectx9CrashFail(true);
    global->addCrashedCamera("usb#1", "Cam One");
    global->addCrashedCamera("usb#2", "Cam Two");
    script.crashAnswer = MessageBoxAnswer::Retry;
    root->checkCrashFlags();
    ASSERT_EQ(script.messages.size(), 3u);
    EXPECT_TRUE(script.messages[0].startsWith("Strevix has detected an problem with OpenGL"));
    EXPECT_TRUE(script.messages[1].startsWith("Strevix has detected an problem with\nDirectX 9."));
    EXPECT_TRUE(script.messages[2].endsWith("camera('s):\n -Cam One\n -Cam Two"));
    EXPECT_FALSE(global->getOpenglCrashFail());
    EXPECT_FALSE(global->getDirectx9CrashFail());
    std::vector<std::string> ids, names;
    global->getCrashedCameraLists(ids, names);
    EXPECT_TRUE(ids.empty());

    global->setDirectx10CrashFail(true);
    script.crashAnswer = MessageBoxAnswer::Close;
    root->checkCrashFlags();
    EXPECT_TRUE(global->getDirectx10CrashFail());
}

TEST_F(BroadcastStateMachine, MaxAudioGainIsEighteenDecibels)
{
    EXPECT_NEAR(root->maxAudioGain(), 7.943282347, 1e-6);
}

TEST_F(BroadcastStateMachine, AudioTestOwnsTheRootUntilItGivesTheStateBack)
{
    // The audio test asks the root what it needs to know before it starts.
    script.audioListCount = 0;
    root->checkAudioDevices();
    EXPECT_FALSE(root->audioPresent());
    script.audioListCount = 2;
    root->checkAudioDevices();
    EXPECT_TRUE(root->audioPresent());
    script.cameraMode = false;
    root->queryCameraMode();
    EXPECT_FALSE(root->cameraMode());
    script.cameraMode = true;
    root->queryCameraMode();
    EXPECT_TRUE(root->cameraMode());

    // While it runs no broadcast starts; once it gives the idle state back, one does.
    root->setBroadcastState(BroadcastState::AudioTest);
    send<StartBroadcastRequestCmd>();
    EXPECT_TRUE(script.markers.empty());
    EXPECT_EQ(root->broadcastState(), BroadcastState::AudioTest);
    root->setBroadcastState(GlobalCommander::Idle);
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(script.markers, std::vector<int>{CommandPacket::Start});
}

// The program's end during a show: the show is stopped as STOP stops it (one Stop marker, the
// pipeline's answer awaited) and nothing comes up after it: no save-recording notice, no window
// set, no restart.
class ExitDuringAShow : public BroadcastStateMachine {
protected:
    void SetUp() override
    {
        BroadcastStateMachine::SetUp();
        // The pipeline answers the Stop marker as the frame grabber does, through the GUI thread.
        script.onMarker = [this](int kind) {
            if (kind == CommandPacket::Stop)
                root->postCommand(new StopBroadcastFinishedCmd());
        };
    }
    int markers(int kind) const { return static_cast<int>(std::count(script.markers.begin(), script.markers.end(), kind)); }
};

TEST_F(ExitDuringAShow, AShowOnAirIsStoppedInOrderAndNothingFollows)
{
    goOnAir();
    const size_t windowSets = script.windowSets.size();
    EXPECT_TRUE(root->endShowForExit(10000));
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    EXPECT_EQ(markers(CommandPacket::Stop), 1);
    EXPECT_TRUE(seen(StopBroadcastCmd::kId));
    runPosted();
    EXPECT_FALSE(seen(ShowMainDialogOnStop::kId));
    EXPECT_EQ(script.windowSets.size(), windowSets);
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(ExitDuringAShow, AShowStartingReachesTheAirFirstThenStops)
{
    send<StartBroadcastRequestCmd>();
    ASSERT_EQ(root->broadcastState(), GlobalCommander::Starting);
    root->postCommand(new StartBroadcastFinishedCmd()); // the pipeline's start arrives later
    EXPECT_TRUE(root->endShowForExit(10000));
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    EXPECT_EQ(script.markers, (std::vector<int>{CommandPacket::Start, CommandPacket::Stop}));
}

TEST_F(ExitDuringAShow, AnErrorThatWouldRestartTheShowEndsItInstead)
{
    goOnAir();
    error(BroadcastError::StuckWorker); // a restart code: the stop would be followed by a reconnection
    ASSERT_EQ(root->broadcastState(), GlobalCommander::Stopping);
    EXPECT_TRUE(root->endShowForExit(10000));
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    runPosted();
    EXPECT_FALSE(seen(ReconnectCmd::kId));
    EXPECT_FALSE(root->reconnectFlag());
}

TEST_F(ExitDuringAShow, NoShowStartsOnceTheProgramEnds)
{
    goOnAir();
    error(BroadcastError::StuckWorker);
    send<StopBroadcastFinishedCmd>();
    ASSERT_EQ(root->broadcastState(), GlobalCommander::WaitingToReconnect);
    EXPECT_TRUE(root->endShowForExit(10000));
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    // The reconnection countdown's request comes too late.
    send<StartBroadcastRequestCmd>();
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Idle);
    EXPECT_EQ(markers(CommandPacket::Start), 1);
}

TEST_F(ExitDuringAShow, AStopThatNeverEndsGivesUpAtTheBound)
{
    script.onMarker = nullptr; // the pipeline never answers
    goOnAir();
    EXPECT_FALSE(root->endShowForExit(300));
    EXPECT_EQ(root->broadcastState(), GlobalCommander::Stopping);
    EXPECT_EQ(markers(CommandPacket::Stop), 1);
}

TEST_F(ExitDuringAShow, IdleEndsAtOnce)
{
    EXPECT_TRUE(root->endShowForExit(0));
    EXPECT_TRUE(script.markers.empty());
}

// The top level is taken down from the first stage of the pipeline to the last, so what a
// stage hands on while it goes (an encoder's last pictures) still finds its receiver.
TEST(RootDestruction, EachStageGoesBeforeTheStagesItDeliversInto)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Script script;
    GlobalCommanderAccessor::create(folder.path().toStdString() + "/", scriptedSeams(&script),
                                    std::make_shared<os::MemoryKeyring>());
    GlobalCommanderAccessor::destroy();
    const std::vector<std::string>& gone = script.destroyed;
    auto at = [&](const char* name) {
        return std::find(gone.begin(), gone.end(), name) - gone.begin();
    };
    const char* pipeline[] = {"FrameGrabberCommander", "SourceCommander", "ProcessorCommander", "EncoderCommander",
                              "MeasureCommander", "MuxBroadcastCommander"};
    for (size_t i = 0; i + 1 < std::size(pipeline); ++i) {
        ASSERT_LT(at(pipeline[i + 1]), static_cast<std::ptrdiff_t>(gone.size())) << pipeline[i + 1];
        EXPECT_LT(at(pipeline[i]), at(pipeline[i + 1])) << pipeline[i] << " before " << pipeline[i + 1];
    }
}

namespace {

// A stage whose worker cannot be stopped until the test lets it go: the tree stays whole
// (nothing is deleted under the worker) until a later attempt finds the worker ended.
class StuckWorkerStage : public CommandTarget {
public:
    StuckWorkerStage(CommandTarget* parent, Script* script) : CommandTarget(parent, "EncoderCommander", true), m_script(script) {}
    ~StuckWorkerStage() override { m_script->destroyed.push_back(name()); }
    void ReceivePacket(Packet* packet, int) override { delete packet; }
    int threadLoop() override
    {
        workerLoopStarted();
        std::unique_lock lock(m_mutex);
        m_letGo.wait(lock, [this] { return m_free; });
        ++passes; // the worker still uses its stage after the stop was asked
        return 1;
    }
    void letGo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_free = true;
        }
        m_letGo.notify_all();
    }
    int passes = 0;

private:
    Script* m_script;
    std::mutex m_mutex;
    std::condition_variable m_letGo;
    bool m_free = false;
};

} // namespace

TEST(RootDestruction, AWorkerThatDoesNotStopKeepsTheTreeUntilItEnds)
{
    LogCapture logs;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Script script;
    GlobalCommander::Seams parts = scriptedSeams(&script);
    StuckWorkerStage* stuck = nullptr;
    parts.buildTree = [&script, &stuck, build = parts.buildTree](GlobalCommander* root) {
        GlobalCommander::Children c = build(root);
        delete c.encoder;
        script.destroyed.clear();
        c.encoder = stuck = new StuckWorkerStage(root, &script);
        return c;
    };
    GlobalCommander* root = GlobalCommanderAccessor::create(folder.path().toStdString() + "/", std::move(parts),
                                                            std::make_shared<os::MemoryKeyring>());
    root->initialize();
    root->globalSettings()->setUserName("kept");

    EXPECT_FALSE(GlobalCommanderAccessor::destroy(1500));
    EXPECT_TRUE(script.destroyed.empty());
    EXPECT_EQ(std::count(script.seen.begin(), script.seen.end(), FinishRecordingsCmd::kId), 1)
        << "the recordings are completed without waiting for the worker";
    EXPECT_EQ(GlobalCommanderAccessor::instance(), root);
    const auto lines = logs.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("the tree is left in memory") != std::string::npos;
    }));
    // The settings are saved even so.
    settings::QuorvanSettings reread(folder.path().toStdString() + "/", std::make_shared<os::MemoryKeyring>());
    reread.loadAll();
    EXPECT_EQ(reread.getGlobalSettings()->getUserName(), "kept");

    stuck->letGo();
    EXPECT_TRUE(GlobalCommanderAccessor::destroy());
    EXPECT_EQ(GlobalCommanderAccessor::instance(), nullptr);
    EXPECT_EQ(std::count(script.destroyed.begin(), script.destroyed.end(), "EncoderCommander"), 1);
}
