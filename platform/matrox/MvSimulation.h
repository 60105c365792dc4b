#pragma once
// The simulated machine behind MvFlexEngine.h: which boards are plugged in, what their IO
// offers, the capture clock and the failures asked for. One machine per process; tests and the
// program's start-up change it from any thread.
#include "platform/matrox/MvFlexEngine.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mvsim {

struct BoardSpec {
    std::uint32_t profileKind = 5;
    std::uint32_t profileValue = 1;
    std::string profileName = "MXO2 Board";
    std::uint32_t boardCode = 42;
    std::string hardwareInfo = "SN-0001";
    // keIOInfoMisc words 18 and 20: one bit per channel.
    std::uint32_t videoChannels = 0x1;
    std::uint32_t audioChannels = 0x1;
    // Per channel bit: supported video kinds (0x8 SDI, 0x40 HDMI, ...) and audio sources.
    std::map<std::uint32_t, std::uint32_t> videoKinds = {{0x1, 0x8 | 0x40}};
    std::map<std::uint32_t, std::uint32_t> audioSources = {{0x1, 0x1FE}};
    // keIOInfoMisc words 22 (SDI), 24 (Analog), 26 (AES/EBU), 28 (HDMI).
    std::uint32_t sdiAudioMask = 0x1, analogAudioMask = 0x3, aesAudioMask = 0x1, hdmiAudioMask = 0x1;
    // Frame-rate/size pairs the genlock refuses, as (width, rate code).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> refusedResolutions;
    // How many board surfaces (and, separately, board audio buffers) the engine gives.
    int boardBuffers = 8;
};

// What the engine was last told, for tests.
struct BoardState {
    bool present = false;
    std::map<std::uint32_t, std::uint32_t> videoSource;  // channel → kind mask
    std::map<std::uint32_t, std::uint32_t> audioSource;  // channel → source mask
    SMvResolutionInfo captureResolution{};
    std::uint64_t framesCaptured = 0;
    std::uint64_t framesDropped = 0; // clock ticks that found no queued surface
    int liveEngines = 0;
    std::size_t queuedSurfaces = 0; // waiting for the clock
    std::size_t queuedAudio = 0;
};

// Adds a board; returns its id. It shows in the next profile enumeration.
int addBoard(const BoardSpec& plan);
// Unplugs the board: it leaves the profile list and its engines answer mv_result::Unplugged.
void removeBoard(int id);
// Removes every board, every failure and returns the clock to real time.
void reset();
BoardState boardState(int id);
// While false, MvCoCreateInstance answers that the engine is not installed.
void setInstalled(bool installed);

// Failures on demand: the next `count` calls (-1: every call) of `method` (for example
// "IMvIODeviceControl::GetIOInfo") answer `result`. For CreateEvent the handle is 0 and
// GetLastError gives `result`; for WaitForSingleObject the wait answers `result`.
void failOn(const std::string& method, HRESULT result, int count = -1);
void clearFailures();
// How many calls of `method` were made since the last reset.
int callCount(const std::string& method);

// Capture clock: real time (a thread per running board, at the capture resolution's rate) or
// manual, where tick() advances every running board by whole frames on the caller's thread.
void setManualClock(bool manual);
void tick(int frames = 1);

// Reads the frame number written into a captured picture (its first 8 bytes).
std::uint64_t frameNumberOf(const void* picture);

} // namespace mvsim
