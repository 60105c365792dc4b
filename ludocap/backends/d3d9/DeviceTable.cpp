#include "ludocap/backends/d3d9/DeviceTable.h"

#include "ludocap/hook/CodeMemory.h"

#include <dlfcn.h>
#include <link.h>

namespace ludocap {

namespace {

// COM order: QueryInterface, AddRef, Release.
constexpr int kAddRefEntry = 1;
constexpr int kReleaseEntry = 2;

void** tableOf(void* object)
{
    return *static_cast<void***>(object);
}

// The table lies in memory the loader made read-only after relocation.
void writeEntry(void** entry, void* value)
{
    const int protection = pageProtection(entry);
    if (protection >= 0)
        writeData(entry, &value, sizeof value, protection);
}

} // namespace

uintptr_t moduleBase(void* module)
{
    link_map* map = nullptr;
    if (!module || ::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return 0;
    return static_cast<uintptr_t>(map->l_addr);
}

void DeviceTable::patch(void* device)
{
    if (m_addRefEntry && m_releaseEntry)
        return;
    void** table = tableOf(device);
    m_addRefEntry = &table[kAddRefEntry];
    m_releaseEntry = &table[kReleaseEntry];
    if (*m_addRefEntry != m_addRefDetour)
        m_savedAddRef = reinterpret_cast<CountFn>(*m_addRefEntry);
    if (*m_releaseEntry != m_releaseDetour)
        m_savedRelease = reinterpret_cast<CountFn>(*m_releaseEntry);
    writeEntry(m_addRefEntry, m_addRefDetour);
    writeEntry(m_releaseEntry, m_releaseDetour);
}

void DeviceTable::repatch(void* device)
{
    if (!device || !known())
        return;
    void** table = tableOf(device);
    if (table[kAddRefEntry] == reinterpret_cast<void*>(m_savedAddRef))
        writeEntry(&table[kAddRefEntry], m_addRefDetour);
    if (table[kReleaseEntry] == reinterpret_cast<void*>(m_savedRelease))
        writeEntry(&table[kReleaseEntry], m_releaseDetour);
}

void DeviceTable::restore()
{
    if (m_addRefEntry && m_savedAddRef)
        writeEntry(m_addRefEntry, reinterpret_cast<void*>(m_savedAddRef));
    if (m_releaseEntry && m_savedRelease)
        writeEntry(m_releaseEntry, reinterpret_cast<void*>(m_savedRelease));
}

uint32_t DeviceCounts::last(const void* device) const
{
    for (const Entry& e : m_entries)
        if (e.device == device)
            return e.count;
    return 0;
}

void DeviceCounts::record(const void* device, uint32_t count)
{
    Entry* free = nullptr;
    for (Entry& e : m_entries) {
        if (e.device == device) {
            e.count = count;
            return;
        }
        if (!e.device && !free)
            free = &e;
    }
    // More devices than followed: the first slot is taken over.
    *(free ? free : &m_entries[0]) = Entry {device, count};
}

void DeviceCounts::forget(const void* device)
{
    for (Entry& e : m_entries)
        if (e.device == device)
            e = Entry {};
}

} // namespace ludocap
