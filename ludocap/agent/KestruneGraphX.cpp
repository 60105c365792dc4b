#include "ludocap/agent/KestruneGraphX.h"

#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/WindowMessages.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

CDllFile::~CDllFile()
{
    if (m_module && m_owns)
        ::dlclose(m_module);
}

void CDllFile::FreeDll()
{
    Debug_Info("CDllFile::FreeDll: enter.\r\n");
    if (m_module && m_owns)
        ::dlclose(m_module);
    m_module = nullptr;
}

bool CDllFile::FindDll(const char* name)
{
    if (m_module && m_owns)
        return true;
    void* module = name ? ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (!module)
        return false;
    // The reference RTLD_NOLOAD took is given back at once: the wrapper does not own it.
    ::dlclose(module);
    m_module = module;
    m_owns = false;
    return true;
}

double FpsCounter::now()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void FpsCounter::Start()
{
    m_start = m_last = now();
}

void FpsCounter::Restart()
{
    m_start = now();
}

double FpsCounter::GetElapsedSeconds() const
{
    return now() - m_start;
}

float FpsCounter::ComputeFps()
{
    const double elapsed = GetElapsedSeconds();
    m_fps = elapsed > 0 ? static_cast<float>(m_frames / elapsed) : 0.0f;
    return m_fps;
}

void FpsCounter::countFrame()
{
    if (!IsRunning()) {
        Debug_Info("Start fps counter");
        Start();
    }
    ++m_frames;
    if (GetElapsedSeconds() > 1.0) {
        ComputeFps();
        m_frames = 0;
        Restart();
    }
}

bool CpuUsageMeter::systemTimes(double& idleMs, double& kernelMs, double& userMs)
{
    std::FILE* stat = std::fopen("/proc/stat", "r");
    if (!stat)
        return false;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    const int n = std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle,
                              &iowait, &irq, &softirq, &steal);
    std::fclose(stat);
    if (n < 4)
        return false;
    const double tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    idleMs = static_cast<double>(idle + iowait) * tick;
    // As the system reports it elsewhere, kernel time includes idle time.
    kernelMs = static_cast<double>(system + irq + softirq + steal) * tick + idleMs;
    userMs = static_cast<double>(user + nice) * tick;
    return true;
}

double CpuUsageMeter::monotonicMs()
{
    return FpsCounter::now() * 1000.0;
}

void CpuUsageMeter::Update()
{
    const double nowMs = m_clock();
    // A failed read counts too: a system without the file is not asked every frame.
    if (m_lastRead >= 0 && nowMs - m_lastRead < 1000.0)
        return;
    m_lastRead = nowMs;
    double idle = 0, kernel = 0, user = 0;
    if (m_readTimes(idle, kernel, user))
        Update(idle, kernel, user, nowMs);
}

void CpuUsageMeter::Update(double idle, double kernel, double user, double nowMs)
{
    if (m_lastSample < 0) {
        m_idle = idle;
        m_kernel = kernel;
        m_user = user;
        m_lastSample = m_firstSample = nowMs;
        return;
    }
    if (nowMs - m_lastSample < 1000.0)
        return;
    const double busy = (kernel - m_kernel) + (user - m_user);
    if (busy > 0)
        m_percent = (busy - (idle - m_idle)) * 100.0 / busy;
    m_idle = idle;
    m_kernel = kernel;
    m_user = user;
    m_lastSample = nowMs;
}

bool placeForCode(int code, int W, int H, HudPlacement& out)
{
    const ImageSize A = kHudPanelImage, B = kPanelBelowImage, C = kSmallPanelImage, D = kChatPanelImage;
    auto at = [](int x, int y) { return Point {static_cast<float>(x), static_cast<float>(y)}; };
    switch (code) {
    case IconTopLeft:
    case IconTopLeftNoInteractive:
        out = {at(8, 8), at(8, 8), at(8, 8), at(8, 8)};
        return true;
    case IconTopCentre:
        out = {at(W / 2 - 11, 8), at(W / 2 - A.w / 2, 8), at(W / 2 - C.w / 2, 8), at(W / 2 - D.w / 2, 8)};
        return true;
    case IconTopRight:
        out = {at(W - 30, 8), at(W - A.w - 8, 8), at(W - C.w - 8, 8), at(W - D.w - 8, 8)};
        return true;
    case IconRightMiddle:
        out = {at(W - 30, H / 2 - 20), at(W - A.w - 8, H / 2 - (A.h + B.h) / 2), at(W - C.w - 8, H / 2 - C.h / 2),
               at(W - D.w - 8, H / 2 - D.h / 2)};
        return true;
    case IconBottomRight:
        out = {at(W - 30, H - 75), at(W - A.w - 8, H - A.h - B.h - 25), at(W - C.w - 8, H - C.h - 25),
               at(W - D.w - 8, H - D.h - 25)};
        return true;
    case IconBottomCentre:
        out = {at(W / 2 - 11, H - 75), at(W / 2 - A.w / 2, H - A.h - B.h - 25), at(W / 2 - C.w / 2, H - C.h - 25),
               at(W / 2 - D.w / 2, H - D.h - 25)};
        return true;
    case IconBottomLeft:
        out = {at(8, H - 75), at(8, H - A.h - B.h - 25), at(8, H - C.h - 25), at(8, H - D.h - 25)};
        return true;
    case IconLeftMiddle:
        out = {at(8, H / 2 - 20), at(8, H / 2 - (A.h + B.h) / 2), at(8, H / 2 - C.h / 2), at(8, H / 2 - D.h / 2)};
        return true;
    default:
        return false;
    }
}

int indicatorLabelX(int code, int iconX, int w)
{
    if ((code == IconTopCentre || code == IconBottomCentre) && w >= 22)
        return iconX - (w - 22) / 2;
    if ((code == IconTopRight || code == IconRightMiddle || code == IconBottomRight) && w >= 22)
        return iconX - w + 22;
    return iconX;
}

namespace {
CKestruneGraphX* g_backEnds[GRAPHX_NONE] = {};
}

void registerBackEnd(KESTRUNE_GRAPHX_TYPE type, CKestruneGraphX* backEnd)
{
    if (type >= 0 && type < GRAPHX_NONE)
        g_backEnds[type] = backEnd;
}

CKestruneGraphX* backEnd(KESTRUNE_GRAPHX_TYPE type)
{
    return type >= 0 && type < GRAPHX_NONE ? g_backEnds[type] : nullptr;
}

CKestruneGraphX::CKestruneGraphX() = default;

CKestruneGraphX::~CKestruneGraphX()
{
    m_bufferA.Close();
    m_bufferB.Close();
    if (m_pacingTimer >= 0)
        ::close(m_pacingTimer);
}

void CKestruneGraphX::FreeDll()
{
    CDllFile::FreeDll();
}

bool CKestruneGraphX::FindDll(const char* name)
{
    return CDllFile::FindDll(name);
}

bool CKestruneGraphX::HookFunctions()
{
    Debug_Info("CKestruneGraphX::HookFunctions done.");
    return true;
}

void CKestruneGraphX::UnhookFunctions()
{
    m_hooked = false;
    m_frameInfoReady = false;
}

Point CKestruneGraphX::indicatorTextPos(int textWidth, int rowStep) const
{
    const int X = static_cast<int>(m_placement.indicator.x), Y = static_cast<int>(m_placement.indicator.y);
    if (m_positionCode == IconTopLeftNoInteractive)
        return {static_cast<float>(X), static_cast<float>(Y)};
    const int x = indicatorLabelX(m_positionCode, X, textWidth);
    return {static_cast<float>(x), static_cast<float>(Y + rowStep * (22 + 5))};
}

void CKestruneGraphX::UpdateIconPositions(int code)
{
    PlaceIndicatorIcon(code);
    PlaceHudIcon(code);
}

void CKestruneGraphX::PlaceIndicatorIcon(int code)
{
    HudPlacement placed;
    if (placeForCode(code, g_Proc.frameSize().width, g_Proc.frameSize().height, placed)) {
        m_placement.indicator = placed.indicator;
        m_placement.hudPanel = placed.hudPanel;
    }
}

void CKestruneGraphX::PlaceHudIcon(int code)
{
    HudPlacement placed;
    if (placeForCode(code, g_Proc.frameSize().width, g_Proc.frameSize().height, placed)) {
        m_placement.smallPanel = placed.smallPanel;
        m_placement.chatPanel = placed.chatPanel;
    }
}

void CKestruneGraphX::UpdateIndicatorPosition()
{
    const int code = sg_Dll->GetIndicatorPosition();
    if (code == m_positionCode)
        return;
    m_positionCode = code;
    UpdateIconPositions(code);
    UpdateInteractiveForIconPosition();
}

void CKestruneGraphX::UpdateInteractiveForIconPosition()
{
    if (!g_Proc.isInteractiveAllowed())
        return;
    if (m_positionCode == IconTopLeftNoInteractive) {
        if (sg_Dll->GetInteractiveMode()) {
            sg_Dll->SetInteractiveMode(false);
            m_interactiveSuspended = true;
        }
    } else if (m_interactiveSuspended && !sg_Dll->GetInteractiveMode()) {
        m_interactiveSuspended = false;
        sg_Dll->SetInteractiveMode(true);
    }
}

long CKestruneGraphX::AttachGraphXMode(bool force)
{
    const char* name = GetDllName();
    Debug_Info("CKestruneGraphX: finding dll '%s'", name);
    if (!FindDll(name)) {
        Debug_Info("CKestruneGraphX: AttachGraphXMode NO GOOD '%s'", name);
        return static_cast<long>(static_cast<int32_t>(0x80070485u));
    }
    CheckHookInfo();
    if (!force && m_hooked)
        return 1;
    Debug_Info("CKestruneGraphX: AttachGraphXMode '%s'", name);
    m_hooked = HookFunctions();
    if (!m_hooked) {
        Debug_Info("CKestruneGraphX: Could not hook functions ");
        return static_cast<long>(static_cast<int32_t>(0x8007057Cu));
    }
    CheckHookInfo();
    m_frameInfoReady = false;
    return 0;
}

void CKestruneGraphX::Reset()
{
    Debug_Info("CKestruneGraphX::Reset enter");
    m_frameInfoReady = false;
    Debug_Info("Stop fps counter");
    m_fpsCounter.Stop();
}

void CKestruneGraphX::createMappings(const FrameSize& size)
{
    // New names every time: a studio still holding the old mappings never meets them again.
    ludocap::makeFrameMappingName("Frame_game", m_bufferA.name, sizeof m_bufferA.name);
    ludocap::makeFrameMappingName("Frame_send", m_bufferB.name, sizeof m_bufferB.name);
    const int bytesPerPixel = sg_Dll->GetBPP() / 8;
    m_bufferA.Create(size.width, size.height, bytesPerPixel, 4);
    m_bufferB.Create(size.width, size.height, bytesPerPixel, 4);
    copyFieldText(sg_SharedFrame->m_nameA, sizeof sg_SharedFrame->m_nameA, m_bufferA.name);
    copyFieldText(sg_SharedFrame->m_nameB, sizeof sg_SharedFrame->m_nameB, m_bufferB.name);
    ludocap::publishFrameGeometry(m_bufferA);
}

void CKestruneGraphX::RecordStart()
{
    const FrameSize size = g_Proc.frameSize();
    Debug_Info("CKestruneGraphX: RecordStart!  -  Window Size (%d)x(%d)", size.width, size.height);
    if (size.width <= 8 || size.height <= 8) {
        g_Proc.statusText() = "FAIL: Window Size TOO SMALL.";
        g_Proc.UpdateStat(PROCSTAT_RECORD_FAILED);
        Debug_Info("CKestruneGraphX: FAIL: Window Size TOO SMALL.");
        return;
    }
    sg_SharedFrame->m_bufferIndex = 0;
    createMappings(size);
    sg_Dll->InitHandle(ludocap::kGameReadyEvent, ludocap::kSendReadyEvent);
    m_deliveryCount = 0;
    m_recording = true;
    m_paused = false;
    ludocap::AgentHandles& handles = ludocap::agentHandles();
    if (sg_SharedFrame->m_hConnectDll != 0 && handles.connect.event.isValid())
        handles.connect.event.set();
}

void CKestruneGraphX::RecordStop()
{
    Debug_Info("CKestruneGraphX: RecordStop ENTER");
    m_recording = false;
    m_broadcastStopwatch.Stop();
    m_stopwatchRunning = false;
    m_channel.drain();
}

bool CKestruneGraphX::OnNewChatMessage(LulkMessage* message)
{
    const int left = static_cast<int>(m_placement.hudPanel.x) + 10;
    return m_channel.onNewChatMessage(
        message, [this, left](const std::string& line) { return CountLines(line.c_str(), 0, 8, left, 0, 250, 0); });
}

bool CKestruneGraphX::OnNewTwitterMessage(LulkMessage* message)
{
    return m_channel.onNewTwitterMessage(message);
}

bool CKestruneGraphX::OnChannelName(LulkMessage* message)
{
    return m_channel.onChannelName(message);
}

bool CKestruneGraphX::OnWarningCode(LulkMessage* message)
{
    return m_channel.onWarningCode(message);
}

void CKestruneGraphX::OnStatusMessage(LulkMessage* message, bool)
{
    const int panel = m_channel.onStatusMessage(message, m_recording);
    if (panel >= 0)
        ShowStatusPanel(panel == 1);
}

void CKestruneGraphX::RenderOverlay()
{
    if (m_replaceIcons) {
        UpdateIconPositions(m_positionCode);
        m_replaceIcons = false;
    }
    if (m_positionCode == IconNotPlaced) {
        m_positionCode = sg_Dll->GetIndicatorPosition();
        UpdateIconPositions(m_positionCode);
    }
    UpdateIndicatorPosition();
    if (sg_Dll->GetTextColorCode() != m_textColourCode) {
        m_textColourCode = sg_Dll->GetTextColorCode();
        UpdateHotKeyPanel();
    }
    InitFonts();
    LulkMessage* message = m_channel.poll();
    m_channel.onStopwatch(message, m_stopwatchRunning, [this](bool start) {
        if (start)
            m_broadcastStopwatch.Start();
        else
            m_broadcastStopwatch.Stop();
    });
    OnChannelName(message);
    OnStatusMessage(message, sg_Dll->GetHUDVisible());
    m_channel.updateRate(message, m_recording);
    OnWarningCode(message);
    m_channel.updateStatistics(message, m_recording, m_fpsCounter.frameRate());
    OnNewChatMessage(message);
    OnNewTwitterMessage(message);
    m_channel.onHudText(message);
    if (sg_Dll->IsSwitchHudMode()) {
        m_hudMode = (m_hudMode + 1) % 3;
        sg_Dll->SwitchHudMode(false);
    }
    // A draw that fails frame after frame (the indicator at position 8 always does) is logged
    // when its answer changes, not in every frame of the game.
    if (sg_Dll->GetHUDVisible()) {
        const long drawn = DrawHUD(m_recording ? 2 : 1);
        if (drawn < 0 && drawn != m_hudDrawFailure)
            Debug_Warn("CKestruneGraphX: DrawHUD FAILED 0x%x!", static_cast<unsigned>(drawn));
        m_hudDrawFailure = drawn < 0 ? drawn : 0;
    } else {
        if (sg_Dll->GetInteractiveMode())
            sg_Dll->SetInteractiveMode(false);
        const long drawn = DrawIndicator(m_recording || m_channel.statusCode() == 0 ? 2 : 1);
        if (drawn < 0 && drawn != m_indicatorDrawFailure)
            Debug_Warn("CKestruneGraphX: DrawIndicator FAILED 0x%x!", static_cast<unsigned>(drawn));
        m_indicatorDrawFailure = drawn < 0 ? drawn : 0;
    }
}

void CKestruneGraphX::DeliverFrame()
{
    if (!m_recording)
        return;
    sg_Dll->InitHandle(ludocap::kGameReadyEvent, ludocap::kSendReadyEvent);
    ludocap::AgentHandles& handles = ludocap::agentHandles();
    if (sg_SharedFrame->m_hSendReady == 0 || !handles.sendReady.event.wait(0))
        return;
    if (sg_SharedFrame->m_bSizeChanged) {
        const FrameSize size = g_Proc.frameSize();
        createMappings(size);
        Debug_Info("CKestruneGraphX:     Size Game Window is Change cx=%d cy=%d  - cx(%d) cy(%d)", size.width,
                   size.height, m_bufferA.width, m_bufferA.height);
        sg_SharedFrame->m_bSizeChanged = 0;
        // After the names: the studio reads them once it has seen the mark.
        std::atomic_ref<uint8_t>(sg_SharedFrame->m_bNamesChanged).store(1, std::memory_order_release);
    }
    // The studio reads the file handed over now, with the geometry published beside it; the
    // agent fills the other.
    const ludocap::FrameHandOver turn = ludocap::handOverFrame(m_bufferA, m_bufferB);
    ++m_deliveryCount;
    if (handles.gameReady.event.isValid())
        handles.gameReady.event.set();
    // A failed read leaves an older picture in the file, not to be handed on as a new one.
    const bool read = GetFrameRing(turn.filling, 0) >= 0;
    turn.filling.filled = read && turn.filling.frameView() != nullptr;
    if (!read) {
        m_frameInfoReady = false;
        Debug_Info("CKestruneGraphX:     GetFrameRing Failed");
    }
}

void CKestruneGraphX::pace()
{
    if (!sg_Dll->GetFpsControl() || m_pacingTimer < 0)
        return;
    const long long period = std::max(1, sg_Dll->GetFramePeriod()); // 100 ns units
    if (m_recording && m_pacingArmed) {
        // Bounded, so a timer that never fires cannot hold the game.
        const int limitMs = static_cast<int>(std::min<long long>(kMaxPacingWaitMs, period / 10000 * 2 + 1));
        pollfd p {m_pacingTimer, POLLIN, 0};
        if (::poll(&p, 1, limitMs) == 1) {
            uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_pacingTimer, &expirations, sizeof expirations);
        }
    }
    itimerspec due {};
    due.it_value.tv_sec = static_cast<time_t>(period / 10000000);
    due.it_value.tv_nsec = static_cast<long>(period % 10000000) * 100;
    m_pacingArmed = ::timerfd_settime(m_pacingTimer, 0, &due, nullptr) == 0;
}

void CKestruneGraphX::PresentFrameBegin()
{
    if (!g_Proc.moduleKept()) {
        // Detours point into this library: keep it mapped for the life of the process.
        Dl_info self {};
        if (::dladdr(reinterpret_cast<void*>(&registerBackEnd), &self) && self.dli_fname)
            ::dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        g_Proc.setModuleKept();
    }
    if (!sg_Dll->GetGameMode()) {
        if (g_Proc.isActive()) {
            g_Proc.clearActive();
            g_Proc.ResetActiveState();
        }
        return;
    }
    if (!g_Proc.isActive())
        return;
    const uint32_t master = sg_Dll->masterWindow();
    // Once, at the first frame: a game whose frames cannot be read stays at its first frame.
    if (m_firstFrame && !m_greeted) {
        m_greeted = true;
        m_rememberedHudVisible = sg_Dll->GetHUDVisible();
        sg_Dll->SetHUDVisible(false);
        sg_Dll->SetInteractiveMode(false);
        m_hudMode = 2;
        sg_Dll->SwitchHudMode(false);
        ludocap::postWindowMessage(master, ludocap::MsgChannel, 0, 0);
        if (sg_Dll->GetFpsControl()) {
            if (m_pacingTimer >= 0)
                ::close(m_pacingTimer);
            m_pacingTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
            m_pacingArmed = false;
        }
        InitCaps();
    }
    m_fpsCounter.countFrame();
    m_cpu.Update();
    if (!m_frameInfoReady) {
        const uint32_t window = GetFrameInfo(g_Proc.frameSize());
        g_Proc.setGameWindow(window);
        if (window == 0) {
            if (!m_toldUnreadable) {
                // Once: the studio tells the user the game was found but cannot be captured.
                m_toldUnreadable = true;
                char reason[ludocap::kAttachedNameSize] = {};
                copyFieldText(reason, sizeof reason, m_frameFailure);
                Debug_Error("CKestruneGraphX: the game cannot be captured: %s", reason);
                ludocap::sendCopyData(master, ludocap::CopyDataCannotCapture, reason, sizeof reason);
            }
            Debug_Error("CKestruneGraphX: PresentFrameBegin.GetFrameInfo FAILED!");
            // The studio's HUD choice is not lost with this frame.
            if (m_firstFrame)
                sg_Dll->SetHUDVisible(m_rememberedHudVisible);
            return;
        }
        g_Proc.UpdateStat(PROCSTAT_WINDOW_GONE);
        g_Proc.UpdateStat(PROCSTAT_FRAME_INFO);
        m_frameInfoReady = true;
    }
    // Asked every frame until the channel name has come, once the game's frames can be read.
    // The name comes only through the channel library: with the library off no answer can
    // come, and asking at the game's frame rate would only flood the studio's message loop and log.
    if (m_channel.channelNameWanted() && sg_Dll->GetLudolinkEnable())
        ludocap::postWindowMessage(master, ludocap::MsgChannel, 0, 0);
    if (g_Proc.setHotKeysSignalled() && !sg_Dll->IsKeyboardHook())
        sg_Dll->KeyboardHook_Install();
    if (m_firstFrame)
        sg_Dll->SetHUDVisible(m_rememberedHudVisible);
    if (!m_recording && sg_Dll->takeRecordStart()) {
        sg_Dll->LogMessage("RECORD START ------------ ");
        RecordStart();
    }
    if (m_recording && sg_Dll->takeRecordStop()) {
        sg_Dll->LogMessage("RECORD STOP -------------- ");
        RecordStop();
        m_frameInfoReady = false;
    }
    if (sg_Dll->takePause())
        m_paused = true;
    if (sg_Dll->takeResume())
        m_paused = false;
    DeliverFrame();
    RenderOverlay();
    if (m_firstFrame) {
        Debug_Info("Chat messages are empty.  Need post WM_USER_CHAT_HISTORY message");
        ludocap::postWindowMessage(master, ludocap::MsgChatHistory, 0, 0);
        Debug_Info("Twitter messages are empty.  Need post WM_USER_CHAT_HISTORY message");
        ludocap::postWindowMessage(master, ludocap::MsgChatHistory, 0, 1);
        m_firstFrame = false;
    }
    if (g_Proc.unsetHotKeysSignalled() && sg_Dll->IsKeyboardHook())
        sg_Dll->KeyboardHook_Uninstall();
    pace();
}
