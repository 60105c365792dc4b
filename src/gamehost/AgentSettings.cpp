#include "gamehost/AgentSettings.h"

#include "core/Log.h"
#include "core/keys/HotKeyText.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "ludocap/core/SharedSection.h"
#include "ludocap/core/Utf8.h"

#include <QCoreApplication>

#include <cstring>
#include <strings.h>

GameCaptureValues readGameCaptureValues(settings::QuorvanSettings& root)
{
    GameCaptureValues v;
    auto game = root.getGameCaptureSettings();
    auto global = root.getGlobalSettings();
    auto general = root.getCurrentGeneralSettings();
    v.iconPosition = game->getIconPosition();
    v.textColor = game->getTextColor();
    v.ludolink = game->getLudolink();
    v.ludolinkThread = game->getLudolinkThread();
    v.gameFps = game->getGameFps();
    v.gameFpsLimit = game->getGameFpsLimit();
    v.gpuResizer = game->getGpuResizer();
    v.interactive = game->getInteractive();
    v.showHud = game->getShowhud();
    v.showHookedProcess = game->getShowHookedProcess();
    v.ignoreProcesses = game->getValueList("ignoreprocesses", "name");
    v.specialGames = game->getValueList("specialgames", "name");
    v.interactiveGames = game->getValueList("interactive", "name");
    v.widgetWidth = general->getWidgetWidth();
    v.widgetHeight = general->getWidgetHeight();
    v.saveToFile = global->getSaveToFile();
    v.userName = global->getUserName();
    v.channel = global->getRtmpQuorvanChannel();
    return v;
}

void pushAgentSettings(const GameCaptureValues& values, bool twitterLoggedIn)
{
    sg_Dll->SetIndicatorPosition(static_cast<KR_GameIconPosition>(values.iconPosition));
    sg_Dll->SetKRTextColor(static_cast<KR_GameTextColor>(values.textColor));
    sg_Dll->SetLudolinkEnable(values.ludolink);
    sg_Dll->SetLudolinkThread(values.ludolinkThread);
    sg_Dll->SetFpsControl(values.gameFps);
    sg_Dll->SetFpsLimit(values.gameFpsLimit);
    sg_Dll->SetBcastWidth(values.widgetWidth);
    sg_Dll->SetBcastHeight(values.widgetHeight);
    sg_Dll->SetGPUResize(values.gpuResizer);
    sg_Dll->SwitchHudMode(false);
    sg_Dll->SetTwitterStatus(twitterLoggedIn);
    sg_Dll->AllowAllInteractive(values.interactive);
}

HotKey agentHotKey(const settings::HotKeyEntry& entry)
{
    HotKey key {};
    std::memcpy(key.name, entry.name, sizeof key.name);
    // Key 0 is a shortcut never set (a fresh user's settings hold none): the game's HUD says so
    // rather than naming it "Unknown".
    const QByteArray name =
        entry.key == 0 ? QCoreApplication::translate("GameHud", "not set").toUtf8() : keys::keyName(entry.key).toUtf8();
    if (!name.isEmpty()) {
        std::memset(key.name, 0, 64);
        std::memcpy(key.name, name.constData(), ludocap::utf8CutLength(std::string_view(name.constData(), static_cast<std::size_t>(name.size())), 63));
    }
    key.name[sizeof key.name - 1] = '\0';
    key.virtualKey = static_cast<uint32_t>(entry.key);
    key.modifiers = ((entry.modifiers & keys::kCtrlFlag) ? HotKeyCtrl : 0u) |
                    ((entry.modifiers & keys::kShiftFlag) ? HotKeyShift : 0u) |
                    ((entry.modifiers & keys::kAltFlag) ? HotKeyAlt : 0u);
    return key;
}

void pushHotKeys(const std::vector<settings::HotKeyEntry>& rows)
{
    using Setter = void (CKestruneDll::*)(HotKey);
    static constexpr Setter kSetters[HotKeyCount] = {
        &CKestruneDll::SetStartHotKey,   &CKestruneDll::SetStopHotKey,    &CKestruneDll::SetHudHotKey,
        &CKestruneDll::SetCamOnlyHotKey, &CKestruneDll::SetGameOnlyHotKey, &CKestruneDll::Set2DMixHotKey,
        &CKestruneDll::Set3DMixHotKey,   &CKestruneDll::SetInteractiveHotKey, &CKestruneDll::SetSwitchHUDPosHotKey,
    };
    for (const GameHotKeyRow& row : kGameHotKeyRows) {
        const settings::HotKeyEntry entry =
            row.settingsRow < static_cast<int>(rows.size()) ? rows[row.settingsRow] : settings::HotKeyEntry {};
        (sg_Dll->*kSetters[row.hotKeyId])(agentHotKey(entry));
    }
}

bool ProcessListWriter::write(ludocap::ProcessList list, const std::vector<std::string>& names)
{
    if (list < 0 || list >= ludocap::ProcessListCount)
        return false;
    // The agent compares executable names without ".exe": a name stored with it is written
    // without it, so that it can match.
    std::vector<std::string> stored;
    stored.reserve(names.size());
    for (const std::string& name : names) {
        const bool exe = name.size() > 4 && ::strncasecmp(name.c_str() + name.size() - 4, ".exe", 4) == 0;
        stored.push_back(exe ? name.substr(0, name.size() - 4) : name);
    }
    auto& mapping = m_mappings[list];
    if (mapping) { // the list of the previous game mode goes, name and all
        mapping->unlinkName();
        mapping.reset();
    }
    const std::size_t size = ludocap::encodedListSize(stored);
    auto made = std::make_unique<ludocap::SharedMapping>();
    if (!made->create(ludocap::kProcessListNames[list], size, true) || made->size() < size)
        return false; // the games then see no list of this kind
    ludocap::encodeProcessList(stored, static_cast<uint8_t*>(made->data()));
    mapping = std::move(made);
    if (list == ludocap::ListSpecialProcesses)
        log("GameCaptureCommander::InitIgnoredProcesses completed");
    return true;
}

void ProcessListWriter::closeAll()
{
    for (auto& mapping : m_mappings) {
        if (mapping)
            mapping->unlinkName();
        mapping.reset();
    }
}
