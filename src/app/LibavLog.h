#pragma once
// The codec libraries' messages (libavcodec, libavformat, libswscale: their av_log) go to the
// program's log instead of straight to standard error, where an encoder's statistics at every
// stop ("[aac @ 0x...] Qavg: ...") would reach the terminal. Errors and worse are warnings
// (the terminal sees them); warnings and information are lines of the log; the libraries'
// verbose and debug texts are left out.
#include "core/Log.h"

// The program's log level of a library message's level, or -1 for one that is left out.
int libavLogLevel(int libavLevel);

// Routes the libraries' messages to the log for the rest of the process.
void routeLibavLogToLog();
