// Read-only tables shared by every sample-converter context.
#include <array>

#include "audio/samples/SampleKernels.h"

namespace {

// A fixed pseudo-random order of -1, 0 and +1 in about equal numbers.
constexpr std::array<int16_t, 4096> makeNoise()
{
    std::array<int16_t, 4096> t{};
    uint32_t x = 0x2545F491u;
    for (auto& v : t) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<int16_t>(static_cast<int>(x % 3u) - 1);
    }
    return t;
}
constexpr std::array<int16_t, 4096> kNoise = makeNoise();

} // namespace

namespace samplekernels {

alignas(16) const int16_t ditherNoiseTable[4096] = {
#define N(i) kNoise[i]
#define N8(i) N(i), N(i + 1), N(i + 2), N(i + 3), N(i + 4), N(i + 5), N(i + 6), N(i + 7)
#define N64(i) N8(i), N8(i + 8), N8(i + 16), N8(i + 24), N8(i + 32), N8(i + 40), N8(i + 48), N8(i + 56)
#define N512(i) N64(i), N64(i + 64), N64(i + 128), N64(i + 192), N64(i + 256), N64(i + 320), N64(i + 384), N64(i + 448)
    N512(0), N512(512), N512(1024), N512(1536), N512(2048), N512(2560), N512(3072), N512(3584)
#undef N512
#undef N64
#undef N8
#undef N
};

// Speaker positions in channel-mask order: FL FR FC LFE BL BR FLC FRC BC SL SR TC TFL TFC TFR TBL TBC TBR.
// 1 left, 2 right, 3 both.
const int speakerSideTable[18] = {1, 2, 3, 3, 1, 2, 1, 2, 3, 1, 2, 3, 1, 3, 2, 1, 3, 2};
// The position that feeds each position when channels are added.
const int upmixSourceTable[18] = {0, 0, 0, 1, 0, 1, 0, 1, 2, 6, 7, 8, 9, 8, 10, 12, 13, 14};
const int ratioPrimes[36] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37,  41,  43,  47,  53,  59,  61,
                             67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151};

} // namespace samplekernels
