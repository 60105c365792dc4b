#pragma once

#include <cstdint>

// Time stamps of a capture that is cut into one frame per period: the first frame is placed
// twice its duration before the clock, each later one exactly after the samples before it, and
// a smoothed drift between the two beyond 15 ms asks for sample frames to be inserted
// (negative correction) or dropped (positive).
class CaptureTimeline {
public:
    explicit CaptureTimeline(double bytesPerSecond) : m_bytesPerSecond(bytesPerSecond) {}

    // fillBytes: bytes of this frame; totalBytes: bytes captured so far, this frame included;
    // now: the clock in ms. Returns the frame's time stamp; correction is replaced when the
    // drift calls for it and left alone otherwise.
    double stamp(int fillBytes, uint64_t totalBytes, double now, int& correction);

    // How far the end of the sound captured so far (totalBytes) lies behind the clock (now, in
    // ms), against where a frame of periodMs that ends now would be placed: about 0 while the
    // device keeps pace, growing while nothing is captured (a lost device, the process stopped).
    // 0 before the first frame.
    double lagMs(uint64_t totalBytes, double now, double periodMs) const;

    double smoothedDrift() const { return m_smoothed; }
    int frameCount() const { return m_frameCount; }

private:
    double m_bytesPerSecond;
    double m_base = 0.0;
    double m_smoothed = 0.0;
    int m_frameCount = 0;
};
