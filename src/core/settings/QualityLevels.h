#pragma once

namespace settings {

// The quality levels, from Mobile to Custom. A packet's profile index is a level number.
struct QualityLevel {
    const char* displayName;
    const char* suffix;
    unsigned char multiStream;
    unsigned char notListed; // not offered in the main panel's quality list
    int level;
    const char* fileName;
    const char* multiStreamName; // the global list of its stream levels; empty for single levels
};

// The level numbers of the table's rows, as the settings files store them.
enum QualityLevelNumber : int {
    LevelMobile = 0,
    LevelNormal = 1,
    LevelMedium = 2,
    LevelHigh = 3,
    LevelHd = 4,
    LevelMediumMobile = 5,
    LevelHighMediumMobile = 6,
    LevelHdMediumMobile = 7,
    LevelHdHighMediumMobile = 8,
    LevelGame = 9,
    LevelCustom = 10,
};

// The level number of a number as it is stored or counted (a settings file's, a packet's profile
// index). A number outside the table stays outside it: findQualityLevel gives no row for it.
constexpr QualityLevelNumber qualityLevelNumber(int stored) { return static_cast<QualityLevelNumber>(stored); }

inline constexpr int kQualityLevelCount = 11;
inline constexpr int kCustomLevel = LevelCustom;
inline constexpr int kDefaultLevel = LevelNormal;
extern const QualityLevel kQualityLevels[kQualityLevelCount];

// The row of a level number, nullptr for a number outside the table.
const QualityLevel* findQualityLevel(int level);
// The row whose suffix without its leading "_" equals name ("high" names level 3), or nullptr.
const QualityLevel* findQualityLevelBySuffix(const char* name);
const char* levelDisplayName(int level); // "" for an unknown level
const char* levelSuffix(int level);      // "" for an unknown level
bool isListedLevel(int level);

// File names of the settings set.
inline constexpr const char kGlobalFileName[] = "strevix_global.xml";
inline constexpr const char kProgramVersion[] = "20.2.61";

} // namespace settings
