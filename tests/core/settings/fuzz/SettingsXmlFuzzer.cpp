// libFuzzer target over the settings XML loader: a file of any bytes is loaded as the global
// section (a damaged one is set aside), read through typed keys, lists, records and hot keys,
// changed, saved and loaded again; what was saved must load as a sound file. Built and run by
// tools/settings/run-fuzz.
#include "core/settings/Sections.h"
#include "core/settings/XMLManager.h"
#include "os/Keyring.h"
#include "tests/core/support/FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string& folder()
{
    static const fuzzsupport::Folder made("strevix-settings-fuzz");
    return made.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    static auto keyring = std::make_shared<os::MemoryKeyring>();
    const std::string path = folder() + "strevix_global.xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   std::streamsize(size));

    settings::GlobalSettings global;
    global.init(path, "global");
    global.setKeyring(keyring);
    global.reload();
    global.getTcpTimeOut();
    global.getUserName();
    global.getPassword();
    global.getValueList("medium_mobile", "quality");
    global.getCameraConfig("usb#1");
    int left = 0, right = 0;
    global.getSdiAudioChannels("usb#1", left, right);
    global.loadHotKeys();
    std::vector<std::string> ids, names;
    global.getCrashedCameraLists(ids, names);
    global.setText("tcp_time_out", "1000");
    global.setCameraConfig("usb#1", "config <&>");

    if (global.save()) {
        global.reload();
        if (settings::XMLManager::instance().fileState(path) != settings::XMLManager::FileState::Read)
            std::abort(); // a file the store wrote must read back as sound
        if (global.getTcpTimeOut() != 1000)
            std::abort();
    }

    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored))
        std::filesystem::remove(entry.path(), ignored);
    return 0;
}
