#include "StudioStandIn.h"

#include "ludocap/core/ProcessLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>

namespace {
using ludocap::WindowMessage;

void publishList(ludocap::SharedMapping& mapping, ludocap::ProcessList list, const std::vector<std::string>& names)
{
    ASSERT_TRUE(mapping.create(ludocap::kProcessListNames[list], ludocap::encodedListSize(names), true));
    ludocap::encodeProcessList(names, static_cast<uint8_t*>(mapping.data()));
}

TEST(ExeNameTest, TheFilePartLowerCaseWithoutAFinalExe)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"C:\\Games\\Foo.EXE", "foo"},  {"C:\\Tools\\bar.com", "bar.com"}, {"/usr/games/glxgears", "glxgears"},
                 {"/opt/q3/Quake3.exe", "quake3"}, {"/x/.exe", ""},                 {"noslash.Exe", "noslash"},
                 {"/a/b.exe.bak", "b.exe.bak"},   {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CKestruneProcess::exeNameOf(c.path), c.name) << c.path;
}

class ProcessAttachTest : public ::testing::Test {
protected:
    void TearDown() override { g_Proc.clear(); }
    StudioStandIn studio;
};

TEST_F(ProcessAttachTest, TheCaptureConditions)
{
    FakeGraphX backEnd;
    ludocap::SharedMapping special;
    publishList(special, ludocap::ListSpecialProcesses, {"editor"});
    const struct {
        const char* what;
        const char* exe;
        bool gameMode;
        int code;
        uint32_t window;
        uint32_t otherGame;
        bool loaded;
        bool hookWorks;
        bool captured;
    } cases[] = {
        {"a game's first window", "/g/glxgears", true, EventCreate, 9, 0, true, true, true},
        {"activation", "/g/glxgears", true, EventActivate, 9, 0, true, true, true},
        {"focus", "/g/glxgears", true, EventFocus, 9, 0, true, true, true},
        {"another window event", "/g/glxgears", true, 4, 9, 0, true, true, false},
        {"game mode off", "/g/glxgears", false, EventCreate, 9, 0, true, true, false},
        {"no window", "/g/glxgears", true, EventCreate, 0, 0, true, true, false},
        {"another game is hooked", "/g/glxgears", true, EventCreate, 9, 12345, true, true, false},
        {"the studio itself", "/opt/strevix/Strevix", true, EventCreate, 9, 0, true, true, false},
        {"a listed special process", "/usr/bin/EDITOR", true, EventCreate, 9, 0, true, true, false},
        {"a photoshop", "/x/MyPhotoShop-2", true, EventCreate, 9, 0, true, true, false},
        {"no graphics library", "/g/glxgears", true, EventCreate, 9, 0, false, true, false},
        {"hooks that fail", "/g/glxgears", true, EventCreate, 9, 0, true, false, false},
    };
    for (const auto& c : cases) {
        g_Proc.clear();
        sg_SharedFrame->m_dwProcessId = c.otherGame;
        sg_Dll->SetGameMode(c.gameMode);
        sg_Dll->InitMasterWnd(StudioStandIn::kWindow);
        backEnd.loaded = c.loaded;
        backEnd.hookWorks = c.hookWorks;
        ASSERT_TRUE(g_Proc.OnDllProcessAttach(c.exe)) << c.what;
        EXPECT_EQ(g_Proc.OnWindowEvent(c.code, c.window), c.captured) << c.what;
        EXPECT_EQ(g_Proc.isActive(), c.captured) << c.what;
        const uint32_t expectedId = c.captured ? static_cast<uint32_t>(::getpid()) : c.otherGame;
        EXPECT_EQ(sg_SharedFrame->m_dwProcessId, expectedId) << c.what;
        EXPECT_EQ(sg_Dll->GetHookedProcessID(), c.captured ? static_cast<uint32_t>(::getpid()) : 0u) << c.what;
        g_Proc.clear();
        sg_Dll->SetHookedProcessID(0);
        sg_SharedFrame->m_dwProcessId = 0;
        studio.messages(20);
    }
}

TEST_F(ProcessAttachTest, AGameIsAnnouncedOnceAfterItsHooksTook)
{
    FakeGraphX backEnd;
    studio.enableGameMode();
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/usr/games/GLXGears"));
    ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, 9));
    ASSERT_TRUE(g_Proc.OnWindowEvent(EventActivate, 9)) << "later events find the hooks in place";
    const auto got = studio.messages();
    ASSERT_EQ(got.size(), 2u) << "one name and one watchdog start";
    EXPECT_EQ(got[0].message, ludocap::kCopyDataMessage);
    EXPECT_EQ(got[0].copyDataKind, ludocap::CopyDataAttached);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].data), "glxgears");
    EXPECT_EQ(got[1].message, ludocap::MsgWatchDog);
    EXPECT_EQ(got[1].wParam, 1u);
    EXPECT_EQ(got[1].lParam, ::getpid());
    EXPECT_FALSE(studio.gameHooked.wait(0)) << "reset: a game is hooked";

    g_Proc.StopGraphXMode();
    const auto released = studio.messages();
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].message, ludocap::MsgWatchDog);
    EXPECT_EQ(released[0].wParam, 0u);
    EXPECT_EQ(released[1].copyDataKind, ludocap::CopyDataDetached);
    EXPECT_TRUE(studio.gameHooked.wait(0)) << "set: no game hooked any more";
}

TEST_F(ProcessAttachTest, AFailedStartNeitherAnnouncesNorKeepsTheGameSlot)
{
    FakeGraphX backEnd;
    backEnd.hookWorks = false;
    studio.enableGameMode();
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    EXPECT_FALSE(g_Proc.OnWindowEvent(EventCreate, 9));
    EXPECT_TRUE(studio.messages().empty());
    EXPECT_EQ(sg_Dll->GetHookedProcessID(), 0u);
    EXPECT_EQ(sg_SharedFrame->m_dwProcessId, 0u) << "another process may still become the game";
    EXPECT_TRUE(studio.gameHooked.wait(0));
}

TEST_F(ProcessAttachTest, TheFirstOfTwoProcessesWins)
{
    FakeGraphX backEnd;
    studio.enableGameMode();
    ludocap::NamedEvent go;
    ASSERT_TRUE(go.create("test-go", true, false));
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        if (child == 0) {
            ludocap::NamedEvent start;
            start.open("test-go");
            start.wait(5000);
            g_Proc.OnDllProcessAttach("/g/game");
            ::_exit(g_Proc.OnWindowEvent(EventCreate, 9) ? 10 : 20);
        }
    }
    go.set();
    int won = 0, lost = 0;
    uint32_t winner = 0;
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WEXITSTATUS(status) == 10) {
            ++won;
            winner = static_cast<uint32_t>(child);
        } else if (WEXITSTATUS(status) == 20) {
            ++lost;
        }
    }
    EXPECT_EQ(won, 1);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(sg_SharedFrame->m_dwProcessId, winner);
}

TEST_F(ProcessAttachTest, WithoutAnyListTheStudioGoneTestStillHolds)
{
    FakeGraphX backEnd;
    studio.enableGameMode();
    studio.window.close(); // the studio's window is gone, no special-process list exists
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    EXPECT_TRUE(g_Proc.isSpecial());
    EXPECT_TRUE(sg_Dll->closing());
    EXPECT_EQ(sg_Dll->masterWindow(), 0u);
    EXPECT_FALSE(g_Proc.OnWindowEvent(EventCreate, 9));
}

// The present-busy event is made, set, by every attach that may capture (the studio's too), and
// made anew by the next; a special process, never captured, has none.
TEST_F(ProcessAttachTest, AttachMakesThePresentBusyEventSetOutsideSpecialProcesses)
{
    ludocap::SharedMapping special;
    publishList(special, ludocap::ListSpecialProcesses, {"editor"});
    studio.enableGameMode();
    EXPECT_EQ(g_Proc.presentBusy(), nullptr) << "none before attach";
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    ASSERT_NE(g_Proc.presentBusy(), nullptr);
    EXPECT_TRUE(g_Proc.presentBusy()->isSet());
    g_Proc.presentBusy()->reset();
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    EXPECT_TRUE(g_Proc.presentBusy()->isSet()) << "a new one, set";
    g_Proc.clear();
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/opt/strevix/Strevix"));
    ASSERT_NE(g_Proc.presentBusy(), nullptr) << "the studio makes its own";
    EXPECT_TRUE(g_Proc.presentBusy()->isSet());
    g_Proc.clear();
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/usr/bin/editor"));
    ASSERT_TRUE(g_Proc.isSpecial());
    EXPECT_EQ(g_Proc.presentBusy(), nullptr);
}

TEST_F(ProcessAttachTest, AProcessOfAnotherLayoutRefusesTheAgent)
{
    sg_Dll->m_layoutVersion = 0x100 + 1;
    const int before = sg_Dll->attachCount();
    EXPECT_FALSE(g_Proc.OnDllProcessAttach("/g/game"));
    EXPECT_EQ(sg_Dll->attachCount(), before);
    sg_Dll->m_layoutVersion = 0;
    EXPECT_TRUE(g_Proc.OnDllProcessAttach("/opt/strevix/strevix")) << "the studio is exempt";
}

TEST_F(ProcessAttachTest, ListedGamesAreSpecialOrInteractiveIgnoringCase)
{
    ludocap::SharedMapping specialGames, interactive;
    publishList(specialGames, ludocap::ListSpecialGames, {"Quake3"});
    publishList(interactive, ludocap::ListInteractiveGames, {"other", "QUAKE3"});
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/games/quake3.exe"));
    EXPECT_TRUE(g_Proc.isSpecialGame());
    EXPECT_TRUE(g_Proc.isInteractiveAllowed());
    g_Proc.clear();
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/games/doom"));
    EXPECT_FALSE(g_Proc.isSpecialGame());
    EXPECT_FALSE(g_Proc.isInteractiveAllowed());
}

TEST_F(ProcessAttachTest, DetachOfTheGameTellsTheStudioItWent)
{
    FakeGraphX backEnd;
    studio.enableGameMode();
    studio.startCapture();
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, 9));
    backEnd.PresentFrameBegin();
    ASSERT_TRUE(backEnd.isRecording());
    const std::string mappingName = sg_SharedFrame->m_nameA;
    sg_Dll->put_RecordStop(false);
    ASSERT_TRUE(g_Proc.OnDllProcessDetach());
    ludocap::SharedMapping left;
    EXPECT_EQ(left.openSealed(::getpid(), mappingName.c_str(), 1), ludocap::SealedOpen::NotFound)
        << "the game's mappings go with it";
    EXPECT_TRUE(studio.disconnect.wait(0));
    EXPECT_TRUE(sg_Dll->get_RecordStop());
    EXPECT_EQ(sg_SharedFrame->m_dwProcessId, 0u);
    EXPECT_FALSE(g_Proc.isStarted(GRAPHX_OPENGL));
}
} // namespace
