#include "capture/cards/CardCommon.h"

#include "capture/ChunkText.h"
#include "capture/ParseError.h"
#include "capture/cards/AjaDevice.h"
#include "capture/cards/BMDevice.h"
#include "capture/cards/OspreyDevice.h"
#include "platform/dshow/CoCreate.h"
#include "platform/dshow/DeviceEnumerator.h"

#include <cctype>
#include <climits>

namespace cards {

std::string cardKeyOfPath(const std::string& devicePath)
{
    std::string key = devicePath;
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t last = key.rfind('#');
    if (last != std::string::npos)
        key.resize(last);
    return key;
}

bool sameCard(const std::string& path, const std::string& otherPath)
{
    return !path.empty() && !otherPath.empty() && cardKeyOfPath(path) == cardKeyOfPath(otherPath);
}

bool listDeviceCategory(const GUID& category, std::vector<std::shared_ptr<Moniker>>& monikers)
{
    monikers.clear();
    std::shared_ptr<SystemDeviceEnum> devEnum;
    if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, devEnum)) &&
        devEnum->CreateClassEnumerator(category, monikers) == S_OK)
        return true;
    monikers.clear();
    return false;
}

void describeFilterDevice(const std::shared_ptr<Filter>& filter, std::string& friendlyName, std::string& devicePath)
{
    friendlyName.clear();
    devicePath.clear();
    if (!filter)
        return;
    std::vector<std::shared_ptr<Moniker>> monikers;
    listDeviceCategory(CLSID_VideoInputDeviceCategory, monikers);
    for (const auto& moniker : monikers) {
        std::shared_ptr<Filter> other;
        if (FAILED(moniker->BindToObject(other)) || !other || other->classId() != filter->classId())
            continue;
        const PropertyBag* bag = nullptr;
        if (SUCCEEDED(moniker->BindToStorage(&bag))) {
            bag->Read("FriendlyName", friendlyName);
            bag->Read("DevicePath", devicePath);
        }
        return;
    }
}

std::shared_ptr<Filter> bindDeviceByPath(const GUID& category, const std::string& devicePath, std::string* friendlyName)
{
    if (devicePath.empty())
        return nullptr;
    std::vector<std::shared_ptr<Moniker>> monikers;
    listDeviceCategory(category, monikers);
    for (const auto& moniker : monikers) {
        const PropertyBag* bag = nullptr;
        std::string path;
        if (FAILED(moniker->BindToStorage(&bag)) || FAILED(bag->Read("DevicePath", path)) || path != devicePath)
            continue;
        std::shared_ptr<Filter> filter;
        if (FAILED(moniker->BindToObject(filter)))
            return nullptr;
        if (friendlyName) {
            friendlyName->clear();
            bag->Read("FriendlyName", *friendlyName);
        }
        return filter;
    }
    return nullptr;
}

const std::string& chunkField(const std::map<std::string, std::string>& fields, const char* key)
{
    static const std::string empty;
    const auto it = fields.find(key);
    return it == fields.end() ? empty : it->second;
}

int parseSignedNumber(const std::string& text)
{
    const bool negative = !text.empty() && text[0] == '-';
    const char* first = text.data() + (negative ? 1 : 0);
    const char* last = text.data() + text.size();
    std::uint32_t magnitude = 0;
    parseUnsignedDecimal(first, last, magnitude);
    if (magnitude > (negative ? std::uint32_t(INT_MAX) + 1u : std::uint32_t(INT_MAX)))
        throw base::CParseError("number out of range");
    return negative ? int(-std::int64_t(magnitude)) : int(magnitude);
}

void appendSigned(std::string& text, std::int64_t value, int minDigits)
{
    if (value < 0)
        text += '-';
    std::string digits = std::to_string(value < 0 ? -static_cast<std::uint64_t>(value) : std::uint64_t(value));
    if (int(digits.size()) < minDigits)
        text.append(std::size_t(minDigits) - digits.size(), '0');
    text += digits;
}

} // namespace cards

void addCardListUser()
{
    addAjaListUser();
    addBMListUser();
    addOspreyCacheUser();
}

void releaseCardListUser()
{
    releaseAjaListUser();
    releaseBMListUser();
    releaseOspreyCacheUser();
}
