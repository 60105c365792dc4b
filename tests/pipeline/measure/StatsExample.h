#pragma once
// The report of the example broadcast: ingest 10.0.0.7, 2 reconnections, ping 35, bandwidth 0,
// 51200 KiB in use.
#include "core/Commands.h"

#include <cstring>

inline SendStatsCmd exampleStats()
{
    SendStatsCmd stats;
    const unsigned char bytes[4] = {10, 0, 0, 7};
    std::memcpy(stats.serverAddress, bytes, 4);
    stats.reconnectCount = 2;
    stats.pingMs = 35;
    stats.bandwidth = 0.0;
    stats.memoryKiB = 51200;
    return stats;
}
