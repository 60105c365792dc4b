// The fuzz build leaves the RTMP stage out (its sources need a newer compiler than the fuzz
// build's clang). The one helper the MP4 writer takes from it, the AudioSpecificConfig of the
// esds, answers AAC LC 44.1 kHz stereo here: the target checks the box tree and the sample
// tables, not those two bytes.
#include <cstdint>

uint16_t aacAudioSpecificConfig(int, int) { return 0x1210; }
