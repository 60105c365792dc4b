#pragma once
// The base of every graphics back end: the per-frame driver that each presentation runs
// before the game's own (record requests, pacing, frame-rate and CPU meters, the frame
// handoff), the placement of the indicator and HUD panels, and the module wrapper.
#include "ludocap/agent/ChannelIntake.h"
#include "ludocap/core/SharedFrameBuffer.h"

#include <cstdint>
#include <string>

// The module of a graphics library, found among the libraries the process already loaded.
class CDllFile {
public:
    CDllFile() = default;
    CDllFile(void* module, bool owns) : m_module(module), m_owns(owns) {}
    virtual ~CDllFile();
    CDllFile(const CDllFile&) = delete;
    CDllFile& operator=(const CDllFile&) = delete;

    virtual void FreeDll();
    // True when the library is loaded in this process (never loads it).
    virtual bool FindDll(const char* name);
    bool IsValidDll() const { return m_module != nullptr; }
    void* get_DllHandle() const { return m_module; }

protected:
    void* m_module = nullptr;
    bool m_owns = true;
};

// Frame rate over the last second, on the monotonic clock.
class FpsCounter {
public:
    bool IsRunning() const { return m_start != -1.0; }
    void Stop() { m_start = -1.0; }
    void Start();
    void Restart();
    double GetElapsedSeconds() const;
    float ComputeFps();
    // Counts a frame; once more than a second has passed, computes the rate and restarts.
    void countFrame();
    float frameRate() const { return m_fps; }
    static double now();

private:
    double m_start = -1.0;
    double m_last = -1.0;
    float m_fps = 0.0f;
    int m_frames = 0;
};

// Share of processor time not idle, from /proc/stat, recomputed at most once a second.
class CpuUsageMeter {
public:
    // The system's idle, kernel (idle included) and user times in ms; false when unreadable.
    using ReadTimes = bool (*)(double& idle, double& kernel, double& user);
    // The clock of the samples, in ms.
    using Clock = double (*)();
    // /proc/stat and the monotonic clock.
    static bool systemTimes(double& idle, double& kernel, double& user);
    static double monotonicMs();

    explicit CpuUsageMeter(ReadTimes readTimes = &systemTimes, Clock clock = &monotonicMs)
        : m_readTimes(readTimes), m_clock(clock)
    {
    }
    // Called every frame: the times are read at most once a second (the first call reads).
    void Update();
    // One sample: idle, kernel (idle included) and user time, and the sample's time, all in ms.
    void Update(double idle, double kernel, double user, double nowMs);
    double GetPercent() const { return m_percent; }

private:
    ReadTimes m_readTimes;
    Clock m_clock;
    double m_idle = 0, m_user = 0, m_kernel = 0;
    double m_lastSample = -1.0;
    double m_lastRead = -1.0;
    double m_firstSample = -1.0;
    double m_percent = 0.0;
};

struct FrameSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct Point {
    float x = 0;
    float y = 0;
};

// Where the indicator and the three HUD panels go for each position code.
struct HudPlacement {
    Point indicator;
    Point hudPanel;
    Point smallPanel;
    Point chatPanel;
};

// The HUD pictures whose sizes the placement uses.
struct ImageSize {
    int w;
    int h;
};
inline constexpr ImageSize kHudPanelImage {279, 224};   // A
inline constexpr ImageSize kPanelBelowImage {280, 180}; // B
inline constexpr ImageSize kSmallPanelImage {227, 76};  // C
inline constexpr ImageSize kChatPanelImage {287, 473};  // D

// The placement table for a W × H frame; false for codes above 8 (nothing changes).
bool placeForCode(int code, int W, int H, HudPlacement& out);
// The left edge of a label w pixels wide beside the 22-pixel indicator icon whose left edge is
// iconX: centred under it for the centre codes, ending at its right edge on the right-hand
// side (only when the label is at least as wide as the icon), else at the icon's edge.
int indicatorLabelX(int code, int iconX, int w);

struct LulkMessage;
class GuiManager;

class CKestruneGraphX : public CDllFile {
public:
    CKestruneGraphX();
    ~CKestruneGraphX() override;

    // The 33 slots, in their order.
    void FreeDll() override;                                                    // 0
    bool FindDll(const char* name) override;                                    // 1
    virtual long GetFrame(ludocap::SharedFrameBuffer& buffer, int flags) = 0;   // 2
    virtual long GetFrameRing(ludocap::SharedFrameBuffer& buffer, int flags) = 0; // 3
    virtual void CheckHookInfo() {}                                             // 4
    virtual void RecordStart();                                                 // 5
    virtual bool HookFunctions();                                               // 6
    virtual void UnhookFunctions();                                             // 7
    virtual uint32_t GetFrameInfo(FrameSize& size) = 0;                         // 8
    virtual bool InitFonts() { return false; }                                  // 9
    virtual bool ReleaseFonts() { return false; }                               // 10
    virtual void RenderOverlay();                                               // 11
    virtual long DrawIndicator(int) { return 0; }                               // 12
    virtual long DrawHUD(int) { return 0; }                                     // 13
    virtual bool OnNewChatMessage(LulkMessage* message);                        // 14
    virtual bool OnNewTwitterMessage(LulkMessage* message);                     // 15
    virtual bool OnChannelName(LulkMessage* message);                           // 16
    virtual bool OnWarningCode(LulkMessage* message);                           // 17
    virtual void OnStatusMessage(LulkMessage* message, bool hudVisible);        // 18
    virtual void UpdateIconPositions(int code);                                 // 19
    virtual void PlaceIndicatorIcon(int code);                                  // 20
    virtual void PlaceHudIcon(int code);                                        // 21
    virtual Point GetIndicatorTextPos(const char*, void*, int) { return {}; }  // 22
    virtual void UpdateIndicatorPosition();                                     // 23
    virtual int CountLines(const char*, int, int, int, int, int, int) { return 0; } // 24
    virtual bool Reserved25() { return false; }                                 // 25
    virtual bool Reserved26() { return false; }                                 // 26
    virtual void InitCaps() = 0;                                                // 27
    virtual void ShowStatusPanel(bool) {}                                       // 28
    virtual void UpdateHotKeyPanel() {}                                         // 29
    virtual const char* GetDllName() const = 0;                                 // 30
    virtual long AttachGraphXMode(bool force);                                  // 31
    virtual GuiManager* GetGuiManager() { return nullptr; }                     // 32

    // After a position change, in every back end: position code 8 shows no HUD, so interactive
    // mode (and with it the keyboard hook's, or in GLX games the X event hooks', hold on the
    // game's keys) is suspended there and comes back at the next other position, for a game that
    // allows it.
    void UpdateInteractiveForIconPosition();
    bool interactiveSuspended() const { return m_interactiveSuspended; }

    // The per-frame driver, run by every presentation before the game's own.
    void PresentFrameBegin();
    // Before a device is reset or dropped.
    void Reset();
    void RecordStop();
    void DeliverFrame();

    bool isRecording() const { return m_recording; }
    bool isPaused() const { return m_paused; }
    bool isHooked() const { return m_hooked; }
    bool frameInfoReady() const { return m_frameInfoReady; }
    void clearFrameInfoReady() { m_frameInfoReady = false; }
    bool firstFrame() const { return m_firstFrame; }
    int deliveryCount() const { return m_deliveryCount; }
    const HudPlacement& placement() const { return m_placement; }
    const FpsCounter& fps() const { return m_fpsCounter; }
    bool pacingTimerArmed() const { return m_pacingArmed; }
    const ludocap::ChannelIntake& channel() const { return m_channel; }
    ludocap::ChannelIntake& channel() { return m_channel; }
    bool broadcastStopwatchRunning() const { return m_stopwatchRunning; }
    int hudMode() const { return m_hudMode; }
    const FpsCounter& broadcastStopwatch() const { return m_broadcastStopwatch; }
    double cpuPercent() const { return m_cpu.GetPercent(); }
    ludocap::SharedFrameBuffer& frameBufferA() { return m_bufferA; }
    ludocap::SharedFrameBuffer& frameBufferB() { return m_bufferB; }
    // The longest a paced frame waits for its turn, whatever the period says.
    static constexpr int kMaxPacingWaitMs = 250;

protected:
    // Where a label of textWidth pixels starts beside the indicator icon for the remembered
    // position code: centred under the icon at the middle positions, its right end under the
    // icon's on the right side (a label narrower than the icon starts with it), the icon's own
    // place at code 8; rows lies 27 pixels (the icon and 5 more) below the icon, rowStep +1 or
    // -1 as the API's y grows downwards or upwards.
    Point indicatorTextPos(int textWidth, int rowStep) const;
    // GetIndicatorTextPos of a back end whose text renderer measures text in font at size
    // (GetTextWidth): (0, 0) while the position code names no position (outside 0 to 8: no
    // studio stores another, "not placed yet" included), else indicatorTextPos of the text's
    // width.
    template <class Text> Point indicatorLabelPos(Text& renderer, const char* text, int font, int size, int rowStep) const
    {
        if (m_positionCode < IconTopLeft || m_positionCode > IconTopLeftNoInteractive)
            return {};
        const int w = m_positionCode == IconTopLeftNoInteractive ? 0 : static_cast<int>(renderer.GetTextWidth(text, font, size));
        return indicatorTextPos(w, rowStep);
    }

    bool m_implantsPlanted = false;
    bool m_recording = false;
    bool m_paused = false;
    bool m_hooked = false;
    bool m_frameInfoReady = false;
    bool m_firstFrame = true;
    bool m_greeted = false; // the first frame's messages are posted
    bool m_toldUnreadable = false; // the studio was told the frames cannot be read
    // Why the last GetFrameInfo found no frame to read, in words the studio shows the user; a
    // back end sets it where it knows better.
    const char* m_frameFailure = "its frames cannot be read";
    bool m_rememberedHudVisible = false;
    int m_deliveryCount = 0;
    int m_positionCode = IconNotPlaced;
    HudPlacement m_placement;
    FpsCounter m_fpsCounter;
    FpsCounter m_broadcastStopwatch;
    CpuUsageMeter m_cpu;
    ludocap::SharedFrameBuffer m_bufferA;
    ludocap::SharedFrameBuffer m_bufferB;
    int m_pacingTimer = -1;
    bool m_pacingArmed = false;
    ludocap::ChannelIntake m_channel;
    bool m_stopwatchRunning = false;
    bool m_replaceIcons = false;
    int m_textColourCode = -1;
    int m_hudMode = 2; // 0 chat, 1 Twitter, 2 hot keys
    bool m_interactiveSuspended = false; // position code 8 switched interactive mode off
    long m_hudDrawFailure = 0;           // the last frame's failed answers of the two draws (0: none)
    long m_indicatorDrawFailure = 0;

private:
    void createMappings(const FrameSize& size);
    void pace();
};

// The back ends in the order of KESTRUNE_GRAPHX_TYPE; a back end not built here stays null.
enum KESTRUNE_GRAPHX_TYPE : int {
    GRAPHX_OPENGL = 0,
    GRAPHX_DX8 = 1,
    GRAPHX_DX9 = 2,
    GRAPHX_DX10 = 3,
    GRAPHX_DX11 = 4,
    GRAPHX_NONE = 5,
};
void registerBackEnd(KESTRUNE_GRAPHX_TYPE type, CKestruneGraphX* backEnd);
CKestruneGraphX* backEnd(KESTRUNE_GRAPHX_TYPE type);
