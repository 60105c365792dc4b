#pragma once

#include "audio/CaptureTimeline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The clock of a sound capture that is cut into one frame per period: the sound delivered so far
// against the time that passed, the sound that comes too late to keep, and the silence that fills
// what never came. The sound keeps the clock: where none comes for longer than a gap (the process
// or the machine stood still, a device delivers nothing, the device is lost), silence of that
// length takes its place, so that the mix and the pictures stay one stream; what the sound server
// kept through the gap and hands over afterwards, ahead of the clock, is left out.
class SoundClock {
public:
    // A stream of bytesPerSecond in sample frames of blockAlign bytes, cut into frames of periodMs
    // (perPeriod bytes each); sound missing for longer than gapMs is a gap; the server keeps up to
    // keptMs of sound through a stop.
    SoundClock(double bytesPerSecond, int blockAlign, double periodMs, size_t perPeriod, double gapMs, double keptMs);

    // Bytes of the stream as ms.
    double msOf(uint64_t bytes) const { return static_cast<double>(bytes) * 1000.0 / m_bytesPerSecond; }

    // How far the sound delivered lies behind the clock at now beyond what the server holds
    // ready (pendingMs): about 0 while the device keeps pace; 0 before the first frame.
    double gapMs(double now, double pendingMs) const
    {
        return m_timeline.lagMs(m_delivered, now, m_periodMs) - pendingMs;
    }
    // Beyond this the missing time is filled with silence before anything is read.
    bool isGap(double gapMs) const { return gapMs > m_gapMs; }

    // A piece of sound read at now: true when it is kept (it counts as delivered); false when it
    // is sound the server kept through a filled gap that would now run ahead of the clock (it is
    // left out and counted late).
    bool take(uint64_t bytes, double now);
    // Enough is gathered for one frame: everything waiting is taken, a second's worth (and at least
    // a period) a frame at most, so that sound piled up while the thread was late is sent at once.
    bool frameFull(size_t gathered) const { return gathered >= m_mostPerFrame; }
    // Sound was kept in this pass: a gap's filling is over. Returns the ms of sound left out as
    // late since sound was last kept (0 when none).
    double soundKept();

    // The first pass of a gap's filling: true once until sound is kept again (the pass that tells).
    bool startFilling();
    // Silence up to the clock at now, less what the server holds ready (pendingMs), and one period
    // of it before the first frame: handed to sendPart(bytes) in parts of a second at most, each
    // counted as delivered before it is handed over.
    template <class SendPart>
    void fillSilence(double now, double pendingMs, SendPart&& sendPart);
    // A gap is filled at now: the silence, and from now on the server's kept sound is late for as
    // long as it may keep it.
    template <class SendPart>
    void fillGap(double now, double pendingMs, SendPart&& sendPart)
    {
        fillSilence(now, pendingMs, sendPart);
        m_lateUntil = now + m_keptMs;
    }

    // The time stamp of a frame of fillBytes sent at now, the delivered bytes ending it.
    double stamp(int fillBytes, double now) { return m_timeline.stamp(fillBytes, m_delivered, now, m_correction); }
    // The drift correction the frames' stamps ask for (CaptureTimeline): sample frames to insert
    // (negative) or drop (positive), taken one step per device period by the buffer.
    int& correction() { return m_correction; }
    uint64_t delivered() const { return m_delivered; }

private:
    double m_bytesPerSecond;
    uint64_t m_blockAlign;
    double m_periodMs;
    double m_gapMs;
    double m_keptMs;
    uint64_t m_mostPerPart;  // a second's worth, whole sample frames
    size_t m_mostPerFrame;   // the same, at least a period
    CaptureTimeline m_timeline;
    uint64_t m_delivered = 0; // sound and silence, in bytes
    int m_correction = 0;
    bool m_filling = false;
    double m_lateUntil = 0.0; // kept sound may still come until then
    uint64_t m_late = 0;      // bytes left out since sound was last kept
};

template <class SendPart>
void SoundClock::fillSilence(double now, double pendingMs, SendPart&& sendPart)
{
    const double lag =
        m_timeline.frameCount() == 0 ? m_periodMs : m_timeline.lagMs(m_delivered, now, m_periodMs) - pendingMs;
    auto bytes = static_cast<uint64_t>(std::max(0.0, lag) * m_bytesPerSecond / 1000.0);
    bytes -= bytes % m_blockAlign;
    while (bytes > 0) {
        const uint64_t part = std::min(bytes, m_mostPerPart);
        m_delivered += part;
        bytes -= part;
        sendPart(part);
    }
}
