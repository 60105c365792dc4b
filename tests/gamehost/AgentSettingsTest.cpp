#include "gamehost/AgentSettings.h"

#include "ludocap/core/SharedSection.h"
#include "tests/ludocap/core/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

settings::HotKeyEntry row(int key, unsigned qtModifiers, const char* name = "")
{
    settings::HotKeyEntry entry;
    entry.key = key;
    entry.modifiers = qtModifiers;
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    return entry;
}

TEST(AgentSettingsTest, StudioHotKeysBecomeTheAgentsRecords)
{
    const struct {
        int key;
        unsigned qt;
        const char* name;
        uint32_t bits;
    } cases[] = {{36, 0x04000000 | 0x02000000, "Home", 6}, {0x78, 0x08000000, "F9", 1}, {46, 0, "Del", 0},
                 {0x41, 0x04000000 | 0x01000000, "A", 2},
                 // A fresh user's empty settings give key 0: the HUD's "Show HUD: " must not read "Unknown".
                 {0, 0, "not set", 0}};
    for (const auto& c : cases) {
        const HotKey key = agentHotKey(row(c.key, c.qt));
        EXPECT_STREQ(key.name, c.name) << c.key;
        EXPECT_EQ(key.virtualKey, static_cast<uint32_t>(c.key));
        EXPECT_EQ(key.modifiers, c.bits) << c.key;
    }
}

TEST(AgentSettingsTest, TheNineHotKeysGoToTheirSlotsFromTheirRows)
{
    SharedSection section {};
    useSharedSection(&section);
    std::vector<settings::HotKeyEntry> rows(settings::kHotKeyRows);
    for (int i = 0; i < settings::kHotKeyRows; ++i)
        rows[i] = row(0x70 + i, 0); // F1, F2, ...
    pushHotKeys(rows);
    const int expectedRow[HotKeyCount] = {0, 1, 12, 11, 8, 9, 10, 17, 18};
    for (int id = 0; id < HotKeyCount; ++id)
        EXPECT_EQ(sg_Dll->hotKey(static_cast<HotKeyID>(id)).virtualKey, static_cast<uint32_t>(0x70 + expectedRow[id]))
            << "slot " << id;
    useSharedSection(nullptr);
}

TEST(AgentSettingsTest, SettingsPushStoresEveryValue)
{
    SharedSection section {};
    useSharedSection(&section);
    GameCaptureValues v;
    v.iconPosition = 4;
    v.textColor = 3;
    v.ludolink = true;
    v.gameFps = true;
    v.gameFpsLimit = 30;
    v.widgetWidth = 1280;
    v.widgetHeight = 720;
    v.gpuResizer = true;
    v.interactive = true;
    sg_Dll->SwitchHudMode(true);
    pushAgentSettings(v, true);
    EXPECT_EQ(sg_Dll->GetIndicatorPosition(), 4);
    EXPECT_EQ(sg_Dll->GetTextColor(), 0xFFFFFF00u);
    EXPECT_TRUE(sg_Dll->GetLudolinkEnable());
    EXPECT_TRUE(sg_Dll->GetFpsControl());
    EXPECT_EQ(sg_Dll->GetFramePeriod(), 333333);
    EXPECT_EQ(sg_Dll->GetBcastWidth(), 1280);
    EXPECT_TRUE(sg_Dll->GetGPUResize());
    EXPECT_FALSE(sg_Dll->IsSwitchHudMode());
    EXPECT_TRUE(sg_Dll->GetTwitterStatus());
    EXPECT_TRUE(sg_Dll->GetAllowAllInteractive());
    useSharedSection(nullptr);
}

TEST(ProcessListWriterTest, ARewrittenListReplacesTheOldMapping)
{
    RuntimeFolder folder;
    ProcessListWriter writer;
    ASSERT_TRUE(writer.write(ludocap::ListSpecialProcesses, {"a.EXE", "bb", "c.exe.bak"}));
    EXPECT_EQ(ludocap::readProcessList(ludocap::ListSpecialProcesses), (std::vector<std::string> {"a", "bb", "c.exe.bak"}))
        << "names are published as the agent compares them: without a final .exe";
    ASSERT_EQ(writer.mapping(ludocap::ListSpecialProcesses)->size(), 4u + 6 + 7 + 14);
    ASSERT_TRUE(writer.write(ludocap::ListSpecialProcesses, {}));
    EXPECT_EQ(writer.mapping(ludocap::ListSpecialProcesses)->size(), 4u) << "an empty list is 4 bytes holding 0";
    EXPECT_TRUE(ludocap::readProcessList(ludocap::ListSpecialProcesses).empty());
    writer.closeAll();
    ludocap::SharedMapping gone;
    EXPECT_FALSE(gone.open(ludocap::kProcessListNames[ludocap::ListSpecialProcesses], 4)) << "closing frees the name";
}
} // namespace
