#include "app/GlobalCommander.h"

#include "app/Application.h"
#include "core/Command.h"
#include "core/CommandPacket.h"
#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "core/text/TextHelpers.h"
#include "os/UserPaths.h"

#include <utility>
#include "pipeline/EncoderCommander.h"
#include "pipeline/ProcessorCommander.h"
#include "pipeline/SourceCommander.h"
#include "publish/h264/H264EncoderConfig.h"
#include "ui/kit/CertifiedBadge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <cmath>

GlobalCommander* GlobalCommanderAccessor::s_instance = nullptr;

GlobalCommander* GlobalCommanderAccessor::instance()
{
    return s_instance;
}

GlobalCommander* GlobalCommanderAccessor::get()
{
    if (!s_instance)
        create(getUserDataFolder().toStdString(), GlobalCommander::studioSeams());
    return s_instance;
}

GlobalCommander* GlobalCommanderAccessor::create(const std::string& userDataFolder, GlobalCommander::Seams parts,
                                                 std::shared_ptr<os::Keyring> keyring)
{
    if (!s_instance) {
        log("GlobalCommanderAccessor: createGlobalCommander");
        new GlobalCommander(userDataFolder, std::move(parts), std::move(keyring)); // stores itself
        log("GlobalCommanderAccessor: createGlobalCommander Done");
    }
    return s_instance;
}

bool GlobalCommanderAccessor::destroy(int stopPatienceMs, Windows windows)
{
    GlobalCommander* root = s_instance;
    if (!root)
        return true;
    if (!root->stopThreads(true, stopPatienceMs)) {
        // A worker still running reaches its neighbours, the root and the root's packet pools:
        // the whole tree stays as it is, with its settings saved.
        log("GlobalCommanderAccessor: a worker of the tree is still running; the tree is left in memory");
        // The recordings do not wait for it: each is completed from what it holds.
        FinishRecordingsCmd finish;
        root->execCommand(&finish);
        root->settingsRoot().saveAll();
        return false;
    }
    if (windows == Windows::LeftOnALostDisplay)
        root->leaveUserInterface();
    delete root; // the destructor clears the instance
    return true;
}

void GlobalCommander::leaveUserInterface()
{
    if (!m_children.ui)
        return;
    removeChild(m_children.ui);
    m_children.ui = nullptr;
}

settings::QuorvanSettings* getSettingsRoot()
{
    return &GlobalCommanderAccessor::get()->settingsRoot();
}

// The broadcast's state commands, traced in the root's own form: the root moves the state
// machine on the requests, the finishes and the errors.
struct GlobalCommander::Handled
    : CommandList<Traced<StartBroadcastRequestCmd, StartBroadcastFinishedCmd, BroadcastErrorNotifyCmd,
                         StopBroadcastRequestCmd, StopBroadcastFinishedCmd>> {};

GlobalCommander::GlobalCommander(const std::string& userDataFolder, Seams parts, std::shared_ptr<os::Keyring> keyring)
    : CommandTarget(nullptr, "GlobalCommander", false),
      m_settings(std::make_unique<settings::QuorvanSettings>(userDataFolder, std::move(keyring)))
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    m_settings->loadAll();
    m_settings->setCurrentLevel(m_settings->getGlobalSettings()->getSettingsLevel());
    log("SettingsCommander:: Load Settings Done");

    GlobalCommanderAccessor::s_instance = this; // children built below may ask the accessor
    CommandTarget::setRoot(this);
    CommandTarget::setPoster([this](Command* command) { postCommand(command); });
    m_allocator.setLimitListener(this);

    if (parts.prepare)
        parts.prepare(this);
    if (parts.makeCaptureManager)
        m_captureManager = parts.makeCaptureManager();

    setKind(CommanderKind::Global);
    // +18 dB as a linear factor of full scale.
    m_maxAudioGain = std::pow(10.0, (18.0 + 20.0 * std::log10(32767.0)) / 20.0) / 32767.0;

    if (parts.buildTree)
        m_children = parts.buildTree(this);
    const Children& c = m_children;
    for (CommandTarget* child : {c.test, c.ui, c.measure, c.encoder, c.processor, c.source, c.update, c.frameGrabber,
                                 c.reconnect, c.muxBroadcast})
        if (child)
            addChild(child);

    auto wire = [](CommandTarget* from, int outPin, CommandTarget* to, int inPin) {
        if (from && to)
            from->connect(to, outPin, inPin);
    };
    using Source = SourceCommander;
    using Processor = ProcessorCommander;
    using Encoder = EncoderCommander;
    wire(this, StreamPin, c.frameGrabber, StreamPin);
    wire(c.frameGrabber, StreamPin, c.source, Source::ClockIn);
    wire(c.source, Source::ScreenOut, c.processor, Processor::Video);
    wire(c.source, Source::CameraOut, c.processor, Processor::Video);
    wire(c.source, Source::AudioOut, c.processor, Processor::Audio);
    wire(c.processor, Processor::FinishedVideo, c.encoder, Encoder::Video);
    wire(c.processor, Processor::FinishedAudio, c.encoder, Encoder::Audio);
    wire(c.encoder, Encoder::CodedVideo, c.measure, VideoPin);
    wire(c.encoder, Encoder::CodedAudio, c.measure, AudioPin);
    wire(c.measure, VideoPin, c.muxBroadcast, VideoPin);
    wire(c.measure, AudioPin, c.muxBroadcast, AudioPin);
}

GlobalCommander::~GlobalCommander()
{
    stopThreads(true);
    Children& c = m_children;
    // A stage goes before every stage it delivers into (grabber, source, processor, encoder,
    // measure, mux and broadcast): what a stage still hands on while it is taken down (an
    // encoder's last pictures) must find its receiver alive.
    for (CommandTarget** child : {&c.test, &c.frameGrabber, &c.source, &c.processor, &c.ui, &c.encoder, &c.measure,
                                  &c.update, &c.reconnect, &c.muxBroadcast}) {
        if (*child) {
            removeChild(*child);
            delete *child;
            *child = nullptr;
        }
    }
    m_captureManager.reset();
    m_allocator.setLimitListener(nullptr);
    CommandTarget::setPoster(nullptr);
    CommandTarget::setRoot(nullptr);
    GlobalCommanderAccessor::s_instance = nullptr;
    // Each changed file is flushed to disk before it replaces the old one; on a disk busy with
    // other writes that is most of the exit's time, so the log says how long it took.
    QElapsedTimer saving;
    saving.start();
    m_settings->saveAll();
    log(QString("GlobalCommander: settings saved in %1 ms").arg(saving.elapsed()));
}

std::shared_ptr<settings::GlobalSettings> GlobalCommander::globalSettings() const
{
    return m_settings->getGlobalSettings();
}

void GlobalCommander::initialize()
{
    beginStartUp();
    m_badge = makeCertifiedBadge(false, tr("certified"));
    m_badgeHover = makeCertifiedBadge(true, tr("certified"));
    // The fixed levels code at their configuration's rate: the figures the user and the ingest
    // see follow it.
    syncLevelBitratesFromEncoderConfig(*m_settings, m_settings->folder());
    ShowInitializingProgressCmd progress;
    progress.text = tr("Initialize Capture Devices");
    execCommand(&progress);
    CommandTarget::initialize();
}

void GlobalCommander::beginStartUp()
{
    if (std::exchange(m_startUpBegun, true))
        return;
    auto global = globalSettings();
    const int limitMb = global->getAllocMaxSizeMb();
    log(QString("Allocation Maximum size %1 mb").arg(limitMb));
    m_allocator.setLimit(static_cast<int64_t>(limitMb) * 1048576);

    for (const std::function<QString()>& text : std::exchange(m_startUpNotices, {})) {
        MessageBoxCmd notice;
        notice.text = text();
        notice.title = "Zelmora Strevix";
        notice.kind = MessageBoxKind::Ok;
        execCommand(&notice);
    }
    if (!global->getProdE().empty()) {
        MessageBoxCmd notice;
        notice.text = tr("You currently have an Akamai") + "\n" + tr("Backup Point configured.");
        notice.title = "Zelmora Strevix";
        notice.kind = MessageBoxKind::Ok;
        execCommand(&notice);
    }
    checkCrashFlags();
    recoverInterruptedRecordings();
}

namespace {
int threadNumber()
{
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(QThread::currentThreadId()) & 0x7fffffff);
}
} // namespace

// A command sent to the root enters here: the root alone checks that a command meant
// for the GUI thread comes from it, and logs one that does not, before the walk.
void GlobalCommander::execCommand(Command* command)
{
    if (command && command->isGuiOnly() && !CommandTarget::isGuiThread())
        log(QString("*** ERROR *** (%1) command have to be executed in Main thread").arg(command->name()));
    CommandTarget::execCommand(command);
}

// The root's lines name the thread as Qt numbers it.
void GlobalCommander::traceCommand(Command* command, bool enter)
{
    const char* form = command->posted() == 1 ? "execCommandInQtThread" : "execCommand";
    log(QString("%1(%2) \"%3\" to \"%4\" %5 (thread: %6 %7)")
            .arg(form, command->name(), command->routeName(), QString::fromStdString(name()), enter ? "enter" : "leave")
            .arg(threadNumber())
            .arg(CommandTarget::isGuiThread() ? 1 : 0));
}

void GlobalCommander::on(const StartBroadcastRequestCmd&)
{
    onStartBroadcastRequest();
}

void GlobalCommander::on(const StartBroadcastFinishedCmd&)
{
    onStartBroadcastFinished();
}

void GlobalCommander::on(const BroadcastErrorNotifyCmd& c)
{
    onBroadcastErrorNotify(c.code, c.detail);
}

void GlobalCommander::on(const StopBroadcastRequestCmd&)
{
    onStopBroadcastRequest();
}

void GlobalCommander::on(const StopBroadcastFinishedCmd&)
{
    onStopBroadcastFinished();
}

void GlobalCommander::ReceivePacket(Packet* packet, int)
{
    delete packet; // nothing is connected to the root's inputs
}

void GlobalCommander::postCommand(Command* command)
{
    if (!command)
        return;
    command->stamp("GlobalCommander", true);
    if (Application* app = Application::instance()) {
        QCoreApplication::postEvent(app, new ExecuteCommandEvent(command));
        return;
    }
    log(QString("GlobalCommander::postCommand: no application to run %1, dropped").arg(command->name()));
    delete command;
}

QString GlobalCommander::tr(const char* text)
{
    return studioText(text);
}

std::string GlobalCommander::getVideoSaveFolder()
{
    const std::string configured = globalSettings()->getVideoSaveFolder();
    if (!configured.empty())
        return configured;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty())
        return ".";
    QDir().mkpath(folder);
    return QDir(folder).exists() ? folder.toStdString() : std::string(".");
}

void GlobalCommander::memoryLimitExceeded(int64_t)
{
    // Called on the allocating thread: both alerts travel to the GUI thread.
    auto* alert = new MemoryShortageAlertCmd();
    alert->level = MemoryShortage::Critical;
    postCommand(alert);
    auto* error = new BroadcastErrorNotifyCmd();
    error->code = BroadcastError::OutOfMemory;
    postCommand(error);
}
