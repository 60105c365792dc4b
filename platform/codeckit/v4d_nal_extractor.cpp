// Splits an Annex B byte stream at its start codes (00 00 01, with or without a leading zero).

#include "platform/codeckit/v4d.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {
constexpr size_t kMaxPending = 16u << 20;
constexpr size_t kNone = static_cast<size_t>(-1);

struct Entry {
    size_t offset;
    int32_t size;
    int32_t hasTime;
    int64_t time;
};
} // namespace

struct v4d_nal_extractor {
    bool feedsEndNal = true;
    std::vector<uint8_t> buf;
    size_t used = 0;
    size_t scanPos = 0;            // no start code begins before this offset (past the last found)
    size_t openStart = kNone;      // data offset of the NAL unit still being collected
    int32_t openHasTime = 0;
    int64_t openTime = 0;
    std::vector<Entry> entries;
    size_t head = 0;

    // Moves the bytes still needed to the front of the buffer.
    void compact()
    {
        size_t keep = openStart != kNone ? openStart : std::min(scanPos, used);
        if (head < entries.size())
            keep = std::min(keep, entries[head].offset);
        if (keep == 0)
            return;
        std::memmove(buf.data(), buf.data() + keep, used - keep);
        used -= keep;
        scanPos = scanPos > keep ? scanPos - keep : 0;
        if (openStart != kNone)
            openStart -= keep;
        entries.erase(entries.begin(), entries.begin() + static_cast<long>(head));
        head = 0;
        for (Entry& e : entries)
            e.offset -= keep;
    }

    void closeOpen(size_t end)
    {
        if (openStart == kNone)
            return;
        while (end > openStart && buf[end - 1] == 0)
            --end; // trailing zero bytes and the leading zero of a 4-byte start code
        if (end > openStart)
            entries.push_back({openStart, static_cast<int32_t>(end - openStart), openHasTime, openTime});
        openStart = kNone;
    }

    void scan(int32_t hasTime, int64_t time)
    {
        size_t i = scanPos;
        while (i + 3 <= used) {
            const uint8_t* p = buf.data() + i;
            if (p[2] > 1) {
                i += 3;
                continue;
            }
            if (p[0] == 0 && p[1] == 0 && p[2] == 1) {
                closeOpen(i);
                openStart = i + 3;
                openHasTime = hasTime;
                openTime = time;
                i += 3;
                continue;
            }
            ++i;
        }
        // A start code may straddle the end; bytes before any start code are dropped by compact().
        scanPos = used >= 2 ? std::max(used - 2, openStart == kNone ? size_t{0} : openStart) : 0;
    }
};

v4d_nal_extractor* v4d_nal_extractor_create_ex(int32_t initialCapacity, int32_t feedsEndNal)
{
    if (initialCapacity < 0)
        return nullptr;
    auto* ex = new (std::nothrow) v4d_nal_extractor;
    if (!ex)
        return nullptr;
    ex->feedsEndNal = feedsEndNal != 0;
    try {
        ex->buf.resize(std::max<size_t>(static_cast<size_t>(initialCapacity), 64));
        ex->entries.reserve(64);
    } catch (const std::bad_alloc&) {
        delete ex;
        return nullptr;
    }
    return ex;
}

void v4d_nal_extractor_destroy(v4d_nal_extractor* ex) { delete ex; }

int v4d_nal_extractor_feed_data(v4d_nal_extractor* ex, const uint8_t* data, int32_t size,
                                int32_t flags, int64_t time)
{
    if (!ex || size < 0 || (size > 0 && !data))
        return V4D_ERR_PARAM;
    ex->compact();
    const size_t n = static_cast<size_t>(size);
    if (ex->used + n > kMaxPending)
        return V4D_ERR_OVERFLOW;
    if (ex->used + n > ex->buf.size()) {
        try {
            ex->buf.resize(std::max(ex->buf.size() * 2, ex->used + n));
        } catch (const std::bad_alloc&) {
            return V4D_ERR_MEMORY;
        }
    }
    if (n > 0)
        std::memcpy(ex->buf.data() + ex->used, data, n);
    ex->used += n;
    ex->scan((flags & V4D_FEED_TIME) ? 1 : 0, time);
    if (ex->feedsEndNal) {
        ex->closeOpen(ex->used);
        ex->scanPos = ex->used;
    }
    return V4D_OK;
}

int v4d_nal_extractor_flush(v4d_nal_extractor* ex)
{
    if (!ex)
        return V4D_ERR_PARAM;
    ex->closeOpen(ex->used);
    ex->scanPos = ex->used;
    return V4D_OK;
}

int v4d_nal_extractor_next(v4d_nal_extractor* ex, v4d_nal_t* nal)
{
    if (!ex || !nal)
        return V4D_ERR_PARAM;
    if (ex->head >= ex->entries.size())
        return V4D_NO_NAL;
    const Entry& e = ex->entries[ex->head];
    *nal = {ex->buf.data() + e.offset, e.size, e.hasTime, e.time};
    return V4D_OK;
}

int v4d_nal_extractor_release(v4d_nal_extractor* ex, const v4d_nal_t* nal)
{
    if (!ex || !nal || ex->head >= ex->entries.size() ||
        nal->data != ex->buf.data() + ex->entries[ex->head].offset)
        return V4D_ERR_PARAM;
    ++ex->head;
    return V4D_OK;
}
