#include "ludocap/agent/KestruneProcess.h"

#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/ProcessLists.h"
#include "ludocap/core/WindowMessages.h"
#include "platform/ludolink/Ludolink.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>
#include <unistd.h>

CKestruneProcess g_Proc __attribute__((init_priority(200)));

namespace {
constexpr const char* kStartLog[GRAPHX_NONE] = {"StartOpenGL\r\n", "StartDirectX8\r\n", "StartDirectX9\r\n",
                                                "StartDirectX10\r\n", "StartDirectX11\r\n"};
constexpr const char* kCheckLog[GRAPHX_NONE] = {"Check OpenGL succeded\r\n", "Check DirectX8 succeded\r\n",
                                                "Check DirectX9 succeded\r\n", "Check DirectX10 succeded\r\n",
                                                "Check DirectX11 succeded\r\n"};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string fileNamePart(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string readExePath()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    buffer[n] = '\0';
    return buffer;
}

bool backEndLoaded(KESTRUNE_GRAPHX_TYPE type)
{
    CKestruneGraphX* graphx = backEnd(type);
    if (!graphx || !graphx->FindDll(graphx->GetDllName()))
        return false;
    Debug_Info("%s", kCheckLog[type]);
    return true;
}
} // namespace

std::string CKestruneProcess::exeNameOf(const std::string& path)
{
    std::string file = fileNamePart(lower(path));
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".exe") == 0)
        file.resize(file.size() - 4);
    return file;
}

void CKestruneProcess::clear()
{
    StopGraphXMode();
    *this = CKestruneProcess {};
}

bool CKestruneProcess::OnDllProcessAttach(const std::string& exePath)
{
    m_exePath = lower(exePath.empty() ? readExePath() : exePath);
    m_exeFileName = fileNamePart(m_exePath);
    m_exeName = exeNameOf(m_exePath);
    ludocap::setLogExeName(m_exeName.c_str());
    m_special = CheckProcessMaster();
    const bool studio = m_special;
    const std::string logFolder = ludocap::agentLogFolder();
    std::string logPath;
    if (!studio) {
        sg_Dll->LogMessage("attached: ");
        if (sg_Dll->layoutVersion() != CKestruneDll::kLayoutVersion) {
            Debug_Error("CKestruneProcess: InitDll BAD VERSION 0%x != 0%x\r\n", sg_Dll->layoutVersion(),
                        CKestruneDll::kLayoutVersion);
            return false;
        }
        logPath = logFolder + "GCapture_" + m_exeName + ".log";
        if (logPath.size() > 258)
            logPath.clear(); // runs without a per-process log file
        if (!logPath.empty())
            ::unlink(logPath.c_str());
    }
    const int count = sg_Dll->addAttach(1);
    Debug_Info("CKestruneProcess: DLL_PROCESS_ATTACH '%s' v1.0 (num=%d)\r\n", m_exeFileName.c_str(), count);
    m_processId = static_cast<uint32_t>(::getpid());
    if (!studio) {
        CheckProcessCustom();
        if (m_special) {
            Debug_Info("CKestruneProcess: Special process ignored.\r\n");
            sg_Dll->LogMessage("special: ");
            return true;
        }
    }
    m_presentBusy = std::make_shared<ludocap::LocalEvent>(true);
    sg_Dll->LogMessage("mapped ");
    CheckSpecialGame();
    if (m_specialGame)
        sg_Dll->LogMessage("special game ");
    m_interactiveAllowed = CheckInteractiveGame();
    if (m_interactiveAllowed)
        sg_Dll->LogMessage("interactive game ");
    if (studio)
        return true;
    if (!logPath.empty()) {
        const long rc = g_Log.OpenLogFile(logPath.c_str());
        if (rc != 0)
            Debug_Info("Log start FAIL. 0x%lx\r\n", static_cast<unsigned long>(rc));
        else
            Debug_Error("Log started.\r\n");
    }
    Debug_Info("CKestruneProcess: m_bDebugLog=%d\r\n", sg_SharedFrame->m_bDebugLog);
    Debug_Info("CKestruneProcess: m_bGDIUse=%d\r\n", 0);
    Debug_Info("CKestruneProcess: sg_Dll.m_hHookCBT=%d\r\n", static_cast<int>(sg_Dll->m_hHookCBT));
    return true;
}

bool CKestruneProcess::OnDllProcessDetach()
{
    Debug_Info("CKestruneProcess: DLL_PROCESS_DETACH (num=%d)\r\n", sg_Dll->attachCount());
    StopGraphXMode();
    for (KESTRUNE_GRAPHX_TYPE type : {GRAPHX_OPENGL, GRAPHX_DX8, GRAPHX_DX9, GRAPHX_DX10, GRAPHX_DX11}) {
        StopGraphX(type);
        // The back ends live on past this point: their mappings' names go now.
        if (CKestruneGraphX* graphx = backEnd(type)) {
            graphx->frameBufferA().Close();
            graphx->frameBufferB().Close();
        }
    }
    m_running = false;
    sg_Dll->OnDetachProcess();
    g_Log.CloseLogFile();
    sg_Dll->LogMessage("unmapped: ");
    sg_Dll->addAttach(-1);
    return true;
}

bool CKestruneProcess::CheckProcessMaster() const
{
    return ::strcasecmp(m_exeName.c_str(), kStudioName) == 0;
}

bool CKestruneProcess::nameInList(int list, int& count)
{
    const std::vector<std::string> names = ludocap::readProcessList(static_cast<ludocap::ProcessList>(list));
    count = static_cast<int>(names.size());
    for (const std::string& name : names)
        if (!name.empty() && ludocap::equalsIgnoringCase(name, m_exeName))
            return true;
    return false;
}

bool CKestruneProcess::CheckProcessSpecial()
{
    Debug_Info("CKestruneProcess::CheckProcessSpecial()\r\n");
    if (CheckProcessMaster())
        return true;
    int count = 0;
    const bool listed = nameInList(ludocap::ListSpecialProcesses, count);
    if (count <= 0)
        Debug_Info("Don't take processes list\r\n");
    if (listed) {
        Debug_Info("CKestruneProcess::CleanSpecialList1()\r\n");
        return true;
    }
    // The fixed tests hold whether or not a list was published. A studio that has not named
    // its window yet (0) has not gone away.
    const uint32_t master = sg_Dll->masterWindow();
    if (master != 0 && !ludocap::isWindow(master) && !sg_Dll->closing()) {
        Debug_Info("Kestrune.EXE App is NOT Loaded! unload dll (0x%x)\r\n", master);
        sg_Dll->clearMasterWindow();
        sg_Dll->setClosing();
        return true;
    }
    Debug_Info("CKestruneProcess::CheckProcessSpecial() Done\r\n");
    return false;
}

bool CKestruneProcess::CheckPhotoshop()
{
    std::transform(m_exeName.begin(), m_exeName.end(), m_exeName.begin(), [](unsigned char c) { return std::toupper(c); });
    m_photoshop = m_exeName.find("PHOTOSHOP") != std::string::npos;
    if (m_photoshop)
        Debug_Info("CheckPhotoshop return true\r\n");
    return m_photoshop;
}

void CKestruneProcess::CheckProcessCustom()
{
    if (m_customCheckDone)
        return;
    m_customCheckDone = true;
    m_special = CheckProcessSpecial() || CheckPhotoshop();
}

void CKestruneProcess::CheckSpecialGame()
{
    if (m_specialGameCheckDone)
        return;
    int count = 0;
    m_specialGame = nameInList(ludocap::ListSpecialGames, count);
    if (count <= 0) {
        Debug_Info("Don't take special games list\r\n");
        return;
    }
    m_specialGameCheckDone = true;
}

bool CKestruneProcess::CheckInteractiveGame()
{
    if (m_interactiveCheckDone)
        return m_interactiveAnswer;
    int count = 0;
    const bool listed = nameInList(ludocap::ListInteractiveGames, count);
    if (count <= 0) {
        Debug_Info("Don't take interactive games list\r\n");
        return false;
    }
    m_interactiveAnswer = listed;
    m_interactiveCheckDone = true;
    return m_interactiveAnswer;
}

bool CKestruneProcess::OnWindowEvent(int code, uint32_t window)
{
    if ((code != EventCreate && code != EventActivate && code != EventFocus) || !sg_Dll->GetGameMode() || m_special ||
        window == 0)
        return false;
    Debug_Info("HookCBTProc event %d\r\n", code);
    const uint32_t self = static_cast<uint32_t>(::getpid());
    Debug_Info("CKestruneDll::HookCBTProc: Try to Hook for CurrProcess(%u), ProcessIdHooked(%u), CurrThreadId(%d), %i\r\n",
               self, sg_SharedFrame->m_dwProcessId, static_cast<int>(::gettid()), code);
    // The first process to claim the game slot is the game; the others wait for its release.
    uint32_t expected = 0;
    std::atomic_ref<uint32_t> hooked(sg_SharedFrame->m_dwProcessId);
    if (!hooked.compare_exchange_strong(expected, self) && expected != self)
        return false;
    const bool claimedNow = expected == 0;
    CheckProcessCustom();
    bool started = false;
    if (!m_special) {
        Debug_Info("Start checking\r\n");
        for (KESTRUNE_GRAPHX_TYPE type : {GRAPHX_OPENGL, GRAPHX_DX8, GRAPHX_DX9, GRAPHX_DX10, GRAPHX_DX11})
            if (backEndLoaded(type) && StartGraphX(type))
                started = true;
    }
    if (!started && claimedNow) {
        uint32_t mine = self;
        hooked.compare_exchange_strong(mine, 0); // a start that failed gives the slot back
    }
    return started;
}

bool CKestruneProcess::StartGraphX(KESTRUNE_GRAPHX_TYPE type)
{
    CKestruneGraphX* graphx = backEnd(type);
    if (!graphx)
        return false;
    const bool installedNow = !m_started[type] && graphx->AttachGraphXMode(true) == 0;
    if (installedNow) {
        m_started[type] = true;
        Debug_Info("%s", kStartLog[type]);
    }
    // The game is announced only once a back end's hooks are in place.
    if (m_started[type]) {
        OnStart();
        Activate();
    }
    return m_started[type];
}

void CKestruneProcess::StopGraphX(KESTRUNE_GRAPHX_TYPE type)
{
    CKestruneGraphX* graphx = backEnd(type);
    if (!m_started[type] || !graphx)
        return;
    graphx->UnhookFunctions();
    graphx->FreeDll();
    m_started[type] = false;
}

void CKestruneProcess::OnStart()
{
    CheckSpecialGame();
    m_interactiveAllowed = sg_Dll->GetAllowAllInteractive() || CheckInteractiveGame();
    if (m_running)
        return;
    ludocap::AgentHandles& handles = ludocap::agentHandles();
    ludocap::NamedEvent* gameHooked = handles.agentGameHooked.refresh(sg_SharedFrame->m_hAgentGameHooked, ludocap::kGameHookedEvent);
    Debug_Info("CKestruneDll:    hooked HANDLE open: game(%u)\r\n", sg_SharedFrame->m_hGameReady);
    if (handles.setHotKeys.open(ludocap::kSetLocalHotKeysEvent))
        handles.setHotKeys.set();
    if (handles.unsetHotKeys.open(ludocap::kUnsetLocalHotKeysEvent))
        handles.unsetHotKeys.reset();
    sg_Dll->SetHookedProcessID(m_processId);
    const uint32_t master = sg_Dll->masterWindow();
    char name[ludocap::kAttachedNameSize] = {};
    copyFieldText(name, sizeof name, m_exeFileName.c_str());
    // Sent, not posted, so that the studio has the name first; a busy studio costs the game at
    // most the time-out.
    ludocap::sendCopyData(master, ludocap::CopyDataAttached, name, sizeof name);
    ludocap::postWindowMessage(master, ludocap::MsgWatchDog, 1, m_processId);
    if (gameHooked)
        gameHooked->reset();
    m_running = true;
}

void CKestruneProcess::StopGraphXMode()
{
    Debug_Info("CKestruneProcess:: StopGraphXMode\r\n");
    ludocap::AgentHandles& handles = ludocap::agentHandles();
    const bool ours = m_processId != 0 && sg_Dll->GetHookedProcessID() == m_processId;
    if (ours) {
        if (ludocap::NamedEvent* gameHooked =
                handles.agentGameHooked.refresh(sg_SharedFrame->m_hAgentGameHooked, ludocap::kGameHookedEvent))
            gameHooked->set();
        handles.agentGameHooked.close(sg_SharedFrame->m_hAgentGameHooked);
        if (sg_Dll->GetLudolinkEnable())
            LulkDestroy();
    }
    if (sg_Dll->IsKeyboardHook())
        sg_Dll->KeyboardHook_Uninstall();
    handles.setHotKeys.close();
    handles.unsetHotKeys.close();
    if (ours) {
        Debug_Info("SendDeattachedMessage()\r\n");
        const uint32_t master = sg_Dll->masterWindow();
        ludocap::postWindowMessage(master, ludocap::MsgWatchDog, 0, 0);
        const char empty[2] = {0, 0};
        ludocap::sendCopyData(master, ludocap::CopyDataDetached, empty, sizeof empty);
    }
}

void CKestruneProcess::ResetActiveState()
{
    Debug_Info("ResetActiveState call\r\n");
    StopGraphXMode();
    m_running = false;
    sg_Dll->OnDetachProcess();
}

void CKestruneProcess::UpdateStat(KESTRUNE_PROCSTAT_TYPE code)
{
    m_statusBits |= 1u << code;
    if (code == PROCSTAT_RECORD_FAILED)
        Debug_Info("CKestruneProcess: %s\r\n", m_statusText.c_str());
}

bool CKestruneProcess::setHotKeysSignalled()
{
    return ludocap::agentHandles().setHotKeys.wait(0);
}

bool CKestruneProcess::unsetHotKeysSignalled()
{
    return ludocap::agentHandles().unsetHotKeys.wait(0);
}
