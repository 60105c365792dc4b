#pragma once
// The root of the commander tree: owns the settings root, the packet memory pool and the
// capture manager, builds the top level of the tree and wires its pins, runs the broadcast
// state machine, posts commands to the GUI thread and translates texts.
//
// Error form of src/app: the stages' failures reach the root as BroadcastErrorNotifyCmd with a
// BroadcastError (core/BroadcastCodes.h); the first code of a show is kept and a show on the air
// is stopped. Once stopped, a restart code (isRestartCode), a server connection lost while the
// show reconnects or the user's automatic restart setting starts it again; any other code is
// shown to the user as errorMessage's text with the stage's detail. A failure at start-up or
// exit that the program outlives answers bool and logs one line (endShowForExit: false when the
// tree did not go idle in time). The one catch is main's, around the command-line options: the
// program logs it and starts without them (catch-all: options).
#include "core/BroadcastCodes.h"
#include "core/CommandTarget.h"
#include "core/GlobalMemoryAllocator.h"
#include "os/Mutex.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BroadcastErrorNotifyCmd;
class Command;
class StartBroadcastCmd;
class StartBroadcastFinishedCmd;
class StartBroadcastRequestCmd;
class StopBroadcastCmd;
class StopBroadcastFinishedCmd;
class StopBroadcastRequestCmd;

class CaptureManager;
namespace settings {
class QuorvanSettings;
class GlobalSettings;
}
namespace os {
class Keyring;
}

class GlobalCommander : public CommandTarget, private MemoryLimitListener {
public:
    using enum BroadcastState;

    // The ten top-level commanders, made with the root as their parent.
    struct Children {
        CommandTarget* test = nullptr;
        CommandTarget* ui = nullptr;
        CommandTarget* source = nullptr;
        CommandTarget* processor = nullptr;
        CommandTarget* measure = nullptr;
        CommandTarget* update = nullptr;
        CommandTarget* encoder = nullptr;
        CommandTarget* frameGrabber = nullptr;
        CommandTarget* reconnect = nullptr;
        CommandTarget* muxBroadcast = nullptr;
    };
    // The seams the root is built with: what it makes of the rest of the program. The studio's
    // own by default (StudioSeams.cpp), scripted ones in tests.
    struct Seams {
        // Runs once the settings are loaded, before the capture manager and the tree are made.
        std::function<void(GlobalCommander*)> prepare;
        std::function<Children(GlobalCommander*)> buildTree;
        std::function<std::shared_ptr<CaptureManager>()> makeCaptureManager;
    };
    // The program's folder holds what the studio loads by path (the Direct3D libraries in
    // "d3d/"); empty: the running program's own.
    static Seams studioSeams(const std::string& programFolder = {});

    GlobalCommander(const std::string& userDataFolder, Seams parts, std::shared_ptr<os::Keyring> keyring = {});
    ~GlobalCommander() override;

    // beginStartUp (when start-up has not run it yet), the badges, the fixed levels' bitrates,
    // then the tree's own initialize.
    void initialize() override;
    // The root's own start-up, once: the memory limit, the start-up notices and the questions
    // about the previous run (its crashes, its interrupted recordings), each answered before it
    // returns. Needs nothing of the tree initialized.
    void beginStartUp();
    // The root tells first when a command meant for the GUI thread was sent from another one.
    void execCommand(Command* command) override;

    struct Handled;
    void on(const StartBroadcastRequestCmd&);
    void on(const StartBroadcastFinishedCmd&);
    void on(const BroadcastErrorNotifyCmd& c);
    void on(const StopBroadcastRequestCmd&);
    void on(const StopBroadcastFinishedCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;

    // Hands a heap command to the GUI thread, which executes and deletes it. Any thread.
    void postCommand(Command* command);
    static QString tr(const char* text);
    std::string getVideoSaveFolder();

    settings::QuorvanSettings& settingsRoot() { return *m_settings; }
    std::shared_ptr<settings::GlobalSettings> globalSettings() const;
    std::shared_ptr<CaptureManager> captureManager() const { return m_captureManager; }
    GlobalMemoryAllocator& packetAllocator() { return m_allocator; }
    Mutex& areaMutex() { return m_areaMutex; }
    const Children& children() const { return m_children; }
    // The user interface's part leaves the tree without being taken down (its windows are on a
    // display that is gone): it stays in memory until the process ends.
    void leaveUserInterface();

    BroadcastState broadcastState() const { return m_state; }
    // The audio test of the mixer window runs in a state of its own (AudioTest) while the root
    // is idle.
    void setBroadcastState(BroadcastState state) { m_state = state; }
    // Asks the audio grabber for its device lists: audio is present when either is not empty.
    void checkAudioDevices();
    // Asks the main window whether a camera is selected.
    void queryCameraMode();
    BroadcastError errorCode() const { return m_errorCode; }
    bool reconnectFlag() const { return m_reconnect; }
    bool gameMode() const { return m_gameMode; }
    bool cameraMode() const { return m_cameraMode; }
    bool audioPresent() const { return m_audioPresent; }
    double maxAudioGain() const { return m_maxAudioGain; }
    const QImage& certifiedBadge(bool hover) const { return hover ? m_badgeHover : m_badge; }

    // The broadcast state machine, run on the GUI thread by execCommand.
    void onStartBroadcastRequest();
    void onStartBroadcastFinished();
    // detail: what the reporting stage knows more than the code says ("" when nothing); shown
    // below the code's message.
    void onBroadcastErrorNotify(BroadcastError code, const QString& detail = {});
    void onStopBroadcastRequest();
    void onStopBroadcastFinished();

    // The program is ending (after the event loop): no new show starts (a reconnection
    // included), one that is starting is let reach the air, and a show on air is stopped as STOP
    // stops it, so every stage has passed the Stop marker (the recording completed) before the
    // tree is taken down. Runs the GUI thread's events, user input left out, until the root is
    // idle or timeoutMs has passed; false when it gave up. Nothing is shown after the stop: no
    // window set, no save-recording window, no error box.
    // displayGone: the X connection broke; the wait delivers posted commands only.
    bool endShowForExit(int timeoutMs, bool displayGone = false);

    // A message for the user that start-up found before the tree was ready (the settings carried
    // over from another version, a data folder that cannot be used): shown by beginStartUp(),
    // its text made then, in the language installed by then (the settings choose it, and they
    // are read after what the notice tells).
    void addStartUpNotice(std::function<QString()> text) { m_startUpNotices.push_back(std::move(text)); }
    void addStartUpNotice(const QString& text)
    {
        addStartUpNotice([text] { return text; });
    }

    // The questions about graphics paths and cameras that crashed the previous run.
    void checkCrashFlags();
    void recoverInterruptedRecordings();

    // The user text for an error code after the stop; empty for the codes that restart.
    QString errorMessage(BroadcastError code);
    // What the user is told when no sound device could be opened, and what to check.
    static QString noSoundDeviceText();
    static bool isRestartCode(BroadcastError code);

private:
    void traceCommand(Command* command, bool enter) override;
    void memoryLimitExceeded(int64_t totalBytes) override;
    BroadcastingMode broadcastingMode();
    int progressSteps();
    void postWindowSet();
    // True (and the start abandoned, with the reason logged) when no commander answered a
    // question asked of the tree before the show starts.
    bool refuseUnanswered(const Command& question);
    void showErrorMessage(const QString& text);
    void sendMarker(int kind);

    std::unique_ptr<settings::QuorvanSettings> m_settings;
    std::shared_ptr<CaptureManager> m_captureManager;
    Children m_children;
    bool m_gameMode = false;
    bool m_audioPresent = false;
    bool m_cameraMode = false;
    BroadcastState m_state = Idle;
    BroadcastError m_errorCode = BroadcastError::None;
    QString m_errorDetail; // the detail that came with m_errorCode
    std::vector<std::function<QString()>> m_startUpNotices;
    Mutex m_areaMutex;
    double m_maxAudioGain;
    QImage m_badge;
    QImage m_badgeHover;
    GlobalMemoryAllocator m_allocator;
    bool m_reconnect = false;
    bool m_startUpBegun = false;
    std::atomic<bool> m_exiting{false}; // read by the threads that ask for a (re)start
};

// The single root of the process, made on first use.
class GlobalCommanderAccessor {
public:
    // Creates the root with the studio's parts in the user data folder when there is none.
    static GlobalCommander* get();
    // The root if one exists, without creating one.
    static GlobalCommander* instance();
    // Creates the root with the given parts (tests, and start-up with a chosen folder).
    static GlobalCommander* create(const std::string& userDataFolder, GlobalCommander::Seams parts,
                                   std::shared_ptr<os::Keyring> keyring = {});
    // Stops the root's threads, saves the settings and deletes the root. When a worker is
    // still running after stopPatienceMs, nothing is deleted (what the worker uses stays
    // valid) and the answer is false; a later call, once the worker has ended, deletes it.
    // With the display gone (the X connection broke) the user interface's part of the tree, its
    // windows, is left as it is; the rest (the recorders completing their files) is deleted.
    enum class Windows { TakenDown, LeftOnALostDisplay };
    static bool destroy(int stopPatienceMs = CommandTarget::kStopPatienceMs, Windows windows = Windows::TakenDown);

private:
    friend class GlobalCommander;
    static GlobalCommander* s_instance;
};

settings::QuorvanSettings* getSettingsRoot();
