#include "ludocap/core/SharedSection.h"

#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/AgentLog.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace {
SharedSection g_privateSection {};

// Text and record-state colours per KR_GameTextColor code; other codes give magenta.
struct TextColour {
    KR_GameTextColor code;
    uint32_t text;
};
constexpr TextColour kTextColours[] = {
    {TextColorGreenRed, 0xFF00FF00u}, {TextColorWhite, 0xFFFFFFFFu}, {TextColorRed, 0xFFFF0000u},
    {TextColorYellow, 0xFFFFFF00u},   {TextColorBlue, 0xFF0000FFu},  {TextColorGreen, 0xFF00FF00u},
};
constexpr uint32_t kOtherTextColour = 0xFFFF00FFu;
constexpr uint32_t kRecordStateColour = 0xFFFF0000u; // set by code 0 only

bool takeByte(bool& field)
{
    return std::atomic_ref<bool>(field).exchange(false);
}
} // namespace

CKestruneDll* sg_Dll = &g_privateSection.dll;
CCatcherSharedFrame* sg_SharedFrame = &g_privateSection.frame;

void useSharedSection(SharedSection* section)
{
    SharedSection* target = section ? section : &g_privateSection;
    sg_Dll = &target->dll;
    sg_SharedFrame = &target->frame;
}

void copyFieldText(char* field, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    std::size_t n = 0;
    if (text)
        for (; n + 1 < size && text[n] != '\0'; ++n)
            field[n] = text[n];
    field[n] = '\0';
}

std::size_t fieldTextLength(const char* field, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return n;
}

bool CKestruneDll::InitDll()
{
    Debug_Info("CKestruneDll:: InitDll\r\n");
    m_layoutVersion = kLayoutVersion;
    m_masterWindow = 0;
    m_bClosing = false;
    m_hHookCBT = 0;
    m_hHookKeyboard = 0;
    m_attachCount = 0;
    for (uint32_t& offset : m_hookOffsets)
        offset = 0;
    m_bKeyboardFocus = false;
    m_bTwitterStatus = false;
    m_keyboardCaptureControl = CaptureNowhere;
    // The block shows the studio's own log folder; every agent computes its folder itself.
    copyFieldText(m_logDirectory, sizeof m_logDirectory, ludocap::agentLogFolder().c_str());
    return true;
}

bool CKestruneDll::InitMasterWnd(uint32_t window)
{
    m_masterWindow = window;
    sg_SharedFrame->m_hGameReady = 0;
    sg_SharedFrame->m_hSendReady = 0;
    sg_SharedFrame->m_hAgentGameHooked = 0;
    return HookCBT_Install();
}

void CKestruneDll::DestroyDll()
{
    Debug_Info("CKestruneDll:: DestroyDll\r\n");
    m_bClosing = true;
    HookCBT_Uninstall();
}

void CKestruneDll::InitHandle(const char* gameReadyName, const char* sendReadyName)
{
    ludocap::AgentHandles& handles = ludocap::agentHandles();
    handles.gameReady.refresh(sg_SharedFrame->m_hGameReady, gameReadyName);
    handles.sendReady.refresh(sg_SharedFrame->m_hSendReady, sendReadyName);
    handles.connect.refresh(sg_SharedFrame->m_hConnectDll, ludocap::kConnectEvent);
    handles.disconnect.refresh(sg_SharedFrame->m_h_disconnect_dll, ludocap::kDisconnectEvent);
}

void CKestruneDll::OnDetachProcess()
{
    Debug_Info("CKestruneDll: OnDetachProcess()\r\n");
    Debug_Info("m_dwProcessId: %u\r\n", sg_SharedFrame->m_dwProcessId);
    Debug_Info("m_hWnd: %u\r\n", sg_SharedFrame->m_hWnd);
    const uint32_t self = static_cast<uint32_t>(::getpid());
    if (sg_SharedFrame->m_dwProcessId != 0 && sg_SharedFrame->m_dwProcessId == self) {
        Debug_Info("CKestruneDll: SetEvent(m_h_disconnect_dll)\r\n");
        if (ludocap::NamedEvent* disconnect = ludocap::agentHandles().disconnect.refresh(
                sg_SharedFrame->m_h_disconnect_dll, ludocap::kDisconnectEvent))
            disconnect->set();
        m_bRecordStop = true;
        sg_SharedFrame->m_dwProcessId = 0;
        sg_SharedFrame->m_hWnd = 0;
    }
}

long CKestruneDll::LogMessage(const char* text)
{
    return ludocap::appendSharedLog(text, ludocap::logExeName());
}

bool CKestruneDll::HookCBT_Install()
{
    Debug_Info("CKestruneDll: HookCBT_Install\r\n");
    if (m_hHookCBT != 0) {
        Debug_Info("CKestruneDll: HookCBT_Install: already installed. (0x%x)\r\n", m_hHookCBT);
        return false;
    }
    m_hHookCBT = static_cast<uint32_t>(::getpid());
    Debug_Info("CKestruneDll: HookCBT_Install: hHookCBT=0x%x,ProcID=%d\r\n", m_hHookCBT, static_cast<int>(::getpid()));
    return true;
}

bool CKestruneDll::HookCBT_Uninstall()
{
    Debug_Info("CKestruneDll:: HookCBT_Uninstall m_hHookCBT=%u\r\n", m_hHookCBT);
    if (m_hHookCBT == 0) {
        Debug_Info("CKestruneDll: HookCBT_Uninstall: already uninstalled.\r\n");
        return false;
    }
    Debug_Info("CKestruneDll:: HookCBT_Uninstall: hHookCBT=0%x,ProcID=%d\r\n", m_hHookCBT, static_cast<int>(::getpid()));
    m_hHookCBT = 0;
    Debug_Info("CKestruneDll:: exit HookCBT_Uninstall\r\n");
    return true;
}

bool CKestruneDll::KeyboardHook_Install()
{
    Debug_Info("CKestruneDll: Keyboard hook install\r\n");
    if (m_hHookKeyboard != 0) {
        Debug_Info("CKestruneDll:: Keyboard hook already installed. (0x%x)\r\n", m_hHookKeyboard);
        return false;
    }
    m_modifiers = 0;
    m_hHookKeyboard = static_cast<uint32_t>(::getpid());
    Debug_Info("CKestruneDll: KeyboardHook_Install: hHookKeyboard=0x%x,ProcID=%d\r\n", m_hHookKeyboard,
               static_cast<int>(::getpid()));
    return true;
}

bool CKestruneDll::KeyboardHook_Uninstall()
{
    if (m_hHookKeyboard == 0) {
        Debug_Info("CKestruneDll: KeyboardHook_Uninstall: already uninstalled.\r\n");
        return false;
    }
    Debug_Info("CKestruneDll:: KeyboardHook_Uninstall: m_hHookKeyboard=0%x,ProcID=%d\r\n", m_hHookKeyboard,
               static_cast<int>(::getpid()));
    m_hHookKeyboard = 0;
    m_modifiers = 0;
    Debug_Info("CKestruneDll:: exit KeyboardHook_Uninstall\r\n");
    return true;
}

void CKestruneDll::SetFpsLimit(int fps)
{
    if (fps <= 0)
        fps = 35;
    m_framePeriod = 10000000 / fps;
}

void CKestruneDll::SetKRTextColor(KR_GameTextColor code)
{
    m_textColorCode = code;
    m_textColor = kOtherTextColour;
    for (const TextColour& row : kTextColours)
        if (row.code == code)
            m_textColor = row.text;
    if (code == TextColorGreenRed)
        m_recordStateColor = kRecordStateColour;
}

void CKestruneDll::put_Pause(bool on)
{
    m_bPause = on;
    if (on)
        m_bResume = false;
}

void CKestruneDll::put_Resume(bool on)
{
    m_bResume = on;
    if (on)
        m_bPause = false;
}

bool CKestruneDll::takeRecordStart() { return takeByte(m_bRecordStart); }
bool CKestruneDll::takeRecordStop() { return takeByte(m_bRecordStop); }
bool CKestruneDll::takePause() { return takeByte(m_bPause); }
bool CKestruneDll::takeResume() { return takeByte(m_bResume); }

int CKestruneDll::addAttach(int delta)
{
    return std::atomic_ref<int32_t>(m_attachCount).fetch_add(delta) + delta;
}

void CKestruneDll::setHotKey(HotKeyID id, const HotKey& key)
{
    HotKey& slot = m_hotKeys[id];
    copyFieldText(slot.name, sizeof slot.name, key.name);
    slot.virtualKey = key.virtualKey;
    slot.modifiers = key.modifiers;
}

void CKestruneDll::BuildHotKey(const HotKey& key, char* buffer)
{
    std::size_t n = std::strlen(buffer);
    auto append = [&](const char* text, std::size_t limit) {
        for (std::size_t i = 0; i < limit && text[i] != '\0'; ++i)
            buffer[n++] = text[i];
        buffer[n] = '\0';
    };
    if (key.modifiers & HotKeyCtrl)
        append("Ctrl+", 5);
    if (key.modifiers & HotKeyShift)
        append("Shift+", 6);
    if (key.modifiers & HotKeyAlt)
        append("Alt+", 4);
    append(key.name, HotKey::MAX_KEY_NAME - 1);
}

bool CKestruneDll::HotKeyToString(int id, char* buffer) const
{
    if (id < 0 || id >= HotKeyCount)
        return false;
    BuildHotKey(m_hotKeys[id], buffer);
    return true;
}

void CCatcherSharedFrame::Create(bool keepProcessId)
{
    m_hGameReady = 0;
    m_hSendReady = 0;
    m_hConnectDll = 0;
    m_h_disconnect_dll = 0;
    m_width = 0;
    m_height = 0;
    m_bpp = 0;
    if (!keepProcessId)
        m_dwProcessId = 0;
    m_hWnd = 0;
    m_bDebugLog = 1;
    m_bufferIndex = 0;
    m_bSizeChanged = 0;
    m_bNamesChanged = 0;
}

namespace ludocap {

NamedEvent* SlotEvent::refresh(uint32_t& slot, const char* name)
{
    if (slot != 0 && slot == id && event.isValid())
        return &event;
    event.close();
    id = 0;
    if (!event.open(name)) {
        slot = 0;
        return nullptr;
    }
    id = nextHandleId();
    slot = id;
    return &event;
}

void SlotEvent::close(uint32_t& slot)
{
    if (slot == id)
        slot = 0;
    event.close();
    id = 0;
}

bool SharedSectionMapping::create()
{
    close();
    if (!m_mapping.create(kSectionName, sizeof(SharedSection), true))
        return false;
    m_owner = true;
    useSharedSection(section());
    return true;
}

bool SharedSectionMapping::open()
{
    close();
    if (!m_mapping.open(kSectionName, sizeof(SharedSection), true))
        return false;
    m_owner = false;
    useSharedSection(section());
    return true;
}

void SharedSectionMapping::close()
{
    if (!m_mapping.isOpen())
        return;
    if (sg_Dll == &section()->dll)
        useSharedSection(nullptr);
    if (m_owner)
        m_mapping.unlinkName();
    m_mapping.close();
}

AgentHandles& agentHandles()
{
    static auto& handles = *new AgentHandles; // kept until the process ends
    return handles;
}

} // namespace ludocap
