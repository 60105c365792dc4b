#pragma once
// The preview stage of the processor chain, between colour correction and the constant-rate
// stage. On the chain's thread it copies every picture (in 0) while a preview view is on screen
// (a YUV picture's copy is its RGB32 form) and, while a player is open, every audio frame (in 1), burns the debug text lines into the picture and passes the packets
// themselves on at once; its own thread paces the copies out to the broadcast window by their
// time stamps (PreviewCmd, target 2), with the sound played along on the default output when
// audio preview is on. It can also measure the delay between picture and sound with a
// flash-and-click test signal.
#include "core/CommandTarget.h"
#include "os/Mutex.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AudioPreviewSetCmd;
class DisplayDebugInfoCmd;
class DisplayTextCmd;

class AudioFrame;
class AudioPlayBase;
class PacketMemoryAllocator;
class VideoFrame;
class WaitableTimer;
namespace settings {
class QuorvanSettings;
}

// One debug line burnt into the preview picture.
struct DisplayTextLine {
    QString text;
    std::uint32_t textColour = 0;       // 0xAARRGGBB
    std::uint32_t backgroundColour = 0; // 0xAARRGGBB
};

class PreviewCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Preview;
    static constexpr int kPreviewTarget = 2;        // the PreviewCmd number the bar draws
    static constexpr int kTextLineCount = 10;
    static constexpr int kPictureLimit = 10;        // queued pictures without sound
    static constexpr int kPictureKeptWithoutSound = 8;
    static constexpr int kPictureAndSoundLimit = 20;
    static constexpr int kPictureAndSoundKept = 15;
    static constexpr double kSoundLeadMs = 200.0;
    static constexpr double kToleranceMs = 20.0;
    static constexpr double kIdleWaitMs = 100.0;
    // The longest a picture is held on screen: a gap in the time stamps (a source that was
    // lost, a jump) must not stall the preview or its thread's exit.
    static constexpr double kLongestWaitMs = 1000.0;
    static constexpr int kBlackWidth = 320;
    static constexpr int kBlackHeight = 240;

    struct Seams {
        std::function<double()> now;                  // ms; elapsedMs when empty
        std::function<void(double ms)> armTimer;      // the pacing timer; a WaitableTimer when empty
        std::function<void()> waitTimer;
        std::function<void(Command&)> execute;        // through the root (executeAtPipelineRoot when empty)
        std::function<void(Command*)> post;           // to the GUI thread (CommandTarget::post when empty)
        std::function<AudioPlayBase*()> makePlayer;   // createAudioPlayer when empty
        std::function<settings::QuorvanSettings*()> settings;  // pipelineSettings when empty
        std::function<PacketMemoryAllocator*()> allocator;     // pipelineAllocator when empty
        // A preview view is on screen (the environment's answer when empty, shown without one).
        std::function<bool()> previewShown;
    };

    PreviewCommander(CommandTarget* parent, const std::string& name, Seams seams = {});
    ~PreviewCommander() override;

    void initialize() override;

    struct Handled;
    void on(const DisplayTextCmd& text);
    void on(const DisplayDebugInfoCmd& c);
    void on(const AudioPreviewSetCmd& c);

    // The stage never takes packets from its input queues.
    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;
    int threadLoop() override;

    // The chain's work, on the sending thread; the packet is passed on (or freed) here and
    // never queued.
    bool beforeEnqueue(Packet* packet, int inPin) override;

    // One pass of the worker while the stage is active: a pacing step (with sound when a
    // player is open) and the player adjustment. The worker calls it; tests call it directly.
    void runStep();

    // The frame-information line of a picture at time ms with the given tag, against the
    // previous picture's time.
    static QString frameInfoText(int tag, double timeMs, double previousMs);

    bool active() const { return m_active.load(); }
    bool hasPlayer() const { return m_hasPlayer.load(); }
    int trimmedCount() const { return m_trimmed.load(); }
    double carriedTime() const { return m_carried.load(); }
    int queuedPictures();
    int queuedSounds();
    std::vector<DisplayTextLine> textLines();

private:
    void pictureStep();
    void pictureAndSoundStep();
    void adjustPlayer();
    // Shows P (PreviewCmd through the root), frees it, waits out the timer and carries the error.
    void showPaced(VideoFrame* picture, double waitMs, double t0);
    void idleWait();
    void openPlayerLocked();
    void closePlayerLocked();
    // False when no memory could be had for the copy.
    bool copyPicture(VideoFrame* frame);
    void copySound(const AudioFrame* frame);
    void burnText(VideoFrame* frame);
    void syncTest(const Packet* packet);
    void clearQueues();

    double now() const;
    void armTimer(double ms);
    void waitTimer();
    void execute(Command& command);
    settings::QuorvanSettings* settingsRoot() const;
    PacketMemoryAllocator* allocator() const;
    bool previewShown() const;

    Seams m_seams;
    std::unique_ptr<WaitableTimer> m_timer;
    std::atomic<bool> m_active{false};

    Mutex m_textLock; // guards m_lines
    std::vector<DisplayTextLine> m_lines;

    std::unique_ptr<PacketQueue> m_pictures; // copies, owned
    std::unique_ptr<PacketQueue> m_sounds;   // copies, owned

    std::atomic<bool> m_debugText{false};
    std::atomic<bool> m_syncTest{false};
    std::atomic<bool> m_audioPreview{false};
    std::atomic<int> m_trimmed{0};

    // Chain thread only.
    double m_previousTime = -1.0;
    double m_lastClick = 0.0;
    double m_lastFlash = 0.0;

    // Written by the worker's steps, reset by the Start.
    std::atomic<double> m_carried{0.0};

    // The player is made, used and deleted under m_playerLock: the worker holds it through the
    // part of a step that feeds the player, the markers when they open or close it, so the Stop
    // never deletes a player under a running step.
    Mutex m_playerLock;
    std::unique_ptr<AudioPlayBase> m_player;
    std::atomic<bool> m_hasPlayer{false};
    // Set when the player could not be opened: no new try before the next start or switch-on.
    std::atomic<bool> m_openFailed{false};
    int m_channels = 0;
    int m_sampleRate = 0;
};
