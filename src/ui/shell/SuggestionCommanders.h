#pragma once
// The two advisers of a running broadcast, children of the UI hub. QualitySuggestionCommander
// checks every 10 s on the commander clock whether each stream's output reaches its level's frame
// rate and, after two short checks in a row, offers advice once per broadcast. MemorySuggestionCommander
// warns when the health monitor reports memory running short, at most once per 30 s. Both show a
// SuggestionWindow whose check box keeps the answer in the setting neverresolutionscreen.
#include "core/EventHandler.h"
#include "ui/shell/WindowController.h"

#include <memory>
#include <mutex>
#include <vector>

class BroadcastingModeCmd;
class CaptureAreaCmd;
class MemorySuggestionCmd;
class StartBroadcastCmd;
class StopBroadcastCmd;
class SuggestionWindow;

// What both advisers share: their popup and the setting behind its check box.
class SuggestionCommander : public WindowController {
public:
    SuggestionWindow* window() const { return m_window.get(); }

protected:
    SuggestionCommander(CommandTarget* parent, const char* name, int kind, HubWindow window);
    ~SuggestionCommander() override;

    // A new popup of the commander's kind with its two buttons bound, the check box ticked,
    // not modal, shown; the one before is discarded.
    SuggestionWindow& openWindow(const QString& title, const QString& text, HandledEvent* okHandler,
                                 HandledEvent* closeHandler);
    // Closes the popup with the result and lets it go (after the click that may be running in it).
    void discardWindow(int result);
    // When the check box says otherwise than the enabled flag, the flag and neverresolutionscreen follow it.
    void keepCheckBoxAnswer(bool& enabled);
    static bool neverShowSetting();
    // Executes ShowInitializingProgressCmd on the root with the translated text.
    void showInitializing(const char* text);

private:
    int m_popupKind;
    HubWindow m_hubWindow;
    std::unique_ptr<SuggestionWindow> m_window;
};

class QualitySuggestionCommander : public SuggestionCommander {
public:
    static constexpr CommanderKind kKind = CommanderKind::QualitySuggestion;
    static constexpr double kCheckPeriodMs = 10000.0;

    QualitySuggestionCommander(CommandTarget* parent, const char* name);
    ~QualitySuggestionCommander() override;
    void initialize() override;

    struct Handled;
    void on(const StartBroadcastCmd&);
    void on(const StopBroadcastCmd&);
    void on(const BroadcastingModeCmd& c);
    void on(const CaptureAreaCmd& area);

    // Runs a check whenever one is due on the commander clock.
    bool tick() override;

    bool checking() const { return m_checking; }
    bool shown() const { return m_shown; }
    // The rate the show's (highest) stream is judged against.
    int requiredRate() const { return m_streams.empty() ? 0 : m_streams.front().required; }

private:
    void start();
    void stop();
    void check();
    void show(int frameIntervalMs);
    void onOk();
    void onClose();

    std::recursive_mutex m_startStop;
    EventHandler<QualitySuggestionCommander> m_okHandler;
    EventHandler<QualitySuggestionCommander> m_closeHandler;
    std::mutex m_modeMutex;
    std::mutex m_areaMutex;
    int m_captureWidth = 0;
    int m_captureHeight = 0;
    bool m_shown = false;
    bool m_pending = false;
    // Each stream of the show is judged against its own level's rate: a multi-stream show's
    // lower streams air at fewer frames by design. A single-level show has one, of level -1.
    struct JudgedStream {
        int level = -1;
        int required = 0;
        int lastTotal = 0;
    };
    std::vector<JudgedStream> m_streams;
    static std::vector<JudgedStream> judgedStreams();
    BroadcastingMode m_mode = BroadcastingMode::Screen;
    int m_tolerance = 0;
    bool m_enabled = false;
    int m_checkCount = 0;
    bool m_checking = false; // the check timer runs
    double m_nextCheckMs = 0.0;
};

class MemorySuggestionCommander : public SuggestionCommander {
public:
    static constexpr CommanderKind kKind = CommanderKind::MemorySuggestion;
    static constexpr double kRearmMs = 30000.0;
    static constexpr int kFadeDelayMs = 10000;

    MemorySuggestionCommander(CommandTarget* parent, const char* name);
    ~MemorySuggestionCommander() override;
    void initialize() override;

    struct Handled;
    void on(const StartBroadcastCmd&);
    void on(const StopBroadcastCmd&);
    void on(const MemorySuggestionCmd&);

    bool shown() const { return m_shown; }

private:
    void warn();
    void onOk();
    void onClose();

    std::recursive_mutex m_mutex;
    EventHandler<MemorySuggestionCommander> m_okHandler;
    EventHandler<MemorySuggestionCommander> m_closeHandler;
    bool m_shown = false;
    bool m_enabled = false;
    double m_lastMs = 0.0; // when the warning was last shown or closed
};
