#include "ludocap/core/SharedSection.h"

#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/SharedObjects.h"
#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A peer reads the block as bytes: each setter must land at its byte offset.
class SharedSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&m_section, 0, sizeof m_section);
        useSharedSection(&m_section);
    }
    void TearDown() override { useSharedSection(nullptr); }

    uint32_t u32At(std::size_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&m_section) + offset, 4);
        return value;
    }
    uint8_t byteAt(std::size_t offset) const { return reinterpret_cast<const uint8_t*>(&m_section)[offset]; }

    SharedSection m_section;
};

TEST_F(SharedSectionTest, SettersWriteTheirBytesAtTheSharedOffsets)
{
    sg_Dll->SetIndicatorPosition(IconBottomRight);
    sg_Dll->SetFpsLimit(25);
    sg_Dll->SetBcastWidth(1280);
    sg_Dll->SetBcastHeight(720);
    sg_Dll->SetBPP(32);
    sg_Dll->SetHookedProcessID(4242);
    sg_Dll->SetKeyboardCaptureControl(CaptureTwitter);
    sg_Dll->put_RecordStop(true);
    sg_Dll->SetHUDVisible(true);
    sg_Dll->AllowAllInteractive(true);
    HotKey key {};
    std::strcpy(key.name, "F9");
    key.virtualKey = 0x78;
    key.modifiers = HotKeyCtrl | HotKeyShift;
    sg_Dll->SetSwitchHUDPosHotKey(key);

    EXPECT_EQ(u32At(100), 4u);
    EXPECT_EQ(u32At(112), 400000u);
    EXPECT_EQ(u32At(132), 1280u);
    EXPECT_EQ(u32At(136), 720u);
    EXPECT_EQ(u32At(652), 32u);
    EXPECT_EQ(u32At(656), 4242u);
    EXPECT_EQ(u32At(668), 1u);
    EXPECT_EQ(byteAt(37), 1);
    EXPECT_EQ(byteAt(105), 1);
    EXPECT_EQ(byteAt(663), 1);
    // Slot 8 of the hot-key table: name at 676 + 864, key at +100, modifiers at +104.
    EXPECT_STREQ(reinterpret_cast<const char*>(&m_section) + 676 + 864, "F9");
    EXPECT_EQ(u32At(676 + 864 + 100), 0x78u);
    EXPECT_EQ(u32At(676 + 864 + 104), 6u);

    sg_SharedFrame->m_dwProcessId = 77;
    sg_SharedFrame->m_bNamesChanged = 1;
    EXPECT_EQ(u32At(1648 + 504), 77u);
    EXPECT_EQ(byteAt(1648 + 553), 1);
}

TEST_F(SharedSectionTest, FpsLimitBecomesAFramePeriodIn100NanosecondUnits)
{
    const struct {
        int fps;
        int period;
    } cases[] = {{0, 285714}, {30, 333333}, {1, 10000000}, {60, 166666}, {-5, 285714}};
    for (const auto& c : cases) {
        sg_Dll->SetFpsLimit(c.fps);
        EXPECT_EQ(sg_Dll->GetFramePeriod(), c.period) << "fps " << c.fps;
    }
}

TEST_F(SharedSectionTest, TextColourTableAndTheRecordStateColourOfCodeZeroOnly)
{
    const struct {
        int code;
        uint32_t text;
    } cases[] = {{1, 0xFFFFFFFF}, {2, 0xFFFF0000}, {3, 0xFFFFFF00}, {4, 0xFF0000FF},
                 {5, 0xFF00FF00}, {7, 0xFFFF00FF}, {-1, 0xFFFF00FF}, {0, 0xFF00FF00}};
    for (const auto& c : cases) {
        sg_Dll->SetKRTextColor(static_cast<KR_GameTextColor>(c.code));
        EXPECT_EQ(sg_Dll->GetTextColor(), c.text) << "code " << c.code;
        EXPECT_EQ(sg_Dll->GetTextColorCode(), c.code);
        // Zero until code 0 has been set once (the last row).
        EXPECT_EQ(sg_Dll->GetRecordStateColor(), c.code == 0 ? 0xFFFF0000u : 0u) << "code " << c.code;
    }
    sg_Dll->SetKRTextColor(TextColorBlue);
    EXPECT_EQ(sg_Dll->GetRecordStateColor(), 0xFFFF0000u) << "other codes keep the record-state colour";
}

TEST_F(SharedSectionTest, PauseAndResumeClearEachOther)
{
    sg_Dll->put_Pause(true);
    sg_Dll->put_Resume(true);
    EXPECT_FALSE(sg_Dll->get_Pause());
    EXPECT_TRUE(sg_Dll->get_Resume());
    sg_Dll->put_Pause(true);
    EXPECT_TRUE(sg_Dll->get_Pause());
    EXPECT_FALSE(sg_Dll->get_Resume());
    sg_Dll->put_Resume(false);
    EXPECT_TRUE(sg_Dll->get_Pause()) << "a false resume leaves a pending pause";
}

TEST_F(SharedSectionTest, TakingARequestClearsItOnce)
{
    sg_Dll->put_RecordStart(true);
    EXPECT_TRUE(sg_Dll->takeRecordStart());
    EXPECT_FALSE(sg_Dll->takeRecordStart());
    EXPECT_FALSE(sg_Dll->get_RecordStart());
}

TEST_F(SharedSectionTest, HotKeyTextPutsCtrlShiftAltBeforeTheName)
{
    HotKey key {};
    std::strcpy(key.name, "F9");
    key.virtualKey = 0x78;
    const struct {
        uint32_t modifiers;
        const char* text;
    } cases[] = {{0, "F9"}, {HotKeyAlt, "Alt+F9"}, {HotKeyCtrl, "Ctrl+F9"}, {HotKeyShift | HotKeyAlt, "Shift+Alt+F9"},
                 {7, "Ctrl+Shift+Alt+F9"}};
    for (const auto& c : cases) {
        key.modifiers = c.modifiers;
        sg_Dll->SetStartHotKey(key);
        char buffer[255] = "help: ";
        EXPECT_TRUE(sg_Dll->HotKeyToString(HotKeyStart, buffer));
        EXPECT_EQ(std::string(buffer), std::string("help: ") + c.text);
    }
    char untouched[255] = "keep";
    EXPECT_FALSE(sg_Dll->HotKeyToString(9, untouched));
    EXPECT_FALSE(sg_Dll->HotKeyToString(-1, untouched));
    EXPECT_STREQ(untouched, "keep");
}

TEST_F(SharedSectionTest, AnUnterminatedHotKeyNameIsCutInsideItsField)
{
    HotKey key {};
    std::memset(key.name, 'k', sizeof key.name);
    key.virtualKey = 1;
    key.modifiers = 7;
    sg_Dll->SetHudHotKey(key);
    EXPECT_EQ(fieldTextLength(sg_Dll->hotKey(HotKeyHud).name, HotKey::MAX_KEY_NAME), 99u);
    char buffer[255] = "";
    sg_Dll->HotKeyToString(HotKeyHud, buffer);
    EXPECT_EQ(std::strlen(buffer), CKestruneDll::kHotKeyTextGrowth);
}

TEST_F(SharedSectionTest, InitDllClearsTheHookOffsetsAndKeepsTheSettings)
{
    RuntimeFolder folder;
    for (int i = 0; i < HookOffsetCount; ++i)
        sg_Dll->setHookOffset(static_cast<HookOffsetSlot>(i), 0x1000 + i);
    sg_Dll->SetFpsLimit(30);
    sg_Dll->put_RecordStart(true);
    sg_Dll->SetKeyboardFocus(true);
    ASSERT_TRUE(sg_Dll->InitDll());
    EXPECT_EQ(sg_Dll->layoutVersion(), 256u);
    for (int i = 0; i < HookOffsetCount; ++i)
        EXPECT_EQ(sg_Dll->hookOffset(static_cast<HookOffsetSlot>(i)), 0u) << "slot " << i;
    EXPECT_EQ(sg_Dll->GetFramePeriod(), 333333);
    EXPECT_TRUE(sg_Dll->get_RecordStart());
    EXPECT_FALSE(sg_Dll->GetKeyboardFocus());
    EXPECT_EQ(sg_Dll->GetKeyboardCaptureControl(), CaptureNowhere);
    EXPECT_EQ(std::string(sg_Dll->logDirectory()), folder.logs());
}

TEST_F(SharedSectionTest, SecondCbtInstallIsRefusedAndKeepsTheFirstHook)
{
    ASSERT_TRUE(sg_Dll->InitMasterWnd(99));
    const uint32_t first = sg_Dll->m_hHookCBT;
    EXPECT_NE(first, 0u);
    EXPECT_FALSE(sg_Dll->HookCBT_Install());
    EXPECT_EQ(sg_Dll->m_hHookCBT, first);
    EXPECT_TRUE(sg_Dll->HookCBT_Uninstall());
    EXPECT_FALSE(sg_Dll->HookCBT_Uninstall());
}

TEST_F(SharedSectionTest, CreateKeepsNamesAndGameHookedSlotsAndTheProcessIdOnlyWhenAsked)
{
    std::strcpy(sg_SharedFrame->m_nameA, "Frame_game-1");
    sg_SharedFrame->m_dwProcessId = 5;
    sg_SharedFrame->m_hStudioGameHooked = 3;
    sg_SharedFrame->m_hSendReady = 8;
    sg_SharedFrame->m_width = 640;
    sg_SharedFrame->m_bNamesChanged = 1;
    sg_SharedFrame->Create(true);
    EXPECT_EQ(sg_SharedFrame->m_dwProcessId, 5u);
    EXPECT_EQ(sg_SharedFrame->m_hStudioGameHooked, 3u);
    EXPECT_STREQ(sg_SharedFrame->m_nameA, "Frame_game-1");
    EXPECT_EQ(sg_SharedFrame->m_hSendReady, 0u);
    EXPECT_EQ(sg_SharedFrame->m_width, 0);
    EXPECT_EQ(sg_SharedFrame->m_bNamesChanged, 0);
    EXPECT_EQ(sg_SharedFrame->m_bDebugLog, 1);
    sg_SharedFrame->Create(false);
    EXPECT_EQ(sg_SharedFrame->m_dwProcessId, 0u);
}

TEST(SharedSectionMappingTest, TheGameSeesTheStudiosBlockAndItsWritesComeBack)
{
    RuntimeFolder folder;
    ludocap::SharedSectionMapping studio;
    ASSERT_TRUE(studio.create());
    sg_Dll->InitDll();
    sg_Dll->SetFpsLimit(30);
    const pid_t child = ::fork();
    if (child == 0) {
        ludocap::SharedSectionMapping game;
        const bool ok = game.open() && sg_Dll->layoutVersion() == 256 && sg_Dll->GetFramePeriod() == 333333;
        sg_Dll->SetBPP(24);
        sg_SharedFrame->m_dwProcessId = static_cast<uint32_t>(::getpid());
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(sg_Dll->GetBPP(), 24);
    EXPECT_EQ(sg_SharedFrame->m_dwProcessId, static_cast<uint32_t>(child));
    studio.close();
    EXPECT_FALSE(ludocap::SharedSectionMapping().open()) << "the studio removes the section when it closes";
}

TEST(AgentHandlesTest, ASlotShowingAnotherProcesssIdIsReopenedAsThisProcesssOwn)
{
    RuntimeFolder folder;
    ludocap::NamedEvent studioSide;
    ASSERT_TRUE(studioSide.create(ludocap::kSendReadyEvent, false, false));
    ludocap::SlotEvent slotEvent;
    uint32_t slot = 0xDEAD; // left by a game that ended without detaching
    ludocap::NamedEvent* opened = slotEvent.refresh(slot, ludocap::kSendReadyEvent);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(slot, 0xDEADu);
    const uint32_t mine = slot;
    EXPECT_EQ(slotEvent.refresh(slot, ludocap::kSendReadyEvent), opened);
    EXPECT_EQ(slot, mine) << "this process's own id is reused";
    studioSide.set();
    EXPECT_TRUE(opened->wait(0));
    slot = 0; // the studio cleared it for a new capture and made a new event
    ASSERT_TRUE(studioSide.create(ludocap::kSendReadyEvent, false, false));
    ludocap::NamedEvent* renewed = slotEvent.refresh(slot, ludocap::kSendReadyEvent);
    ASSERT_NE(renewed, nullptr);
    studioSide.set();
    EXPECT_TRUE(renewed->wait(0)) << "the renewed handle is the new event";
}

} // namespace
