#pragma once
// What the studio writes for the agent: its settings and hot keys into the shared block, and
// the three process-name lists into their shared mappings.
#include "core/settings/HotKeyEntry.h"
#include "ludocap/core/ProcessLists.h"
#include "ludocap/core/SharedObjects.h"

#include <memory>
#include <string>
#include <vector>

struct HotKey;
namespace settings {
class QuorvanSettings;
}

// The game-capture settings as the studio holds them (section gamecapture, and the current
// level's picture size).
struct GameCaptureValues {
    int iconPosition = 0;
    int textColor = 0;
    bool ludolink = false;
    bool ludolinkThread = false;
    bool gameFps = false;
    int gameFpsLimit = 0;
    bool gpuResizer = false;
    bool interactive = false;
    bool showHud = false;
    bool showHookedProcess = false;
    std::vector<std::string> ignoreProcesses;
    std::vector<std::string> specialGames;
    std::vector<std::string> interactiveGames;
    int widgetWidth = 0;
    int widgetHeight = 0;
    bool saveToFile = true;
    std::string userName;
    // The channel broadcast to (global rtmp_quorvan_channel).
    std::string channel;
};

// The row of the studio's hot-key list and the global shortcut slot of each agent hot key,
// in HotKeyID order.
struct GameHotKeyRow {
    int hotKeyId;
    int settingsRow;
    int shortcutSlot;
};
inline constexpr GameHotKeyRow kGameHotKeyRows[] = {
    {0, 0, 0}, {1, 1, 1}, {2, 12, 12}, {3, 11, 11}, {4, 8, 8}, {5, 9, 9}, {6, 10, 10}, {7, 17, 17}, {8, 18, 18},
};

// The values as the settings store holds them now.
GameCaptureValues readGameCaptureValues(settings::QuorvanSettings& root);

void pushAgentSettings(const GameCaptureValues& values, bool twitterLoggedIn);
// The agent's record of one studio hot key: the key's display name, the agent's modifier bits.
HotKey agentHotKey(const settings::HotKeyEntry& entry);
void pushHotKeys(const std::vector<settings::HotKeyEntry>& rows);

// The three list mappings, kept while game mode may be on. Writing a list again frees the
// mapping it replaces.
class ProcessListWriter {
public:
    bool write(ludocap::ProcessList list, const std::vector<std::string>& names);
    void closeAll();
    const ludocap::SharedMapping* mapping(ludocap::ProcessList list) const { return m_mappings[list].get(); }

private:
    std::unique_ptr<ludocap::SharedMapping> m_mappings[ludocap::ProcessListCount];
};
