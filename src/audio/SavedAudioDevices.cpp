#include "audio/SavedAudioDevices.h"

#include <cstdint>
#include <cstring>

namespace {

void putU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t getU32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

} // namespace

std::string SavedAudioDevices::encode(const std::vector<SavedAudioDevice>& devices)
{
    std::string records;
    for (const auto& d : devices) {
        records.push_back(d.mute ? 1 : 0);
        records.push_back(d.mono ? 1 : 0);
        putU32(records, static_cast<uint32_t>(d.sourceId));
        uint64_t bits;
        std::memcpy(&bits, &d.volume, 8);
        for (int i = 0; i < 8; ++i)
            records.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        const size_t n = d.id.size() < maxIdLength ? d.id.size() : maxIdLength;
        putU32(records, static_cast<uint32_t>(n));
        records.append(d.id, 0, n);
    }
    std::string block;
    putU32(block, static_cast<uint32_t>(devices.size()));
    putU32(block, static_cast<uint32_t>(records.size()));
    return block + records;
}

SavedAudioDevices::Error SavedAudioDevices::decode(const std::string& block, std::vector<SavedAudioDevice>& out, int& count)
{
    out.clear();
    count = 0;
    if (block.empty())
        return Error::Empty;
    if (block.size() <= 8)
        return Error::TooShort;
    count = static_cast<int>(getU32(block, 0));
    if (count <= 0)
        return Error::BadCount;
    const uint32_t size = getU32(block, 4);
    if (static_cast<uint64_t>(size) + 8 != block.size())
        return Error::BadSize;
    size_t at = 8;
    for (int i = 0; i < count; ++i) {
        if (block.size() - at < recordHeader)
            break;
        SavedAudioDevice d;
        d.mute = block[at] != 0;
        d.mono = block[at + 1] != 0;
        d.sourceId = static_cast<int>(getU32(block, at + 2));
        uint64_t bits = 0;
        for (int k = 7; k >= 0; --k)
            bits = (bits << 8) | static_cast<uint8_t>(block[at + 6 + k]);
        std::memcpy(&d.volume, &bits, 8);
        const uint32_t n = getU32(block, at + 14);
        if (n > maxIdLength || block.size() - at - recordHeader < n)
            break;
        d.id = block.substr(at + recordHeader, n);
        at += recordHeader + n;
        out.push_back(d);
    }
    return Error::None;
}
