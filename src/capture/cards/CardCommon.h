#pragma once
// Pieces that the DirectShow-side card configurators share: the pairing of a card's devices
// by device path, the lookup of a filter's device, a maker's interface of a filter, the
// configuration numbers, and the users of the process-wide card device lists.
#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/Filter.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cards {

// The part of a device path that names the card: the path in lower case up to its last "#"
// (the function of the device on the card follows it). A path without "#" names itself.
std::string cardKeyOfPath(const std::string& devicePath);
// True when both paths name devices of the same card (two empty paths pair with nothing).
bool sameCard(const std::string& path, const std::string& otherPath);

// The monikers of a device category; false when it cannot be listed or is empty.
bool listDeviceCategory(const GUID& category, std::vector<std::shared_ptr<Moniker>>& monikers);

// A maker's interface of an object; `step` names the query for fault injection
// ("QueryInterface:<interface>").
template <class T, class U> std::shared_ptr<T> queryCardInterface(const std::shared_ptr<U>& object, const char* step)
{
    if (!object || FAILED(dshow::injectedFault(step)))
        return nullptr;
    return queryInterface<T>(object);
}

// The video input device whose filter is of the same class as `filter`: its friendly name and
// device path (both empty when none is found).
void describeFilterDevice(const std::shared_ptr<Filter>& filter, std::string& friendlyName, std::string& devicePath);

// The filter of the first device of `category` whose "DevicePath" equals `devicePath`, with
// its "FriendlyName"; null when there is none or it does not bind.
std::shared_ptr<Filter> bindDeviceByPath(const GUID& category, const std::string& devicePath, std::string* friendlyName);

// The process-wide list of one family's configurators, each holding the card's capture filter.
// A device joins it when the graph code meets its filter or when a capture source looks it up
// by path; the list lives while it has users.
template <class Device> class CardDeviceList {
public:
    static CardDeviceList& instance()
    {
        static CardDeviceList list;
        return list;
    }
    // The listed device holding this filter instance, else the one of the filter's device
    // path; else a new listed device of that filter.
    std::shared_ptr<Device> ofFilter(const std::shared_ptr<Filter>& filter)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& d : m_devices)
            if (d->GetCaptureFilter() == filter)
                return d;
        std::string name, path;
        describeFilterDevice(filter, name, path);
        for (const auto& d : m_devices)
            if (d->GetDeviceId() == path)
                return d;
        m_devices.push_back(std::make_shared<Device>(filter, name, path));
        return m_devices.back();
    }
    // The listed device of a path, else the video input device of that path when its filter
    // passes `isCard` (then listed); else null.
    template <class IsCard> std::shared_ptr<Device> byPath(const std::string& devicePath, IsCard isCard)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& d : m_devices)
            if (d->GetDeviceId() == devicePath)
                return d;
        std::string name;
        auto filter = bindDeviceByPath(CLSID_VideoInputDeviceCategory, devicePath, &name);
        if (!filter || !isCard(filter))
            return nullptr;
        m_devices.push_back(std::make_shared<Device>(filter, name, devicePath));
        return m_devices.back();
    }
    void addUser()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ++m_users;
    }
    void releaseUser()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_users > 0 && --m_users == 0)
            m_devices.clear();
    }

private:
    std::recursive_mutex m_mutex;
    std::vector<std::shared_ptr<Device>> m_devices;
    int m_users = 0;
};

// A field of a parsed chunk; the empty text when it is missing.
const std::string& chunkField(const std::map<std::string, std::string>& fields, const char* key);
// Decimal with an optional "-" in the range of a 32-bit int; throws base::CParseError
// (base::CUnexpectedEndOfBuffer for an empty text).
int parseSignedNumber(const std::string& text);
// Decimal of a signed value, "-" first for a negative one, left-padded with "0" to
// `minDigits` digits.
void appendSigned(std::string& text, std::int64_t value, int minDigits);

} // namespace cards

// The device lists of the three card families live while a DirectShow capture manager uses
// them; the last user's release empties them, so the next use finds the cards again.
void addCardListUser();
void releaseCardListUser();
