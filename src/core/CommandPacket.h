#pragma once

#include "core/Packet.h"

// A stream marker: a tick from the frame grabber, Start, Stop or the end of the audio.
class CommandPacket : public Packet {
public:
    enum Kind : int {
        None = 0,
        Tick = 1,
        Start = 2,
        Stop = 3,
        AudioLast = 4, // the audio side's end-of-stream marker
    };

    CommandPacket();
    // Packet copy of source, then copyFrom(source). A null source gives a marker with the
    // initial values (still named "CommandPacket", type 3).
    CommandPacket(const CommandPacket* source, int length = 0,
                  PacketMemoryAllocator* allocator = nullptr);
    ~CommandPacket() override;

    // Copies kind, the three flags, further int, drop factor, the two texts, second profile
    // index, profile index and last flag.
    void copyFrom(const CommandPacket* source);

    int kind = None;
    uint8_t frameFlag = 0;     // tick paced by the camera
    uint8_t desktopActive = 0; // camera's copy of a tick while desktop or game is on
    uint8_t furtherFlag = 0;
    int furtherInt = 0;
    double dropFactor = 0.0;   // smoothed share of camera frames to drop
    int secondProfileIndex = -1;
};
