#pragma once
// Whether a picture source gives new pictures: each source (a camera, the desktop grabber, the
// game capture) keeps one watch, tells it of every tick that asks it for a picture and of every
// picture it gets from its device, stream or game (not the copies, placeholders or repeats it
// sends in their place). A source is selected while the ticks come: one that no tick asked for
// lately is not on air and never stale. The health monitor reads how long the stalest selected
// source has gone without a new picture.
#include <atomic>

class PictureSourceWatch {
public:
    // A source that no tick asked for in this long is not selected (ms).
    static constexpr double kUnaskedMs = 2000.0;

    PictureSourceWatch();
    ~PictureSourceWatch();
    PictureSourceWatch(const PictureSourceWatch&) = delete;
    PictureSourceWatch& operator=(const PictureSourceWatch&) = delete;

    // A tick asked for a picture at `now` (ms of the monotonic clock, os/Time.h). The first one
    // after a time unasked starts the count afresh.
    void asked(double now);
    // A new picture came at `now`.
    void delivered(double now);
    // The source no longer runs (the show ends): unasked at once.
    void stop();
    // How long the selected source has given no new picture (ms at now); 0 when it is not
    // selected. Any thread.
    double staleMs(double now) const;
    // The longest of them over every watch alive, at the monotonic clock's now.
    static double longestStaleOfAllMs();
    static double longestStaleOfAllMs(double now);

private:
    std::atomic<double> m_lastAsked{-1.0}; // -1: never since the stop
    std::atomic<double> m_last{0.0};       // the first tick asked or the latest picture
};
