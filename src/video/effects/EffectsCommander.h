#pragma once
// The stage of the processing chain that makes the broadcast picture from the capture source
// and the cameras according to the broadcasting mode (0 capture only, 1 camera only, 2 2D mix,
// 4 3D mix). A single source at rest passes through untouched, in its own format; otherwise frames
// wait in one queue per source and each tick of the frame grabber composes one 32-bit picture
// through a render back end (planar 4:2:0 sources are turned into RGB as they are drawn). The back
// end is made at the first picture to compose and let go when the show passes one source through
// again. The stage also starts the sources that a mode needs.
#include "core/BroadcastCodes.h"
#include "core/Command.h"
#include "core/CommandTarget.h"
#include "video/effects/DropLogPacer.h"
#include "video/effects/EffectQueue.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ApplyVideoSettingsCmd;
class BroadcastingModeCmd;

class GlEffectAnimation;
class PacketMemoryAllocator;
class RenderBase;
class RenderEffect;
class VideoFrame;
namespace settings {
class QuorvanSettings;
}

class EffectsCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Effects;
    static constexpr int kQueues = 4; // 0 the capture source, 1 to 3 the cameras
    static constexpr int kMemoryBudget = 104857600;
    static constexpr int kMaxComposedPerCall = 10;
    // The mode before the first BroadcastingModeCmd: no layout, no source started.
    static constexpr BroadcastingMode kNoMode = static_cast<BroadcastingMode>(-1);

    // The seams the stage is built with: what it takes from the program around it, read at
    // each use.
    struct Seams {
        std::function<settings::QuorvanSettings*()> settings; // null answer: defaults, nothing saved
        std::function<PacketMemoryAllocator*()> allocator;    // null answer: plain buffers
    };

    // Pictures and markers come in on any pin (the chain uses PicturesIn) and leave on MixOut.
    enum Pin : int { MixOut = 0, PicturesIn = 1 };

    EffectsCommander(CommandTarget* parent, const std::string& name, Seams parts);
    ~EffectsCommander() override;

    void initialize() override;
    // ApplyVideoSettingsCmd (the size used from the next start on) and BroadcastingModeCmd;
    // nothing is passed on.

    struct Handled;
    void on(const ApplyVideoSettingsCmd& c);
    void on(const BroadcastingModeCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    // Markers arrive on in 1 and leave on out 0 with the pictures.
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    // The renderer codes to try in order; slot 0 holds the preferred code when it is allowed,
    // else 0 (nothing to try). dx10Usable: Direct3D 10 may be tried at all.
    static std::vector<int> rendererCandidates(int preferred, bool dx10CrashFlag, bool openGlCrashFlag, bool dx10Usable);
    // The candidates of this platform, where Direct3D 10 is a simulation drawn on the processor:
    // it is tried only when it is the preferred code (the user picked it).
    static std::vector<int> platformRendererCandidates(int preferred, bool dx10CrashFlag, bool openGlCrashFlag);
    // Frames per source queue that the memory budget allows at the output size (10 to 150).
    static int queueLimitFor(int width, int height);

    // State for tests and the debug view (read on the stage's thread).
    // kNoMode until a mode is asked for (and the stage has started with it).
    BroadcastingMode mode() const { return m_mode; }
    BroadcastingMode requestedMode() const { return m_requestedMode.load(); }
    int queueLimit() const { return m_queueLimit; }
    int droppedTotal() const { return m_droppedTotal; }
    std::size_t queueSize(int queue) const { return m_queues[static_cast<std::size_t>(queue)].size(); }
    std::size_t tickQueueSize() const { return m_ticks.size(); }
    bool sourcesStarted() const { return m_sourcesStarted; }
    bool hasRenderer() const { return m_renderer != nullptr; }
    const GlEffectAnimation* animation() const { return m_animation; }
    double dropLogInterval() const { return m_dropLog.interval(); }

private:
    settings::QuorvanSettings* settingsRoot() const;
    void execute(Command& command);
    void applyMode();
    void finishTransition();
    void setActive(bool capture, bool cameras);
    void createAnimation(double time);
    void retarget(BroadcastingMode mode);
    EffectEntry entryFor(Packet* packet, int queue) const;
    void onVideoFrame(VideoFrame* frame);
    void onSync(Packet* sync);
    void compose();
    void clearQueues();
    void resetReadback();
    void releaseRenderer();

    void chooseRenderer();
    void initGuardedRender(int code);
    void initPlainRender(int code);
    // Initialize at the output size; a back end that fails or throws is deleted.
    void startRenderer(const char* label);
    void setUpBackground();
    void safeRenderOneFrame(uint8_t* frame);
    void drawScene(uint8_t* frame);
    void upload(int surface, const VideoFrame& frame);
    void setCrashFlag(bool dx10, bool on);

    Seams m_parts;
    // Guards the fields below between the thread of the commands and the chain's thread.
    Mutex m_stateMutex;
    std::atomic<BroadcastingMode> m_requestedMode{kNoMode};
    std::atomic<uint64_t> m_configuredSize{0}; // from the settings or ApplyVideoSettingsCmd
    BroadcastingMode m_mode = kNoMode;
    BroadcastingMode m_previousMode = kNoMode;
    bool m_transitionPending = false;
    bool m_transitionDone = false;
    bool m_firstStart = true;
    bool m_sourcesStarted = false;
    bool m_safeRenderNext = true;
    // The renderer was chosen for the current need (made, or no back end would start); cleared
    // when the show stops drawing.
    bool m_rendererChosen = false;
    // Time and tag of the last composed tick, for a back end that delivers one picture late.
    double m_previousComposedTime = 0.0;
    int m_previousComposedTag = 0;
    GlEffectAnimation* m_animation = nullptr; // owned
    double m_lastSyncTime = 0.0;
    RenderEffect* m_effect = nullptr; // owned
    RenderBase* m_renderer = nullptr; // owned
    int m_width = 0;
    int m_height = 0;
    int m_cameraCount = 1;
    int m_droppedTotal = 0;
    DropLogPacer m_dropLog;
    int m_queueLimit = 100;
    std::array<EffectQueue, kQueues> m_queues;
    EffectQueue m_ticks;
    std::array<bool, kQueues> m_active{};
    std::array<bool, kQueues> m_firstFrame{true, true, true, true};
    std::vector<uint8_t> m_uploadRgb; // a planar picture as RGB32 on its way to a surface

    // The source commands, made once: start camera, capture, both; stop camera, capture.
    std::unique_ptr<Command> m_startCamera;
    std::unique_ptr<Command> m_startCapture;
    std::unique_ptr<Command> m_startBoth;
    std::unique_ptr<Command> m_stopCamera;
    std::unique_ptr<Command> m_stopCapture;
};
