#include "dialogs/main/MainDialogCommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/ProgramEnd.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "core/text/FileNames.h"
#include "dialogs/common/DialogCodes.h"
#include "dialogs/main/DebugStatsWindow.h"
#include "dialogs/main/MainWindow.h"
#include "dialogs/main/PanelAddresses.h"
#include "dialogs/main/QtExtObject.h"
#include "ui/hotkeys/HotKeyControllerWin.h"
#include "ui/hotkeys/HotKeyReach.h"
#include "ui/kit/Button.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/Menu.h"
#include "ui/kit/ProgressBar.h"
#include "ui/kit/StyledComboBoxes.h"
#include "ui/kit/WaitBox.h"
#include "ui/kit/WebView.h"
#include "ui/kit/WindowStacking.h"
#include "ui/services/ChannelInfo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimerEvent>

#include <algorithm>

namespace {

QString trGlobal(const char* text)
{
    return QCoreApplication::translate("GlobalCommander", text);
}

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

double processMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return static_cast<double>(timer.elapsed());
}


} // namespace

// The commands the panel answers, shows in the wait box, follows the broadcast by, or acts on,
// and the statistics notifications it keeps the figures of (PanelStatistics).
struct MainDialogCommander::Handled
    : CommandList<Traced<TwitterStatusCmd, GetHotKeysControllerCmd, GetGameModeCmd, GetCameraModeCmd,
                         ShowInitializingProgressCmd, StartBroadcastCmd, StopBroadcastFinishedCmd, ShowMainDialogOnStop,
                         QuitCmd, ShowTrayIconCmd, MinimizeAllWindowsCmd, DisplayDebugStatsCmd, GameHookedProcessInfoCmd,
                         NotLoggedInChatCmd, LoadWebViewCmd, ChannelsInfoCmd, UpdateQualityComboCmd,
                         InteractiveMessageFromGameCmd, DeviceStateEventCmd>,
                  GetMainWindowCmd, ShowProgressCmd, ShowBackGroundProgressCmd, SetProgressMaxCmd,
                  ShowStartingProgressCmd, ShowStoppingProgressCmd,
                  Traced<StopBroadcastBreakSourceCmd, WriteStatsToLogCmd>, ControlBarSetInfoCmd,
                  NotifyAudioVideoMuxerQueueSizeCmd, NotifyAudioVideoMuxerInternalQueueSizeCmd,
                  NotifyVideoEncoderQueueSizeCmd, NotifyAudioEncoderQueueSizeCmd, NotifyProcessorQueueSizeCmd,
                  NotifyCameraDropFramesCmd, NotifyEffectFrameDropCmd, NotifyEffectQueueSizeCmd,
                  NotifyMuxerInternetDropCmd, OutPutInfoCmd, NotifyAudioGrabberQueueSizeCmd, NotifyVideoBitrateCmd,
                  NotifyAudioBitrateCmd, NotifyMemoryInfoCmd> {};
static_assert(std::ranges::all_of(PanelStatistics::Commands::ids,
                                  [](int id) { return MainDialogCommander::Handled::contains(id); }),
              "a statistics notification does not reach the panel");

MainDialogCommander::MainDialogCommander(CommandTarget* parent, const char* name, Seams seams)
    : QObject(nullptr), WindowController(parent, name), m_seams(std::move(seams))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(CommanderKind::MainDialog);
    if (!m_seams.nowMs)
        m_seams.nowMs = &processMs;
    m_network = std::make_unique<QNetworkAccessManager>();
    m_waitBox = new WaitingWindow(nullptr);
    attachWindow(HubWindow::WaitBox, m_waitBox);
    m_waitBox->show();
}

MainDialogCommander::~MainDialogCommander()
{
    if (m_blinkTimer)
        killTimer(m_blinkTimer);
    delete m_statsWindow;
    delete m_waitBox;
    delete m_mainWindow;
    m_hotKeys.reset();
    m_network.reset();
}

CommandTarget* MainDialogCommander::commands()
{
    return m_seams.commandRoot ? m_seams.commandRoot : root();
}

void MainDialogCommander::run(Command& command)
{
    if (CommandTarget* target = commands())
        target->execCommand(&command);
}

std::shared_ptr<settings::GlobalSettings> MainDialogCommander::global()
{
    return m_seams.settings ? m_seams.settings->getGlobalSettings() : nullptr;
}

QString MainDialogCommander::password()
{
    auto g = global();
    return g ? qs(g->getPassword()) : QString();
}

void MainDialogCommander::initialize()
{
    ShowInitializingProgressCmd initializing(trGlobal(QT_TRANSLATE_NOOP("GlobalCommander", "Initialize Main Window")));
    run(initializing);
    QUrl origin("http://" + m_seams.webHost);
    m_mainWindow = new MainWindow(nullptr, origin);
    m_mainWindow->hide();
    attachWindow(HubWindow::Main, m_mainWindow);
    if (!m_seams.registerHotKeys) {
        if (hotKeyReach() == HotKeyReach::WhileStudioHasFocus)
            log("Hot keys: the desktop portal of this Wayland session offers no global shortcuts "
                "(org.freedesktop.portal.GlobalShortcuts); they work only while a Strevix window has focus");
        m_hotKeys = std::make_unique<HotKeyControllerWin>();
        HotKeyControllerWin* keys = m_hotKeys.get();
        m_seams.clearHotKey = [keys](int entry) { keys->clearHandler(entry); };
        m_seams.registerHotKeys = [this, keys](const std::vector<settings::HotKeyEntry>& rows,
                                               const std::map<int, std::function<void()>>& actions) {
            for (const auto& [entry, action] : actions) {
                keys->clearHandler(entry);
                keys->setHandler(entry, this, [action](CommandTarget*) { action(); }, nullptr);
            }
            keys->setShortCuts(rows);
            HotKeyWidgetIdCmd id(static_cast<int>(keys->windowId()));
            run(id);
        };
    }
    m_statsWindow = new DebugStatsWindow(480, 100);
    keepAboveOwner(m_statsWindow, m_mainWindow);
    m_previewOnlyCaption = trGlobal(QT_TRANSLATE_NOOP("GlobalCommander", "Preview Only (Time Limit)"));
    m_mainWindow->initTrayIcon();
    connectWindow();
    // The panel opens on the Broadcast tab.
    m_mainWindow->setCurrentTab(MainWindow::BroadcastTab);
    const QImage badge(":/res/transp/button/sertified/sertified.png");
    m_certifiedIcon.addPixmap(QPixmap::fromImage(badge), QIcon::Normal, QIcon::Off);
    m_certifiedIcon.addPixmap(QPixmap::fromImage(badge), QIcon::Disabled, QIcon::Off);

    ShowInitializingProgressCmd testing(trGlobal(QT_TRANSLATE_NOOP("GlobalCommander", "Testing DirectX")));
    run(testing);
    auto g = global();
    if (g && g->getCaptureGame()) {
        g->setCaptureGame(false);
        EnableGameModeCmd game;
        run(game);
    } else {
        TestDirectXCmd test;
        run(test);
        StartRepaintTimerCmd repaint;
        run(repaint);
    }
    applySettingsToPanel();
    TestCmd soak(this, UiController::MainWindow);
    run(soak);
    CommandTarget::initialize();
}

void MainDialogCommander::connectWindow()
{
    MainWindow* w = m_mainWindow;
    QObject::connect(w->channelCombo(), QOverload<int>::of(&QComboBox::activated), this,
            &MainDialogCommander::oncomboChannelActivated);
    QObject::connect(w->qualityCombo(), QOverload<int>::of(&QComboBox::activated), this,
            &MainDialogCommander::oncomboQualityActivated);
    QObject::connect(w->goLiveButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnBroadcastClicked);
    QObject::connect(w->pageObject(), &QtExtObject::TwitterLogin, this,
                     [this](const QString& result) { m_twitterLoggedIn = result == QLatin1String("success"); });
    QObject::connect(w->cameraButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnCameraClicked);
    QObject::connect(w->screenButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnScreenClicked);
    QObject::connect(w->gameButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnGameClicked);
    QObject::connect(w->preferencesButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnPreferencesClicked);
    QObject::connect(w->inputSourceButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnInputSourcesClicked);
    QObject::connect(w->closeButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnCloseClicked);
    QObject::connect(w->minimizeButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnMinimizeClicked);
    QObject::connect(w->starButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnSettingsClicked);
    QObject::connect(w->signOutButton(), &QAbstractButton::clicked, this, &MainDialogCommander::onbtnSignoutClicked);
    QObject::connect(w->tabButton(MainWindow::BroadcastTab), &QAbstractButton::clicked, this,
            &MainDialogCommander::onbtnTabBroadcastClicked);
    QObject::connect(w->tabButton(MainWindow::ChatTab), &QAbstractButton::clicked, this,
            &MainDialogCommander::onbtnTabChatClicked);
    QObject::connect(w->tabButton(MainWindow::PromoteTab), &QAbstractButton::clicked, this,
            &MainDialogCommander::onbtnTabPromoteClicked);
    QObject::connect(w->tabButton(MainWindow::PlayerTab), &QAbstractButton::clicked, this,
            &MainDialogCommander::onbtnTabPlayerClicked);

    w->videoSourceCombo()->setSelectionHandler(&m_videoSelected);
    w->videoSourceCombo()->setExtraButtonClickedHandler(&m_userGuide);
    w->trayItem(MainWindow::TrayShow)->setActMenuItem(&m_trayShow);
    w->trayItem(MainWindow::TrayShowControlBar)->setActMenuItem(&m_trayControlBar);
    w->trayItem(MainWindow::TrayGoLive)->setActMenuItem(&m_trayGoLive);
    w->trayItem(MainWindow::TrayStop)->setActMenuItem(&m_trayStop);
    w->trayItem(MainWindow::TrayLogoff)->setActMenuItem(&m_trayLogoff);
    w->trayItem(MainWindow::TrayRefresh)->setActMenuItem(&m_trayRefresh);
    w->trayItem(MainWindow::TrayCrash)->setActMenuItem(&m_trayCrash);
    w->trayItem(MainWindow::TrayOpenAtLogin)->setActMenuItem(&m_trayOpenAtLogin);
    w->trayItem(MainWindow::TrayExit)->setActMenuItem(&m_trayExit);
    w->trayMenu()->setActMenuItem(&m_trayAutostart);
    w->setMinimizeChangedHandler(&m_minimizeChanged);
    w->setCloseRequestedHandler(&m_closeRequested);
    w->setAdLinkHandler(&m_adLink);
    w->setMainLinkHandler(&m_mainLink);
    w->setDownloadFinishedHandler(&m_downloadDone);
}

void MainDialogCommander::afterShow(HubWindow window, BroadcastState)
{
    if (window == HubWindow::Main)
        applySettingsToPanel();
}

void MainDialogCommander::afterHide(HubWindow window, BroadcastState)
{
    if (window == HubWindow::WaitBox)
        m_waitBox->setCancelHandler(nullptr);
}

void MainDialogCommander::waitCancelled()
{
    log("Waiting window: the wait was cancelled");
    ShowWindowsCmd login(HubWindow::Login);
    run(login);
}

void MainDialogCommander::applySettingsToPanel()
{
    auto g = global();
    if (!g || !m_mainWindow)
        return;
    m_selectedDevice = g->getCaptureDevice();
    fillVideoSourceCombo();
    fillQualityCombo();
    m_mainWindow->trayItem(MainWindow::TrayCrash)->setVisible(g->getMenucrashitem());
    if (g->getCaptureWebcam())
        m_mainWindow->cameraButton()->setChecked(true);
    chooseGameSource(g->getCaptureGame());
    m_mainWindow->setTrayToolTip(kVersionToolTip);
    registerHotKeys();
}

// ---- dispatcher

void MainDialogCommander::on(TwitterStatusCmd& c)
{
    // The page reports its Twitter login when it happens; the answer is its last report.
    c.result = m_twitterLoggedIn;
}

void MainDialogCommander::on(GetHotKeysControllerCmd& c)
{
    c.controller = m_hotKeys.get();
}

void MainDialogCommander::on(GetMainWindowCmd& c)
{
    c.mainWindow = m_mainWindow;
}

void MainDialogCommander::on(GetGameModeCmd& c)
{
    c.result = m_choices.game;
}

void MainDialogCommander::on(GetCameraModeCmd& c)
{
    c.result = m_choices.camera >= 0;
}

void MainDialogCommander::on(const ShowProgressCmd& c)
{
    setProgressStep(c.step, c.text);
}

void MainDialogCommander::on(const ShowBackGroundProgressCmd& c)
{
    showBackgroundProgress(c.value);
}

void MainDialogCommander::on(const SetProgressMaxCmd& c)
{
    const int max = c.maximum;
    m_progressMax = max <= 0 ? 1 : max;
    m_progressCount = 0;
    m_waitBox->progressBar->value = 0;
    m_waitBox->progressBar->repaint();
}

void MainDialogCommander::on(const ShowStartingProgressCmd& c)
{
    countedStep(c.text);
}

void MainDialogCommander::on(const ShowStoppingProgressCmd& c)
{
    countedStep(c.text);
}

void MainDialogCommander::on(const ShowInitializingProgressCmd& c)
{
    m_waitBox->setCancelHandler(c.cancellable ? &m_waitCancelled : nullptr);
    countedStep(c.text);
}

void MainDialogCommander::on(const StartBroadcastCmd&)
{
    onStartBroadcast();
}

void MainDialogCommander::on(const StopBroadcastFinishedCmd&)
{
    onStopBroadcastFinished();
}

void MainDialogCommander::on(const ShowMainDialogOnStop& c)
{
    onShowMainDialogOnStop(static_cast<int>(c.errorCode));
}

void MainDialogCommander::on(const QuitCmd&)
{
    if (m_mainWindow)
        m_mainWindow->close();
    m_waitBox->close();
    if (m_statsWindow)
        m_statsWindow->close();
}

void MainDialogCommander::on(const ShowTrayIconCmd& c)
{
    const bool show = c.show;
    if (m_mainWindow) {
        if (show)
            m_mainWindow->showTrayIcon();
        else
            m_mainWindow->hideTrayIcon();
    }
    if (qApp)
        QApplication::setQuitOnLastWindowClosed(!show);
}

void MainDialogCommander::on(const MinimizeAllWindowsCmd&)
{
    onMinimizeAllWindows();
}

void MainDialogCommander::on(const DisplayDebugStatsCmd& c)
{
    if (m_statsWindow)
        m_statsWindow->setVisible(c.show);
}

void MainDialogCommander::on(const GameHookedProcessInfoCmd& c)
{
    QString tip = kVersionToolTip;
    if (c.attached == 1)
        tip += "\nHooked process: " + qs(c.fileName);
    if (m_mainWindow)
        m_mainWindow->setTrayToolTip(tip);
}

void MainDialogCommander::on(const NotLoggedInChatCmd&)
{
    auto g = global();
    if (m_mainWindow && g)
        m_mainWindow->chatLogin(qs(g->getUserName()), password());
}

void MainDialogCommander::on(const LoadWebViewCmd&)
{
    loadPanelPages();
    if (m_mainWindow) {
        AttachToWebviewCmd attach(m_mainWindow->mainView(), m_mainWindow->pageObject());
        run(attach);
    }
}

void MainDialogCommander::on(const UpdateQualityComboCmd&)
{
    fillQualityCombo();
}

void MainDialogCommander::on(const InteractiveMessageFromGameCmd& c)
{
    onInteractiveMessage(c.text, c.kind);
}

void MainDialogCommander::on(const DeviceStateEventCmd& c)
{
    onDeviceStateEvent(c.device, c.state);
}

// ---- broadcast button and on-air state

bool MainDialogCommander::checkDvHdMode()
{
    if (!m_mainWindow)
        return false;
    const int row = m_choices.camera;
    if (row >= 0 && row < static_cast<int>(m_videoSources.size()) && m_videoSources[row].typeText == "HD CAM") {
        CommandTarget::post(new MessageBoxCmd(
            trGlobal(QT_TRANSLATE_NOOP("GlobalCommander", "Warning")),
            trGlobal(QT_TRANSLATE_NOOP(
                         "GlobalCommander",
                         "Strevix does not support||HD mode for DV cameras.||Please change your DV camera to SD."))
                .replace("||", "\n"),
            MessageBoxKind::Ok, false, 0));
        return true;
    }
    return false;
}

void MainDialogCommander::startBroadcastRequest()
{
    if (checkDvHdMode())
        return;
    if (!m_mainWindow || m_mainWindow->channelCombo()->count() == 0)
        return;
    log("MainDialogCommander:: Button broadcast pressed");
    CommandTarget::post(new StartBroadcastRequestCmd());
}

void MainDialogCommander::onbtnBroadcastClicked(bool)
{
    startBroadcastRequest();
}

void MainDialogCommander::onbtnBroadcastPressed()
{
    startBroadcastRequest();
}

void MainDialogCommander::stopRequest()
{
    log("Menu stop pressed");
    StopBroadcastRequestCmd stop;
    run(stop);
}

void MainDialogCommander::setPanelControlsEnabled(bool enabled)
{
    m_mainWindow->starButton()->setEnabled(enabled);
    m_mainWindow->signOutButton()->setEnabled(enabled);
    m_mainWindow->closeButton()->setEnabled(enabled);
    m_mainWindow->channelCombo()->setEnabled(enabled);
    m_mainWindow->tabButton(MainWindow::BroadcastTab)->setEnabled(enabled);
}

void MainDialogCommander::onStartBroadcast()
{
    m_onAir = true;
    log("MainDialogCommander::onStartBroadcastCmd");
    if (m_mainWindow) {
        m_mainWindow->setLiveMenuState(true);
        m_mainWindow->setWindowTitle(MainWindow::kLiveTitle);
        m_mainWindow->setWindowIconText(MainWindow::kLiveTitle);
    }
    if (m_seams.saveAll)
        m_seams.saveAll();
    if (m_seams.clearHotKey)
        m_seams.clearHotKey(PanelKeyRecord);
    if (m_mainWindow) {
        m_mainWindow->setLive(true);
        setPanelControlsEnabled(false);
        m_mainWindow->setCurrentTab(MainWindow::ChatTab);
        m_mainWindow->tabButton(MainWindow::ChatTab)->setChecked(true);
        onbtnTabChatClicked(true);
        m_mainWindow->goLiveButton()->setDown(false);
        m_mainWindow->goLiveButton()->setEnabled(false);
    }
    m_stats.reset();
    m_stats.drainBaseline = -1.0;
    if (m_blinkTimer)
        killTimer(m_blinkTimer);
    m_blinkTimer = startTimer(kBlinkPeriodMs);
}

void MainDialogCommander::blinkTrayIcon()
{
    const bool was = m_blinkOn;
    m_blinkOn = !m_blinkOn;
    if (m_mainWindow)
        m_mainWindow->setTrayIcon(was ? MainWindow::kTrayOnIcon : MainWindow::kTrayOffIcon);
}

void MainDialogCommander::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blinkTimer)
        blinkTrayIcon();
}

void MainDialogCommander::onStopBroadcastFinished()
{
    log("MainDialogCommander::onStopBroadcastCmd");
    m_onAir = false;
    if (m_blinkTimer) {
        killTimer(m_blinkTimer);
        m_blinkTimer = 0;
    }
    // With the display gone (a logout ends the X server beside the program) the windows are left
    // as they are: the toolkit sets a window's title through Xlib, which faults on a lost
    // connection instead of failing.
    if (program_end::displayGone())
        return;
    if (m_mainWindow) {
        m_mainWindow->setTrayIcon(MainWindow::kIdleTrayIcon);
        m_mainWindow->setWindowIconText(MainWindow::kIdleTitle);
        m_mainWindow->setWindowTitle(MainWindow::kIdleTitle);
        m_mainWindow->setLive(false);
    }
    if (m_statsWindow)
        m_statsWindow->hide();
    if (m_videoSourcesStale)
        fillVideoSourceCombo();
}

void MainDialogCommander::onShowMainDialogOnStop(int flag)
{
    if (flag == 0) {
        m_waitBox->hide();
        sendRecordingNotice();
    }
    if (m_mainWindow) {
        setPanelControlsEnabled(true);
        m_mainWindow->goLiveButton()->setEnabled(m_mainWindow->channelCombo()->count() > 0);
        m_mainWindow->setCurrentTab(MainWindow::BroadcastTab);
        m_mainWindow->tabButton(MainWindow::BroadcastTab)->setChecked(true);
        onbtnTabBroadcastClicked(true);
        m_mainWindow->updatePageView();
        m_mainWindow->setLiveMenuState(false);
    }
    ShowWindowsCmd show(HubWindow::Main);
    run(show);
}

// ---- wait box

void MainDialogCommander::setProgressStep(int percent, const QString& text)
{
    m_waitBox->progressBar->value = percent;
    m_waitBox->progressBar->repaint();
    QFont font("Arial");
    font.setPixelSize(10);
    font.setWeight(QFont::Weight(63));
    m_waitBox->statusLine->setFont(font);
    m_waitBox->statusLine->setText(text);
    m_waitBox->statusLine->repaint();
}

void MainDialogCommander::countedStep(const QString& text)
{
    int percent = m_progressCount * 100 / m_progressMax;
    percent = std::clamp(percent, 0, 100);
    ++m_progressCount;
    setProgressStep(percent, text);
}

void MainDialogCommander::showBackgroundProgress(double value)
{
    QFont font("Arial");
    font.setPixelSize(10);
    font.setWeight(QFont::Weight(63));
    Label* line = m_waitBox->secondLine;
    line->setFont(font);
    if (value < 0) {
        line->hide();
        return;
    }
    line->setText(trGlobal(QT_TRANSLATE_NOOP("GlobalCommander", "Processing %1%")).arg(value, 0, 'f', 2));
    line->show();
    line->repaint();
}

// ---- source, channel and quality

void MainDialogCommander::fillVideoSourceCombo()
{
    if (!m_mainWindow)
        return;
    ComboBox* combo = m_mainWindow->videoSourceCombo();
    m_videoSources = m_seams.videoSources ? m_seams.videoSources() : std::vector<PanelVideoSource>();
    std::sort(m_videoSources.begin(), m_videoSources.end(), [](const PanelVideoSource& a, const PanelVideoSource& b) {
        if (a.certified != b.certified)
            return a.certified;
        return a.name < b.name;
    });
    combo->clear();
    int chosen = -1;
    QString tip;
    bool certified = false, card = false;
    for (int i = 0; i < static_cast<int>(m_videoSources.size()); ++i) {
        const PanelVideoSource& d = m_videoSources[i];
        const QString text = QString::number(i + 1) + ". " + qs(d.name);
        if (d.certified)
            combo->addItem(text, m_certifiedIcon, QString());
        else
            combo->addItem(text, QString());
        if (d.deviceId == m_selectedDevice && chosen < 0) {
            chosen = i;
            tip = qs(d.name);
            certified = d.certified;
            card = d.captureCard;
        }
    }
    combo->addItem(trGlobal(QT_TRANSLATE_NOOP("GlobalCommander", "No Camera")), QString());
    m_noCameraIndex = static_cast<int>(m_videoSources.size());
    if (m_videoSources.empty() || m_selectedDevice == "none") {
        chosen = m_noCameraIndex;
        m_selectedDevice = "none";
        tip = trGlobal(QT_TRANSLATE_NOOP("GlobalCommander", "No Camera"));
        certified = card = false;
    } else if (chosen < 0) {
        chosen = 0;
        const PanelVideoSource& d = m_videoSources[0];
        tip = qs(d.name);
        m_selectedDevice = d.deviceId;
        certified = d.certified;
        card = d.captureCard;
    }
    combo->setCurrentIndex(chosen);
    m_choices.camera = chosen == m_noCameraIndex ? -1 : chosen;
    combo->setToolTip(tip);
    showDeviceCertification(certified, card);
    m_videoSourcesStale = false;
    storeSelectedDevice();
    // SCREEN kept from the control bar or the screen button airs the desktop alone at the next
    // show: the panel says so rather than list a camera that would not air.
    auto g = global();
    if (g && !g->getCaptureGame() && m_choices.camera >= 0 && g->getEffectMode() == static_cast<int>(EffectMode::Screen))
        showDesktopAlone();
    showCaptureSource();
}

void MainDialogCommander::storeSelectedDevice()
{
    auto g = global();
    if (g && g->getCaptureDevice() != m_selectedDevice) {
        g->setCaptureDevice(m_selectedDevice);
        SelectedDeviceChangedCmd changed;
        run(changed);
    }
}

void MainDialogCommander::videoSourceSelected()
{
    log("Combo video source selected");
    const int row = m_mainWindow->videoSourceCombo()->currentIndex();
    if (row == m_noCameraIndex) {
        m_selectedDevice = "none";
        m_choices.camera = -1;
        showDeviceCertification(false, false);
    } else if (row >= 0 && row < static_cast<int>(m_videoSources.size())) {
        const PanelVideoSource& d = m_videoSources[row];
        m_selectedDevice = d.deviceId;
        m_choices.camera = row;
        showDeviceCertification(d.certified, d.captureCard);
        checkDvHdMode();
        // The camera picked here is what the next show sends: a SCREEN kept from an earlier
        // show gives way to it (the mixes show the camera already).
        auto g = global();
        if (g && g->getEffectMode() == static_cast<int>(EffectMode::Screen))
            g->setEffectMode(static_cast<int>(EffectMode::Camera));
    }
    storeSelectedDevice();
    showCaptureSource();
}

void MainDialogCommander::showDesktopAlone()
{
    // What airs, not what the user chose: the camera stays the stored device (the sound devices
    // the mixer keeps for it stay too), and picking it in the list brings the camera mode back.
    ComboBox* combo = m_mainWindow->videoSourceCombo();
    combo->setCurrentIndex(m_noCameraIndex);
    combo->setToolTip(trGlobal("No Camera"));
    m_choices.camera = -1;
    showDeviceCertification(false, false);
}

void MainDialogCommander::showCaptureSource()
{
    if (!m_mainWindow)
        return;
    auto g = global();
    const int stored = g ? g->getEffectMode() : 0;
    // Unset with a camera is the camera alone: the start stores it so.
    const bool desktop = m_choices.camera < 0 ||
                         (isEffectModeSet(stored) && broadcastingModeOfEffect(stored) != BroadcastingMode::Camera);
    m_mainWindow->showCaptureSource(desktop, m_choices.game);
}

void MainDialogCommander::showDeviceCertification(bool certified, bool captureCard)
{
    loadPromoPage(certified);
    ComboBox* combo = m_mainWindow->videoSourceCombo();
    combo->button()->setRightIcon(certified ? m_certifiedIcon : QIcon());
    combo->setFaceWidth(captureCard ? 214 : 329);
    combo->button()->update();
    combo->fitToItems();
}

void MainDialogCommander::onDeviceStateEvent(const std::string& device, DeviceState state)
{
    if (m_onAir) {
        m_videoSourcesStale = true;
        return;
    }
    if (!m_mainWindow || !m_mainWindow->isVisible())
        return;
    if (state == DeviceState::Arrived) {
        m_selectedDevice = device;
        fillVideoSourceCombo();
    } else if (state == DeviceState::Removed) {
        fillVideoSourceCombo();
    }
}

void MainDialogCommander::on(const ChannelsInfoCmd& c)
{
    if (!m_mainWindow)
        return;
    auto g = global();
    const auto* list = c.channels;
    QComboBox* combo = m_mainWindow->channelCombo();
    const QIcon pro(":/res/transp/combo_box/pro.png");
    combo->clear();
    QString current = g ? qs(g->getRtmpQuorvanChannel()) : QString();
    if (g && g->getRtmpPreviewOnly())
        current = m_previewOnlyCaption;
    const bool previewMode = g && g->getShowPreviewOnlyMode();
    int match = -1;
    const int count = list ? static_cast<int>(list->size()) : 0;
    for (int i = 0; i < count; ++i) {
        const auto& channel = (*list)[i];
        const QString text = qs(channel.shortName);
        if (channel.isPro)
            combo->addItem(pro, text, QString());
        else
            combo->addItem(text, QString());
        if (text == current && match < 0)
            match = combo->count() - 1;
        if (i == 0 && previewMode) {
            combo->addItem(m_previewOnlyCaption, QString(kPreviewId));
            if (current == m_previewOnlyCaption)
                match = 1;
        }
    }
    if (count == 0) {
        if (previewMode)
            combo->addItem(m_previewOnlyCaption, QString(kPreviewId));
        combo->setCurrentIndex(0);
    } else if (match < 0) {
        combo->setCurrentIndex(0);
        if (g) {
            g->setRtmpQuorvanChannel(combo->itemText(0).toStdString());
            // A real channel is shown: the preview-only choice no longer holds.
            g->setRtmpPreviewOnly(false);
        }
        if (m_seams.saveAll)
            m_seams.saveAll();
    } else {
        combo->setCurrentIndex(match);
    }
    const bool enabled = combo->count() > 0;
    combo->setEnabled(enabled);
    m_mainWindow->goLiveButton()->setEnabled(enabled && !m_onAir);
    for (auto tab : {MainWindow::ChatTab, MainWindow::PromoteTab, MainWindow::PlayerTab})
        m_mainWindow->tabButton(tab)->setEnabled(enabled);
}

void MainDialogCommander::oncomboChannelActivated(int index)
{
    log("Combo channels selected");
    auto g = global();
    QComboBox* combo = m_mainWindow->channelCombo();
    if (!g || index < 0 || index >= combo->count())
        return;
    if (combo->itemData(index).toString() == kPreviewId) {
        if (combo->count() > 1)
            g->setRtmpQuorvanChannel(combo->itemText(0).toStdString());
        g->setRtmpPreviewOnly(true);
    } else {
        g->setRtmpQuorvanChannel(combo->itemText(index).toStdString());
        g->setRtmpPreviewOnly(false);
    }
    if (m_seams.saveAll)
        m_seams.saveAll();
    if (m_choices.game) {
        SendChannelNameToGameCmd game(1);
        run(game);
    }
    loadPanelPages();
}

void MainDialogCommander::fillQualityCombo()
{
    if (!m_mainWindow || !m_seams.settings)
        return;
    settings::QuorvanSettings& root = *m_seams.settings;
    QComboBox* combo = m_mainWindow->qualityCombo();
    combo->clear();
    int width = 120;
    int remembered = -1;
    const QFontMetrics metrics(combo->view()->font());
    for (const settings::QualityLevel& level : settings::kQualityLevels) {
        if (level.notListed)
            continue;
        QString text = QCoreApplication::translate("TranslateConst", level.displayName);
        int total = 0;
        const std::vector<int> levels =
            level.multiStream ? root.getStreamLevels(level.level) : std::vector<int>{level.level};
        for (int l : levels) {
            auto h264 = root.getH264Settings(l);
            auto general = root.getGeneralSettings(l);
            total += (h264 ? h264->getVideoBitrate() : 0) + (general ? general->getAudioBitrate() : 0);
        }
        text += " (" + QString::number(total) + QCoreApplication::translate("TranslateConst", "Kbps") + ")";
        combo->addItem(text, level.level);
        width = std::max(width, metrics.horizontalAdvance(text));
        if (level.level == root.getCurrentLevel())
            remembered = combo->count() - 1;
    }
    combo->setCurrentIndex(remembered < 0 ? 0 : remembered);
    combo->view()->setFixedWidth(width + 16);
}

void MainDialogCommander::oncomboQualityActivated(int index)
{
    log("Combo quality selected");
    if (!m_seams.settings)
        return;
    settings::QuorvanSettings& root = *m_seams.settings;
    int level = m_mainWindow->qualityCombo()->itemData(index).toInt();
    if (level < 0 || level > 10)
        level = 1;
    root.setCurrentLevel(level);
    if (m_seams.saveAll)
        m_seams.saveAll();
    auto general = root.getCurrentGeneralSettings();
    auto h264 = root.getCurrentH264Settings();
    if (!general || !h264)
        return;
    TryToApplyVideoSettingsCmd tryApply(general->getWidgetWidth(), general->getWidgetHeight(),
                                        general->getFramesPerSecond(), h264->getVbr(), h264->getVideoBitrate(),
                                        general->getQualityOrCpu(), general->getKeyFramesEvery(), h264->getHighProfile(),
                                        h264->getFastRc());
    run(tryApply);
    general->setWidgetWidth(tryApply.width);
    general->setWidgetHeight(tryApply.height);
    ApplyVideoSettingsCmd apply(general->getWidgetWidth(), general->getWidgetHeight(), general->getFramesPerSecond(),
                                h264->getVbr(), h264->getVideoBitrate(), general->getQualityOrCpu(),
                                general->getKeyFramesEvery(), h264->getHighProfile(), h264->getFastRc(), 0);
    run(apply);
}

void MainDialogCommander::onbtnCameraClicked(bool checked)
{
    log("Button camera pressed");
    if (auto g = global())
        g->setCaptureWebcam(checked);
}

void MainDialogCommander::chooseGameSource(bool game)
{
    m_choices.game = game;
    showCaptureSource();
}

void MainDialogCommander::onbtnScreenClicked(bool)
{
    log("Button screen pressed");
    // The desktop alone, as SCREEN on the control bar: the list shows no camera while the chosen
    // one stays stored for the camera mode.
    if (auto g = global())
        g->setEffectMode(static_cast<int>(EffectMode::Screen));
    if (m_mainWindow && m_choices.camera >= 0)
        showDesktopAlone();
    chooseGameSource(false);
    DisableGameModeCmd off;
    run(off);
    StartRepaintTimerCmd repaint;
    run(repaint);
    if (auto g = global())
        g->setCaptureGame(false);
    // Leaving game mode gives back the quality the game button replaced, unless another one was
    // chosen meanwhile.
    if (m_levelBeforeGame >= 0 && m_seams.settings && m_mainWindow &&
        m_seams.settings->getCurrentLevel() == settings::LevelGame) {
        QComboBox* combo = m_mainWindow->qualityCombo();
        const int row = combo->findData(m_levelBeforeGame);
        if (row >= 0) {
            combo->setCurrentIndex(row);
            oncomboQualityActivated(row);
        }
    }
    m_levelBeforeGame = -1;
    if (m_seams.saveAll)
        m_seams.saveAll();
}

void MainDialogCommander::onbtnGameClicked(bool)
{
    chooseGameSource(true);
    if (m_seams.settings && m_seams.settings->getCurrentLevel() != settings::LevelCustom) {
        QComboBox* combo = m_mainWindow->qualityCombo();
        const int row = combo->findData(settings::LevelGame);
        if (row >= 0) {
            if (m_seams.settings->getCurrentLevel() != settings::LevelGame)
                m_levelBeforeGame = m_seams.settings->getCurrentLevel();
            combo->setCurrentIndex(row);
            oncomboQualityActivated(row);
        }
    }
    EnableGameModeCmd on;
    run(on);
    StopRepaintTimerCmd stop;
    run(stop);
}

void MainDialogCommander::onbtnInputSourcesClicked(bool)
{
    m_mainWindow->setTrayMenuEnabled(false, m_onAir);
    ShowDeviceConfigCmd config(m_mainWindow);
    run(config);
    if (config.changed)
        if (auto g = global())
            g->setDeviceRate(true);
    m_mainWindow->setTrayMenuEnabled(true, false);
}

// ---- pages

void MainDialogCommander::loadPromoPage(bool certified)
{
    if (!m_mainWindow)
        return;
    auto g = global();
    panel_addresses::Account account;
    if (g)
        account = {qs(g->getRtmpQuorvanChannel()), qs(g->getUserName()), password()};
    const QUrl url = panel_addresses::promoPage(m_seams.webHost, account, certified);
    m_mainWindow->adView()->load(url);
}

void MainDialogCommander::loadPanelPages()
{
    if (!m_mainWindow)
        return;
    loadPromoPage(false);
    auto g = global();
    panel_addresses::Account account;
    QString base;
    if (g) {
        account = {qs(g->getRtmpQuorvanChannel()), qs(g->getUserName()), password()};
        base = qs(g->getSWFAppURL());
    }
    const QUrl url = panel_addresses::applicationPage(m_seams.webHost, base, account);
    log("Load application page " + panel_addresses::maskedForLog(url));
    m_mainWindow->mainView()->load(url);
}

void MainDialogCommander::onbtnTabBroadcastClicked(bool)
{
    log("Tab broadcast selected");
    m_mainWindow->setCurrentTab(MainWindow::BroadcastTab);
}

void MainDialogCommander::onbtnTabChatClicked(bool)
{
    log("Tab chat selected");
    m_mainWindow->setCurrentTab(MainWindow::ChatTab);
}

void MainDialogCommander::onbtnTabPromoteClicked(bool)
{
    log("Tab promote selected");
    m_mainWindow->setCurrentTab(MainWindow::PromoteTab);
}

void MainDialogCommander::onbtnTabPlayerClicked(bool)
{
    log("Tab player selected");
    m_mainWindow->setCurrentTab(MainWindow::PlayerTab);
}

void MainDialogCommander::onInteractiveMessage(const std::string& text, GameText kind)
{
    if (!m_mainWindow)
        return;
    if (kind == GameText::Chat) {
        QPointer<QObject> alive(this);
        m_mainWindow->sendChatMessage(qs(text), [this, alive](const QString& answer) {
            if (alive && answer == "notloggedin") {
                NotLoggedInChatCmd login;
                execCommand(&login);
            }
        });
    } else if (kind == GameText::Twitter) {
        m_mainWindow->sendTwitterMessage(qs(text));
    }
}

bool MainDialogCommander::openLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") {
        log("Link not opened: only http and https links are opened");
        return false;
    }
    return m_seams.openUrl && m_seams.openUrl(url.toString(QUrl::FullyEncoded));
}

void MainDialogCommander::openAdLink()
{
    openLink(m_mainWindow->lastAdLink());
}

void MainDialogCommander::openMainLink()
{
    const QString link = m_mainWindow->lastMainLink();
    if (link == kFlashInstallLink) {
        // There is no Flash player for this system: nothing is downloaded or started.
        log("Flash player install requested: not available on this system");
        return;
    }
    openLink(link);
}

void MainDialogCommander::openUserGuide()
{
    openLink(panel_addresses::userGuidePage(m_seams.webHost).toString(QUrl::FullyEncoded));
}

void MainDialogCommander::downloadFinished()
{
    log("Flash player download finished: not available on this system, nothing is started");
}

// ---- statistics

void MainDialogCommander::refreshStatistics()
{
    if (!m_stats.takeRefresh(m_seams.nowMs()))
        return;
    NotifyTotalQueueSizeCmd total(m_stats.totalQueue.load());
    run(total);
    const double drain = m_stats.drainPercent();
    if (drain >= 0.0) {
        ShowBackGroundProgressCmd progress(drain);
        run(progress);
    }
    if (m_statsWindow && m_statsWindow->isVisible())
        m_statsWindow->showValues(m_stats);
}

// ---- recording title and notice

void MainDialogCommander::sendRecordingNotice()
{
    auto g = global();
    if (!g || g->getRtmpPreviewOnly() || !g->getAutorecord())
        return;
    const bool game = g->getCaptureGame();
    SaveRecordingWindowCmd save(m_mainWindow);
    if (!game)
        run(save);
    QString title = "Default name";
    auto action = panel_addresses::RecordingAction::Add;
    if (game) {
        GameHookedProcessCmd hooked;
        run(hooked);
        title = qs(hooked.processName);
        if (title.isEmpty())
            return;
    } else {
        if (save.result == SaveRecordingAnswer::Delete)
            action = panel_addresses::RecordingAction::Remove;
        // The payload's title (the command's own name() hides the field's name).
        const QString typed = static_cast<const SaveRecordingWindowCmdPayload&>(save).name;
        if (typed.isEmpty() && action == panel_addresses::RecordingAction::Add)
            return;
        title = typed;
    }
    sanitizeFileName(title, QChar('_'));
    // A delete with no title has nothing to rename the recording to.
    if (g->getSaveToFile() && !title.isEmpty()) {
        RenameLocalFileCmd rename(title);
        run(rename);
    }
    const panel_addresses::Account account{qs(g->getRtmpQuorvanChannel()), qs(g->getUserName()), password()};
    const QUrl url = panel_addresses::recordingNotice(m_seams.recordingHostSuffix, account, action, title);
    if (!url.isValid()) {
        log("Recording notice not sent: the channel name is not a host label");
        return;
    }
    log("Recording notice " + panel_addresses::maskedForLog(url));
    if (m_seams.sendNotice) {
        m_seams.sendNotice(url);
    } else if (m_network) {
        if (!m_seams.noticeProxy.isEmpty()) {
            const QUrl proxy("http://" + m_seams.noticeProxy);
            m_network->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(80))));
        }
        QNetworkReply* reply = m_network->get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
}

// ---- hot keys, tray and window commands

bool MainDialogCommander::debounced(double& last)
{
    const double now = m_seams.nowMs();
    const bool fire = last == 0.0 || now - last > kDebouncePeriodMs;
    last = now;
    return fire;
}

void MainDialogCommander::minimizeHotKey()
{
    auto g = global();
    if (g && g->getCaptureGame()) {
        if (debounced(m_lastMinimize)) {
            ChangeMinimizeStateCmd change;
            run(change);
        }
    } else {
        MinimizeButtonPressedCmd pressed;
        run(pressed);
    }
}

void MainDialogCommander::interactiveHotKey()
{
    auto g = global();
    if (g && g->getCaptureGame() && debounced(m_lastInteractive)) {
        GameInteractiveModeCmd interactive;
        run(interactive);
    }
}

void MainDialogCommander::hudPositionHotKey()
{
    auto g = global();
    if (g && g->getCaptureGame() && debounced(m_lastHudPosition)) {
        GameChangeHUDPositionCmd position;
        run(position);
    }
}

void MainDialogCommander::registerHotKeys()
{
    auto g = global();
    if (!g || !m_seams.registerHotKeys)
        return;
    std::vector<settings::HotKeyEntry> rows = g->loadHotKeys();
    rows.resize(settings::kHotKeyRows);
    const auto fixed = [&rows](int row, const char* name, int key, std::uint32_t modifiers) {
        std::snprintf(rows[row].name, sizeof rows[row].name, "%s", name);
        rows[row].key = key;
        rows[row].modifiers = modifiers;
    };
    fixed(14, "D", 68, 0x0E000000);
    fixed(15, "I", 73, 0x0E000000);
    fixed(16, "Scroll Lock", 145, 0x08000000);
    std::map<int, std::function<void()>> actions;
    actions[PanelKeyRecord] = [this] { startBroadcastRequest(); };
    actions[PanelKeyMinimize] = [this] { minimizeHotKey(); };
    actions[PanelKeyHudTab] = [this] {
        GameSwitchHudTabCmd tab;
        run(tab);
    };
    actions[PanelKeyInteractive] = [this] { interactiveHotKey(); };
    actions[PanelKeyHudPosition] = [this] { hudPositionHotKey(); };
    m_seams.registerHotKeys(rows, actions);
}

void MainDialogCommander::onMinimizeAllWindows()
{
    log("Menu show pressed");
    if (!m_mainWindow || !(m_mainWindow->isMinimized() || m_mainWindow->isHidden()))
        return;
    GetVisibleWindowsCmd visible;
    run(visible);
    if (visible.windows.empty() || ((visible.windows & HubWindow::Main) && m_mainWindow->isMinimized()))
        m_mainWindow->showNormal();
}

void MainDialogCommander::showAllWindows()
{
    // Through the tree: the control bar's controller brings back a bar minimised during a show,
    // this controller the panel.
    MinimizeAllWindowsCmd show;
    run(show);
}

void MainDialogCommander::toggleControlBar()
{
    MinimizeButtonPressedCmd pressed;
    run(pressed);
}

void MainDialogCommander::refreshInterface()
{
    log("Refresh interface");
    showAllWindows();
    if (m_mainWindow)
        m_mainWindow->update();
}

void MainDialogCommander::crash()
{
    if (m_seams.emulateCrash)
        m_seams.emulateCrash();
}

void MainDialogCommander::trayMenuAboutToShow()
{
    if (m_mainWindow && m_seams.isAutostartEnabled)
        m_mainWindow->trayItem(MainWindow::TrayOpenAtLogin)->setChecked(m_seams.isAutostartEnabled());
}

void MainDialogCommander::openAtLoginToggled()
{
    if (m_mainWindow && m_seams.setAutostart)
        m_seams.setAutostart(m_mainWindow->trayItem(MainWindow::TrayOpenAtLogin)->isChecked());
}

void MainDialogCommander::minimizeChanged()
{
    log(m_mainWindow && m_mainWindow->isMinimized() ? "Main window minimized" : "Main window restored");
}

void MainDialogCommander::closeRequested()
{
    log("Main window close requested");
    exitProgram();
}

void MainDialogCommander::onbtnMinimizeClicked(bool)
{
    log("Button minimize pressed");
    m_mainWindow->showMinimized();
}

bool MainDialogCommander::exitConfirmed()
{
    const BroadcastState state = m_seams.broadcastState ? m_seams.broadcastState() : BroadcastState::Idle;
    if (state == BroadcastState::Idle || state == BroadcastState::AudioTest)
        return true;
    // Leaving ends the show for the viewers: the broadcaster says so first.
    MessageBoxCmd ask(
        trGlobal(QT_TRANSLATE_NOOP("GlobalCommander", "Exit")),
        trGlobal(QT_TRANSLATE_NOOP("GlobalCommander", "A broadcast is on air.||Stop it and exit Strevix?")),
        MessageBoxKind::YesNo, false, 0);
    run(ask);
    if (ask.result == MessageBoxAnswer::Yes)
        return true;
    log("Exit declined while a broadcast is on air");
    return false;
}

void MainDialogCommander::exitProgram()
{
    if (!exitConfirmed())
        return;
    log("Button exit pressed");
    if (qApp)
        QApplication::setQuitOnLastWindowClosed(true);
    if (m_seams.saveAll)
        m_seams.saveAll();
    if (m_seams.clearHotKey)
        m_seams.clearHotKey(PanelKeyRecord);
    QuitCmd quit;
    run(quit);
}

void MainDialogCommander::onbtnExitClicked(bool)
{
    exitProgram();
}

void MainDialogCommander::onbtnExitPressed()
{
    exitProgram();
}

void MainDialogCommander::onbtnCloseClicked(bool)
{
    log("MainDialogCommander:: BUTTON_PRESSED Close");
    exitProgram();
}

void MainDialogCommander::showPreferences()
{
    log("PREFERENCES");
    if (m_seams.saveAll)
        m_seams.saveAll();
    if (m_seams.clearHotKey)
        m_seams.clearHotKey(PanelKeyRecord);
    ShowWindowsCmd show(HubWindow::Preferences);
    run(show);
}

void MainDialogCommander::onbtnPreferencesClicked(bool)
{
    log("MainDialogCommander:: BUTTON_PRESSED Preferences");
    showPreferences();
}

void MainDialogCommander::onbtnSettingsClicked(bool)
{
    showPreferences();
}

void MainDialogCommander::signOut()
{
    log("Menu logoff pressed");
    if (auto g = global()) {
        g->setUserName("");
        // Only a remembered password is in the keyring; the Remember me box stays as the user
        // left it.
        if (g->getRememberUser())
            g->setPassword("");
        else
            g->keepForSession("password", "");
        g->setRtmpQuorvanChannel("");
    }
    if (m_seams.saveAll)
        m_seams.saveAll();
    if (m_seams.clearHotKey)
        m_seams.clearHotKey(PanelKeyRecord);
    ShowWindowsCmd show(HubWindow::Login);
    run(show);
    ShowTrayIconCmd tray(false);
    run(tray);
}

void MainDialogCommander::onbtnSignoutClicked(bool)
{
    signOut();
}
