#pragma once
// The studio's end of the frame handoff: asks the hooked game for its picture at every tick,
// copies it out of the game's sealed frame file and keeps it back one tick, so the pictures leave in
// step; a tick without a new picture repeats the held one, or a black picture before the first.
// The block's size fields are the game's word only: they are read anew with every picture, after
// the game's answer, and a picture they do not describe exactly (its file's size) is refused for
// that pull alone. Fields all zero are the agent's word that it has no picture there yet.
// A game that does not answer in time, or holds an event it shares with the studio, keeps its last
// picture on air and costs no later tick a wait; one silent for kStallNoticeMs has stalled: the
// lost-source picture airs in its place until it answers, and the stall and its end are told.
#include "core/PictureSourceWatch.h"
#include "ludocap/core/SharedObjects.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class PacketMemoryAllocator;
class VideoFrame;

class GameFrameIntake {
public:
    static constexpr int kSourceId = 31;
    static constexpr unsigned kGameReadyWaitMs = 1000;
    static constexpr double kEmptyLogIntervalMs = 5000.0;
    // A game that delivered and then gives no answer for this long has stalled.
    static constexpr double kStallNoticeMs = 3000.0;
    // The black picture before the first game picture: 320 × 240 RGB32, 307200 bytes.
    static constexpr int kBlackWidth = 320;
    static constexpr int kBlackHeight = 240;
    // The lost-source picture a stalled game airs as: 320 × 240 RGB24.
    static constexpr int kLostSignalWidth = 320;
    static constexpr int kLostSignalHeight = 240;
    // No game picture is believed larger than this on either side.
    static constexpr int kMaxSide = 16384;

    // Why a pull's picture was refused: the log names each, once per change of the reason or of
    // what the block said (kRefusalTexts), good pictures between them or not.
    enum class Refusal {
        None,
        Geometry, // a pixel size out of bounds, or a side not positive or past kMaxSide
        FileSize, // the picture the fields describe is not the frame file's size
        NoMemory, // no room for the copy
    };
    struct Refused {
        Refusal why = Refusal::None;
        int width = 0, height = 0, bpp = 0;
        std::size_t fileBytes = 0;
        bool operator==(const Refused&) const = default;
    };

    struct Setup {
        PacketMemoryAllocator* allocator = nullptr;
        std::function<double()> now; // ms
        // Told once a capture, at the first picture refused: the game's picture cannot be read.
        std::function<void()> pictureUnreadable;
        // A game that had delivered stopped answering (true), or answers again (false); on the
        // thread of the ticks.
        std::function<void(bool stalled)> onStall;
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
    // One pull from the agent: a new picture, or null. Waits at most kGameReadyWaitMs, and
    // only when no earlier request is still unanswered.
    VideoFrame* getFrame();
    // The agent's disconnect event as the intake holds it (the watchdog's release signals it).
    ludocap::NamedEvent& disconnectEvent() { return m_disconnect; }
    int emptyCount() const { return m_emptyCount; }
    // The last refusal since the last picture read (Refusal::None after a good one).
    const Refused& lastRefused() const { return m_refused; }
    // Whether the game gives new pictures while it is recorded (a repeat, the lost-source
    // picture or the black one is none).
    const PictureSourceWatch& pictureWatch() const { return m_watch; }

private:
    // True when the agent named new frame files: the views of the old ones are closed.
    bool takeNewNames();
    // Opens the frame file A or B that the block names, among the hooked game's descriptors.
    bool openFrameFile(ludocap::SharedMapping& mapping, bool useB);
    // True when the agent answered the request, made now or left by an earlier pull; tells a
    // stall and its end.
    bool awaitAnswer();
    bool askAgent();
    void noteStall(bool stalled);
    VideoFrame* blackFrame();
    VideoFrame* lostSignalFrame();
    VideoFrame* copyOfHeld();
    void logEmpty(const char* format);
    // Logs the refusal when it differs from the last logged, tells the user once; answers null.
    VideoFrame* refuse(const Refused& refused);
    double now() const;

    Setup m_setup;
    ludocap::NamedEvent m_sendReady, m_gameReady, m_connect, m_disconnect;
    ludocap::SharedMapping m_mappingA, m_mappingB;
    bool m_recording = false;
    VideoFrame* m_held = nullptr;
    std::vector<uint8_t> m_lostSignal; // made at the first stall
    int m_emptyCount = 0;
    double m_lastEmptyLog = 0;
    int m_frameCounter = 0;
    bool m_refusedLogged = false;
    Refused m_refused;
    Refused m_logged; // the last refusal the log told of
    bool m_toldUnreadable = false;
    bool m_asked = false;    // a request the agent has not answered yet
    double m_askedAt = 0;    // when it was made
    bool m_answered = false; // the agent answered once in this capture
    bool m_stalled = false;  // told as stalled
    double m_silentSince = -1; // when the agent last stopped answering, or -1
    PictureSourceWatch m_watch;
};
