#pragma once
// The studio's end of the frame handoff: asks the hooked game for its picture at every tick,
// copies it out of the game's sealed frame file and keeps it back one tick, so the pictures leave in
// step; a tick without a new picture repeats the held one, or a black picture before the first.
#include "ludocap/core/SharedObjects.h"

#include <functional>

class PacketMemoryAllocator;
class VideoFrame;

class GameFrameIntake {
public:
    static constexpr int kSourceId = 31;
    static constexpr unsigned kGameReadyWaitMs = 1000;
    static constexpr double kEmptyLogIntervalMs = 5000.0;
    // The black picture before the first game picture: 320 × 240 RGB32, 307200 bytes.
    static constexpr int kBlackWidth = 320;
    static constexpr int kBlackHeight = 240;
    // No game picture is believed larger than this on either side.
    static constexpr int kMaxSide = 16384;

    struct Setup {
        PacketMemoryAllocator* allocator = nullptr;
        std::function<double()> now; // ms
    };
    explicit GameFrameIntake(Setup setup);
    ~GameFrameIntake();

    // Creates the four events and asks the agent to record.
    void start(bool showHud, bool gpuResizer);
    // Asks the agent to stop, closes the events and clears the frame block; returns the held
    // frame (the caller sends it on) or null.
    VideoFrame* stop();
    bool recording() const { return m_recording; }

    // True (once per signal) when the agent told that the game went away.
    bool gameClosed();
    // The frame this tick sends: the previous new picture, a repeat of it, or a black one.
    VideoFrame* tick();
    // One pull from the agent: a new picture, or null.
    VideoFrame* getFrame();
    // The agent's disconnect event as the intake holds it (the watchdog's release signals it).
    ludocap::NamedEvent& disconnectEvent() { return m_disconnect; }
    int emptyCount() const { return m_emptyCount; }

private:
    // Opens the frame file A or B that the block names, among the hooked game's descriptors.
    bool openFrameFile(ludocap::SharedMapping& mapping, bool useB);
    VideoFrame* blackFrame();
    VideoFrame* copyOfHeld();
    void logEmpty(const char* format);
    double now() const;

    Setup m_setup;
    ludocap::NamedEvent m_sendReady, m_gameReady, m_connect, m_disconnect;
    ludocap::SharedMapping m_mappingA, m_mappingB;
    bool m_recording = false;
    int m_frameWidth = 0, m_frameHeight = 0;
    VideoFrame* m_held = nullptr;
    int m_emptyCount = 0;
    double m_lastEmptyLog = 0;
    int m_frameCounter = 0;
    bool m_undersizedLogged = false;
    bool m_refusedLogged = false;
};
