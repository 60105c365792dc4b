#pragma once
// One frame mapping of the handoff: height rows of stride bytes, stride = width × bytes per
// pixel rounded up to 4, width rounded down to a multiple of 4. Every recreation gets a name of
// its own (time stamp, process id and a running number), so a studio still holding the old,
// smaller mapping never sees it reused, and a copy is made only into a view that holds it. The
// file is a sealed memory file of the game's: the studio finds it by that name among the game's
// descriptors.
#include "ludocap/core/SharedObjects.h"

#include <cstddef>
#include <cstdint>

namespace ludocap {

// "<prefix>-<yyyymmdd>-<hhmmss><tenths>-<pid>-<n>": the stamp names the moment, the last two
// parts make each name unique.
void makeFrameMappingName(const char* prefix, char* out, std::size_t size);

class SharedFrameBuffer {
public:
    static constexpr std::size_t kNameSize = 252;

    // Replaces any earlier mapping by one of the geometry under the buffer's name.
    bool Create(int width, int height, int bytesPerPixel, int alignment = 4);
    void Close();
    // The bytes a frame of this geometry takes, 0 when none.
    std::size_t frameBytes() const;
    // The view when it holds a whole frame of the geometry, else null.
    uint8_t* frameView() const;

    int width = 0;
    int height = 0;
    int stride = 0;
    int bytesPerPixel = 0;
    bool created = false;
    // A picture was written into the file since it was made (the agent's own mark; the studio
    // learns it from the geometry the agent names with each picture).
    bool filled = false;
    char name[kNameSize] = {};

private:
    SharedMapping m_mapping;
};

// Writes the width, height and bits per pixel of the picture in handed into the frame block, or
// zeros while handed holds no picture yet (a file just named is filled only after its first
// hand-over).
void publishFrameGeometry(const SharedFrameBuffer& handed);

// The two files of one hand-over: the one the studio reads now, and the one the agent fills.
struct FrameHandOver {
    SharedFrameBuffer& handed;
    SharedFrameBuffer& filling;
};

// The agent's side of one hand-over, made with every delivery: the file the studio did not read
// last (a when the block's index names b, else b) is handed over, its picture's geometry written
// into the frame block before the index that names it, released, so that a studio that sees the
// index sees the geometry with it. The studio trusts that geometry for that picture alone: a
// write of another process into the block spoils one picture, not the rest of the show. The
// caller then signals game-ready and fills the other file.
FrameHandOver handOverFrame(SharedFrameBuffer& a, SharedFrameBuffer& b);

} // namespace ludocap
