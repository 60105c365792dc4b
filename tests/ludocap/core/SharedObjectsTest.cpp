#include "ludocap/core/SharedObjects.h"

#include "ludocap/core/SharedFrameBuffer.h"

#include "HeldEvent.h"
#include "MemoryFiles.h"
#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <string>
#include <thread>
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

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    ASSERT_GE(fd, 0) << path;
    ::fchmod(fd, mode);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// A named object's file in the folder only says where its maker holds it: cutting that file, or
// the memory file itself through any descriptor, leaves every view backed on both sides.
TEST(SharedObjectsTest, ANamedObjectCannotBeCutShortUnderAnyView)
{
    RuntimeFolder folder;
    SharedMapping made;
    ASSERT_TRUE(made.create("ludocap-section", 4096, true));
    std::memset(made.data(), 0x5A, made.size());
    SharedMapping reader;
    ASSERT_TRUE(reader.open("ludocap-section", 4096, true));
    const std::string descriptor = descriptorPathOf("ludocap-section");
    ASSERT_FALSE(descriptor.empty());
    EXPECT_NE(::truncate(descriptor.c_str(), 0), 0);
    EXPECT_EQ(errno, EPERM);
    const int other = ::open(descriptor.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::ftruncate(other, 8192), 0) << "nor grown";
    ::close(other);
    ASSERT_EQ(::truncate((folder.objects() + "ludocap-section").c_str(), 0), 0);
    const auto* view = static_cast<const uint8_t*>(reader.data());
    EXPECT_EQ(view[4095], 0x5A);
    EXPECT_EQ(static_cast<const uint8_t*>(made.data())[4095], 0x5A);
    SharedMapping late;
    EXPECT_FALSE(late.open("ludocap-section", 4096, true)) << "a cut meeting file meets nothing";
    ASSERT_TRUE(made.create("ludocap-section", 4096, true));
    EXPECT_TRUE(late.open("ludocap-section", 4096, true)) << "made again, it is met again";
}

// What the meeting file says is checked like anything a peer writes.
TEST(SharedObjectsTest, AMeetingFileIsBelievedOnlyForAPrivateSealedFileOfItsName)
{
    RuntimeFolder folder;
    SharedMapping made;
    ASSERT_TRUE(made.create("lists", 100));
    MemoryFile unsealed("lists", 100, MFD_ALLOW_SEALING, 0);
    MemoryFile otherLabel("other", 100, MFD_ALLOW_SEALING, F_SEAL_SHRINK);
    MemoryFile open("lists", 100, MFD_ALLOW_SEALING, F_SEAL_SHRINK, 0644);
    const std::string self = std::to_string(::getpid());
    const struct {
        const char* what;
        std::string text;
        mode_t mode;
    } cases[] = {
        {"an unsealed file of the label", self + " " + std::to_string(unsealed.fd) + "\n", 0600},
        {"a sealed file of another label", self + " " + std::to_string(otherLabel.fd) + "\n", 0600},
        {"a file open to others", self + " " + std::to_string(open.fd) + "\n", 0600},
        {"no such descriptor", self + " 4000\n", 0600},
        {"no such process", "0 3\n", 0600},
        {"not numbers", "me 3\n", 0600},
        {"no end of line", self + " 3", 0600},
        {"a meeting file open to others", self + " 3\n", 0644},
        {"empty", "", 0600},
    };
    for (const auto& c : cases) {
        writeFile(folder.objects() + "lists", c.text, c.mode);
        SharedMapping reader;
        EXPECT_FALSE(reader.open("lists", 100)) << c.what;
        EXPECT_FALSE(reader.isOpen()) << c.what;
    }
}

TEST(SharedObjectsTest, ACreatorRemovesOnlyItsOwnMeetingFile)
{
    RuntimeFolder folder;
    SharedMapping first, second;
    ASSERT_TRUE(first.create("HANDLE", 64, true));
    ASSERT_TRUE(second.create("HANDLE", 64, true)) << "replaces the older one";
    std::memset(second.data(), 7, 64);
    first.unlinkName();
    SharedMapping reader;
    ASSERT_TRUE(reader.open("HANDLE", 64, true));
    EXPECT_EQ(static_cast<const uint8_t*>(reader.data())[0], 7) << "the later creator's object";
    second.unlinkName();
    EXPECT_NE(::access((folder.objects() + "HANDLE").c_str(), F_OK), 0);
}

// A process of the user that removes or cuts a meeting file costs the games that start later
// their way to the object only until the creator looks again.
TEST(SharedObjectsTest, ACreatorPutsBackAMeetingFileThatWasCutOrRemoved)
{
    RuntimeFolder folder;
    const std::string path = folder.objects() + "ludocap-section";
    SharedMapping made;
    ASSERT_TRUE(made.create("ludocap-section", 4096, true));
    std::memset(made.data(), 0x5A, made.size());
    EXPECT_FALSE(made.renewName()) << "an intact meeting file is left as it is";
    const struct {
        const char* what;
        int (*spoil)(const char*);
    } cases[] = {
        {"cut to nothing", [](const char* p) { return ::truncate(p, 0); }},
        {"removed", [](const char* p) { return ::unlink(p); }},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.spoil(path.c_str()), 0) << c.what;
        SharedMapping late;
        EXPECT_FALSE(late.open("ludocap-section", 4096, true)) << c.what;
        EXPECT_TRUE(made.renewName()) << c.what;
        ASSERT_TRUE(late.open("ludocap-section", 4096, true)) << c.what;
        EXPECT_EQ(static_cast<const uint8_t*>(late.data())[4095], 0x5A) << c.what << ": the same object";
        EXPECT_EQ(modeOf(path), 0600u) << c.what;
    }
    SharedMapping later;
    ASSERT_TRUE(later.create("ludocap-section", 4096, true));
    EXPECT_FALSE(made.renewName()) << "a later creator's meeting file stays";
    SharedMapping reader;
    ASSERT_TRUE(reader.open("ludocap-section", 4096, true));
    EXPECT_EQ(static_cast<const uint8_t*>(reader.data())[0], 0) << "the later creator's object";
}

TEST(NamedEventTest, ACutEventFileIsPutBackByItsCreatorOnly)
{
    RuntimeFolder folder;
    NamedEvent made;
    ASSERT_TRUE(made.create("renewed", true, false));
    const std::string meeting = folder.objects() + "event-renewed";
    ASSERT_EQ(::truncate(meeting.c_str(), 0), 0);
    NamedEvent opener;
    EXPECT_FALSE(opener.open("renewed"));
    NamedEvent other;
    ASSERT_FALSE(other.open("renewed"));
    EXPECT_FALSE(other.renewName()) << "an opener has no name to put back";
    SharedMapping unrelated;
    ASSERT_TRUE(unrelated.create("unrelated", 64));
    EXPECT_EQ(ludocap::renewSharedNames(), 1) << "only the cut name is put back";
    ASSERT_TRUE(opener.open("renewed"));
    ASSERT_TRUE(opener.set());
    EXPECT_TRUE(made.wait(0)) << "the opener reaches the creator's event";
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

TEST(NamedEventTest, AHolderThatDiedLeavesTheEventUsable)
{
    RuntimeFolder folder;
    NamedEvent studio;
    ASSERT_TRUE(studio.create("HANDLE_SEND_READY_", false, false));
    HoldingChild child({"HANDLE_SEND_READY_"}, true);
    ASSERT_TRUE(child.holding());
    EXPECT_TRUE(studio.set()) << "the dead holder's mutex is made consistent and taken";
    EXPECT_EQ(studio.waitFor(0), ludocap::EventWait::Set);
    EXPECT_FALSE(studio.stuck());
}

// A game that holds the mutex and never lets go costs each call a bounded time, then nothing
// while the event is stuck, and the event works again once the holder is gone.
TEST(NamedEventTest, AHolderThatHoldsIsReportedAndNeverWaitedFor)
{
    RuntimeFolder folder;
    NamedEvent studio;
    ASSERT_TRUE(studio.create("HANDLE_GAME_READY_", false, false));
    HoldingChild child({"HANDLE_GAME_READY_"}, false);
    ASSERT_TRUE(child.holding());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(studio.set());
    EXPECT_TRUE(studio.stuck());
    EXPECT_EQ(studio.waitFor(60000), ludocap::EventWait::Stuck);
    EXPECT_FALSE(studio.reset());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
        << "nowhere near the wait asked for: the hold is reported, not waited out";
    child.end();
    // Tried again once the stuck time is over.
    while (!studio.set())
        ::usleep(20000);
    EXPECT_EQ(studio.waitFor(0), ludocap::EventWait::Set);
}

// Between threads: a wait sleeps without the mutex, so a set from another thread wakes it, and a
// thread that holds the mutex makes the others' calls fail, not wait.
TEST(NamedEventTest, ThreadsNeverWaitOnTheMutexOfAnother)
{
    RuntimeFolder folder;
    NamedEvent studio;
    ASSERT_TRUE(studio.create("HANDLE_CONNECT_DLL_", false, false));
    NamedEvent game;
    ASSERT_TRUE(game.open("HANDLE_CONNECT_DLL_"));
    std::thread setter([&] { EXPECT_TRUE(game.set()); });
    EXPECT_EQ(studio.waitFor(60000), ludocap::EventWait::Set);
    setter.join();

    HeldEvent held("HANDLE_CONNECT_DLL_");
    ASSERT_TRUE(ludocap::lockSharedMutex(held.mutex(), 1000));
    std::thread other([&] { EXPECT_EQ(studio.waitFor(60000), ludocap::EventWait::Stuck); });
    other.join();
    EXPECT_FALSE(ludocap::lockSharedMutex(held.mutex(), 10)) << "a timed lock of a held mutex times out";
    ::pthread_mutex_unlock(held.mutex());
    EXPECT_TRUE(game.set()) << "the other handle never met the hold";
    while (studio.stuck())
        ::usleep(20000);
    EXPECT_TRUE(studio.wait(0));
}
} // namespace
