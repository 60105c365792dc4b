#pragma once
// The picture of a screen cast: a PipeWire stream (its own loop thread) on the remote that the
// portal opened, taken in shared memory in one of the 32-bit RGB formats and kept as B, G, R, X
// rows. Failures throw ScreenCastError (ScreenCastError.h).
#include <cstdint>
#include <memory>

class PipeWireScreenStream {
public:
    // Connects to the remote behind fd (taken over, closed on failure too) and the node.
    PipeWireScreenStream(int fd, std::uint32_t nodeId);
    ~PipeWireScreenStream();
    PipeWireScreenStream(const PipeWireScreenStream&) = delete;
    PipeWireScreenStream& operator=(const PipeWireScreenStream&) = delete;
    // True once the first picture came; throws when the stream has failed or ended.
    bool hasPicture() const;
    // Whether the stream streams now: PipeWire sends a new picture whenever the desktop draws
    // (a still desktop sends none, and is still on). False before it first streams, while it is
    // paused (its screen's node went away) and once it has failed or ended.
    bool streaming() const;
    // The latest picture's size.
    void size(int& width, int& height) const;
    // Copies the rectangle (inside the picture) as B, G, R, X rows width * 4 apart; throws when the
    // stream has failed or ended.
    void copy(std::uint8_t* destination, int left, int top, int width, int height) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// One row of `width` pixels in the SPA video format `format` (spa_video_format) to B, G, R, X;
// false for a format that is not 32-bit RGB.
bool screenRowToBgrx(std::uint32_t format, const std::uint8_t* source, std::uint8_t* destination, int width);
