#pragma once

#include "core/settings/LevelRanges.h"
#include "core/settings/Sections.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace os {
class Keyring;
}

namespace settings {

// One single-stream quality level: the three sections of its file.
struct LevelSettings {
    int level = 0;
    std::shared_ptr<GeneralSettings> general;
    std::shared_ptr<H264Settings> h264;
    std::shared_ptr<ON2Settings> on2;
};

// A level that broadcasts several single levels at once.
struct MultiStreamLevelSettings : LevelSettings {
    std::vector<int> streamLevels;
    std::string name;
};

// The settings root: owns every section of the program, knows the quality levels and which
// one is current. Lookups of a level number outside the table give the default level's
// sections, so a hand-edited file cannot make them fail.
class QuorvanSettings {
public:
    // folder: the user data folder, ending in "/". Nothing is read yet. Without a keyring the
    // secret keys use the process default (os::defaultKeyring).
    explicit QuorvanSettings(const std::string& folder, std::shared_ptr<os::Keyring> keyring = nullptr);
    virtual ~QuorvanSettings();
    QuorvanSettings(const QuorvanSettings&) = delete;
    QuorvanSettings& operator=(const QuorvanSettings&) = delete;

    // The user data folder the set lives in, ending in "/".
    const std::string& folder() const { return m_folder; }

    void loadAll();
    void reloadAll();
    // Writes every file of the set; false when any of them could not be written.
    bool saveAll();
    void loadStreamLevels();

    std::shared_ptr<GlobalSettings> getGlobalSettings() const { return m_global; }
    std::shared_ptr<GameCaptureSettings> getGameCaptureSettings() const { return m_gameCapture; }
    std::shared_ptr<GeneralSettings> getGeneralSettings(int level) const;
    std::shared_ptr<H264Settings> getH264Settings(int level) const;
    std::shared_ptr<ON2Settings> getOn2Settings(int level) const;
    std::shared_ptr<GeneralSettings> getCurrentGeneralSettings() const;
    std::shared_ptr<H264Settings> getCurrentH264Settings() const;
    std::shared_ptr<ON2Settings> getCurrentOn2Settings() const;
    std::shared_ptr<GeneralSettings> currentGeneral() const { return getCurrentGeneralSettings(); }
    // The general section used for the broadcast: the current level's, or for a multi-stream
    // level that of its highest stream level.
    std::shared_ptr<GeneralSettings> getBroadcastGeneralSettings() const;

    int getCurrentLevel() const { return m_currentLevel; }
    // Stores the level and writes settings_level; a number outside the table becomes the
    // default level (logged).
    void setCurrentLevel(int level);

    static bool isMultiStreamLevel(int level);
    std::vector<int> getStreamLevels(int level) const;
    std::vector<int> getAllStreamLevels() const;
    int getHighestStreamLevel(int level) const;
    // The rate that stream level `level` airs at in a show running at `showRate` frames a
    // second: in a multi-stream show whose profiles are coded one by one, its own level's rate
    // where that is slower (the pipeline leaves out the pictures between); else the show's.
    double getStreamFrameRate(int level, double showRate) const;

    bool isCurrentLevelModified() const;
    void copyCurrentLevelToCustom();
    void reloadCurrentLevel();
    bool allVersionsEqual(const std::string& version) const;

    // The folder of the shipped settings files (with its "/"). From then on every single level
    // read (and those read already) has each value of kLevelFieldRanges checked: one outside
    // its range is replaced by the shipped level's value, logged with file, field and value,
    // and kept for takeReplacedLevelValues.
    void setShippedFolder(const std::string& folder);
    // What the checks replaced since the last call.
    std::vector<ReplacedLevelValue> takeReplacedLevelValues();

private:
    const LevelSettings& entryFor(int level) const;
    void initLevel(LevelSettings& entry, int level, const std::shared_ptr<os::Keyring>& keyring);
    void loadStreamLevelsOf(MultiStreamLevelSettings& entry);
    // Checks the single levels' values (before the multi-stream levels take theirs from them);
    // true when one was replaced.
    bool checkLevelValues();
    bool checkLevelValues(const LevelSettings& entry);

    std::string m_folder;
    std::shared_ptr<GlobalSettings> m_global;
    std::shared_ptr<GameCaptureSettings> m_gameCapture;
    std::vector<LevelSettings> m_single;
    std::vector<MultiStreamLevelSettings> m_multi;
    std::atomic<int> m_currentLevel{1};
    mutable std::mutex m_streamMutex; // guards the stream lists of m_multi
    std::string m_shippedFolder;
    std::mutex m_replacedMutex;
    std::vector<ReplacedLevelValue> m_replaced;
};

std::shared_ptr<GlobalSettings> globalSettingsOf(const QuorvanSettings& root);

} // namespace settings
