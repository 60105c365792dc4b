#include "ludocap/core/SharedObjects.h"

#include "ludocap/core/SharedFrameBuffer.h"

#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using ludocap::NamedEvent;
using ludocap::SharedMapping;

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(SharedObjectsTest, ObjectsLiveIn0700FolderAndAre0600Files)
{
    RuntimeFolder folder;
    SharedMapping mapping;
    ASSERT_TRUE(mapping.create("Frame_game-1", 4096));
    EXPECT_EQ(modeOf(folder.objects()), 0700u);
    EXPECT_EQ(modeOf(folder.objects() + "Frame_game-1"), 0600u);
    SharedMapping second;
    EXPECT_FALSE(second.create("Frame_game-1", 4096)) << "an existing name is never taken over";
}

TEST(SharedObjectsTest, AFolderOthersCanOpenIsRefused)
{
    RuntimeFolder folder;
    ASSERT_FALSE(ludocap::privateFolder().empty());
    ::chmod(folder.objects().c_str(), 0755);
    EXPECT_TRUE(ludocap::privateFolder().empty());
    SharedMapping mapping;
    EXPECT_FALSE(mapping.create("x", 16));
}

TEST(SharedObjectsTest, OpenChecksTheSizeBeforeMapping)
{
    RuntimeFolder folder;
    SharedMapping made;
    ASSERT_TRUE(made.create("small", 100));
    SharedMapping reader;
    EXPECT_FALSE(reader.open("small", 101));
    EXPECT_FALSE(reader.open("small", 99, true));
    ASSERT_TRUE(reader.open("small", 100, true));
    EXPECT_EQ(reader.size(), 100u);
    ASSERT_TRUE(reader.open("small", 10));
    EXPECT_EQ(reader.size(), 100u) << "a view is the whole file, so its size is what was mapped";
}

// Either side can cut a file short under the other's view: a reader copies through the file
// and gets false instead of a fault, and the agent's frame buffer offers no view to write into.
TEST(SharedObjectsTest, AFileCutShortUnderAViewIsNeitherReadNorWritten)
{
    RuntimeFolder folder;
    ludocap::SharedFrameBuffer frame;
    std::strcpy(frame.name, "Frame_game-cut-1");
    ASSERT_TRUE(frame.Create(64, 16, 3));
    ASSERT_NE(frame.frameView(), nullptr);
    std::memset(frame.frameView(), 0x5A, frame.frameBytes());
    SharedMapping reader;
    ASSERT_TRUE(reader.open("Frame_game-cut-1", frame.frameBytes(), false, true));
    std::vector<uint8_t> copy(frame.frameBytes());
    ASSERT_TRUE(reader.copyOut(0, copy.data(), copy.size()));
    EXPECT_EQ(copy.front(), 0x5A);
    EXPECT_EQ(copy.back(), 0x5A);
    EXPECT_FALSE(reader.copyOut(1, copy.data(), copy.size())) << "never past what was mapped";
    EXPECT_EQ(reader.fileSize(), frame.frameBytes());

    ASSERT_EQ(::truncate((folder.objects() + "Frame_game-cut-1").c_str(), 100), 0);
    EXPECT_EQ(reader.fileSize(), 100u);
    EXPECT_FALSE(reader.copyOut(0, copy.data(), copy.size())) << "the file no longer holds the picture";
    EXPECT_TRUE(reader.copyOut(0, copy.data(), 100)) << "what is left can be read";
    EXPECT_EQ(frame.frameView(), nullptr) << "no view to write a frame into";
    frame.Close();
}

TEST(SharedObjectsTest, NamesFromSharedMemoryMustBePlainFileNames)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {{"Frame_game-20261217-0155301-12-3", true}, {"../etc/passwd", false}, {"a/b", false},
                 {".hidden", false}, {"", false}, {"spa ce", false}, {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ludocap::isSafeObjectName(c.name), c.safe) << (c.name ? c.name : "(null)");
    EXPECT_FALSE(ludocap::isSafeObjectName(std::string(201, 'a').c_str()));
}

TEST(NamedEventTest, AutoResetReleasesOneWaitPerSetAcrossProcesses)
{
    RuntimeFolder folder;
    NamedEvent studio;
    ASSERT_TRUE(studio.create("HANDLE_GAME_READY_", false, false));
    const pid_t child = ::fork();
    if (child == 0) {
        NamedEvent game;
        if (!game.open("HANDLE_GAME_READY_"))
            ::_exit(2);
        game.set();
        ::_exit(0);
    }
    EXPECT_TRUE(studio.wait(5000));
    EXPECT_FALSE(studio.wait(0)) << "one set, one wait";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NamedEventTest, ManualResetStaysSetUntilReset)
{
    RuntimeFolder folder;
    NamedEvent hooked;
    ASSERT_TRUE(hooked.create("HANDLE_GAME_HOOKED__", true, true));
    NamedEvent other;
    ASSERT_TRUE(other.open("HANDLE_GAME_HOOKED__"));
    EXPECT_TRUE(other.wait(0));
    EXPECT_TRUE(other.wait(0));
    other.reset();
    EXPECT_FALSE(hooked.wait(0));
}

TEST(NamedEventTest, WaitEndsAtItsTimeOut)
{
    RuntimeFolder folder;
    NamedEvent event;
    ASSERT_TRUE(event.create("e", false, false));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    NamedEvent missing;
    EXPECT_FALSE(missing.open("not-created"));
    EXPECT_FALSE(missing.set());
    EXPECT_FALSE(missing.wait(0));
}
} // namespace
