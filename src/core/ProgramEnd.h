#pragma once
// Whether the program has begun to end (a termination signal, the exit, a lost display). From
// then on nothing new is shown to the person: the losses the end itself brings (the sound
// server, the display and the session bus ending beside the program at a logout) are logged,
// not put in boxes, and no window opens on a display that may be gone.

namespace program_end {

// Why the end began, as the log says it.
enum class Reason { Quit, Signal, DisplayLost };

// Marks the end as begun; safe in a signal handler (one lock-free store).
void begin(Reason reason) noexcept;
bool begun() noexcept;
// The display is gone: no window may be shown or taken down through its connection.
bool displayGone() noexcept;

} // namespace program_end
