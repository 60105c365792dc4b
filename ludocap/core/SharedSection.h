#pragma once
// The two blocks that the studio and every process holding the agent share: the settings block
// sg_Dll (1648 bytes) and the frame block sg_SharedFrame (556 bytes), one after the other in
// the shared section. Their byte layout is a format both programs read, so every field has its
// offset pinned below. Handle slots are 32-bit ids; each process keeps its own handles beside
// the block (AgentHandles.h).
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Slots of the hot-key table, and the value the keyboard hook reports to the studio.
enum HotKeyID : int {
    HotKeyStart = 0,
    HotKeyStop = 1,
    HotKeyHud = 2,
    HotKeyCamOnly = 3,
    HotKeyGameOnly = 4,
    HotKey2DMix = 5,
    HotKey3DMix = 6,
    HotKeyInteractive = 7,
    HotKeySwitchHudPos = 8,
    HotKeyCount = 9,
};

// Modifier bits of a hot key and of the keyboard hook's collected modifiers.
enum HotKeyModifier : uint32_t { HotKeyAlt = 1, HotKeyCtrl = 2, HotKeyShift = 4 };

// Text colour codes of SetKRTextColor (the colours are in kTextColours, SharedSection.cpp).
enum KR_GameTextColor : int {
    TextColorGreenRed = 0,
    TextColorWhite = 1,
    TextColorRed = 2,
    TextColorYellow = 3,
    TextColorBlue = 4,
    TextColorGreen = 5,
};

// Indicator position codes; 8 is the top-left corner with interactive mode suspended, and 9
// (never stored by the studio) means "not placed yet".
enum KR_GameIconPosition : int {
    IconTopLeft = 0,
    IconTopCentre = 1,
    IconTopRight = 2,
    IconRightMiddle = 3,
    IconBottomRight = 4,
    IconBottomCentre = 5,
    IconBottomLeft = 6,
    IconLeftMiddle = 7,
    IconTopLeftNoInteractive = 8,
    IconNotPlaced = 9,
};

// Where Enter sends the text typed into the HUD.
enum KeyboardCaptureControl : int { CaptureChat = 0, CaptureTwitter = 1, CaptureNowhere = 2 };

// Hook offset slots (offsets 40 to 95): distance of a method from its library's load address.
enum HookOffsetSlot : int {
    HookD3D8Present = 0,
    HookD3D8Reset,
    HookD3D9Present,
    HookD3D9Reset,
    HookD3D9SwapChainPresent,
    HookD3D9ShowCursor,
    HookD3D9SetCursorProperties,
    HookD3D9SetCursorPosition,
    HookDxgiPresent,
    HookDxgiRelease,
    HookDxgiCreateSwapChain,
    HookDxgiResizeBuffers,
    HookDInputGetDeviceData,
    HookDInputGetDeviceState,
    HookOffsetCount,
};

struct HotKey {
    static constexpr int MAX_KEY_NAME = 100;
    char name[MAX_KEY_NAME];
    uint32_t virtualKey;
    uint32_t modifiers;

};

class CCatcherSharedFrame;

class CKestruneDll {
public:
    static constexpr uint32_t kLayoutVersion = 256;
    static constexpr std::size_t kLogDirSize = 512;
    // Room BuildHotKey may add: the three prefixes and a name of up to 99 characters.
    static constexpr std::size_t kHotKeyTextGrowth = 114;

    // Lifecycle: the studio's side (InitDll, InitMasterWnd, DestroyDll, SetGameMode).
    bool InitDll();
    bool InitMasterWnd(uint32_t window);
    void DestroyDll();
    void SetGameMode(bool on) { m_bGameMode = on; }
    bool GetGameMode() const { return m_bGameMode; }
    // Opens the four frame events into the frame block's slots that are still zero.
    void InitHandle(const char* gameReadyName, const char* sendReadyName);
    void OnDetachProcess();
    long LogMessage(const char* text);

    // The window hook: on Linux the agent arrives by LD_PRELOAD, so "installing" marks the
    // hook as wanted (a non-zero id) and the first window or swap in a game runs the decision.
    bool HookCBT_Install();
    bool HookCBT_Uninstall();
    bool KeyboardHook_Install();
    bool KeyboardHook_Uninstall();
    bool IsHookCBT() const { return m_hHookCBT != 0; }
    bool IsKeyboardHook() const { return m_hHookKeyboard != 0; }

    // Settings.
    void SetHUDVisible(bool on) { m_bHudVisible = on; }
    bool GetHUDVisible() const { return m_bHudVisible; }
    void SetIndicatorPosition(KR_GameIconPosition position) { m_indicatorPosition = position; }
    int GetIndicatorPosition() const { return m_indicatorPosition; }
    void SetShowHookedProcess(bool on) { m_bShowHookedProcess = on; }
    void SetLudolinkEnable(bool on) { m_bLudolinkEnable = on; }
    bool GetLudolinkEnable() const { return m_bLudolinkEnable; }
    void SetLudolinkThread(bool on) { m_bLudolinkThread = on; }
    bool GetLudolinkThread() const { return m_bLudolinkThread; }
    void SetFpsControl(bool on) { m_bFpsControl = on; }
    bool GetFpsControl() const { return m_bFpsControl; }
    // Frame period in 100 ns units: 10,000,000 / fps; 0 counts as 35.
    void SetFpsLimit(int fps);
    int GetFramePeriod() const { return m_framePeriod; }
    void SetGPUResize(bool on) { m_bGpuResize = on; }
    bool GetGPUResize() const { return m_bGpuResize; }
    void SetBcastWidth(int width) { m_bcastWidth = width; }
    void SetBcastHeight(int height) { m_bcastHeight = height; }
    int GetBcastWidth() const { return m_bcastWidth; }
    int GetBcastHeight() const { return m_bcastHeight; }
    void SetBPP(int bits) { m_bpp = bits; }
    int GetBPP() const { return m_bpp; }
    void SetKRTextColor(KR_GameTextColor code);
    uint32_t GetTextColor() const { return m_textColor; }
    uint32_t GetRecordStateColor() const { return m_recordStateColor; }
    int GetTextColorCode() const { return m_textColorCode; }
    void SetHookedProcessID(uint32_t pid) { m_hookedProcessId = pid; }
    uint32_t GetHookedProcessID() const { return m_hookedProcessId; }
    void SetRecordStateView(bool on) { m_bRecordStateView = on; }
    bool GetRecordStateView() const { return m_bRecordStateView; }
    void SetInteractiveMode(bool on) { m_bInteractiveMode = on; }
    bool GetInteractiveMode() const { return m_bInteractiveMode; }
    void SetKeyboardFocus(bool on) { m_bKeyboardFocus = on; }
    bool GetKeyboardFocus() const { return m_bKeyboardFocus; }
    void SetKeyboardCaptureControl(KeyboardCaptureControl control) { m_keyboardCaptureControl = control; }
    int GetKeyboardCaptureControl() const { return m_keyboardCaptureControl; }
    void SwitchHudMode(bool on) { m_bSwitchHudMode = on; }
    bool IsSwitchHudMode() const { return m_bSwitchHudMode; }
    void AllowAllInteractive(bool on) { m_bAllowAllInteractive = on; }
    bool GetAllowAllInteractive() const { return m_bAllowAllInteractive; }
    void SetTwitterStatus(bool on) { m_bTwitterStatus = on; }
    bool GetTwitterStatus() const { return m_bTwitterStatus; }

    // Record requests, set by the studio and taken by the game's per-frame driver.
    void put_RecordStart(bool on) { m_bRecordStart = on; }
    void put_RecordStop(bool on) { m_bRecordStop = on; }
    void put_Pause(bool on);
    void put_Resume(bool on);
    bool get_RecordStart() const { return m_bRecordStart; }
    bool get_RecordStop() const { return m_bRecordStop; }
    bool get_Pause() const { return m_bPause; }
    bool get_Resume() const { return m_bResume; }
    // Takes a request and clears it in one step, so a request the studio sets meanwhile is
    // never lost between a read and a clear.
    bool takeRecordStart();
    bool takeRecordStop();
    bool takePause();
    bool takeResume();

    // Hot keys.
    void SetStartHotKey(HotKey key) { setHotKey(HotKeyStart, key); }
    void SetStopHotKey(HotKey key) { setHotKey(HotKeyStop, key); }
    void SetHudHotKey(HotKey key) { setHotKey(HotKeyHud, key); }
    void SetCamOnlyHotKey(HotKey key) { setHotKey(HotKeyCamOnly, key); }
    void SetGameOnlyHotKey(HotKey key) { setHotKey(HotKeyGameOnly, key); }
    void Set2DMixHotKey(HotKey key) { setHotKey(HotKey2DMix, key); }
    void Set3DMixHotKey(HotKey key) { setHotKey(HotKey3DMix, key); }
    void SetInteractiveHotKey(HotKey key) { setHotKey(HotKeyInteractive, key); }
    void SetSwitchHUDPosHotKey(HotKey key) { setHotKey(HotKeySwitchHudPos, key); }
    const HotKey& hotKey(HotKeyID id) const { return m_hotKeys[id]; }
    // Appends "Ctrl+", "Shift+", "Alt+" (for the bits set) and the key name to the text in
    // buffer, which must hold kHotKeyTextGrowth more characters.
    static void BuildHotKey(const HotKey& key, char* buffer);
    bool HotKeyToString(int id, char* buffer) const;

    uint32_t hookOffset(HookOffsetSlot slot) const { return m_hookOffsets[slot]; }
    void setHookOffset(HookOffsetSlot slot, uint32_t offset) { m_hookOffsets[slot] = offset; }
    uint32_t layoutVersion() const { return m_layoutVersion; }
    uint32_t masterWindow() const { return m_masterWindow; }
    void clearMasterWindow() { m_masterWindow = 0; }
    bool closing() const { return m_bClosing; }
    void setClosing() { m_bClosing = true; }
    int attachCount() const { return m_attachCount; }
    int addAttach(int delta);
    uint32_t modifierBits() const { return m_modifiers; }
    const char* logDirectory() const { return m_logDirectory; }

    // The layout (public so that the offsets can be pinned and the block stays a plain type).
    uint32_t m_layoutVersion;
    uint32_t m_masterWindow;
    bool m_bClosing;
    uint8_t m_pad9[3];
    uint32_t m_hHookCBT;
    bool m_bGameMode;
    uint8_t m_pad17[3];
    uint32_t m_hHookKeyboard;
    uint32_t m_modifiers;
    uint32_t m_reserved28;
    int32_t m_attachCount;
    bool m_bRecordStart;
    bool m_bRecordStop;
    bool m_bPause;
    bool m_bResume;
    uint32_t m_hookOffsets[HookOffsetCount];
    uint32_t m_reserved96;
    int32_t m_indicatorPosition;
    bool m_bShowHookedProcess;
    bool m_bHudVisible;
    bool m_bLudolinkEnable;
    bool m_bLudolinkThread;
    bool m_bFpsControl;
    uint8_t m_pad109[3];
    int32_t m_framePeriod;
    bool m_bGpuResize;
    uint8_t m_pad117[3];
    uint32_t m_textColor;
    uint32_t m_recordStateColor;
    int32_t m_textColorCode;
    int32_t m_bcastWidth;
    int32_t m_bcastHeight;
    char m_logDirectory[kLogDirSize];
    int32_t m_bpp;
    uint32_t m_hookedProcessId;
    bool m_bRecordStateView;
    bool m_bSwitchHudMode;
    bool m_bInteractiveMode;
    bool m_bAllowAllInteractive;
    bool m_bKeyboardFocus;
    uint8_t m_pad665[3];
    int32_t m_keyboardCaptureControl;
    bool m_bTwitterStatus;
    uint8_t m_pad673[3];
    HotKey m_hotKeys[HotKeyCount];

private:
    void setHotKey(HotKeyID id, const HotKey& key);
};

class CCatcherSharedFrame {
public:
    static constexpr std::size_t kNameSize = 250;
    // Clears the event slots, sizes and flags; keeps the hooked process id when asked, and the
    // names and both game-hooked slots always.
    void Create(bool keepProcessId);

    uint8_t m_bufferIndex;
    char m_nameA[kNameSize];
    char m_nameB[kNameSize];
    uint8_t m_pad501[3];
    uint32_t m_dwProcessId;
    uint32_t m_hWnd;
    uint32_t m_hGameReady;
    uint32_t m_hSendReady;
    uint32_t m_hStudioGameHooked;
    uint32_t m_hAgentGameHooked;
    uint32_t m_hConnectDll;
    uint32_t m_h_disconnect_dll;
    int32_t m_width;
    int32_t m_height;
    int32_t m_bpp;
    int32_t m_bDebugLog;
    uint8_t m_bSizeChanged;
    uint8_t m_bNamesChanged;
    uint8_t m_pad554[2];
};

// The whole shared section as one object.
struct SharedSection {
    CKestruneDll dll;
    CCatcherSharedFrame frame;
};

// The blocks every part of the agent works on: the mapped section once it is mapped, else a
// process-private zeroed section, so that they are never null.
extern CKestruneDll* sg_Dll;
extern CCatcherSharedFrame* sg_SharedFrame;
// Points both at section (null: back to the private one).
void useSharedSection(SharedSection* section);

namespace ludocap {
inline constexpr const char* kSectionName = "ludocap-section";
class SharedMapping;
} // namespace ludocap

// Bounded text copy into a fixed field: at most size - 1 bytes, always terminated.
void copyFieldText(char* field, std::size_t size, const char* text);
// A text field read from shared memory: its length up to the first NUL within size.
std::size_t fieldTextLength(const char* field, std::size_t size);

#define LUDOCAP_PIN(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "::" #field " must sit at byte " #offset)
LUDOCAP_PIN(HotKey, name, 0);
LUDOCAP_PIN(HotKey, virtualKey, 100);
LUDOCAP_PIN(HotKey, modifiers, 104);
static_assert(sizeof(HotKey) == 108);
LUDOCAP_PIN(CKestruneDll, m_layoutVersion, 0);
LUDOCAP_PIN(CKestruneDll, m_masterWindow, 4);
LUDOCAP_PIN(CKestruneDll, m_bClosing, 8);
LUDOCAP_PIN(CKestruneDll, m_hHookCBT, 12);
LUDOCAP_PIN(CKestruneDll, m_bGameMode, 16);
LUDOCAP_PIN(CKestruneDll, m_hHookKeyboard, 20);
LUDOCAP_PIN(CKestruneDll, m_modifiers, 24);
LUDOCAP_PIN(CKestruneDll, m_reserved28, 28);
LUDOCAP_PIN(CKestruneDll, m_attachCount, 32);
LUDOCAP_PIN(CKestruneDll, m_bRecordStart, 36);
LUDOCAP_PIN(CKestruneDll, m_bRecordStop, 37);
LUDOCAP_PIN(CKestruneDll, m_bPause, 38);
LUDOCAP_PIN(CKestruneDll, m_bResume, 39);
LUDOCAP_PIN(CKestruneDll, m_hookOffsets, 40);
LUDOCAP_PIN(CKestruneDll, m_reserved96, 96);
LUDOCAP_PIN(CKestruneDll, m_indicatorPosition, 100);
LUDOCAP_PIN(CKestruneDll, m_bShowHookedProcess, 104);
LUDOCAP_PIN(CKestruneDll, m_bHudVisible, 105);
LUDOCAP_PIN(CKestruneDll, m_bLudolinkEnable, 106);
LUDOCAP_PIN(CKestruneDll, m_bLudolinkThread, 107);
LUDOCAP_PIN(CKestruneDll, m_bFpsControl, 108);
LUDOCAP_PIN(CKestruneDll, m_framePeriod, 112);
LUDOCAP_PIN(CKestruneDll, m_bGpuResize, 116);
LUDOCAP_PIN(CKestruneDll, m_textColor, 120);
LUDOCAP_PIN(CKestruneDll, m_recordStateColor, 124);
LUDOCAP_PIN(CKestruneDll, m_textColorCode, 128);
LUDOCAP_PIN(CKestruneDll, m_bcastWidth, 132);
LUDOCAP_PIN(CKestruneDll, m_bcastHeight, 136);
LUDOCAP_PIN(CKestruneDll, m_logDirectory, 140);
LUDOCAP_PIN(CKestruneDll, m_bpp, 652);
LUDOCAP_PIN(CKestruneDll, m_hookedProcessId, 656);
LUDOCAP_PIN(CKestruneDll, m_bRecordStateView, 660);
LUDOCAP_PIN(CKestruneDll, m_bSwitchHudMode, 661);
LUDOCAP_PIN(CKestruneDll, m_bInteractiveMode, 662);
LUDOCAP_PIN(CKestruneDll, m_bAllowAllInteractive, 663);
LUDOCAP_PIN(CKestruneDll, m_bKeyboardFocus, 664);
LUDOCAP_PIN(CKestruneDll, m_keyboardCaptureControl, 668);
LUDOCAP_PIN(CKestruneDll, m_bTwitterStatus, 672);
LUDOCAP_PIN(CKestruneDll, m_hotKeys, 676);
static_assert(sizeof(CKestruneDll) == 1648);
LUDOCAP_PIN(CCatcherSharedFrame, m_bufferIndex, 0);
LUDOCAP_PIN(CCatcherSharedFrame, m_nameA, 1);
LUDOCAP_PIN(CCatcherSharedFrame, m_nameB, 251);
LUDOCAP_PIN(CCatcherSharedFrame, m_dwProcessId, 504);
LUDOCAP_PIN(CCatcherSharedFrame, m_hWnd, 508);
LUDOCAP_PIN(CCatcherSharedFrame, m_hGameReady, 512);
LUDOCAP_PIN(CCatcherSharedFrame, m_hSendReady, 516);
LUDOCAP_PIN(CCatcherSharedFrame, m_hStudioGameHooked, 520);
LUDOCAP_PIN(CCatcherSharedFrame, m_hAgentGameHooked, 524);
LUDOCAP_PIN(CCatcherSharedFrame, m_hConnectDll, 528);
LUDOCAP_PIN(CCatcherSharedFrame, m_h_disconnect_dll, 532);
LUDOCAP_PIN(CCatcherSharedFrame, m_width, 536);
LUDOCAP_PIN(CCatcherSharedFrame, m_height, 540);
LUDOCAP_PIN(CCatcherSharedFrame, m_bpp, 544);
LUDOCAP_PIN(CCatcherSharedFrame, m_bDebugLog, 548);
LUDOCAP_PIN(CCatcherSharedFrame, m_bSizeChanged, 552);
LUDOCAP_PIN(CCatcherSharedFrame, m_bNamesChanged, 553);
static_assert(sizeof(CCatcherSharedFrame) == 556);
LUDOCAP_PIN(SharedSection, frame, 1648);
static_assert(sizeof(SharedSection) == 2204);
// Plain bytes: a copy is the whole block, padding included.
static_assert(std::is_trivially_copyable_v<SharedSection>);
#undef LUDOCAP_PIN
