#include "core/text/CredentialScrambler.h"

#include "core/text/Base64Xml.h"

#include <cstdint>

namespace {

// Each row is an order of the eight bits of a byte.
constexpr unsigned char kBitOrder[8][8] = {
    {3, 0, 6, 1, 7, 4, 2, 5}, {5, 2, 7, 0, 4, 1, 6, 3}, {0, 7, 3, 5, 1, 6, 4, 2},
    {6, 4, 1, 2, 0, 3, 5, 7}, {2, 5, 0, 7, 6, 3, 1, 4}, {7, 1, 4, 3, 5, 0, 2, 6},
    {1, 3, 5, 6, 2, 7, 0, 4}, {4, 6, 2, 0, 3, 5, 7, 1},
};

// Positions of the 16-bit field: 1 carries a bit of the byte, 0 a check bit.
constexpr unsigned char kPositionMask[4][16] = {
    {1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1},
    {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0},
    {1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1},
    {0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0},
};

// 65535 times each stays below 2^31.
constexpr std::uint32_t kMultiplier[10] = {7919, 3571, 12553, 9721, 2609, 15377, 5483, 11149, 4013, 8387};

struct Schedule {
    unsigned r1, r2, mask, multiplier;
};

Schedule scheduleFor(std::uint32_t k)
{
    const std::uint32_t s = (5 * k) / 3;
    Schedule out;
    out.r1 = s % 8;
    out.r2 = (out.r1 + 3) % 8;
    out.mask = ((4 * k) / 3 + 1) % 4;
    out.multiplier = kMultiplier[s % 10];
    return out;
}

unsigned bitOf(unsigned value, unsigned bit) { return (value >> bit) & 1u; }

} // namespace

std::string scrambleCredential(const std::string& text)
{
    std::string packed;
    packed.reserve(text.size() * 4);
    std::uint32_t previous = 0;
    std::uint32_t k = 0;
    for (unsigned char b : text) {
        const Schedule sc = scheduleFor(k);
        std::uint32_t field = 0;
        unsigned ones = 0, zeros = 0;
        for (unsigned pos = 0; pos < 16; ++pos) {
            unsigned bit;
            if (kPositionMask[sc.mask][pos]) {
                bit = bitOf(b, kBitOrder[sc.r1][ones++]);
            } else {
                bit = bitOf(b, kBitOrder[sc.r2][zeros]) ^ bitOf(b, kBitOrder[sc.r1][zeros]);
                ++zeros;
            }
            field |= std::uint32_t(bit) << pos;
        }
        const std::uint32_t value = (field ^ previous) * sc.multiplier;
        previous = field;
        ++k;
        for (int i = 0; i < 4; ++i)
            packed += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return encodeBase64Xml(packed);
}

void unscrambleCredential(const std::string& text, std::string& out)
{
    out.clear();
    const std::string packed = decodeBase64Xml(text);
    std::uint32_t previous = 0;
    std::uint32_t k = 0;
    for (std::size_t i = 0; i + 4 <= packed.size(); i += 4) {
        std::uint32_t value = 0;
        for (int j = 0; j < 4; ++j)
            value |= std::uint32_t(static_cast<unsigned char>(packed[i + j])) << (8 * j);
        const Schedule sc = scheduleFor(k);
        if (value % sc.multiplier != 0 || value / sc.multiplier > 0xFFFF) {
            out.clear();
            return;
        }
        const std::uint32_t field = (value / sc.multiplier) ^ previous;
        previous = field;
        unsigned byte = 0;
        unsigned ones = 0;
        for (unsigned pos = 0; pos < 16; ++pos) {
            if (kPositionMask[sc.mask][pos])
                byte |= bitOf(field, pos) << kBitOrder[sc.r1][ones++];
        }
        unsigned zeros = 0;
        for (unsigned pos = 0; pos < 16; ++pos) {
            if (kPositionMask[sc.mask][pos])
                continue;
            const unsigned expected =
                bitOf(byte, kBitOrder[sc.r2][zeros]) ^ bitOf(byte, kBitOrder[sc.r1][zeros]);
            ++zeros;
            if (bitOf(field, pos) != expected) {
                out.clear();
                return;
            }
        }
        out += static_cast<char>(byte);
        ++k;
    }
}

std::string unscrambleCredential(const std::string& text)
{
    std::string out;
    unscrambleCredential(text, out);
    return out;
}
