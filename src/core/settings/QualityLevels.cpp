#include "core/settings/QualityLevels.h"

#include <cstring>

namespace settings {

const QualityLevel kQualityLevels[kQualityLevelCount] = {
    {"Mobile Quality", "_mobile", 0, 0, 0, "level_mobile.xml", ""},
    {"Normal Quality", "_normal", 0, 0, 1, "level_normal.xml", ""},
    {"Medium Quality", "_med", 0, 1, 2, "level_medium.xml", ""},
    {"High Quality", "_high", 0, 1, 3, "level_high.xml", ""},
    {"HD Quality", "_hd", 0, 1, 4, "level_hd.xml", ""},
    {"Medium + Mobile", "_medmob", 1, 0, 5, "level_high_mob.xml", "medium_mobile"},
    {"High + Medium + Mobile", "_highmedmob", 1, 0, 6, "level_high_med_mob.xml", "high_med_mobile"},
    {"HD + Medium + Mobile", "_hdmedmob", 1, 0, 7, "level_hd_med_mob.xml", "hd_med_mobile"},
    {"HD + High + Medium + Mobile", "_hdhighmedmob", 1, 0, 8, "level_hd_high_med_mob.xml", "hd_high_med_mobile"},
    {"Optimized gaming mode", "_game", 0, 0, 9, "level_game.xml", ""},
    {"Custom Quality", "_custom", 0, 0, 10, "level_custom.xml", ""},
};

const QualityLevel* findQualityLevel(int level)
{
    for (const QualityLevel& row : kQualityLevels)
        if (row.level == level)
            return &row;
    return nullptr;
}

const QualityLevel* findQualityLevelBySuffix(const char* name)
{
    if (!name)
        return nullptr;
    for (const QualityLevel& row : kQualityLevels)
        if (std::strcmp(row.suffix + 1, name) == 0)
            return &row;
    return nullptr;
}

const char* levelDisplayName(int level)
{
    const QualityLevel* row = findQualityLevel(level);
    return row ? row->displayName : "";
}

const char* levelSuffix(int level)
{
    const QualityLevel* row = findQualityLevel(level);
    return row ? row->suffix : "";
}

bool isListedLevel(int level)
{
    const QualityLevel* row = findQualityLevel(level);
    return row && !row->notListed;
}

} // namespace settings
