// Strevix: start-up and exit of the studio process.
#include "app/Application.h"
#include "app/CommandLineOptions.h"
#include "app/GlobalCommander.h"
#include "app/LibavLog.h"
#include "app/StartUp.h"
#include "app/StudioEnvironment.h"
#include "app/StudioRoot.h"
#include "capture/VideoDeviceNotifier.h"
#include "core/Commands.h"
#include "core/HubWindow.h"
#include "core/Log.h"
#include "core/ProgramEnd.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "os/OpenFilesLimit.h"
#include "os/SessionBus.h"
#include "os/SystemHelpers.h"
#include "os/UserPaths.h"
#include "os/XServerLoss.h"
#include "platform/crashrpt/CrashReporter.h"
#include "publish/h264/IppCodecBinding.h"
#include "publish/recording/ChunkUploadQueue.h"

#include <QDir>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM reach the GUI thread through a socket pair, where they become QuitCmd.
int g_signalPipe[2] = {-1, -1};
// Set once a termination signal was handled: a signal that comes while start-up shows a box
// ends that box's loop, and the main loop is then not entered at all.
bool g_quitRequested = false;
// How long the exit waits for a running show to stop in order, and then for each worker of the
// tree: past them a hung stage is left running and the recordings are completed from what they
// hold, so the program ends, its recording whole, within about 5 s whatever a stage does.
constexpr int kExitStopTimeoutMs = 2500;
constexpr int kExitWorkerPatienceMs = 500;

void onTerminationSignal(int)
{
    // At once, before the GUI thread reads the byte: what the session's end takes with it (the
    // sound server, the display) is lost from now on without a box.
    program_end::begin(program_end::Reason::Signal);
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// What the end of the run takes down, set up by main before its loop.
struct ProgramParts {
    Application* app = nullptr;
    SystemInfoWriter* systemInfo = nullptr;
    std::unique_ptr<CommandLineOptions>* options = nullptr;
    std::shared_ptr<settings::GlobalSettings>* global = nullptr;
};
ProgramParts g_parts;

// The end of every run, after the main loop or when the display went away under it. A show
// still running (SIGTERM, the exit button, a lost display) is stopped as STOP stops it, and the
// tree is taken down, so its recording is completed; with the display gone the windows are left
// as they are. False when a worker of the tree did not stop: the tree, the codec libraries and
// the process's own objects stay as they are, and the process must end without taking them down.
bool endProgram(bool displayGone)
{
    program_end::begin(displayGone ? program_end::Reason::DisplayLost : program_end::Reason::Quit);
    g_parts.systemInfo->finish();
    if (GlobalCommander* root = GlobalCommanderAccessor::instance())
        root->endShowForExit(kExitStopTimeoutMs, displayGone);

    os::restorePowerScheme();
    g_parts.options->reset();
    g_parts.app->stopIdleTimer();
    using Windows = GlobalCommanderAccessor::Windows;
    const bool treeGone = GlobalCommanderAccessor::destroy(
        kExitWorkerPatienceMs, displayGone ? Windows::LeftOnALostDisplay : Windows::TakenDown);
    // The chunk uploads left get a bounded time, while this is still the only instance.
    ChunkUploadQueue::shared().finish(ChunkUploadQueue::kExitBudget);
    removeStudioEnvironment();
    if (treeGone)
        unloadH264IppRuntime();
    log("");
    log("------- PROGRAM END -------");
    crashrpt::uninstall();
    g_parts.global->reset();
    releaseInstanceLock();
    return treeGone;
}

// Ends the process without its objects' destructors.
[[noreturn]] void endProcessAsItIs(int exitCode)
{
    flushLog();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

std::thread::id g_guiThread;
std::atomic<bool> g_displayLost{false};

// The X display went away under the program (a logout, a display server that ended), found by
// the GUI's event loop, which would end the process with status 1 next. Instead the program
// ends as at SIGTERM, with status 0, without the GUI's teardown on the dead connection.
void onDisplayLost()
{
    program_end::begin(program_end::Reason::DisplayLost);
    if (std::this_thread::get_id() != g_guiThread) {
        // Not where the loss is handled: this thread waits for the end the GUI thread makes,
        // and never returns into the toolkit's exit.
        for (;;)
            ::pause();
    }
    if (g_displayLost.exchange(true)) {
        // The end below re-entered the toolkit's event handling: nothing of it can go on.
        log("The display's loss was reported again during the end; the program ends at once");
        endProcessAsItIs(1);
    }
    log("The display is gone: the show is stopped and the program ends");
    endProgram(true);
    endProcessAsItIs(0);
}

void installTerminationSignals(Application& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte;
        [[maybe_unused]] ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        log("Termination signal: quitting");
        g_quitRequested = true;
        QuitCmd quit;
        if (GlobalCommander* root = GlobalCommanderAccessor::instance())
            root->execCommand(&quit);
        QCoreApplication::exit(0);
    });
    struct sigaction action{};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (asksForHelp(argc, argv)) {
        std::fputs(commandLineHelp(), stdout);
        return 0;
    }
    // First of all: a password given on the command line leaves the process's arguments, which
    // every local user can read.
    const CommandLinePassword commandLinePassword = takeCommandLinePassword(argc, argv);
    // Without a display the toolkit would abort the process, advising a reinstall.
    const DisplayEnvironment displays = displayEnvironment(argc, argv);
    if (const std::string noDisplay = noDisplayNotice(displays); !noDisplay.empty()) {
        std::fprintf(stderr, "%s\n", noDisplay.c_str());
        return 1;
    }
    // A Wayland display alone: the toolkit's Wayland platform, which it would not try first.
    if (displays.platform.empty() && displays.x11Display.empty())
        qputenv("QT_QPA_PLATFORM", "wayland");
    // Before any library can start a session bus of its own.
    const os::SessionBus sessionBus = os::settleSessionBus();
    const bool restarting = argc > 1 && std::string(argv[1]) == "-restart";
    const QString dataFolder = buildUserDataFolder();
    if (isAnotherInstanceRunning(dataFolder, restarting)) {
        // A warning, so that it reaches the terminal of the person who started it.
        writeLog(LogWarning, QStringLiteral("second application instance can not run"));
        return 0;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    Application app(argc, argv);
    installTerminationSignals(app);
    // A display server that goes away leaves the program's X connections failing, not the
    // process ended; the GUI's event loop reports the loss (onDisplayLost, from the main loop on).
    os::installXServerLossHandler();
    if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>())
        os::surviveXServerLoss(x11->display());
    const std::string folder = dataFolder.toStdString();
    const std::string reportRoot = folder + "CrashReports";
    crashrpt::InstallInfo crashInfo;
    crashInfo.applicationName = "Strevix";
    crashInfo.applicationVersion = kProgramVersion;
    crashInfo.reportRoot = reportRoot.c_str();
    crashInfo.dataFolder = folder.c_str();
    crashrpt::install(crashInfo); // without it start-up goes on, without crash reports
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());

    // A data folder that cannot be used is told before the program goes on without it: in a box
    // first thing at start-up, and in a warning, which reaches the terminal with no log file.
    const FolderCheck folderCheck = prepareUserFolder(dataFolder);
    // The log's copy in English; the box's is made when it is shown, once the language is known.
    const QString folderNotice = folderCheck.usable() ? QString() : unusableFolderNotice(dataFolder, folderCheck);
    openLogFile((dataFolder + "qt.log").toLocal8Bit().constData());
    routeLibavLogToLog();
    log("\r\n\r\n------- PROGRAM START -------");
    log(QString("Program ver: %1").arg(kProgramVersion));
    log(os::sessionBusText(sessionBus));
    if (!folderNotice.isEmpty())
        writeLog(LogWarning, QString(folderNotice).replace("||", " "));
    // Before the web engine and the show open theirs. Too few for a show is told now, on the
    // terminal and in a box over the start-up, and GO LIVE is refused.
    const os::OpenFilesLimit openFiles = os::raiseOpenFilesLimit();
    log(QString("Open files: the limit is %1 (hard %2); a show needs %3").arg(openFiles.soft).arg(openFiles.hard).arg(os::kShowOpenFiles));
    if (!os::allows(openFiles, os::kShowOpenFiles))
        writeLog(LogWarning, openFilesShortNotice(openFiles.soft, os::kShowOpenFiles).replace("||", " "));

    GlobalCommander* root = createStudioRoot(QCoreApplication::applicationDirPath(), dataFolder);
    if (!folderNotice.isEmpty())
        root->addStartUpNotice([dataFolder, folderCheck] { return unusableFolderNotice(dataFolder, folderCheck); });
    if (!os::allows(openFiles, os::kShowOpenFiles))
        root->addStartUpNotice([limit = openFiles.soft] { return openFilesShortNotice(limit, os::kShowOpenFiles); });
    auto global = root->globalSettings();

    QString locale = QLocale::system().name();
    if (global->getLanguageId().empty())
        global->setLanguageId(locale.toStdString());
    if (global->getLanguageSelection())
        locale = QString::fromStdString(global->getLanguageId());
    static QTranslator translator;
    const QString translation = QCoreApplication::applicationDirPath() + "/strevix_" + locale;
    log(translator.load(translation) ? QString("Successfully loaded locale (%1)").arg(translation)
                                     : QString("Error loading locale (%1)").arg(translation));
    QCoreApplication::installTranslator(&translator);

    SystemInfoWriter systemInfo(dataFolder + "systeminfo.log");
    systemInfo.startFromEventLoop();
    loadH264IppRuntime();

    std::unique_ptr<CommandLineOptions> options;
    try {
        if (!commandLinePassword.problem.empty())
            log(commandLinePassword.problem);
        options = std::make_unique<CommandLineOptions>(argc, argv, &root->settingsRoot(), commandLinePassword);
    } catch (...) { // catch-all: options
        log("Error create object autoStart");
    }

    {
        SetProgressMaxCmd progressMax;
        progressMax.maximum = 24;
        root->execCommand(&progressMax);
        ShowProgressCmd progress;
        progress.step = 0;
        progress.text = GlobalCommander::tr("Initialization");
        root->execCommand(&progress);
    }
    // The notices and questions of start-up come first, over the wait box.
    root->beginStartUp();
    const auto initializeTree = [&] {
        root->initialize();
        ShowInitializingProgressCmd starting;
        starting.text = GlobalCommander::tr("Starting ...");
        root->execCommand(&starting);
        os::savePowerScheme();
        // Hot-plug notices of the video devices reach the GUI loop through the monitors' descriptors.
        VideoDeviceNotifier::watchFromEventLoop(&app);
    };

    // A remembered user logs in at once, when a password is remembered too (a keyring that was
    // not there or refused it leaves none: the login window asks for it, without an error).
    // Credentials given on the command line for this run only log in the same way, and are
    // stored nowhere. The login needs the whole tree, which the wait box waits for.
    const bool oneTime = options && options->oneTimeLogin();
    const std::string user = global->getUserName();
    const std::string password =
        (oneTime || global->getRememberUser()) && !user.empty() ? global->getPassword() : std::string();
    if (!password.empty()) {
        initializeTree();
        LoginCmd login;
        login.userName = user;
        login.password = password;
        login.forSession = oneTime;
        root->execCommand(&login);
    } else {
        // The login window needs nothing of the tree: it shows at once, and the tree (the other
        // windows, the devices, the encoders) is initialized from the event loop's first turn,
        // while what the user does in the window waits (a box it opens is modal).
        ShowWindowsCmd show;
        show.windows = HubWindow::Login;
        root->execCommand(&show);
        QTimer::singleShot(0, &app, initializeTree);
    }

    app.startIdleTimer();
    g_parts = {&app, &systemInfo, &options, &global};
    g_guiThread = std::this_thread::get_id();
    setDisplayLostHandler(&onDisplayLost);
    // A fatal message ends the loop with a code of its own; the shutdown below runs either way.
    const int exitCode = g_quitRequested ? 0 : QCoreApplication::exec();
    if (!endProgram(false))
        endProcessAsItIs(exitCode);
    return exitCode;
}
