#pragma once
// One broadcast of the studio's own commander tree, as a user makes it: a sound server with a
// tone, an nginx ingest on loopback, the program's root made in a private data folder, a level
// and a source picked, Go Live, a while on air, Stop. What the user would have seen (progress
// texts, message boxes, status codes) is kept for the checks.
#include "app/Application.h"
#include "app/GlobalCommander.h"
#include "app/StudioEnvironment.h"
#include "app/StudioRoot.h"
#include "audio/SavedAudioDevices.h"
#include "core/AudioDeviceEntry.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/MessageBoxCodes.h"
#include "core/Packet.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/Sections.h"
#include "core/text/CredentialScrambler.h"
#include "dialogs/main/MainDialogCommander.h"
#include "os/Keyring.h"
#include "os/UserPaths.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/ipp/IppLibrary.h"
#include "publish/h264/IppCodecBinding.h"
#include "tests/broadcast/SpeakersTone.h"
#include "tests/core/settings/SecretServicePeer.h"
#include "tests/core/support/ShippedSettings.h"
#include "tools/rtmp/NginxPeer.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/shell/MessageBoxPresenter.h"
#include "ui/shell/UICommander.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace broadcasttest {

using WallClock = std::chrono::steady_clock;

// What the user saw on the way.
struct Seen {
    std::mutex mutex;
    std::vector<QString> progress;  // progress and status texts, in order
    std::vector<QString> messages;  // message box texts
    std::vector<BroadcastStatus> statusCodes; // broadcast bar status codes
    std::vector<BroadcastError> stopCodes;     // error codes the main window was brought back with
    std::vector<BroadcastError> errors;        // error codes reported to the state machine

    bool sawProgress(const QString& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const QString& t : progress)
            if (t.contains(part))
                return true;
        return false;
    }
};

// Plays the main window's part: it answers which mode the user chose and keeps what it would
// show. It is a child of the root like the window's own commander, and like it declares the
// commands it takes, so that the root sends it those that no other commander handles.
class MainWindowStandIn : public CommandTarget {
public:
    MainWindowStandIn(CommandTarget* parent, Seen& seen, bool cameraMode, bool gameMode = false)
        : CommandTarget(parent, "MainDialogCommander", false), m_seen(seen), m_cameraMode(cameraMode),
          m_gameMode(gameMode)
    {
    }
    void execCommand(Command* command) override
    {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        switch (command->id()) {
        case GetCameraModeCmd::kId:
            static_cast<GetCameraModeCmd*>(command)->result = m_cameraMode;
            command->setAnswered();
            break;
        case GetGameModeCmd::kId:
            static_cast<GetGameModeCmd*>(command)->result = m_gameMode;
            command->setAnswered();
            break;
        case ShowProgressCmd::kId:
            m_seen.progress.push_back(static_cast<ShowProgressCmd*>(command)->text);
            break;
        case ShowStartingProgressCmd::kId:
            m_seen.progress.push_back(static_cast<ShowStartingProgressCmd*>(command)->text);
            break;
        case ShowStoppingProgressCmd::kId:
            m_seen.progress.push_back(static_cast<ShowStoppingProgressCmd*>(command)->text);
            break;
        case BroadcastStatusMessageCmd::kId:
            m_seen.statusCodes.push_back(static_cast<BroadcastStatusMessageCmd*>(command)->code);
            break;
        case ShowMainDialogOnStop::kId:
            m_seen.stopCodes.push_back(static_cast<ShowMainDialogOnStop*>(command)->errorCode);
            break;
        case BroadcastErrorNotifyCmd::kId:
            m_seen.errors.push_back(static_cast<BroadcastErrorNotifyCmd*>(command)->code);
            break;
        default:
            break;
        }
    }
    void ReceivePacket(Packet* packet, int) override { delete packet; }

private:
    Seen& m_seen;
    bool m_cameraMode;
    bool m_gameMode;
};

// Answers every message box as a user who reads it and clicks the first button.
class RecordingPresenter : public MessageBoxPresenter {
public:
    explicit RecordingPresenter(Seen& seen) : m_seen(seen) { m_previous = install(this); }
    ~RecordingPresenter() override { install(m_previous); }
    MessageBoxAnswer present(MessageWindow& box) override
    {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        m_seen.messages.push_back(box.text());
        return box.kind() == MessageBoxKind::YesNo ? MessageBoxAnswer::Yes : MessageBoxAnswer::Ok;
    }

private:
    Seen& m_seen;
    MessageBoxPresenter* m_previous = nullptr;
};

// Runs the GUI thread's work (posted commands, the idle ticks) until the condition holds or the
// time is up; true when it holds.
inline bool runUntil(const std::function<bool()>& done, int ms)
{
    const auto until = WallClock::now() + std::chrono::milliseconds(ms);
    while (WallClock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The shown top-level window of a kind; null when none is shown.
template <typename Window> Window* shownWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = dynamic_cast<Window*>(top); w && w->isVisible())
            return w;
    return nullptr;
}

inline void runFor(int ms)
{
    runUntil([] { return false; }, ms);
}

// The account password lives in a keyring, as a user's does: one private Secret Service for the
// whole test program (the application keeps its bus connection), stopped at exit.
class SharedSecretService {
public:
    static SharedSecretService& instance()
    {
        static SharedSecretService service;
        return service;
    }
    ~SharedSecretService() { m_peer.stop(); }

    bool ready = false;

private:
    SharedSecretService()
    {
        if (!SecretServicePeer::available() || !m_folder.isValid())
            return;
        ready = m_peer.startAnswering(m_folder.path().toStdString() + "/");
    }

    QTemporaryDir m_folder;
    SecretServicePeer m_peer;
};

// A private data folder, the program's shipped files, the sound server with its tone and the
// studio's root; torn down in the reverse order.
class Studio {
public:
    Studio()
    {
        keyringReady = SharedSecretService::instance().ready;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        sound = std::make_unique<SpeakersTone>();
        pulseReady = sound->ready;
        ipp::setLibraryDirectory(programFolder());
        loadH264IppRuntime();
    }
    ~Studio()
    {
        close();
        unloadH264IppRuntime();
        sound.reset();
    }

    static std::string programFolder() { return std::string(STREVIX_BINARY_DIR) + "/bin"; }

    // Makes the root as the program does and starts its threads. With standIn, a stand-in plays
    // the main panel's answers; without, the program's own panel gives them.
    GlobalCommander* open(bool cameraMode, bool gameMode = false, bool standIn = true)
    {
        const QString data = buildUserDataFolder();
        // The shipped settings, with the service's pages at an address that refuses: the panel
        // loads them, and a studio of the user's own may be serving the usual port.
        const QString program = QString::fromStdString(programFolder());
        QString written = testsettings::copyShippedSettings(program, data);
        if (written.isEmpty()) {
            const QString noService = QString::fromStdString(m_noService.address());
            written = testsettings::setGlobalValues(
                data, {{"web_host", noService}, {"recording_host_suffix", ".localhost:" + QString::number(m_noService.port())}});
        }
        EXPECT_TRUE(written.isEmpty()) << written.toStdString();
        root = createStudioRoot(program, data);
        if (standIn) {
            window = new MainWindowStandIn(root, seen, cameraMode, gameMode);
            root->addChild(window);
        }
        root->initialize();
        if (Application* app = Application::instance())
            app->startIdleTimer();
        return root;
    }

    void close()
    {
        if (!root)
            return;
        if (Application* app = Application::instance())
            app->stopIdleTimer();
        QCoreApplication::processEvents();
        if (window) {
            root->removeChild(window);
            delete window;
            window = nullptr;
        }
        EXPECT_TRUE(GlobalCommanderAccessor::destroy()) << "a worker of the studio did not stop";
        removeStudioEnvironment();
        root = nullptr;
    }

    settings::GlobalSettings& global() { return *root->globalSettings(); }

    // The program's own main panel controller in the UI hub.
    MainDialogCommander* panel() const
    {
        auto* hub = dynamic_cast<UICommander*>(root->children().ui);
        return hub ? dynamic_cast<MainDialogCommander*>(hub->holderOf(HubWindow::Main)) : nullptr;
    }

    // Publishes to the ingest as channel `channel` at `level` from the camera (camera mode) or
    // the desktop.
    void pick(const std::string& ingest, const std::string& channel, int level, bool camera)
    {
        auto& g = global();
        g.setLanPublishServer(ingest);
        g.setOutputRenderUse(true);
        g.setRtmpQuorvanChannel(channel);
        g.setSavetofile(false);
        g.setTcpTimeOut(3000);
        g.setUserName("tester");
        // Written and read back on this thread, as the login does, before the broadcast reads
        // it for its application path.
        g.setPassword(kPassword);
        passwordKept = g.getPassword() == kPassword;
        g.setNoAudioWarning(false);
        g.setCaptureDevice(camera ? DeviceRegistry::testCameraPath() : "none");
        g.setEffectMode(camera ? 2 : 0);
        // The tone plays on the speakers; in camera mode the automatic mix would mute them.
        g.setAudioAutoMix(false);
        g.setSettingsLevel(level);
        root->settingsRoot().setCurrentLevel(level);
        loopbackPicked = pickSpeakersLoopback();
    }
    bool loopbackPicked = false;

    // The audio grabber's list of sounds for camera mode or screen mode.
    std::vector<AudioDeviceEntry> listedSounds(AudioDeviceList kind)
    {
        std::vector<AudioDeviceEntry> sounds;
        GetAudioDeviceListCmd list;
        list.kind = kind;
        list.devices = &sounds;
        root->execCommand(&list);
        return sounds;
    }

    // Picks the speakers' loopback (the sound server's null sink, where the tone plays) as the
    // one sound source, as the audio mixer window saves a choice. False when there is none.
    bool pickSpeakersLoopback()
    {
        for (const AudioDeviceEntry& e : listedSounds(AudioDeviceList::Screen))
            if (e.type == AudioDeviceEntry::TypeLoopback) {
                SavedAudioDevice device;
                device.id = e.id;
                global().setAudioDevices(scrambleCredential(SavedAudioDevices::encode({device})));
                return true;
            }
        return false;
    }

    // Tells the tree that the video source changed, as the main panel does when one is picked:
    // the audio grabber lists the device's own sound ("<name> Audio", id "102") and pairs the
    // camera-mode sound with it. The entry the grabber listed, or an empty entry when none.
    AudioDeviceEntry listedCaptureDeviceSound()
    {
        SelectedDeviceChangedCmd changed;
        root->execCommand(&changed);
        for (const AudioDeviceEntry& e : listedSounds(AudioDeviceList::Camera))
            if (e.type == AudioDeviceEntry::TypeCaptureDevice)
                return e;
        return {};
    }
    // The same, then picks that sound as the one sound source, as the mixer window saves a
    // choice.
    AudioDeviceEntry pickCaptureDeviceSound()
    {
        const AudioDeviceEntry e = listedCaptureDeviceSound();
        if (!e.id.empty()) {
            SavedAudioDevice device;
            device.id = e.id;
            global().setAudioDevices(scrambleCredential(SavedAudioDevices::encode({device})));
        }
        return e;
    }

    void post(Command* command) { root->postCommand(command); }
    BroadcastState state() const { return root->broadcastState(); }
    const char* stateName() const { return broadcastStateName(state()); }

    // Go Live, and the time the broadcast went on air; a time in the past when it did not.
    WallClock::time_point goLive(int ms = 30000)
    {
        const auto asked = WallClock::now();
        post(new StartBroadcastRequestCmd());
        if (!runUntil([this] { return state() == GlobalCommander::OnAir; }, ms))
            return WallClock::time_point{};
        const auto onAir = WallClock::now();
        lastStartSeconds = std::chrono::duration<double>(onAir - asked).count();
        return onAir;
    }

    // Go Live, `ms` on air, Stop: the seconds from on air to the stop, negative when it did not
    // go on air. `idle` tells whether the tree was idle again after the stop.
    double onAirFor(int ms, bool& idle)
    {
        idle = false;
        const auto onAir = goLive();
        if (onAir == WallClock::time_point{})
            return -1.0;
        runFor(ms);
        const auto off = stop(idle);
        return std::chrono::duration<double>(off - onAir).count();
    }

    // Whether the peers of a broadcast are there: the sound server with its tone, the private
    // keyring and the ingest.
    ::testing::AssertionResult peersReady(rtmptest::NginxPeer& nginx) const
    {
        if (!pulseReady)
            return ::testing::AssertionFailure() << "the sound server or its tone did not start";
        if (!keyringReady)
            return ::testing::AssertionFailure() << "the private Secret Service did not start";
        if (!nginx.ready())
            return ::testing::AssertionFailure() << nginx.errorLog();
        return ::testing::AssertionSuccess();
    }

    // Stop, and the time the stop was asked; waits until the tree is idle again.
    WallClock::time_point stop(bool& idle, int ms = 30000)
    {
        const auto at = WallClock::now();
        post(new StopBroadcastRequestCmd());
        idle = runUntil([this] { return state() == GlobalCommander::Idle; }, ms);
        lastStopSeconds = std::chrono::duration<double>(WallClock::now() - at).count();
        runFor(500); // what the stop posted to the main window
        return at;
    }

    // The last goLive's seconds from the start request to on air.
    double lastStartSeconds = 0.0;
    // The last stop's seconds from the stop request to the idle state.
    double lastStopSeconds = 0.0;
    // What the last show's start and stop took, into the expectations of its recording.
    template <class Expectations>
    void timesOfTheLastShow(Expectations& e) const
    {
        e.startSeconds = lastStartSeconds;
        e.stopSeconds = lastStopSeconds;
    }
    static constexpr const char* kPassword = "on air/p\xc3\xa4ss";
    QTemporaryDir home;
    bool keyringReady = false;
    bool passwordKept = false;
    std::unique_ptr<SpeakersTone> sound;
    bool pulseReady = false;
    Seen seen;
    RecordingPresenter presenter{seen};
    GlobalCommander* root = nullptr;
    MainWindowStandIn* window = nullptr;

private:
    rtmptest::RefusingLoopbackPort m_noService;
};

} // namespace broadcasttest
