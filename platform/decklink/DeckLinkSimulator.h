#pragma once
// The simulated DeckLink driver behind DeckLinkAPI.h: boards that a test (or the program's
// start-up) plugs in, unplugs and breaks at run time. A streaming board delivers a moving test
// picture (the bars and frame counter of the built-in test camera) in the enabled display mode
// and pixel format, with a right-eye picture in dual-stream 3D, and a tone on each enabled audio
// channel (channel c at amplitude 1000 x (c + 1)), on its own clock thread or, with the manual
// clock, on the thread that calls deliver(). Every call of the interface can be made to fail on
// demand: a board answers an injected result for a named step ("EnableVideoInput",
// "QueryInterface:IDeckLinkInput", ...) once or a given number of times.
#include "platform/decklink/DeckLinkAPI.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace decklink_sim {

struct BoardSpec {
    std::string modelName = "DeckLink Test Board";
    // Supported video input connections (bits).
    std::int64_t videoConnections = bmdVideoConnectionSDI | bmdVideoConnectionHDMI;
    // Audio connections the configuration accepts; the embedded one only with a digital input.
    std::vector<BMDAudioConnection> audioConnections = {bmdAudioConnectionEmbedded, bmdAudioConnectionAESEBU,
                                                       bmdAudioConnectionAnalog};
    // Display modes the input supports; empty = every mode the driver knows.
    std::vector<BMDDisplayMode> modes;
    // Modes that also support dual-stream 3D.
    std::vector<BMDDisplayMode> modes3D;
    std::vector<BMDPixelFormat> pixelFormats = {bmdFormat8BitYUV, bmdFormat10BitYUV, bmdFormat8BitARGB,
                                                bmdFormat8BitBGRA, bmdFormat10BitRGB};
    // The most audio channels EnableAudioInput accepts (2, 8 or 16; 0 = none).
    int maxAudioChannels = 16;
    bool hasConfiguration = true;
    bool hasAttributes = true;
    bool hasInput = true;
    // Stream time of the first frame, in frames of the enabled mode.
    std::int64_t firstFrame = 0;
};

class SimBoard;

// The test's handle on one board; keeps the board object alive.
class Board {
public:
    explicit Board(SimBoard* board);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    IDeckLink* deckLink() const;
    // Every later call fails (E_FAIL) and no frame arrives, until mended.
    void setBroken(bool broken);
    void injectFault(const std::string& step, HRESULT result, int count = 1);
    void clearFaults();
    // Steps asked for since the last clearFaults, in order, each once.
    std::vector<std::string> stepsSeen() const;
    // Manual clock: delivers `frames` frames (each with its audio packet) to the callback on
    // the calling thread; false when the board is not streaming.
    bool deliver(int frames = 1);
    // An audio packet without a video frame, and a video frame without its audio.
    bool deliverAudioOnly();
    bool deliverVideoOnly();
    // Reports an input format change to the callback.
    bool signalFormatChange(BMDDisplayMode newMode);
    // What GetAvailableVideoFrameCount answers.
    void setQueuedFrames(std::uint32_t count);
    // Renders a new picture for each frame (true) or keeps the first one.
    void setMovingPicture(bool moving);

    bool streaming() const;
    bool videoEnabled() const;
    bool audioEnabled() const;
    BMDDisplayMode enabledMode() const;
    BMDPixelFormat enabledPixelFormat() const;
    BMDVideoInputFlags enabledFlags() const;
    int enabledChannels() const;
    std::int64_t framesDelivered() const;
    std::int64_t currentVideoConnection() const;
    std::int64_t currentAudioConnection() const;
    bool hasCallback() const;

private:
    SimBoard* m_board;
};

// Size and frame rate of a display mode the driver knows; false for any other code.
bool modeGeometry(BMDDisplayMode mode, int& width, int& height, int& ticksPerFrame, int& ticksPerSecond);
// Bytes per row of a picture of `width` pixels; 0 for an unknown format.
long rowBytesOf(BMDPixelFormat format, int width);

// Plugs a new board in; its arrival goes to every installed notification callback.
std::shared_ptr<Board> plugBoard(const BoardSpec& plan);
// Plugs a removed board in again.
void replug(const std::shared_ptr<Board>& board);
// Removes a board: its streams stop, later calls fail, the notification callbacks hear of it.
void unplug(const std::shared_ptr<Board>& board);
void unplugAll();
// The installed driver: without it the iterator and discovery cannot be created.
void setDriverInstalled(bool installed);
// API version ('vers'); 0 makes IDeckLinkAPIInformation missing.
void setApiVersion(std::int64_t version);
// Frames on the caller's thread (deliver()) instead of each board's clock thread.
void setManualClock(bool manual);
// Driver-wide steps: "CreateIterator", "CreateDiscovery", "Next".
void injectDriverFault(const std::string& step, HRESULT result, int count = 1);
// Back to no boards, the driver installed, version 10.0.0, the board clocks, no faults.
void reset();

} // namespace decklink_sim
