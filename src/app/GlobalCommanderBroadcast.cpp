// The broadcast state machine of the root commander: start and stop requests, the Start and
// Stop markers, error codes and what follows a stop.
#include "app/GlobalCommander.h"
#include "app/StartUp.h"
#include "os/OpenFilesLimit.h"

#include "core/AudioDeviceEntry.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "core/keys/HotKeyText.h"
#include "publish/rtmp/RtmpSettingsRoot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {
template <class Cmd>
Cmd* posted()
{
    return new Cmd();
}
} // namespace

QString GlobalCommander::noSoundDeviceText()
{
    return tr("No sound device could be opened.||Check that the sound server is running||and that a sound "
              "capture device is connected.");
}

bool GlobalCommander::isRestartCode(BroadcastError code)
{
    return code == BroadcastError::StuckWorker || code == BroadcastError::StuckMainVideoEncoder ||
           code == BroadcastError::StuckAudioEncoder || code == BroadcastError::AutomaticRestart;
}

QString GlobalCommander::errorMessage(BroadcastError code)
{
    auto global = globalSettings();
    switch (code) {
    case BroadcastError::ServerConnection:
        return tr("Error connecting to server");
    case BroadcastError::CameraOpen:
        return tr("Error opening camera (it can be busy)");
    case BroadcastError::AudioDeviceOpen:
        return noSoundDeviceText();
    case BroadcastError::CaptureCardAsync:
        return tr("Capture Card asynhronization detected");
    case BroadcastError::EncoderTooSlow:
        return tr("You computer CPU is not able to encode at the desired quality,||bitrate and frame rate "
                  "resulting in dropped frames.||Please lower the quality setting and start streaming again. "
                  "If you are doing double||or triple bit rate encoding, please reduce to the lower number of "
                  "streams.");
    case BroadcastError::Vp6Init:
        return tr("Error initialization VP6 encoder");
    case BroadcastError::H264Init:
        return tr("Error initialization H264VSofts encoder");
    case BroadcastError::AudioEncoderInit:
        return tr("The sound encoder cannot start with the sound settings of this quality.||Choose the "
                  "quality again in the settings window.");
    case BroadcastError::DesktopRecording:
        return tr("Recording Desktop error");
    case BroadcastError::InternetConnection:
        return tr("You have problem with internet connection.||Try to set lower bandwith");
    case BroadcastError::OutOfMemory:
        return tr("Strevix ran out of memory.||Please close other memory-intensive applications||and restart "
                  "Strevix");
    case BroadcastError::FrameCountLimit:
        return tr("Frame count limit reached") +
               QString(" (%1 %2)").arg(global->getEncodeOnlyXFrames()).arg(tr("frames"));
    case BroadcastError::PreviewTimeLimit: {
        const int limit = global->getPreviewOnlyTimeLimit();
        return tr("Your preview has been stopped because there is||a time limit on using the preview only "
                  "mode.||You can click \"Go Live\" again||to start another preview") +
               QString(" (%1:%2:%3)")
                   .arg(limit / 3600)
                   .arg((limit / 60) % 60, 2, 10, QChar('0'))
                   .arg(limit % 60, 2, 10, QChar('0'));
    }
    default:
        return {};
    }
}

BroadcastingMode GlobalCommander::broadcastingMode()
{
    if (m_gameMode || !m_cameraMode)
        return BroadcastingMode::Screen;
    return broadcastingModeOfEffect(globalSettings()->getEffectMode());
}

int GlobalCommander::progressSteps()
{
    auto global = globalSettings();
    int steps = global->getRtmpPreviewOnly() ? 1 : 2;
    if (global->getSaveToFile())
        ++steps;
    if (!global->getProdE().empty())
        ++steps;
    const int level = m_settings->getCurrentLevel();
    if (settings::QuorvanSettings::isMultiStreamLevel(level))
        steps *= static_cast<int>(m_settings->getStreamLevels(level).size());
    return steps + 10;
}

void GlobalCommander::postWindowSet()
{
    if (m_exiting)
        return;
    auto* show = new ShowWindowsCmd();
    if (!m_reconnect) {
        show->windows = HubWindow::WaitBox;
    } else {
        auto global = globalSettings();
        show->windows = HubWindow::WaitBox | HubWindow::ControlBar | HubWindow::CaptureFrame;
        if (global->getDisplayPrewievResult() && global->getDisplayPrewievInWinResult())
            show->windows |= HubWindow::OwnPreview;
    }
    postCommand(show);
}

void GlobalCommander::sendMarker(int kind)
{
    auto* marker = new CommandPacket();
    marker->kind = kind;
    marker->profileIndex = m_settings->getCurrentLevel();
    sendPacket(marker, StreamPin);
}

void GlobalCommander::showErrorMessage(const QString& text)
{
    log(QString("GlobalCommander: the user is told \"%1\"").arg(QString(text).replace('\n', ' ')));
    if (m_gameMode) {
        GameErrorMessageCmd inGame;
        inGame.message = text;
        execCommand(&inGame);
        return;
    }
    auto* box = new MessageBoxCmd();
    box->text = text;
    box->title = "Zelmora Strevix";
    box->kind = MessageBoxKind::Ok;
    postCommand(box);
}

void GlobalCommander::checkAudioDevices()
{
    m_audioPresent = false;
    for (AudioDeviceList kind : {AudioDeviceList::Camera, AudioDeviceList::Screen}) {
        // The audio grabber answers by filling the list it is given.
        std::vector<AudioDeviceEntry> devices;
        GetAudioDeviceListCmd list;
        list.kind = kind;
        list.devices = &devices;
        execCommand(&list);
        if (list.count > 0)
            m_audioPresent = true;
    }
}

void GlobalCommander::queryCameraMode()
{
    GetCameraModeCmd cameraMode;
    execCommand(&cameraMode);
    m_cameraMode = cameraMode.result;
}

bool GlobalCommander::refuseUnanswered(const Command& question)
{
    if (question.answered())
        return false;
    // Its defaults are no answer: a show started on them would not be the one the user set up.
    log(QString("GlobalCommander: no commander answered %1, the broadcast does not start").arg(question.name()));
    m_state = Idle;
    return true;
}

void GlobalCommander::onStartBroadcastRequest()
{
    if (m_state != Idle && m_state != WaitingToReconnect)
        return;
    if (m_exiting) {
        log("GlobalCommander: the program is ending, no broadcast starts");
        if (m_state == WaitingToReconnect)
            m_state = Idle;
        return;
    }
    if (const os::OpenFilesLimit files = os::openFilesLimit(); !os::allows(files, os::kShowOpenFiles)) {
        // Refused now rather than failing on air for want of a descriptor.
        log(QString("GlobalCommander: no broadcast starts: the open-files limit is %1, a show needs %2")
                .arg(files.soft)
                .arg(os::kShowOpenFiles));
        if (m_state == WaitingToReconnect)
            m_state = Idle;
        auto* box = new MessageBoxCmd();
        box->title = "Zelmora Strevix";
        box->text = openFilesShortNotice(files.soft, os::kShowOpenFiles);
        box->kind = MessageBoxKind::Ok;
        postCommand(box);
        return;
    }
    m_state = Starting;
    m_errorCode = BroadcastError::None;
    m_errorDetail.clear();
    auto global = globalSettings();

    GetGameModeCmd gameMode;
    execCommand(&gameMode);
    if (refuseUnanswered(gameMode))
        return;
    m_gameMode = gameMode.result;

    if (m_gameMode) {
        GameReadyCmd ready;
        execCommand(&ready);
        if (refuseUnanswered(ready))
            return;
        if (ready.result != GameReadiness::Hooked) {
            m_state = Idle;
            QString text;
            if (ready.result == GameReadiness::NoGame) {
                const auto keys = global->loadHotKeys();
                const QString key = !keys.empty() && keys.front().key != 0
                                        ? hotKeyText(keys.front().key, keys.front().modifiers)
                                        : "\"" + tr("GO LIVE") + "\"";
                // A game is hooked only when it was started with the agent preloaded.
                text = tr("To begin game casting, start an OpenGL||game with the launcher, for instance||tools/game/strevix-game glxgears,||and press ") + key;
            } else if (ready.result == GameReadiness::NoOffsets) {
                text = tr("Game mode can not start because||DirectX testing returned an error");
            }
            auto* box = new MessageBoxCmd();
            box->text = text;
            box->kind = MessageBoxKind::Ok;
            box->simple = true;
            postCommand(box);
            return;
        }
    }

    if (!global->getNoAudioWarning()) {
        GetAllAudioDeviceCountCmd count;
        execCommand(&count);
        if (refuseUnanswered(count))
            return;
        if (count.count == 0) {
            log("GlobalCommander:: there is no any audio devices");
            MessageBoxCmd question;
            // Nothing to choose from is not a choice of the user's: they are told what is missing.
            question.text = count.offered == 0
                                ? noSoundDeviceText() + "\n" + tr("Go live without sound?")
                                : tr("It appears that you don't have any||audio source selected.||Is this intentional?");
            question.kind = MessageBoxKind::YesNo;
            execCommand(&question);
            if (question.result == MessageBoxAnswer::No) {
                m_state = Idle;
                return;
            }
        }
    }

    SetProgressMaxCmd progressMax;
    progressMax.maximum = progressSteps();
    execCommand(&progressMax);
    ShowProgressCmd progress;
    progress.step = 0;
    progress.text = tr("Starting.....");
    execCommand(&progress);

    postWindowSet();

    queryCameraMode();
    // Until a source mode is chosen on the bar, the show is what the panel shows: its chosen
    // camera. Stored before the start, so every stage that reads the mode starts with the same.
    const int chosen = global->getEffectMode();
    if (m_cameraMode && !m_gameMode && !isEffectModeSet(chosen))
        global->setEffectMode(static_cast<int>(EffectMode::Camera));

    ShowStartingProgressCmd audioStep;
    audioStep.text = tr("Get Audio Device List");
    execCommand(&audioStep);

    log("Send GetAudioDeviceListCmd command");
    checkAudioDevices();

    // The writers publish with the account's secrets: the keyring is asked here, on this
    // thread, and never on theirs.
    setRtmpSecrets({global->getPassword(), global->getProdU(), global->getProdP()});

    log("Send StartBroadcastCmd command");
    StartBroadcastCmd start;
    execCommand(&start);

    if (m_gameMode) {
        GameTimerEventCmd timer(HudTimerEvent::BroadcastStarted);
        execCommand(&timer);
    }

    log("Send BroadcastingModeCmd command");
    BroadcastingModeCmd mode;
    mode.mode = broadcastingMode();
    execCommand(&mode);

    ShowStartingProgressCmd pinStep;
    pinStep.text = tr("Starting Pin Graph");
    execCommand(&pinStep);
    sendMarker(CommandPacket::Start);
}

void GlobalCommander::onStartBroadcastFinished()
{
    if (m_state != Starting)
        return;
    m_state = OnAir;
    if (m_errorCode == BroadcastError::None) {
        ShowBroadcastingUiCmd ui;
        execCommand(&ui);
        m_reconnect = false;
        log("Send BroadcastingModeCmd command");
        BroadcastingModeCmd mode;
        mode.mode = broadcastingMode();
        execCommand(&mode);
        log("Send ResetReconnectCmd command");
        postCommand(posted<ResetReconnectCmd>());
    } else {
        StopBroadcastRequestCmd stop;
        execCommand(&stop);
    }
    if (m_gameMode) {
        GameServiceMessageFinishCmd finish;
        execCommand(&finish);
    }
}

void GlobalCommander::onBroadcastErrorNotify(BroadcastError code, const QString& detail)
{
    if (m_errorCode == BroadcastError::None) {
        m_errorCode = code;
        m_errorDetail = detail;
    }
    if (m_state == OnAir) {
        StopBroadcastRequestCmd stop;
        execCommand(&stop);
    }
}

void GlobalCommander::onStopBroadcastRequest()
{
    if (m_state == WaitingToReconnect) {
        m_state = Stopping;
        m_reconnect = false;
        postCommand(posted<StopBroadcastFinishedCmd>());
        return;
    }
    GetGameModeCmd gameMode;
    execCommand(&gameMode);
    m_gameMode = gameMode.result;
    if (m_state != OnAir)
        return;

    m_state = Stopping;
    m_reconnect = isRestartCode(m_errorCode) || (m_errorCode == BroadcastError::ServerConnection && m_reconnect);
    SetProgressMaxCmd progressMax;
    progressMax.maximum = 12;
    execCommand(&progressMax);
    ShowProgressCmd progress;
    progress.step = 0;
    progress.text = tr("Stopping.....");
    execCommand(&progress);
    postWindowSet();
    sendMarker(CommandPacket::Stop);
}

void GlobalCommander::onStopBroadcastFinished()
{
    if (m_state != Stopping)
        return;
    ShowBackGroundProgressCmd background;
    background.value = -1.0;
    execCommand(&background);

    m_state = Idle;
    StopBroadcastCmd stop;
    execCommand(&stop);
    setRtmpSecrets({});

    if (m_gameMode) {
        GameTimerEventCmd timer(HudTimerEvent::BroadcastStopped);
        execCommand(&timer);
        GameServiceMessageFinishCmd finish;
        execCommand(&finish);
        GameDisableRecordStatusCmd record;
        execCommand(&record);
    }

    QString told;
    if (m_exiting) {
        m_reconnect = false;
    } else if (m_errorCode != BroadcastError::None) {
        // A restart that may make no attempt would only say so: the cause is shown instead.
        const int attempts = globalSettings()->getReconnectCount();
        const bool automatic = globalSettings()->getAutomaticRestartOnError();
        if ((automatic && attempts > 0) || isRestartCode(m_errorCode) ||
            (m_errorCode == BroadcastError::ServerConnection && m_reconnect)) {
            postCommand(posted<ReconnectCmd>());
            m_state = WaitingToReconnect;
        } else {
            told = errorMessage(m_errorCode);
            if (!m_errorDetail.isEmpty())
                told += "\n" + m_errorDetail;
            if (automatic) {
                log(QString("GlobalCommander: no automatic restart: reconnect_count is %1").arg(attempts));
                told += "\n" + tr("The broadcast is not restarted: the settings allow no restart||attempts "
                                  "(reconnect_count is %1).").arg(attempts);
            }
        }
    }

    log("GlobalCommander: FreeUnusedMemory");
    m_allocator.freeUnused();

    if (!m_reconnect && !m_exiting) {
        auto* notice = new ShowMainDialogOnStop();
        notice->errorCode = m_errorCode;
        postCommand(notice);
    }
    // Why the show ended comes after the panel it is told over: a window manager puts the window
    // mapped last on top, and the box stays over the panel wherever the panel is shown from.
    if (!told.isEmpty())
        showErrorMessage(told);
    m_errorCode = BroadcastError::None;
    m_errorDetail.clear();
}

bool GlobalCommander::endShowForExit(int timeoutMs, bool displayGone)
{
    m_exiting = true;
    if (m_state == Idle || m_state == AudioTest)
        return true;
    log(QString("GlobalCommander: the program is ending during a broadcast (%1): stopping it")
            .arg(broadcastStateName(m_state)));
    QElapsedTimer waited;
    waited.start();
    // Wakes the loop below when no event comes: the stop's end arrives as a posted command.
    constexpr int kWakeMs = 50;
    QTimer wake;
    wake.start(kWakeMs);
    while (m_state != Idle) {
        if (m_state == OnAir || m_state == WaitingToReconnect) {
            StopBroadcastRequestCmd stop;
            execCommand(&stop);
        }
        if (m_state == Idle)
            break;
        if (waited.elapsed() > timeoutMs) {
            log(QString("GlobalCommander: the broadcast did not stop within %1 ms (%2); taking the tree down")
                    .arg(timeoutMs)
                    .arg(broadcastStateName(m_state)));
            return false;
        }
        if (displayGone) {
            // The display's event source would end the process: only the posted commands are
            // delivered, looked for at the wake timer's pace.
            QCoreApplication::sendPostedEvents();
            QThread::msleep(kWakeMs);
        } else {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        }
    }
    log(QString("GlobalCommander: the broadcast stopped for the exit in %1 ms").arg(waited.elapsed()));
    return true;
}
