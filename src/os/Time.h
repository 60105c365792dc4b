#pragma once

// Milliseconds since program start on CLOCK_MONOTONIC. The start is recorded during static
// initialisation, before main runs. Packet time stamps, pacing, timers and time-outs use it.
double elapsedMs();

// The same clock under its second name.
inline double getTimeMs() { return elapsedMs(); }
