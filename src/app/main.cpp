// Strevix: start-up and exit of the studio process.
#include "app/Application.h"
#include "app/CommandLineOptions.h"
#include "app/GlobalCommander.h"
#include "app/StartUp.h"
#include "app/StudioEnvironment.h"
#include "app/StudioRoot.h"
#include "capture/VideoDeviceNotifier.h"
#include "core/Commands.h"
#include "core/HubWindow.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "os/SessionBus.h"
#include "os/SystemHelpers.h"
#include "os/UserPaths.h"
#include "platform/crashrpt/CrashReporter.h"
#include "publish/h264/IppCodecBinding.h"
#include "publish/recording/ChunkUploadQueue.h"

#include <QDir>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM reach the GUI thread through a socket pair, where they become QuitCmd.
int g_signalPipe[2] = {-1, -1};
// Set once a termination signal was handled: a signal that comes while start-up shows a box
// ends that box's loop, and the main loop is then not entered at all.
bool g_quitRequested = false;
// How long the exit waits for a running show to stop in order.
constexpr int kExitStopTimeoutMs = 30000;

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe[1], &byte, 1);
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
    const QString folderNotice = folderCheck.usable() ? QString() : unusableFolderNotice(dataFolder, folderCheck);
    openLogFile((dataFolder + "qt.log").toLocal8Bit().constData());
    log("\r\n\r\n------- PROGRAM START -------");
    log(QString("Program ver: %1").arg(kProgramVersion));
    log(os::sessionBusText(sessionBus));
    if (!folderNotice.isEmpty())
        writeLog(LogWarning, QString(folderNotice).replace("||", " "));

    GlobalCommander* root = createStudioRoot(QCoreApplication::applicationDirPath(), dataFolder);
    if (!folderNotice.isEmpty())
        root->addStartUpNotice(folderNotice);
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
        options = std::make_unique<CommandLineOptions>(argc, argv, &root->settingsRoot());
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
    root->initialize();
    {
        ShowInitializingProgressCmd starting;
        starting.text = GlobalCommander::tr("Starting ...");
        root->execCommand(&starting);
    }

    os::savePowerScheme();
    // Hot-plug notices of the video devices reach the GUI loop through the monitors' descriptors.
    VideoDeviceNotifier::watchFromEventLoop(&app);

    // A remembered user logs in at once, when a password is remembered too (a keyring that was
    // not there or refused it leaves none: the login window asks for it, without an error).
    // Credentials given on the command line for this run only log in the same way, and are
    // stored nowhere.
    const bool oneTime = options && options->oneTimeLogin();
    const std::string user = global->getUserName();
    const std::string password =
        (oneTime || global->getRememberUser()) && !user.empty() ? global->getPassword() : std::string();
    if (!password.empty()) {
        LoginCmd login;
        login.userName = user;
        login.password = password;
        login.forSession = oneTime;
        root->execCommand(&login);
    } else {
        ShowWindowsCmd show;
        show.windows = HubWindow::Login;
        root->execCommand(&show);
    }

    app.startIdleTimer();
    // A fatal message ends the loop with a code of its own; the shutdown below runs either way.
    const int exitCode = g_quitRequested ? 0 : QCoreApplication::exec();
    systemInfo.finish();
    // A show still running (SIGTERM, the exit button) is stopped as STOP stops it, so its
    // recording is completed before the tree is taken down.
    root->endShowForExit(kExitStopTimeoutMs);

    os::restorePowerScheme();
    options.reset();
    app.stopIdleTimer();
    // False when a worker of the tree did not stop: the tree, the codec libraries and the
    // process's own objects stay as they are, and the process ends without taking them down.
    const bool treeGone = GlobalCommanderAccessor::destroy();
    // The chunk uploads left get a bounded time, while this is still the only instance.
    ChunkUploadQueue::shared().finish(ChunkUploadQueue::kExitBudget);
    removeStudioEnvironment();
    if (treeGone)
        unloadH264IppRuntime();
    log("");
    log("------- PROGRAM END -------");
    crashrpt::uninstall();
    global.reset();
    releaseInstanceLock();
    if (!treeGone) {
        flushLog();
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
