#pragma once
// The broadcast's health as the bar shows it, decided from what is measured of the show each
// window: PERFECT only while every fact holds, otherwise the worst status the failing facts
// make. A decision of the facts and the clock alone, so that it can be tried case by case.
#include "core/BroadcastCodes.h"

#include <string_view>

// What one window measured of the show.
struct HealthFacts {
    bool connectionLost = false; // a writer lost its link to the ingest
    bool ingestSilent = false;   // a connected ingest acknowledges nothing of what waits for it
    // Media time made by the encoders that the ingest has not acknowledged yet (ms, the worst
    // writer); below 0 when no writer can tell.
    double backlogMs = -1.0;
    bool mediaDropped = false;   // the muxer dropped media for the network since the last window
    bool muxerQueueLong = false; // without anti-lag, the muxer queue is past its limit
    double processorLoad = 0.0;  // percent
    bool soundDelivers = true;   // every selected sound device gave samples lately
    bool picturesFresh = true;   // every selected picture source gave new pictures lately
    // How far apart the aired audio and video time stamps are (ms; below 0: unknown), and the
    // frame duration they are judged by.
    double audioVideoApartMs = -1.0;
    double frameMs = 1000.0 / 30.0;
    bool ratesHeld = true; // each stream airs at its own level's rate
};

// The fact that decides the status, in the order of precedence: the later ones are the worse.
enum class HealthFault : int {
    None = 0,
    RateLow,         // a stream airs below its level's rate
    AudioVideoApart, // the aired sound and picture are more than a frame apart
    ProcessorLoad,   // the processor is loaded over 80%
    PictureFrozen,   // a picture source gives no new pictures
    SoundSilent,     // a sound device gives no samples
    MuxerQueueLong,
    MediaDropped,
    SlowLink,     // the ingest acknowledges less than the encoders make
    IngestSilent, // the ingest acknowledges nothing
    ConnectionLost,
};

std::string_view healthFaultName(HealthFault fault);

struct HealthVerdict {
    BroadcastStatus status = BroadcastStatus::Perfect;
    HealthFault fault = HealthFault::None;
    bool operator==(const HealthVerdict&) const = default;
};

class BroadcastHealth {
public:
    // A show whose backlog at the ingest passes this is on a slow link: at half the show's
    // rate it takes 3 s of growth.
    static constexpr double kSlowBacklogMs = 1500.0;
    static constexpr double kProcessorLimit = 80.0;
    // A fact of the show's own making (rate, sound, picture, sync) fails for this long before
    // the bar says so: a single late window is no fault.
    static constexpr double kOnsetMs = 2000.0;
    // Every fact holds for this long before the bar says PERFECT again.
    static constexpr double kRecoveryMs = 2000.0;

    // Back to a perfect show that has failed nothing yet.
    void reset();
    // The status after the facts of the window closing at now (ms, any monotonic clock).
    HealthVerdict update(const HealthFacts& facts, double now);
    // The counter of the status texts to show for the n-th message of a verdict: a fault that
    // is not the processor's load skips the processor text itself and keeps to its advice.
    static int shownText(const HealthVerdict& verdict, int n);

private:
    // The worst fault failing now, the show's own ones only once they have lasted.
    HealthFault worstFault(const HealthFacts& facts, double now);

    HealthVerdict m_verdict;
    double m_allHeldSince = -1.0;
    double m_ownFaultSince = -1.0; // when the show's own fact started failing (-1: none fails)
};
