#pragma once
// The three lists of executable names that the studio publishes for every game to read, each
// in its own shared mapping: a u32 count, then per name a u32 length L, the L bytes and a NUL,
// packed, little-endian. Names are executable names without ".exe", compared ignoring case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ludocap {

enum ProcessList : int { ListSpecialProcesses = 0, ListSpecialGames = 1, ListInteractiveGames = 2, ProcessListCount };

// Mapping name per ProcessList.
inline constexpr const char* kProcessListNames[ProcessListCount] = {
    "GAME_CAPTURE_34A53281-B812-4264-80CB-0C8D6C3D22EE",
    "GAME_CAPTURE_FCB5A31E-78CD-48c7-B273-657226617B28",
    "GAME_CAPTURE_F1BE970B-C099-4cc5-A223-B40CAEA0DC1B",
};

std::size_t encodedListSize(const std::vector<std::string>& names);
// Writes the list into out, which holds encodedListSize(names) bytes.
void encodeProcessList(const std::vector<std::string>& names, uint8_t* out);
// Reads a list from size bytes. A count or a length that runs past the end drops the whole
// list (false); the names read are never taken from beyond size.
bool decodeProcessList(const uint8_t* data, std::size_t size, std::vector<std::string>& names);
// Reads a published list; empty when there is none (or it is malformed).
std::vector<std::string> readProcessList(ProcessList list);

bool equalsIgnoringCase(const std::string& a, const std::string& b);

} // namespace ludocap
