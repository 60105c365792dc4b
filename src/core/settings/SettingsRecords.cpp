// Hot keys, crash lists, per-device records and publishing addresses of a section.
#include "core/settings/SettingsBase.h"

#include "core/settings/Conversions.h"
#include "core/settings/PublishAddresses.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>

namespace settings {

namespace {

// Rows of loadHotKeys filled from the twelve keys.
struct HotKeySlot {
    const char* key;
    int row;
};
constexpr HotKeySlot kHotKeySlots[] = {
    {"SH_RECORD", 0},       {"SH_STOP", 1},          {"SH_ZOOMIN", 2},         {"SH_ZOOMOUT", 3},
    {"SH_DESKTOP", 8},      {"SH_DESKTOP_WEB", 9},   {"SH_DESKTOP_WEB_3D", 10}, {"SH_WEBCAM_ONLY", 11},
    {"SH_MINIMIZE", 12},    {"SH_GREENBRACKETS", 13}, {"SH_INTERACTIVE", 17},  {"SH_HUD_POSITION", 18},
};

std::vector<std::string> splitAtSpaces(const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ' '))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

const char kCamList[] = "cam_settings";
const char kCamItem[] = "cam";
const char kCamId[] = "id";

} // namespace

HotKeyEntry SettingsBase::loadHotKey(const std::string& key)
{
    constexpr std::uint32_t unsetModifiers = 0xFFFFFFFFu;
    constexpr std::int32_t unsetKey = INT_MIN;
    HotKeyEntry row;
    row.modifiers = unsetModifiers;
    row.key = unsetKey;
    const std::vector<std::string> parts = splitAtSpaces(getValue(key));
    bool olderForm = false;
    if (parts.size() == 4) {
        row.key = stringToInt(parts[0], 0);
        row.modifiers = stringToUnsigned(parts[1], 0);
        row.defaultKey = stringToInt(parts[2], 0);
        row.defaultModifiers = stringToUnsigned(parts[3], 0);
    } else if (parts.size() == 2) {
        row.defaultKey = stringToInt(parts[0], 0);
        row.defaultModifiers = stringToUnsigned(parts[1], 0);
        olderForm = true;
    } else if (parts.size() == 1) {
        row.defaultKey = stringToInt(parts[0], 0);
        row.defaultModifiers = stringToUnsigned(getValue(key + "_mod"), 0);
        olderForm = true;
    }
    if (row.key == unsetKey)
        row.key = row.defaultKey;
    if (row.modifiers == unsetModifiers)
        row.modifiers = row.defaultModifiers;
    if (olderForm)
        saveHotKey(key, row);
    return row;
}

std::vector<HotKeyEntry> SettingsBase::loadHotKeys()
{
    std::vector<HotKeyEntry> rows(kHotKeyRows);
    for (const HotKeySlot& slot : kHotKeySlots)
        rows[std::size_t(slot.row)] = loadHotKey(slot.key);
    return rows;
}

void SettingsBase::saveHotKey(const std::string& key, const HotKeyEntry& row)
{
    setText(key, std::to_string(row.key) + " " + std::to_string(row.modifiers) + " " +
                     std::to_string(row.defaultKey) + " " + std::to_string(row.defaultModifiers));
}

void SettingsBase::saveHotKeys(const std::vector<HotKeyEntry>& rows)
{
    for (const HotKeySlot& slot : kHotKeySlots)
        if (std::size_t(slot.row) < rows.size())
            saveHotKey(slot.key, rows[std::size_t(slot.row)]);
}

void SettingsBase::getCrashedCameraLists(std::vector<std::string>& ids, std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(XMLManager::lockOf(m_doc));
    ids = getValueList("camera_crash_id", "id");
    names = getValueList("camera_crash_name", "name");
}

bool SettingsBase::isCrashedCamera(const std::string& id)
{
    const std::vector<std::string> ids = getValueList("camera_crash_id", "id");
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void SettingsBase::addCrashedCamera(const std::string& id, const std::string& name)
{
    {
        std::lock_guard<std::recursive_mutex> lock(XMLManager::lockOf(m_doc));
        std::vector<std::string> ids, names;
        getCrashedCameraLists(ids, names);
        ids.push_back(id);
        names.push_back(name);
        setList("camera_crash_id", "id", ids);
        setList("camera_crash_name", "name", names);
    }
    save();
}

void SettingsBase::removeCrashedCamera(const std::string& id)
{
    {
        std::lock_guard<std::recursive_mutex> lock(XMLManager::lockOf(m_doc));
        std::vector<std::string> ids, names;
        getCrashedCameraLists(ids, names);
        const auto it = std::find(ids.begin(), ids.end(), id);
        if (it == ids.end())
            return;
        const std::size_t pos = std::size_t(it - ids.begin());
        ids.erase(it);
        // A hand-edited file may hold fewer names than ids.
        if (pos < names.size())
            names.erase(names.begin() + std::ptrdiff_t(pos));
        setList("camera_crash_id", "id", ids);
        setList("camera_crash_name", "name", names);
    }
    save();
}

std::string SettingsBase::getCameraConfig(const std::string& deviceId)
{
    std::string out;
    getTextWhere(out, kCamList, kCamItem, kCamId, deviceId, "config");
    return out;
}

void SettingsBase::setCameraConfig(const std::string& deviceId, const std::string& config)
{
    setTextWhere(kCamList, kCamItem, kCamId, deviceId, "config", config);
}

void SettingsBase::getSdiAudioChannels(const std::string& deviceId, int& left, int& right)
{
    std::string text;
    getTextWhere(text, kCamList, kCamItem, kCamId, deviceId, "sdi_audio_left");
    left = stringToInt(text, 0);
    getTextWhere(text, kCamList, kCamItem, kCamId, deviceId, "sdi_audio_right");
    right = stringToInt(text, 0);
}

void SettingsBase::setSdiAudioChannels(const std::string& deviceId, int left, int right)
{
    std::lock_guard<std::recursive_mutex> lock(XMLManager::lockOf(m_doc));
    setTextWhere(kCamList, kCamItem, kCamId, deviceId, "sdi_audio_left", std::to_string(left));
    setTextWhere(kCamList, kCamItem, kCamId, deviceId, "sdi_audio_right", std::to_string(right));
}

std::string SettingsBase::getLanPublishServerUrl()
{
    const std::string configured = getLanPublishServer();
    if (!configured.empty())
        return configured;
    return getPublishToTestServer() ? getTestLanPublishServerUrl() : getProductionLanPublishServerUrl();
}

} // namespace settings
