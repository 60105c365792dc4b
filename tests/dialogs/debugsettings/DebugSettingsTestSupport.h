#pragma once
// Global settings in a private folder for the debug settings tests, with the keyring given.
#include "tests/core/settings/SettingsTestSupport.h"

#include "core/settings/Sections.h"
#include "os/Keyring.h"

#include <memory>
#include <string>

struct DebugSettingsFixture {
    explicit DebugSettingsFixture(std::shared_ptr<os::Keyring> keyring, const std::string& inner = {})
    {
        writeFile(path(), settingsXml("global", inner));
        global = std::make_shared<settings::GlobalSettings>();
        global->setKeyring(std::move(keyring));
        global->init(path(), "global");
        global->load();
    }
    std::string path() const { return folder.file("strevix_global.xml"); }

    TempFolder folder;
    std::shared_ptr<settings::GlobalSettings> global;
};
