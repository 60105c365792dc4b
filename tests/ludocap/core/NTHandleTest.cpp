#include "ludocap/core/NTHandle.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(NTHandle, NoneIsClosedWithoutTheSystemAndOneIsClosedOnce)
{
    CNTHandle none;
    EXPECT_FALSE(none.IsValidHandle());
    EXPECT_TRUE(none.CloseHandle());
    CNTHandle zero(0);
    EXPECT_FALSE(zero.IsValidHandle()) << "0 counts as none";
    EXPECT_TRUE(zero.CloseHandle());
    EXPECT_TRUE(isOpen(0)) << "and is never closed";
    zero.DetachHandle();

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    CNTHandle reader(ends[0]);
    ::close(ends[1]);
    CNTHandle moved(std::move(reader));
    EXPECT_FALSE(reader.IsValidHandle());
    ASSERT_TRUE(moved.IsValidHandle());
    EXPECT_TRUE(moved.CloseHandle());
    EXPECT_FALSE(isOpen(ends[0]));
    EXPECT_TRUE(moved.CloseHandle()) << "a second close does nothing";
}

TEST(NTHandle, AttachClosesTheHeldOneAndDetachGivesItUp)
{
    int first[2], second[2];
    ASSERT_EQ(::pipe(first), 0);
    ASSERT_EQ(::pipe(second), 0);
    {
        CNTHandle h(first[0]);
        h.AttachHandle(second[0]);
        EXPECT_FALSE(isOpen(first[0]));
        EXPECT_EQ(h.get(), second[0]);
        EXPECT_EQ(h.DetachHandle(), second[0]);
        EXPECT_FALSE(h.IsValidHandle());
    }
    EXPECT_TRUE(isOpen(second[0])) << "a detached descriptor outlives the wrapper";
    {
        CNTHandle owner(second[0]);
    }
    EXPECT_FALSE(isOpen(second[0])) << "the wrapper closes what it holds";
    ::close(first[1]);
    ::close(second[1]);
}

} // namespace
