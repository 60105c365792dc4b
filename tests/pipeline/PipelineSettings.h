#pragma once
// A settings root in a private folder installed as the pipeline's environment, with a root
// commander that answers nothing and keeps what it executes.
#include "core/GlobalMemoryAllocator.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Keyring.h"
#include "pipeline/PipelineEnvironment.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/core/support/CommandRootFake.h"

#include <memory>
#include <vector>

struct PipelineSettings {
    explicit PipelineSettings(bool audioPresent = true)
        : root(folder.path(), std::make_shared<os::MemoryKeyring>())
    {
        root.loadAll();
        PipelineEnvironment env;
        env.root = &commandRoot;
        env.settings = &root;
        env.allocator = &allocator;
        env.broadcastState = [] { return BroadcastState::OnAir; };
        env.cameraMode = [] { return true; };
        env.audioPresent = [audioPresent] { return audioPresent; };
        env.gameMode = [] { return false; };
        setPipelineEnvironment(env);
    }
    ~PipelineSettings() { setPipelineEnvironment({}); }
    settings::GlobalSettings& global() { return *root.getGlobalSettings(); }
    // Makes level a multi-stream level of the given single levels.
    void streams(int level, const std::vector<std::string>& names)
    {
        const char* list = level == 5 ? "medium_mobile" : level == 6 ? "high_med_mobile" : level == 7 ? "hd_med_mobile" : "hd_high_med_mobile";
        global().setList(list, "quality", names);
        root.loadStreamLevels();
    }
    TempFolder folder;
    CommandRootFake commandRoot{"QuietRoot", CommandRootFake::Routing::None};
    GlobalMemoryAllocator allocator;
    settings::QuorvanSettings root;
};
