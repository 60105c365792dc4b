#pragma once
// A preferences controller with its window (offscreen, null web view) on a settings tree in a
// private folder made from the shipped defaults, with the commander tree played by the test.
#include "core/Commands.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "dialogs/preferences/SettingsCommander.h"
#include "dialogs/preferences/SettingsWindow.h"
#include "os/Keyring.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/dialogs/DialogRoot.h"
#include "ui/kit/WebView.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class PreferencesFixture : public ::testing::Test {
protected:
    PreferencesFixture()
    {
        WebView::useNullViews(true);
        for (const auto& entry : std::filesystem::directory_iterator(STREVIX_SOURCE_DIR "/resources/defaults")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("level_", 0) == 0 || name == "strevix_global.xml")
                std::filesystem::copy_file(entry.path(), folder.file(name));
        }
        store = std::make_unique<settings::QuorvanSettings>(folder.path(), keyring);
        store->loadAll();
    }
    ~PreferencesFixture() override
    {
        controller.reset();
        for (Command* c : posted)
            delete c;
    }

    // The controller on the store at the level, initialized (its window built and filled).
    void open(int level)
    {
        store->setCurrentLevel(level);
        store->saveAll();
        SettingsCommander::Seams s;
        s.commandRoot = &tree;
        s.settings = [this] { return store.get(); };
        s.broadcastState = [this] { return state; };
        s.setBroadcastState = [this](BroadcastState next) { state = next; };
        s.post = [this](Command* c) { posted.push_back(c); };
        s.videoSources = [this] { return sources; };
        s.deviceFps = [] { return 25.0; };
        s.deviceResolution = [this](int& w, int& h) {
            w = deviceWidth;
            h = deviceHeight;
        };
        s.videoSaveFolder = [this] { return folder.path(); };
        s.clearBrowserCaches = [this] { ++cacheClears; };
        s.openUrl = [this](const QString& url) {
            opened.push_back(url);
            return true;
        };
        s.chooseFolder = [this](QWidget*, const QString&) {
            if (folderAnswers.empty())
                return QString();
            QString next = folderAnswers.front();
            folderAnswers.erase(folderAnswers.begin());
            return next;
        };
        s.warnNoWriteAccess = [this](QWidget*) { ++noAccessWarnings; };
        controller = std::make_unique<SettingsCommander>(nullptr, "SettingsCommander", std::move(s));
        controller->initialize();
        tree.ids.clear();
        tree.boxes.clear();
    }
    SettingsWindow& w() { return *controller->window(); }

    // The files as they are on disk now.
    std::string filesOnDisk() const
    {
        std::string all;
        for (const char* name : {"strevix_global.xml", "level_normal.xml", "level_high.xml", "level_custom.xml"})
            all += std::string(name) + ":\n" + readFile(folder.file(name));
        return all;
    }
    // The files once the store has written what it holds: what the window wrote at once and
    // the defaults its reading filled in.
    std::string settle()
    {
        store->saveAll();
        return filesOnDisk();
    }
    // A second store read from the files, as the next start of the program would see them.
    std::unique_ptr<settings::QuorvanSettings> reread() const
    {
        auto fresh = std::make_unique<settings::QuorvanSettings>(folder.path(), keyring);
        fresh->loadAll();
        fresh->setCurrentLevel(fresh->getGlobalSettings()->getSettingsLevel());
        return fresh;
    }
    int count(int id) const { return tree.count(id); }

    TempFolder folder;
    std::shared_ptr<os::MemoryKeyring> keyring = std::make_shared<os::MemoryKeyring>();
    std::unique_ptr<settings::QuorvanSettings> store;
    DialogRoot tree;
    std::unique_ptr<SettingsCommander> controller;
    std::vector<Command*> posted;
    std::vector<SettingsCommander::VideoSource> sources;
    std::vector<QString> opened;
    int cacheClears = 0;
    std::vector<QString> folderAnswers;
    int noAccessWarnings = 0;
    int deviceWidth = 0, deviceHeight = 0;
    BroadcastState state = BroadcastState::Idle;
};
