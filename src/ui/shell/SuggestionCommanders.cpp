#include "ui/shell/SuggestionCommanders.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "core/text/TextHelpers.h"
#include "os/Clock.h"
#include "pipeline/DeviceQueries.h"
#include "pipeline/PipelineEnvironment.h"
#include "ui/kit/Button.h"
#include "ui/kit/SuggestionPopup.h"
#include "ui/kit/WindowStacking.h"

#include <QtGlobal>

#include <algorithm>

namespace {

std::shared_ptr<settings::GlobalSettings> globalSettings()
{
    settings::QuorvanSettings* root = pipelineSettings();
    return root ? root->getGlobalSettings() : nullptr;
}

// A constant text translated, "||" made a line break.
QString translated(const char* text)
{
    return translateConst(text).replace("||", "\n");
}

constexpr char kCheckLine[] = "Check Quality Suggestion m_required_fps(%i) - act_fps(%i) > %i fd(%.3f)";

} // namespace

// ---- the shared part ----------------------------------------------------------------------

SuggestionCommander::SuggestionCommander(CommandTarget* parent, const char* name, int kind, HubWindow window)
    : WindowController(parent, name), m_popupKind(kind), m_hubWindow(window)
{
}

SuggestionCommander::~SuggestionCommander() = default;

SuggestionWindow& SuggestionCommander::openWindow(const QString& title, const QString& text, HandledEvent* okHandler,
                                                  HandledEvent* closeHandler)
{
    discardWindow(0);
    m_window = std::make_unique<SuggestionWindow>(m_popupKind, nullptr, 0);
    m_window->closeButton->setClickedHandler(closeHandler);
    m_window->okButton->setClickedHandler(okHandler);
    m_window->setTitle(title);
    m_window->setText(text);
    m_window->setDontShowAgain(true);
    logShownToUser(name(), "the suggestion", title, text);
    m_window->setModal(false);
    attachWindow(m_hubWindow, m_window.get());
    // The advice of a show belongs to the main panel.
    GetMainWindowCmd main;
    root()->execCommand(&main);
    keepAboveOwner(m_window.get(), main.mainWindow);
    m_window->show();
    return *m_window;
}

void SuggestionCommander::discardWindow(int result)
{
    if (!m_window)
        return;
    detachWindow(m_window.get());
    m_window->done(result);
    // A button of the popup may be running this very handler.
    m_window.release()->deleteLater();
}

void SuggestionCommander::keepCheckBoxAnswer(bool& enabled)
{
    const bool ticked = m_window && m_window->isDontShowAgain();
    if (ticked == !enabled)
        return;
    enabled = !ticked;
    if (auto global = globalSettings())
        global->setNeverresolutionscreen(ticked);
}

bool SuggestionCommander::neverShowSetting()
{
    auto global = globalSettings();
    return global && global->getNeverresolutionscreen();
}

void SuggestionCommander::showInitializing(const char* text)
{
    ShowInitializingProgressCmd progress;
    progress.text = translated(text);
    root()->execCommand(&progress);
}

// ---- quality suggestion -------------------------------------------------------------------

struct QualitySuggestionCommander::Handled
    : CommandList<Traced<StartBroadcastCmd, StopBroadcastCmd, BroadcastingModeCmd>, CaptureAreaCmd> {};

QualitySuggestionCommander::QualitySuggestionCommander(CommandTarget* parent, const char* name)
    : SuggestionCommander(parent, name, SuggestionWindow::QualitySuggestion, HubWindow::QualityPopup),
      m_okHandler(this, &QualitySuggestionCommander::onOk), m_closeHandler(this, &QualitySuggestionCommander::onClose)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

QualitySuggestionCommander::~QualitySuggestionCommander() = default;

void QualitySuggestionCommander::initialize()
{
    showInitializing(QT_TRANSLATE_NOOP("TranslateConst", "Initialize Quality Suggestion"));
    CommandTarget::initialize();
}

void QualitySuggestionCommander::on(const StartBroadcastCmd&)
{
    start();
}

void QualitySuggestionCommander::on(const StopBroadcastCmd&)
{
    stop();
}

void QualitySuggestionCommander::on(const BroadcastingModeCmd& c)
{
    std::lock_guard lock(m_modeMutex);
    m_mode = c.mode;
}

void QualitySuggestionCommander::on(const CaptureAreaCmd& area)
{
    std::lock_guard lock(m_areaMutex);
    m_captureWidth = area.width;
    m_captureHeight = area.height;
}

void QualitySuggestionCommander::start()
{
    std::lock_guard lock(m_startStop);
    log("QualitySuggestionCommander::onStartBroadcastCmd");
    auto global = globalSettings();
    m_streams = judgedStreams();
    m_tolerance = global ? global->getBorderresolutionscreen() : 0;
    m_enabled = !(global && (global->getNeverresolutionscreen() || global->getCaptureGame()));
    m_shown = false;
    m_pending = false;
    m_checkCount = 0;
    if (m_enabled && !m_checking) {
        m_checking = true;
        m_nextCheckMs = clock().getTime() + kCheckPeriodMs;
    }
    log("QualitySuggestionCommander::onStartBroadcastCmd started.");
}

void QualitySuggestionCommander::stop()
{
    std::lock_guard lock(m_startStop);
    log("QualitySuggestionCommander::onStopBroadcastCmd");
    m_checking = false;
    discardWindow(0);
    log("QualitySuggestionCommander::onStopBroadcastCmd stoped.");
}

bool QualitySuggestionCommander::tick()
{
    if (m_checking && clock().getTime() >= m_nextCheckMs) {
        m_nextCheckMs += kCheckPeriodMs;
        check();
    }
    return CommandTarget::tick();
}

std::vector<QualitySuggestionCommander::JudgedStream> QualitySuggestionCommander::judgedStreams()
{
    settings::QuorvanSettings* root = pipelineSettings();
    const double showRate = broadcastFrameRate(root);
    if (!root || !settings::QuorvanSettings::isMultiStreamLevel(root->getCurrentLevel()))
        return {JudgedStream{-1, int(showRate), 0}};
    // The highest stream first: its rate is the show's.
    const int highest = root->getHighestStreamLevel(root->getCurrentLevel());
    std::vector<JudgedStream> streams;
    for (int level : root->getStreamLevels(root->getCurrentLevel())) {
        const JudgedStream stream{level, int(root->getStreamFrameRate(level, showRate)), 0};
        streams.insert(level == highest ? streams.begin() : streams.end(), stream);
    }
    return streams;
}

void QualitySuggestionCommander::check()
{
    std::lock_guard lock(m_startStop);
    GetTotalFramesCmd frames;
    root()->execCommand(&frames);
    if (m_checkCount <= 9)
        log("- ShowMessageSuggestion -");
    // Each stream against its own rate; a stream with nothing counted yet tells nothing.
    bool counted = false;
    int shortRequired = 0, shortActual = 0; // the stream furthest below its rate
    bool isShort = false;
    for (JudgedStream& stream : m_streams) {
        int total = frames.totalFrames;
        if (stream.level >= 0) {
            const auto it = std::find_if(frames.streams.begin(), frames.streams.end(),
                                         [&](const StreamFrameCount& s) { return s.level == stream.level; });
            total = it == frames.streams.end() ? stream.lastTotal : it->totalFrames;
        }
        const int actual = (total - stream.lastTotal) / 10;
        stream.lastTotal = total;
        if (!m_shown && m_checkCount < 10)
            logf4(kCheckLine, stream.required, actual, m_tolerance, frames.frameIntervalMs);
        if (actual > 0) {
            counted = true;
            const int shortfall = stream.required - actual;
            if (shortfall > m_tolerance && (!isShort || shortfall > shortRequired - shortActual)) {
                isShort = true;
                shortRequired = stream.required;
                shortActual = actual;
            }
        }
    }
    if (!m_shown && counted) {
        if (isShort) {
            if (m_pending) {
                // Short two checks in a row.
                logf4(kCheckLine, shortRequired, shortActual, m_tolerance, frames.frameIntervalMs);
                m_shown = true;
                show(int(frames.frameIntervalMs));
            } else {
                m_pending = true;
            }
        } else {
            m_pending = false;
        }
    }
    ++m_checkCount;
}

void QualitySuggestionCommander::show(int frameIntervalMs)
{
    discardWindow(0);
    int width, height;
    BroadcastingMode mode;
    {
        std::lock_guard lock(m_areaMutex);
        width = m_captureWidth;
        height = m_captureHeight;
    }
    {
        std::lock_guard lock(m_modeMutex);
        mode = m_mode;
    }
    const char* text = nullptr;
    switch (mode) {
    case BroadcastingMode::Screen:
    case BroadcastingMode::Mix2d:
    case BroadcastingMode::Mix3d:
        log("QualitySuggestionCommander::CheckDesktopResolution Show message box quaity suggestion for screen mode or "
            "3d mode");
        text = width > 1024 && height > 768
            ? QT_TRANSLATE_NOOP("TranslateConst", "It seems that the broadcast is not able to reach||the FPS "
                                                  "requested. You might want to reduce your||screen resolution to "
                                                  "1024 x 768.")
            : QT_TRANSLATE_NOOP("TranslateConst", "It seems that the broadcast is not able to reach||the FPS "
                                                  "requested. You might want to lower||the quality in the main "
                                                  "Strevix dialog.");
        break;
    case BroadcastingMode::Camera:
        log("QualitySuggestionCommander::CheckDesktopResolution Show message box quaity suggestion for web cam mode");
        text = frameIntervalMs > 100
            ? QT_TRANSLATE_NOOP("TranslateConst", "It seems that the camera cannot reach the FPS||requested. You can "
                                                  "reduce camera resolution||(Video tab, Settings button), or "
                                                  "increase the light")
            : QT_TRANSLATE_NOOP("TranslateConst", "It seems that the broadcast is not able to reach||the FPS "
                                                  "requested. You might want to lower||the quality in the "
                                                  "Broadcast tab.");
        break;
    default:
        log("QualitySuggestionCommander::CheckDesktopResolution Unknown recording mode");
        return;
    }
    openWindow(translated(QT_TRANSLATE_NOOP("TranslateConst", "Quality resolution suggestion")), translated(text),
               &m_okHandler, &m_closeHandler);
}

void QualitySuggestionCommander::onOk()
{
    keepCheckBoxAnswer(m_enabled);
    discardWindow(0);
    stop();
}

void QualitySuggestionCommander::onClose()
{
    discardWindow(3);
    stop();
}

// ---- memory warning -----------------------------------------------------------------------

struct MemorySuggestionCommander::Handled
    : CommandList<Traced<StartBroadcastCmd, StopBroadcastCmd, MemorySuggestionCmd>> {};

MemorySuggestionCommander::MemorySuggestionCommander(CommandTarget* parent, const char* name)
    : SuggestionCommander(parent, name, SuggestionWindow::MemoryWarning, HubWindow::MemoryPopup),
      m_okHandler(this, &MemorySuggestionCommander::onOk), m_closeHandler(this, &MemorySuggestionCommander::onClose)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    setKind(kKind);
}

MemorySuggestionCommander::~MemorySuggestionCommander() = default;

void MemorySuggestionCommander::initialize()
{
    showInitializing(QT_TRANSLATE_NOOP("TranslateConst", "Initialize Memory Suggestion"));
    m_enabled = !neverShowSetting();
    CommandTarget::initialize();
}

void MemorySuggestionCommander::on(const StartBroadcastCmd&)
{
    std::lock_guard lock(m_mutex);
    m_shown = false;
    m_enabled = !neverShowSetting();
    m_lastMs = 0.0;
}

void MemorySuggestionCommander::on(const StopBroadcastCmd&)
{
    std::lock_guard lock(m_mutex);
    discardWindow(0);
}

void MemorySuggestionCommander::on(const MemorySuggestionCmd&)
{
    warn();
}

void MemorySuggestionCommander::warn()
{
    std::lock_guard lock(m_mutex);
    const double now = clock().getTime();
    if (m_shown || !m_enabled || now - m_lastMs <= kRearmMs)
        return;
    const char* warning = QT_TRANSLATE_NOOP("TranslateConst",
                                            "Your computer is about to run out of physical||memory and will start to "
                                            "use disk memory,||which might hurt performance.||Please close some "
                                            "programs to resolve this issue");
    SuggestionWindow& popup = openWindow(translated(QT_TRANSLATE_NOOP("TranslateConst", "Warning")),
                                         translated(warning), &m_okHandler, &m_closeHandler);
    popup.startFade(kFadeDelayMs);
    m_lastMs = now;
    m_shown = true;
}

void MemorySuggestionCommander::onClose()
{
    std::lock_guard lock(m_mutex);
    discardWindow(0);
    m_shown = false;
    m_lastMs = clock().getTime();
}

void MemorySuggestionCommander::onOk()
{
    std::lock_guard lock(m_mutex);
    keepCheckBoxAnswer(m_enabled);
    discardWindow(1);
    m_shown = false;
    m_lastMs = clock().getTime();
}
