#include "gamehost/GameCaptureCommander.h"
#include "os/Thread.h"

#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/VideoFrame.h"
#include "gamehost/QGameCaptureWidget.h"
#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/SharedSection.h"
#include "os/Event.h"
#include "os/SystemHelpers.h"
#include "os/Time.h"
#include "platform/ludolink/Ludolink.h"

#include <QCoreApplication>
#include <QTimer>
#include <initializer_list>
#include <memory>

// The studio's messages that the game's HUD shows (progress and status lines, the control bar's
// numbers, the broadcast timer and status, the channel name, chat and tweets) are passed on to it;
// the three that come every second or more often leave no trace lines.
struct GameCaptureCommander::Handled
    : CommandList<Traced<ShowStartingProgressCmd, ShowStoppingProgressCmd, GameErrorMessageCmd,
                         GameServiceMessageFinishCmd, GameTimerEventCmd, SendChannelNameToGameCmd,
                         SendChatHistoryToGameCmd, SendTwitterHistoryToGameCmd, ChatMessageCmd, TwitterMessageCmd>,
                  GameServiceMessageCmd, ControlBarSetInfoCmd, BroadcastStatusMessageCmd,
                  Traced<ChangeTwitterStatusCmd, UpdateGameCaptureSettingsCmd, GameReadyCmd, HotKeyWidgetIdCmd,
                         EnableGameModeCmd, DisableGameModeCmd, ChangeMinimizeStateCmd, GameDisableRecordStatusCmd,
                         TestDirectXCmd, AttachToWebviewCmd, GameSwitchHudTabCmd, GameInteractiveModeCmd,
                         GameHookedProcessCmd, GameChangeHUDPositionCmd>> {};

GameCaptureCommander::GameCaptureCommander(CommandTarget* parent, const std::string& name, Seams seams)
    : CommandTarget(parent, name, false),
      m_parts(std::move(seams)),
      m_intake(GameFrameIntake::Setup {m_parts.allocator, m_parts.now,
                                       [] {
                                           // On the pictures' thread: the box is shown on the GUI's.
                                           auto* box = new MessageBoxCmd();
                                           box->title = QCoreApplication::translate("GlobalCommander", "Game mode error");
                                           box->text = QCoreApplication::translate(
                                               "GlobalCommander", "The game's picture could not be read.");
                                           box->kind = MessageBoxKind::Ok;
                                           CommandTarget::post(box);
                                       },
                                       [this](bool stalled) { tellStall(stalled); }}),
      m_hud(HudRelay::Seams {m_parts.clockText})
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
    m_probe->vistaOrLater.store(os::isWindowsVistaOrLater());
    m_probe->dx10Usable.store(os::isWindowsVistaOrLater());
    if (!m_section.create())
        log("GameCaptureCommander: the shared section for the agent could not be made");
    m_widget = std::make_unique<QGameCaptureWidget>();
    m_setLocalHotKeys.create(ludocap::kSetLocalHotKeysEvent, true, true);
    m_unsetLocalHotKeys.create(ludocap::kUnsetLocalHotKeysEvent, true, false);
    m_errorTimer = std::make_unique<GameErrorMessageTimer>([this] {
        GameServiceMessageFinishCmd finish;
        execute(finish);
    });
    m_renewNames = std::make_unique<QTimer>();
    m_renewNames->setInterval(kRenewNamesMs);
    QObject::connect(m_renewNames.get(), &QTimer::timeout, [this] {
        if (const int renewed = ludocap::renewSharedNames())
            log("GameCaptureCommander: " + std::to_string(renewed) +
                " shared names removed or cut by another process were put back");
    });
    installBridgeHandlers();
    sg_Dll->InitDll();
}

GameCaptureCommander::~GameCaptureCommander()
{
    m_lists.closeAll();
    m_setLocalHotKeys.reset();
    m_setLocalHotKeys.close();
    m_unsetLocalHotKeys.set();
    m_unsetLocalHotKeys.close();
    sg_Dll->SetGameMode(false);
    m_watchDog.close();
    if (m_probeThread.joinable()) {
        // A probe hung in a driver is left behind; it holds only its own state.
        if (m_probe->running.load() && !m_probe->done.waitFor(kProbeTimeoutMs)) {
            log("GameCaptureCommander: the graphics probe did not end; left running");
            m_probeThread.detach();
        } else {
            m_probeThread.join();
        }
    }
    m_errorTimer.reset();
    m_renewNames.reset();
    m_widget.reset(); // unhooks the agent
    m_gameHooked.close();
    m_section.close();
}

GameCaptureValues GameCaptureCommander::values() const
{
    return m_parts.values ? m_parts.values() : GameCaptureValues {};
}

void GameCaptureCommander::execute(Command& command)
{
    if (m_parts.commandRoot)
        m_parts.commandRoot->execCommand(&command);
}

void GameCaptureCommander::installBridgeHandlers()
{
    QGameCaptureWidget& w = *m_widget;
    // While a game is hooked, the channel server takes that game's process only.
    w.setWatchDogHandlers(
        [this](int pid) {
            m_watchDog.start(pid);
            LulkSetExpectedClient(pid);
        },
        [this](int) {
            m_watchDog.stop();
            LulkSetExpectedClient(0);
        },
        [this](int) { callbackWatchDogKillProc(); });
    w.onGameAttached = [this](bool attached, const std::string& name) {
        if (attached)
            m_toldCannotCapture = false; // a game of its own, told of its own
        m_hookedExeName = name;
        GameHookedProcessInfoCmd info(attached ? 1 : 0, name);
        execute(info);
    };
    w.onGameCannotBeCaptured = [this](const std::string& reason) {
        // Told once a game: the agent tells it once, and a game that tells it again is not
        // shown again.
        if (m_toldCannotCapture)
            return;
        m_toldCannotCapture = true;
        const std::string game = m_hookedExeName.empty() ? std::string("the game") : m_hookedExeName;
        log("GameCaptureCommander: " + game + " was found but cannot be captured: " + reason);
        auto* box = new MessageBoxCmd();
        box->title = QCoreApplication::translate("GlobalCommander", "Game mode error");
        box->text = QCoreApplication::translate("GlobalCommander", "%1 was found but cannot be captured: %2.")
                        .arg(QString::fromStdString(game), QString::fromStdString(reason));
        box->kind = MessageBoxKind::Ok;
        CommandTarget::post(box);
    };
    w.onPageChatMessage = [this](const std::string& text) {
        ChatMessageCmd chat(text);
        execute(chat);
    };
    w.onChannelNameRequest = [this] {
        SendChannelNameToGameCmd channel(0);
        execute(channel);
    };
    w.onChatHistoryRequest = [this] {
        SendChatHistoryToGameCmd history;
        execute(history);
    };
    w.onTwitterHistoryRequest = [this] {
        SendTwitterHistoryToGameCmd history;
        execute(history);
    };
    // The page takes the line as typed; the HUD's echo puts the escaped text in its markup.
    w.onGameChatText = [this](const std::string& text) {
        InteractiveMessageFromGameCmd typed(HudRelay::typedText(text), GameText::Chat);
        execute(typed);
        ChatMessageCmd chat(values().userName + " : <font color='#ffffff'>" + text + "</font>");
        execute(chat);
    };
    w.onGameTwitterText = [this](const std::string& text) {
        InteractiveMessageFromGameCmd typed(HudRelay::typedText(text), GameText::Twitter);
        execute(typed);
        TwitterMessageCmd tweet(text);
        execute(tweet);
    };
    w.onTwitterLoginResult = [this](bool ok) {
        sg_Dll->SetTwitterStatus(ok);
        ChangeTwitterStatusCmd status(ok);
        execute(status);
    };
    for (const GameHotKeyRow& row : kGameHotKeyRows)
        w.onShortcut[row.hotKeyId] = [this, slot = row.shortcutSlot] {
            if (m_hotKeyWindow != 0 && m_parts.replayShortcut)
                m_parts.replayShortcut(m_hotKeyWindow, slot);
        };
}

bool GameCaptureCommander::hookOffsetsComplete() const
{
    if (!m_parts.probe)
        return true;
    const auto present = [](std::initializer_list<HookOffsetSlot> wanted) {
        for (HookOffsetSlot slot : wanted)
            if (sg_Dll->hookOffset(slot) == 0)
                return false;
        return true;
    };
    if (!present({HookD3D9Present, HookD3D9Reset, HookD3D9SwapChainPresent}))
        return false;
    // Where Direct3D 10 is used, its games are hooked through the DXGI offsets.
    if (m_probe->vistaOrLater.load() && m_probe->dx10Usable.load())
        return present({HookDxgiPresent, HookDxgiRelease, HookDxgiCreateSwapChain, HookDxgiResizeBuffers});
    return true;
}

void GameCaptureCommander::startTestDirectXThread()
{
    if (hookOffsetsComplete()) {
        m_probe->done.set();
        return;
    }
    // One probe at a time: one still running (or hung) is waited for, not doubled.
    if (m_probe->running.load())
        return;
    if (m_probeThread.joinable())
        m_probeThread.join();
    // The answer of an earlier probe is no answer to this one.
    m_probe->done.reset();
    m_probe->failed.store(false);
    m_probe->running.store(true);
    m_probeThread = startReportedThread([probe = m_parts.probe, state = m_probe] {
        bool ok = false;
        DirectXFlags flags {state->vistaOrLater.load(), state->dx10Usable.load()};
        try {
            ok = probe(flags);
        } catch (const std::exception& e) {
            log(std::string("TestDX9 *** EXCEPTION ***: ") + e.what());
        } catch (...) { // catch-all: probe-thread
            log("TestDX9 *** EXCEPTION ***");
        }
        state->vistaOrLater.store(flags.vistaOrLater);
        state->dx10Usable.store(flags.dx10Usable);
        state->failed.store(!ok);
        state->running.store(false);
        state->done.set();
        log("GameCaptureCommander::TestDirectXThreadProc completed");
    });
}

bool GameCaptureCommander::waitForProbe()
{
    // The probe may hang in a graphics driver: game mode waits for it a bounded time.
    if (!m_probe->done.waitFor(kProbeTimeoutMs)) {
        log("GameCaptureCommander: the graphics probe did not finish in time");
        return false;
    }
    m_probe->done.reset();
    return !m_probe->failed.exchange(false);
}

void GameCaptureCommander::attachToWebview(QObject* pageObject)
{
    if (!pageObject) {
        log("GameCaptureCommander: no page object to attach to");
        return;
    }
    const bool chat = QObject::connect(pageObject, SIGNAL(SendChatMessage(const QString&, const QString&)), m_widget.get(),
                                       SLOT(OnChatMessage(const QString&, const QString&)), Qt::AutoConnection);
    const bool twitter = QObject::connect(pageObject, SIGNAL(TwitterLogin(const QString&)), m_widget.get(),
                                          SLOT(OnTwitterLogin(const QString&)), Qt::AutoConnection);
    if (!chat || !twitter)
        log("GameCaptureCommander: the page object lacks the chat or Twitter signal");
}

void GameCaptureCommander::onEnableGameMode()
{
    log("GameCaptureCommander::EnableGameModeCmd");
    m_gameMode = true;
    m_setLocalHotKeys.set();
    m_unsetLocalHotKeys.reset();
    TestDirectXCmd probe;
    execCommand(&probe); // this controller answers it
    if (!waitForProbe()) {
        // Without the offsets no Direct3D game can be hooked, but an OpenGL game needs none:
        // the user is told, and the agent still goes on for the games it can take.
        auto* box = new MessageBoxCmd();
        box->title = QCoreApplication::translate("GlobalCommander", "Game mode error");
        box->text = QCoreApplication::translate("GlobalCommander", "Test DirectX error");
        box->kind = MessageBoxKind::Ok;
        CommandTarget::post(box);
    }
    sg_Dll->SetGameMode(true);
    sg_Dll->InitMasterWnd(m_widget->windowId());
    sg_Dll->HookCBT_Install();
    sg_SharedFrame->Create(false);
    if (m_gameHooked.create(ludocap::kGameHookedEvent, true, true))
        sg_SharedFrame->m_hStudioGameHooked = ludocap::nextHandleId();
    const GameCaptureValues v = values();
    m_lists.write(ludocap::ListSpecialProcesses, v.ignoreProcesses);
    m_hud.initLudolink(v);
    m_lists.write(ludocap::ListSpecialGames, v.specialGames);
    m_lists.write(ludocap::ListInteractiveGames, v.interactiveGames);
    pushHotKeys(m_parts.hotKeys ? m_parts.hotKeys() : std::vector<settings::HotKeyEntry> {});
    TwitterStatusCmd twitter;
    execute(twitter);
    m_twitterLoggedIn = twitter.result;
    pushAgentSettings(v, m_twitterLoggedIn);
    m_indicatorPosition = v.iconPosition;
    QGameCaptureWidget* bridge = m_widget.get();
    m_watchDog.init([bridge] { bridge->postGameProcessEnded(); });
    if (QCoreApplication::instance())
        m_renewNames->start();
    if (m_parts.storeCaptureGame)
        m_parts.storeCaptureGame(true);
}

void GameCaptureCommander::onDisableGameMode()
{
    log("GameCaptureCommander::DisableGameModeCmd");
    m_gameMode = false;
    m_renewNames->stop();
    m_lists.closeAll();
    m_watchDog.close();
    sg_Dll->HookCBT_Uninstall();
    sg_Dll->SetGameMode(false);
    const GameCaptureValues v = values();
    m_hud.destroyLudolink(v);
    m_unsetLocalHotKeys.set();
    m_setLocalHotKeys.reset();
    if (v.showHookedProcess) {
        GameHookedProcessInfoCmd info(0, std::string());
        execute(info);
    }
    if (m_parts.storeCaptureGame)
        m_parts.storeCaptureGame(false);
}

void GameCaptureCommander::callbackWatchDogKillProc()
{
    log("GameCaptureCommander::callbackWatchDogKillProc called");
    ludocap::NamedEvent hooked;
    if (hooked.open(ludocap::kGameHookedEvent))
        hooked.set();
    const GameCaptureValues v = values();
    sg_Dll->SetIndicatorPosition(static_cast<KR_GameIconPosition>(v.iconPosition));
    if (v.showHookedProcess) {
        GameHookedProcessInfoCmd info(0, std::string());
        execute(info);
    }
    bool recording = false;
    {
        std::lock_guard lock(m_intakeLock);
        recording = m_intake.recording();
        if (recording)
            m_intake.disconnectEvent().set();
    }
    sg_Dll->put_RecordStop(true);
    sg_SharedFrame->m_dwProcessId = 0;
    sg_SharedFrame->m_hWnd = 0;
    LulkClientDisconnected();
    LulkSetExpectedClient(0);
    m_hud.watchHeldRecords();
    // While pictures are taken, the next tick finds the game closed and asks for the one stop.
    if (!recording) {
        StopBroadcastRequestCmd stop;
        execute(stop);
    }
}

void GameCaptureCommander::tellStall(bool stalled)
{
    // Said once a stall, in a box that fades: the show goes on with the lost-signal picture.
    if (!stalled)
        return;
    auto* box = new MessageBoxCmd();
    box->title = QCoreApplication::translate("GlobalCommander", "Game mode error");
    box->text = QCoreApplication::translate("GlobalCommander",
                                            "The game stopped answering: the show goes on with a lost-signal picture until it answers again.");
    box->kind = MessageBoxKind::Ok;
    box->fadeDelayMs = kStallBoxMs;
    CommandTarget::post(box);
}

GameReadiness GameCaptureCommander::gameReady()
{
    const bool hooked = m_gameHooked.isValid() && !m_gameHooked.wait(0);
    // A game hooked without the offsets is one that needs none (OpenGL).
    if (hooked)
        return GameReadiness::Hooked;
    return hookOffsetsComplete() ? GameReadiness::NoGame : GameReadiness::NoOffsets;
}

void GameCaptureCommander::on(const ChangeTwitterStatusCmd& c)
{
    m_twitterLoggedIn = c.loggedIn;
}

void GameCaptureCommander::on(const UpdateGameCaptureSettingsCmd&)
{
    pushHotKeys(m_parts.hotKeys ? m_parts.hotKeys() : std::vector<settings::HotKeyEntry> {});
    {
        const GameCaptureValues v = values();
        pushAgentSettings(v, m_twitterLoggedIn);
        m_indicatorPosition = v.iconPosition;
    }
}

void GameCaptureCommander::on(GameReadyCmd& c)
{
    c.result = gameReady();
}

void GameCaptureCommander::on(const HotKeyWidgetIdCmd& c)
{
    m_hotKeyWindow = c.window;
}

void GameCaptureCommander::on(const EnableGameModeCmd&)
{
    onEnableGameMode();
}

void GameCaptureCommander::on(const DisableGameModeCmd&)
{
    onDisableGameMode();
}

void GameCaptureCommander::on(const ChangeMinimizeStateCmd&)
{
    const double now = m_parts.now ? m_parts.now() : elapsedMs();
    if (m_lastHudToggle == 0 || now - m_lastHudToggle > kHudToggleMinIntervalMs)
        sg_Dll->SetHUDVisible(!sg_Dll->GetHUDVisible());
    m_lastHudToggle = now;
}

void GameCaptureCommander::on(const GameDisableRecordStatusCmd&)
{
    sg_Dll->SetRecordStateView(false);
}

void GameCaptureCommander::on(const TestDirectXCmd&)
{
    startTestDirectXThread();
}

void GameCaptureCommander::on(const AttachToWebviewCmd& c)
{
    attachToWebview(c.pageObject);
}

void GameCaptureCommander::on(const GameSwitchHudTabCmd&)
{
}

void GameCaptureCommander::on(const GameInteractiveModeCmd&)
{
    if (!m_gameMode)
        return;
    const bool on = !sg_Dll->GetInteractiveMode();
    // Interactive mode is the HUD's: the game ends it in any frame that draws no HUD, so the key
    // that turns it on shows a hidden HUD first (turning it off leaves the HUD as it is).
    if (on && !sg_Dll->GetHUDVisible())
        sg_Dll->SetHUDVisible(true);
    sg_Dll->SetInteractiveMode(on);
}

void GameCaptureCommander::on(GameHookedProcessCmd& c)
{
    const std::size_t dot = m_hookedExeName.rfind('.');
    c.processName =
        dot == std::string::npos ? m_hookedExeName : m_hookedExeName.substr(0, dot);
}

void GameCaptureCommander::on(const GameChangeHUDPositionCmd&)
{
    if (m_indicatorPosition != IconNotPlaced) {
        m_indicatorPosition = (m_indicatorPosition + 1) % 9;
        sg_Dll->SetIndicatorPosition(static_cast<KR_GameIconPosition>(m_indicatorPosition));
    }
}

void GameCaptureCommander::on(const ShowStartingProgressCmd& c)
{
    m_hud.statusLine(c.text);
}

void GameCaptureCommander::on(const ShowStoppingProgressCmd& c)
{
    m_hud.statusLine(c.text);
}

void GameCaptureCommander::on(const GameServiceMessageCmd& c)
{
    // Untraced: it comes often.
    m_hud.statusLine(c.message);
}

void GameCaptureCommander::on(const GameErrorMessageCmd& c)
{
    m_hud.statusLine(c.message);
    m_errorTimer->start(kErrorLineMs);
}

void GameCaptureCommander::on(const GameServiceMessageFinishCmd&)
{
    m_hud.clearStatusLine();
}

void GameCaptureCommander::on(const ControlBarSetInfoCmd& info)
{
    // Untraced: it comes every second.
    m_hud.numbers(info.extraValue, info.bitrate);
}

void GameCaptureCommander::on(const GameTimerEventCmd& c)
{
    m_hud.timer(static_cast<int>(c.event));
}

void GameCaptureCommander::on(const BroadcastStatusMessageCmd& status)
{
    // Untraced: it comes every second.
    m_hud.broadcastStatus(status.code, status.counter, m_saveToFile);
}

void GameCaptureCommander::on(const SendChannelNameToGameCmd& c)
{
    m_hud.channelName(c.clearChat == 1, m_gameMode,
                      m_gameMode ? values().channel : std::string());
}

void GameCaptureCommander::on(const SendChatHistoryToGameCmd&)
{
    m_hud.hudTexts();
    m_hud.replayChat();
}

void GameCaptureCommander::on(const SendTwitterHistoryToGameCmd&)
{
    m_hud.replayTwitter();
}

void GameCaptureCommander::on(const ChatMessageCmd& c)
{
    m_hud.chatLine(c.text);
}

void GameCaptureCommander::on(const TwitterMessageCmd& c)
{
    m_hud.twitterLine(c.text);
}

void GameCaptureCommander::ReceivePacket(Packet* packet, int)
{
    sendPacket(packet, kFramePin);
}

void GameCaptureCommander::ReceiveCommandPacket(CommandPacket* packet, int)
{
    if (packet->kind != CommandPacket::Tick) {
        CommandTarget::ReceiveCommandPacket(packet, kFramePin);
        return;
    }
    VideoFrame* frame = nullptr;
    bool closed = false;
    {
        std::lock_guard lock(m_intakeLock);
        closed = m_intake.gameClosed();
    }
    if (closed) {
        log("GameCaptureCommander::ReceiveCommandPacket game closed");
        CommandTarget::post(new StopBroadcastRequestCmd());
    } else {
        frame = m_intake.tick();
    }
    delete packet;
    if (frame)
        sendPacket(frame, kFramePin);
}

void GameCaptureCommander::OnStartCommandPacket(CommandPacket* packet)
{
    const GameCaptureValues v = values();
    m_saveToFile = v.saveToFile;
    {
        std::lock_guard lock(m_intakeLock);
        m_intake.start(v.showHud, v.gpuResizer);
    }
    CommandTarget::OnStartCommandPacket(packet);
}

void GameCaptureCommander::OnStopCommandPacket()
{
    VideoFrame* held = nullptr;
    {
        std::lock_guard lock(m_intakeLock);
        held = m_intake.stop();
    }
    if (held)
        sendPacket(held, kFramePin);
    CommandTarget::OnStopCommandPacket();
}
