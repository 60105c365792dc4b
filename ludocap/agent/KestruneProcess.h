#pragma once
// The agent in one process: what attach learns (the executable, whether the process may ever
// be captured), the capture decision at a game's first window or swap, the announcement to the
// studio once a back end's hooks took, and the release.
#include "ludocap/agent/KestruneGraphX.h"
#include "ludocap/agent/LocalEvent.h"

#include <cstdint>
#include <memory>
#include <string>

// Status bits of UpdateStat.
enum KESTRUNE_PROCSTAT_TYPE : int {
    PROCSTAT_RECORD_FAILED = 2,
    PROCSTAT_WINDOW_GONE = 3,
    PROCSTAT_FRAME_INFO = 4,
    PROCSTAT_GRAPHX_MODE = 5,
};

// Window events that may start the capture (the codes of a window hook).
enum WindowEvent : int { EventCreate = 3, EventActivate = 5, EventFocus = 9 };

class CKestruneProcess {
public:
    static constexpr const char* kStudioName = "Strevix";

    // The executable name of a module path: lower case, the file part, without a final ".exe".
    static std::string exeNameOf(const std::string& path);

    // Attach with the executable path (empty: read from /proc/self/exe). False refuses the agent.
    bool OnDllProcessAttach(const std::string& exePath = {});
    bool OnDllProcessDetach();

    bool CheckProcessMaster() const;
    bool CheckProcessSpecial();
    bool CheckPhotoshop();
    void CheckProcessCustom();
    void CheckSpecialGame();
    bool CheckInteractiveGame();

    // The capture decision for a window event of this process; true when a back end of this
    // process is started (now or before).
    bool OnWindowEvent(int code, uint32_t window);
    bool StartGraphX(KESTRUNE_GRAPHX_TYPE type);
    void StopGraphX(KESTRUNE_GRAPHX_TYPE type);
    void OnStart();
    void StopGraphXMode();
    void ResetActiveState();
    void Activate() { m_active = true; }
    void UpdateStat(KESTRUNE_PROCSTAT_TYPE code);
    void SetRunningState(bool running) { m_running = running; }

    bool isActive() const { return m_active; }
    void clearActive() { m_active = false; }
    bool isSpecial() const { return m_special; }
    bool isSpecialGame() const { return m_specialGame; }
    bool isInteractiveAllowed() const { return m_interactiveAllowed; }
    bool isRunning() const { return m_running; }
    bool isStarted(KESTRUNE_GRAPHX_TYPE type) const { return type >= 0 && type < GRAPHX_NONE && m_started[type]; }
    uint32_t statusBits() const { return m_statusBits; }
    uint32_t processId() const { return m_processId; }
    const std::string& exeName() const { return m_exeName; }
    const std::string& exeFileName() const { return m_exeFileName; }
    FrameSize& frameSize() { return m_frameSize; }
    uint32_t gameWindow() const { return m_gameWindow; }
    void setGameWindow(uint32_t window) { m_gameWindow = window; }
    std::string& statusText() { return m_statusText; }
    bool moduleKept() const { return m_moduleKept; }
    void setModuleKept() { m_moduleKept = true; }
    // Clear while a presentation detour runs, set otherwise: made set at attach (not in a special
    // process, which is never captured); null before.
    ludocap::LocalEvent* presentBusy() const { return m_presentBusy.get(); }
    // The per-process events of the hot keys (opened by OnStart).
    bool setHotKeysSignalled();
    bool unsetHotKeysSignalled();
    // Forgets everything, as a fresh process would start (tests).
    void clear();

private:
    bool nameInList(int list, int& count);
    bool m_photoshop = false;
    bool m_started[GRAPHX_NONE] = {};
    bool m_customCheckDone = false;
    bool m_specialGameCheckDone = false;
    bool m_interactiveCheckDone = false;
    bool m_interactiveAnswer = false;
    bool m_running = false;
    uint32_t m_processId = 0;
    std::string m_exePath;
    std::string m_exeFileName;
    std::string m_statusText;
    uint32_t m_gameWindow = 0;
    FrameSize m_frameSize;
    KESTRUNE_GRAPHX_TYPE m_graphxType = GRAPHX_NONE;
    uint32_t m_statusBits = 0;
    std::string m_exeName;
    bool m_special = false;
    bool m_specialGame = false;
    bool m_interactiveAllowed = false;
    bool m_active = false;
    bool m_moduleKept = false;
    bool m_claimedGame = false;
    // Shared so that the object stays copyable for clear(); attach makes a new one.
    std::shared_ptr<ludocap::LocalEvent> m_presentBusy;
};

// Made before the agent's constructor runs (init priority 200), destroyed after its release.
extern CKestruneProcess g_Proc;
