#pragma once
// A reader of the box tree of an MP4 file for the tests: top-level boxes are found by their
// headers alone (a multi-GiB mdat is never read), moov is read whole and walked.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mp4test {

inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
inline uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

struct TopBox {
    std::string type;
    uint64_t offset = 0;
    uint64_t size = 0;   // whole box
    int headerBytes = 8; // 16 for a 64-bit size
};

// The top-level boxes; false when a box runs past the end of the file or has no size.
inline bool topLevel(const std::string& path, std::vector<TopBox>& boxes, uint64_t& fileSize)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    fseeko(f, 0, SEEK_END);
    fileSize = uint64_t(ftello(f));
    uint64_t at = 0;
    bool ok = true;
    while (at + 8 <= fileSize) {
        uint8_t h[16];
        fseeko(f, off_t(at), SEEK_SET);
        if (std::fread(h, 1, 16, f) < 8) {
            ok = false;
            break;
        }
        TopBox b;
        b.type.assign(reinterpret_cast<char*>(h + 4), 4);
        b.offset = at;
        b.size = be32(h);
        if (b.size == 1) {
            b.size = be64(h + 8);
            b.headerBytes = 16;
        }
        if (b.size < 8 || at + b.size > fileSize) {
            ok = false;
            break;
        }
        boxes.push_back(b);
        at += b.size;
    }
    std::fclose(f);
    return ok && at == fileSize;
}

inline std::vector<uint8_t> readRange(const std::string& path, uint64_t offset, uint64_t size)
{
    std::vector<uint8_t> out(size);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    fseeko(f, off_t(offset), SEEK_SET);
    out.resize(std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
    return out;
}

// A box inside moov: type, payload span within the moov bytes.
struct Box {
    std::string type;
    size_t start = 0; // of the header
    size_t size = 0;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
};

// Containers whose payload is a list of boxes (sample entries hold boxes after fixed fields).
inline size_t childrenStart(const std::string& type)
{
    if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" || type == "dinf" ||
        type == "edts")
        return 0;
    if (type == "stsd" || type == "dref")
        return 8;
    if (type == "avc1")
        return 78;
    if (type == "mp4a")
        return 28;
    return SIZE_MAX;
}

// Walks the tree: every box whose size fits its parent, in file order, with its path
// ("moov/trak/mdia/..."); false when a size does not fit.
inline bool walk(const uint8_t* data, size_t size, const std::string& prefix, std::vector<std::pair<std::string, Box>>& out,
                 size_t base = 0)
{
    size_t at = 0;
    while (at + 8 <= size) {
        Box b;
        b.size = be32(data + at);
        b.type.assign(reinterpret_cast<const char*>(data + at + 4), 4);
        if (b.size < 8 || at + b.size > size)
            return false;
        b.start = base + at;
        b.payload = data + at + 8;
        b.payloadSize = b.size - 8;
        const std::string path = prefix.empty() ? b.type : prefix + "/" + b.type;
        out.emplace_back(path, b);
        const size_t kids = childrenStart(b.type);
        if (kids != SIZE_MAX && kids <= b.payloadSize &&
            !walk(b.payload + kids, b.payloadSize - kids, path, out, b.start + 8 + kids))
            return false;
        at += b.size;
    }
    return at == size;
}

struct Movie {
    std::vector<TopBox> top;
    uint64_t fileSize = 0;
    std::vector<uint8_t> moov;
    std::vector<std::pair<std::string, Box>> boxes;
    bool ok = false;

    // The n-th box with this path (paths count from "moov").
    const Box* find(const std::string& path, int n = 0) const
    {
        for (const auto& [p, b] : boxes)
            if (p == path && n-- == 0)
                return &b;
        return nullptr;
    }
    int count(const std::string& path) const
    {
        int n = 0;
        for (const auto& entry : boxes)
            n += entry.first == path;
        return n;
    }
    // The boxes under the n-th trak, by path below the trak ("mdia/minf/stbl/stts").
    const Box* inTrack(int track, const std::string& below) const
    {
        int seen = -1;
        for (const auto& [p, b] : boxes) {
            if (p == "moov/trak")
                ++seen;
            if (seen == track && p == "moov/trak/" + below)
                return &b;
        }
        return nullptr;
    }
};

inline Movie readMovie(const std::string& path)
{
    Movie m;
    if (!topLevel(path, m.top, m.fileSize))
        return m;
    for (const TopBox& b : m.top)
        if (b.type == "moov") {
            m.moov = readRange(path, b.offset, b.size);
            m.ok = walk(m.moov.data(), m.moov.size(), "", m.boxes);
            return m;
        }
    return m;
}

// {count, delta} pairs of an stts box.
inline std::vector<std::pair<uint32_t, uint32_t>> sttsEntries(const Box& stts)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const uint32_t n = be32(stts.payload + 4);
    for (uint32_t i = 0; i < n && 8 + 8 * (i + 1) <= stts.payloadSize; ++i)
        out.emplace_back(be32(stts.payload + 8 + 8 * i), be32(stts.payload + 12 + 8 * i));
    return out;
}

// The 32-bit entries after version/flags and count (stss, stco), or after sample size and
// count (stsz: skip = 12).
inline std::vector<uint64_t> tableEntries(const Box& box, int skip = 8, int width = 4)
{
    std::vector<uint64_t> out;
    const uint32_t n = be32(box.payload + skip - 4);
    for (uint32_t i = 0; i < n && skip + width * (i + 1) <= box.payloadSize; ++i)
        out.push_back(width == 8 ? be64(box.payload + skip + 8 * i) : be32(box.payload + skip + 4 * i));
    return out;
}

} // namespace mp4test
