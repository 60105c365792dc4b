#pragma once
// What the Direct3D 9 and 8 back ends share about a device's references: the AddRef and
// Release entries of the devices' interface table (one table for every device of a library)
// replaced by the agent's detours and given back, the device's own count asked without
// changing it, and the last count seen per device.
#include <cstdint>
#include <cstddef>

namespace ludocap {

class DeviceTable {
public:
    using CountFn = uint32_t (*)(void* device);

    DeviceTable(void* addRefDetour, void* releaseDetour) : m_addRefDetour(addRefDetour), m_releaseDetour(releaseDetour) {}

    // Replaces entries 1 and 2 of the device's table unless they are recorded already; the
    // library's own functions are remembered (those saved before, when the table holds the
    // detours still).
    void patch(void* device);
    // Puts the detours back where the table holds the library's own functions again.
    void repatch(void* device);
    // Writes the library's own functions back into the recorded entries.
    void restore();
    // The next device seen is patched afresh.
    void forgetEntries() { m_addRefEntry = m_releaseEntry = nullptr; }
    bool patched() const { return m_addRefEntry != nullptr; }
    bool known() const { return m_savedAddRef && m_savedRelease; }
    uint32_t addRef(void* device) const { return m_savedAddRef(device); }
    uint32_t release(void* device) const { return m_savedRelease(device); }
    // The device's own count, asked without changing it.
    uint32_t count(void* device) const
    {
        m_savedAddRef(device);
        return m_savedRelease(device);
    }

private:
    void* m_addRefDetour;
    void* m_releaseDetour;
    void** m_addRefEntry = nullptr;
    void** m_releaseEntry = nullptr;
    CountFn m_savedAddRef = nullptr;
    CountFn m_savedRelease = nullptr;
};

// The count each device's last AddRef or Release through the detours returned.
class DeviceCounts {
public:
    static constexpr int kMaxDevices = 8;
    uint32_t last(const void* device) const;
    void record(const void* device, uint32_t count);
    void forget(const void* device);

private:
    struct Entry {
        const void* device = nullptr;
        uint32_t count = 0;
    };
    Entry m_entries[kMaxDevices];
};

// Whether a Release that finds count references on a device, own of them the agent's, may
// take the game's last one.
inline bool mayBeLastRelease(uint32_t count, int32_t own) { return !(count > static_cast<uint32_t>(own) + 1u); }

// An AddRef through the detour, its count recorded.
inline uint32_t addRefThrough(const DeviceTable& table, DeviceCounts& counts, void* device)
{
    const uint32_t count = table.addRef(device);
    counts.record(device, count);
    return count;
}

// A Release through the detour. It passes on while the game keeps references of its own or
// none of the agent's hold the device; when it takes the game's last one while own of the
// agent's live, cleanUp gives them back first.
template <class CleanUp>
uint32_t releaseThrough(const DeviceTable& table, DeviceCounts& counts, void* device, int32_t own, CleanUp cleanUp)
{
    if (own > 0 && mayBeLastRelease(table.count(device), own))
        cleanUp();
    const uint32_t left = table.release(device);
    if (left == 0)
        counts.forget(device);
    else
        counts.record(device, left);
    return left;
}

// The load address of a module the loader gave a handle of (0 when it has none).
uintptr_t moduleBase(void* module);

} // namespace ludocap
