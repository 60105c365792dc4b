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

} // namespace ludocap
