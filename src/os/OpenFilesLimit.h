#pragma once
// The process's limit of open files (descriptors: files, sockets, pipes, the web engine's
// shared memory). Programs that hold many raise their soft limit to the hard one as they start;
// a hard limit below what a show needs is told at start and refuses GO LIVE, so that a show
// never fails on air for want of a descriptor.
#include <string>

namespace os {

// Descriptors a show needs at the least, the web engine's pages with it: the encoders' and
// writers' files and sockets, the sound server's and the display's connections, the recording's
// table files, the web engine's renderer and its shared memory. A desktop show at normal quality
// was seen to hold 113; this leaves room for the larger levels, a game and a reconnection.
// Below it the web engine (which aborts the whole process when it runs short) is not started.
inline constexpr long kShowOpenFiles = 256;

struct OpenFilesLimit {
    long soft = -1; // -1: unknown
    long hard = -1; // -1: unknown; RLIM_INFINITY reads as a large number
};

// Raises the soft limit to the hard one (once, at start); the limit after it, with a log line
// when it changed or could not be raised.
OpenFilesLimit raiseOpenFilesLimit();
// The limit now.
OpenFilesLimit openFilesLimit();
// Whether a limit lets the process hold that many descriptors (an unknown limit does).
bool allows(const OpenFilesLimit& limit, long needed);

} // namespace os
