#include "ludocap/core/ProcessLists.h"

#include "ludocap/core/SharedObjects.h"

#include <cstring>
#include <strings.h>

namespace ludocap {

namespace {
void putU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t getU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}
} // namespace

std::size_t encodedListSize(const std::vector<std::string>& names)
{
    std::size_t size = 4;
    for (const std::string& name : names)
        size += name.size() + 5;
    return size;
}

void encodeProcessList(const std::vector<std::string>& names, uint8_t* out)
{
    putU32(out, static_cast<uint32_t>(names.size()));
    std::size_t at = 4;
    for (const std::string& name : names) {
        putU32(out + at, static_cast<uint32_t>(name.size()));
        std::memcpy(out + at + 4, name.data(), name.size());
        out[at + 4 + name.size()] = 0;
        at += name.size() + 5;
    }
}

bool decodeProcessList(const uint8_t* data, std::size_t size, std::vector<std::string>& names)
{
    names.clear();
    if (!data || size < 4)
        return false;
    const uint32_t count = getU32(data);
    // Every entry takes at least 5 bytes: a larger count cannot be honest.
    if (count > (size - 4) / 5)
        return false;
    std::size_t at = 4;
    std::vector<std::string> read;
    read.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 5)
            return false;
        const uint32_t length = getU32(data + at);
        if (length > size - at - 5)
            return false;
        read.emplace_back(reinterpret_cast<const char*>(data + at + 4), length);
        at += static_cast<std::size_t>(length) + 5;
    }
    names = std::move(read);
    return true;
}

std::vector<std::string> readProcessList(ProcessList list)
{
    std::vector<std::string> names;
    SharedMapping mapping;
    if (list < 0 || list >= ProcessListCount || !mapping.open(kProcessListNames[list], 4))
        return names;
    decodeProcessList(static_cast<const uint8_t*>(mapping.data()), mapping.size(), names);
    return names;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace ludocap
