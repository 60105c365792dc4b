#include "core/settings/QuorvanSettings.h"

#include "core/Log.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/XMLManager.h"
#include "os/Keyring.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

namespace settings {

namespace {

bool equalsIgnoringAsciiCase(const std::string& a, const char* b)
{
    const std::size_t n = a.size();
    std::size_t i = 0;
    for (; i < n && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == n && b[i] == '\0';
}

template <class Section>
std::shared_ptr<Section> makeSection(const std::string& path, const char* name,
                                     const std::shared_ptr<os::Keyring>& keyring)
{
    auto section = std::make_shared<Section>();
    section->init(path, name);
    if (keyring)
        section->setKeyring(keyring);
    return section;
}

} // namespace

QuorvanSettings::QuorvanSettings(const std::string& folder, std::shared_ptr<os::Keyring> keyring)
    : m_folder(folder)
{
    const std::string globalPath = m_folder + kGlobalFileName;
    m_global = makeSection<GlobalSettings>(globalPath, "global", keyring);
    m_gameCapture = makeSection<GameCaptureSettings>(globalPath, "gamecapture", keyring);
    for (int level : {0, 1, 2, 3, 4, 9}) {
        m_single.emplace_back();
        initLevel(m_single.back(), level, keyring);
    }
    for (int level : {5, 6, 7, 8}) {
        m_multi.emplace_back();
        initLevel(m_multi.back(), level, keyring);
        m_multi.back().name = findQualityLevel(level)->multiStreamName;
    }
    m_single.emplace_back();
    initLevel(m_single.back(), kCustomLevel, keyring);
}

QuorvanSettings::~QuorvanSettings() = default;

void QuorvanSettings::initLevel(LevelSettings& entry, int level, const std::shared_ptr<os::Keyring>& keyring)
{
    const std::string path = m_folder + findQualityLevel(level)->fileName;
    entry.level = level;
    entry.general = makeSection<GeneralSettings>(path, "general", keyring);
    entry.h264 = makeSection<H264Settings>(path, "h264", keyring);
    entry.on2 = makeSection<ON2Settings>(path, "on2", keyring);
}

void QuorvanSettings::loadAll()
{
    XMLManager::removeStaleSaves(m_folder);
    m_global->load();
    m_gameCapture->load();
    for (LevelSettings& entry : m_single) {
        entry.general->load();
        entry.h264->load();
        entry.on2->load();
    }
    checkLevelValues();
    loadStreamLevels();
}

void QuorvanSettings::reloadAll()
{
    m_global->reload();
    m_gameCapture->load();
    for (LevelSettings& entry : m_single) {
        entry.general->reload();
        entry.h264->load();
        entry.on2->load();
    }
    checkLevelValues();
    loadStreamLevels();
}

bool QuorvanSettings::saveAll()
{
    bool ok = m_global->save();
    ok = m_gameCapture->save() && ok;
    auto saveLevel = [&ok](LevelSettings& entry) {
        ok = entry.general->save() && ok;
        ok = entry.h264->save() && ok;
        ok = entry.on2->save() && ok;
    };
    for (LevelSettings& entry : m_single)
        saveLevel(entry);
    for (MultiStreamLevelSettings& entry : m_multi)
        saveLevel(entry);
    return ok;
}

void QuorvanSettings::loadStreamLevels()
{
    for (MultiStreamLevelSettings& entry : m_multi)
        loadStreamLevelsOf(entry);
}

void QuorvanSettings::loadStreamLevelsOf(MultiStreamLevelSettings& entry)
{
    std::vector<int> levels;
    for (const std::string& text : m_global->getValueList(entry.name, "quality")) {
        // Only single levels can be streams of a multi-stream level.
        for (const QualityLevel& row : kQualityLevels) {
            if (!row.multiStream && equalsIgnoringAsciiCase(text, row.displayName)) {
                levels.push_back(row.level);
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        entry.streamLevels = levels;
    }
    entry.general->load();
    entry.h264->load();
    entry.on2->load();

    auto maxInt = [&](auto section, auto read) {
        int best = 0;
        for (int level : levels)
            best = std::max(best, read(*(this->*section)(level)));
        return best;
    };
    auto anyFlag = [&](auto section, auto read) {
        bool any = false;
        for (int level : levels)
            any = read(*(this->*section)(level)) || any;
        return any;
    };
    double fps = 0.0;
    for (int level : levels)
        fps = std::max(fps, getGeneralSettings(level)->getFramesPerSecond());

    const auto general = &QuorvanSettings::getGeneralSettings;
    const auto h264 = &QuorvanSettings::getH264Settings;
    const auto on2 = &QuorvanSettings::getOn2Settings;
    GeneralSettings& g = *entry.general;
    g.setFramesPerSecond(fps);
    g.setAspectRatio(maxInt(general, [](GeneralSettings& s) { return s.getAspectRatio(); }));
    g.setKeyFramesEvery(maxInt(general, [](GeneralSettings& s) { return s.getKeyFramesEvery(); }));
    g.setAudioBitsPerSample(maxInt(general, [](GeneralSettings& s) { return s.getAudioBitsPerSample(); }));
    g.setAudioNumChannels(maxInt(general, [](GeneralSettings& s) { return s.getAudioNumChannels(); }));
    g.setAudioBitrate(maxInt(general, [](GeneralSettings& s) { return s.getAudioBitrate(); }));
    g.setWidgetWidth(maxInt(general, [](GeneralSettings& s) { return s.getWidgetWidth(); }));
    g.setWidgetHeight(maxInt(general, [](GeneralSettings& s) { return s.getWidgetHeight(); }));
    g.setQualityOrCpu(maxInt(general, [](GeneralSettings& s) { return s.getQualityOrCpu(); }));
    g.setRtmpVideoCodec(maxInt(general, [](GeneralSettings& s) { return s.getRtmpVideoCodec(); }));
    g.setIphoneStream(anyFlag(general, [](GeneralSettings& s) { return s.getIphoneStream(); }));
    H264Settings& h = *entry.h264;
    h.setVideoBitrate(maxInt(h264, [](H264Settings& s) { return s.getVideoBitrate(); }));
    h.setVbr(anyFlag(h264, [](H264Settings& s) { return s.getVbr(); }));
    h.setHighProfile(anyFlag(h264, [](H264Settings& s) { return s.getHighProfile(); }));
    ON2Settings& o = *entry.on2;
    o.setVideoBitrate(maxInt(on2, [](ON2Settings& s) { return s.getVideoBitrate(); }));
    o.setVbr(anyFlag(on2, [](ON2Settings& s) { return s.getVbr(); }));
}

const LevelSettings& QuorvanSettings::entryFor(int level) const
{
    if (isMultiStreamLevel(level)) {
        for (const MultiStreamLevelSettings& entry : m_multi)
            if (entry.level == level)
                return entry;
    }
    for (const LevelSettings& entry : m_single)
        if (entry.level == level)
            return entry;
    for (const LevelSettings& entry : m_single)
        if (entry.level == kDefaultLevel)
            return entry;
    return m_single.front();
}

std::shared_ptr<GeneralSettings> QuorvanSettings::getGeneralSettings(int level) const
{
    return entryFor(level).general;
}

std::shared_ptr<H264Settings> QuorvanSettings::getH264Settings(int level) const
{
    return entryFor(level).h264;
}

std::shared_ptr<ON2Settings> QuorvanSettings::getOn2Settings(int level) const
{
    return entryFor(level).on2;
}

std::shared_ptr<GeneralSettings> QuorvanSettings::getCurrentGeneralSettings() const
{
    return getGeneralSettings(m_currentLevel);
}

std::shared_ptr<H264Settings> QuorvanSettings::getCurrentH264Settings() const
{
    return getH264Settings(m_currentLevel);
}

std::shared_ptr<ON2Settings> QuorvanSettings::getCurrentOn2Settings() const
{
    return getOn2Settings(m_currentLevel);
}

std::shared_ptr<GeneralSettings> QuorvanSettings::getBroadcastGeneralSettings() const
{
    const int level = m_currentLevel;
    return isMultiStreamLevel(level) ? getGeneralSettings(getHighestStreamLevel(level)) : getGeneralSettings(level);
}

void QuorvanSettings::setCurrentLevel(int level)
{
    if (!findQualityLevel(level)) {
        log("QuorvanSettings: quality level " + std::to_string(level) + " does not exist; level " +
            std::to_string(kDefaultLevel) + " is used");
        level = kDefaultLevel;
    }
    m_currentLevel = level;
    m_global->setSettingsLevel(level);
}

bool QuorvanSettings::isMultiStreamLevel(int level)
{
    const QualityLevel* row = findQualityLevel(level);
    return row && row->multiStream;
}

std::vector<int> QuorvanSettings::getStreamLevels(int level) const
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    for (const MultiStreamLevelSettings& entry : m_multi)
        if (entry.level == level)
            return entry.streamLevels;
    return {};
}

std::vector<int> QuorvanSettings::getAllStreamLevels() const
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    std::vector<int> all;
    for (const MultiStreamLevelSettings& entry : m_multi)
        for (int level : entry.streamLevels)
            if (std::find(all.begin(), all.end(), level) == all.end())
                all.push_back(level);
    return all;
}

int QuorvanSettings::getHighestStreamLevel(int level) const
{
    int highest = 0;
    for (int stream : getStreamLevels(level))
        highest = std::max(highest, stream);
    return highest;
}

double QuorvanSettings::getStreamFrameRate(int level, double showRate) const
{
    const int current = m_currentLevel;
    if (!isMultiStreamLevel(current) || m_global->getParallelStream())
        return showRate;
    const std::vector<int> streams = getStreamLevels(current);
    if (std::find(streams.begin(), streams.end(), level) == streams.end())
        return showRate;
    const double own = getGeneralSettings(level)->getFramesPerSecond();
    return own > 0.0 ? std::min(std::max(own, 2.0), showRate) : showRate;
}

bool QuorvanSettings::isCurrentLevelModified() const
{
    const LevelSettings& entry = entryFor(m_currentLevel);
    return entry.general->isModified() || entry.h264->isModified() || entry.on2->isModified();
}

void QuorvanSettings::copyCurrentLevelToCustom()
{
    const int level = m_currentLevel;
    if (level == kCustomLevel || isMultiStreamLevel(level))
        return;
    const LevelSettings& source = entryFor(level);
    const LevelSettings& custom = entryFor(kCustomLevel);
    custom.general->copyFrom(*source.general);
    custom.h264->copyFrom(*source.h264);
    custom.on2->copyFrom(*source.on2);
}

void QuorvanSettings::reloadCurrentLevel()
{
    const int level = m_currentLevel;
    if (isMultiStreamLevel(level))
        return;
    const LevelSettings& entry = entryFor(level);
    entry.general->reload();
    entry.h264->reload();
    entry.on2->reload();
    checkLevelValues(entry);
}

void QuorvanSettings::setShippedFolder(const std::string& folder)
{
    m_shippedFolder = folder;
    if (checkLevelValues())
        loadStreamLevels();
}

std::vector<ReplacedLevelValue> QuorvanSettings::takeReplacedLevelValues()
{
    std::lock_guard<std::mutex> lock(m_replacedMutex);
    return std::exchange(m_replaced, {});
}

bool QuorvanSettings::checkLevelValues()
{
    bool replaced = false;
    for (const LevelSettings& entry : m_single)
        replaced = checkLevelValues(entry) || replaced;
    return replaced;
}

bool QuorvanSettings::checkLevelValues(const LevelSettings& entry)
{
    if (m_shippedFolder.empty())
        return false;
    const char* file = findQualityLevel(entry.level)->fileName;
    pugi::xml_document shipped;
    const bool haveShipped = bool(shipped.load_file((m_shippedFolder + file).c_str()));
    bool replaced = false;
    for (const LevelFieldRange& row : kLevelFieldRanges) {
        SettingsBase& section = std::strcmp(row.section, "h264") == 0 ? static_cast<SettingsBase&>(*entry.h264)
                                                                      : static_cast<SettingsBase&>(*entry.general);
        std::string text;
        if (!section.tryGetText(text, row.key))
            text.clear();
        if (airableValue(row, text))
            continue;
        const std::string value = text.empty() ? std::string("(none)") : text;
        const std::string bounds = std::to_string(row.lowest) + ".." + std::to_string(row.highest);
        const std::string shippedText =
            haveShipped ? shipped.child("settings").child(row.section).child(row.key).text().as_string() : "";
        if (!airableValue(row, shippedText)) {
            log(std::string("QuorvanSettings: Error. ") + file + ": " + row.key + " " + value + " is outside " +
                bounds + ", and the shipped " + file + " gives no value for it");
            continue;
        }
        log(std::string("QuorvanSettings: ") + file + ": " + row.key + " " + value + " is outside " + bounds +
            "; the shipped value " + shippedText + " is used");
        section.setText(row.key, shippedText);
        std::lock_guard<std::mutex> lock(m_replacedMutex);
        m_replaced.push_back({file, row.key, value, shippedText});
        replaced = true;
    }
    return replaced;
}

bool QuorvanSettings::allVersionsEqual(const std::string& version) const
{
    if (m_global->version() != version)
        return false;
    for (const LevelSettings& entry : m_single)
        if (entry.general->version() != version)
            return false;
    return true;
}

std::shared_ptr<GlobalSettings> globalSettingsOf(const QuorvanSettings& root)
{
    return root.getGlobalSettings();
}

} // namespace settings
