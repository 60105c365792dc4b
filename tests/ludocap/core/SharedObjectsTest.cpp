#include "ludocap/core/SharedObjects.h"

#include "ludocap/core/SharedFrameBuffer.h"

#include "MemoryFiles.h"
#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <string>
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

// Only a game's frame file that can never be cut short is mapped: a view of one cut short
// under it would kill the studio with SIGBUS at the next read.
TEST(SharedObjectsTest, OnlyAFrameFileSealedAgainstShrinkingIsMapped)
{
    const struct {
        const char* what;
        unsigned flags;
        int seals;
        mode_t mode;
        ludocap::SealedOpen expected;
    } cases[] = {
        {"cannot be sealed", 0, 0, 0600, ludocap::SealedOpen::NotSealed},
        {"could be sealed, is not", MFD_ALLOW_SEALING, 0, 0600, ludocap::SealedOpen::NotSealed},
        {"sealed against growing only", MFD_ALLOW_SEALING, F_SEAL_GROW | F_SEAL_SEAL, 0600,
         ludocap::SealedOpen::NotSealed},
        {"open to others", MFD_ALLOW_SEALING, F_SEAL_SHRINK, 0644, ludocap::SealedOpen::Unfit},
        {"sealed against shrinking", MFD_ALLOW_SEALING, F_SEAL_SHRINK, 0600, ludocap::SealedOpen::Opened},
    };
    for (const auto& c : cases) {
        MemoryFile file("Frame_game-case-1", 4096, c.flags, c.seals, c.mode);
        SharedMapping reader;
        EXPECT_EQ(reader.openSealed(::getpid(), "Frame_game-case-1", 4096, true, true), c.expected) << c.what;
        EXPECT_EQ(reader.isOpen(), c.expected == ludocap::SealedOpen::Opened) << c.what;
    }
    SharedMapping reader;
    EXPECT_EQ(reader.openSealed(::getpid(), "Frame_game-none-1", 1), ludocap::SealedOpen::NotFound);
    EXPECT_EQ(reader.openSealed(::getpid(), "../Frame_game-case-1", 1), ludocap::SealedOpen::NotFound);
    EXPECT_EQ(reader.openSealed(0, "Frame_game-case-1", 1), ludocap::SealedOpen::NotFound);
}

TEST(SharedObjectsTest, TheAgentsFrameFileCannotBeCutShortUnderTheStudiosView)
{
    RuntimeFolder folder;
    ludocap::SharedFrameBuffer frame;
    std::strcpy(frame.name, "Frame_game-cut-1");
    ASSERT_TRUE(frame.Create(64, 16, 3));
    ASSERT_NE(frame.frameView(), nullptr);
    std::memset(frame.frameView(), 0x5A, frame.frameBytes());
    EXPECT_FALSE(ludocap::objectPath("Frame_game-cut-1").empty());
    EXPECT_NE(::access(ludocap::objectPath("Frame_game-cut-1").c_str(), F_OK), 0) << "no file in any folder";

    SharedMapping reader;
    EXPECT_EQ(reader.openSealed(::getpid(), "Frame_game-cut-1", frame.frameBytes() + 1), ludocap::SealedOpen::Unfit);
    ASSERT_EQ(reader.openSealed(::getpid(), "Frame_game-cut-1", frame.frameBytes(), true, true),
              ludocap::SealedOpen::Opened);
    ASSERT_EQ(reader.size(), frame.frameBytes());
    // Whoever reaches the file, through any descriptor, cannot change its size.
    const std::string descriptor = descriptorPathOf("Frame_game-cut-1");
    ASSERT_FALSE(descriptor.empty());
    EXPECT_NE(::truncate(descriptor.c_str(), 100), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(::truncate(descriptor.c_str(), 0), 0);
    const auto* view = static_cast<const uint8_t*>(reader.data());
    EXPECT_EQ(view[0], 0x5A);
    EXPECT_EQ(view[frame.frameBytes() - 1], 0x5A) << "every byte of the view is still backed";

    const std::size_t bytes = frame.frameBytes();
    frame.Close();
    EXPECT_EQ(view[bytes - 1], 0x5A) << "the studio's view outlives the agent's";
    SharedMapping late;
    reader.close();
    EXPECT_EQ(late.openSealed(::getpid(), "Frame_game-cut-1", 1), ludocap::SealedOpen::NotFound)
        << "gone with the last descriptor";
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
