#pragma once
// System processor times as the health monitor's load formula expects them: the kernel figure
// includes the idle time, so load = (kernel + user - idle) / (kernel + user) over an interval.
#include <string_view>

struct ProcessorTimes {
    double idle = 0.0;   // idle and waiting for I/O
    double user = 0.0;   // user and niced user
    double kernel = 0.0; // system, interrupts, stolen time, and the idle time above
};

// Reads the first "cpu" line of /proc/stat text (units of clock ticks). False, with the times
// left alone, when the text has no such line or too few numbers on it.
bool parseProcessorTimes(std::string_view procStat, ProcessorTimes& times);
// The system's times from /proc/stat; false when the file cannot be read or parsed.
bool readProcessorTimes(ProcessorTimes& times);
// Percent of the processor in use between two readings, clamped to 0..100; -1 when the readings
// span no time (nothing can be said).
double processorLoadPercent(const ProcessorTimes& earlier, const ProcessorTimes& later);
