#include "platform/ludolink/Ludolink.h"

#include "tests/ludocap/core/RuntimeFolder.h"
#include "ludocap/core/SharedObjects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

LulkMessage* readWithin(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (LulkMessage* m = LulkRead())
            return m;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
}

class LudolinkTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        LulkSetExpectedClient(0);
        LulkDestroy();
    }
    RuntimeFolder m_folder;
};

TEST_F(LudolinkTest, RecordsReachTheGameWholeAndInOrder)
{
    ASSERT_EQ(LulkCreateServer(0), 1);
    EXPECT_EQ(LulkIsInit(), 1);
    EXPECT_EQ(LulkGetConnectedStatus(), 0);
    ASSERT_EQ(LulkCreateClient(1), 1);
    EXPECT_EQ(LulkGetConnectedStatus(), 1);
    LulkMessage block {};
    LulkMessage* message = &block;
    const struct {
        int type;
        std::string text;
    } sent[] = {{11, "mychannel"}, {4, "<message><user>a</user>hi</message>"}, {6, "42"}, {5, ""},
                {12, std::string(5000, 't')}};
    for (const auto& s : sent) {
        LulkSetMessage(&message, s.text.c_str(), s.type);
        EXPECT_EQ(LulkWrite(message), 1);
    }
    for (const auto& s : sent) {
        LulkMessage* got = readWithin(2000);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(LulkGetType(got), s.type);
        const std::string expected = s.text.substr(0, sizeof(block.text) - 1);
        EXPECT_EQ(std::string(LulkGetMessage(got)), expected);
    }
    EXPECT_EQ(LulkRead(), nullptr);
}

TEST_F(LudolinkTest, WritesWithoutAGameAreRefusedAndADisconnectDropsIt)
{
    ASSERT_EQ(LulkCreateServer(0), 1);
    LulkMessage block {};
    LulkMessage* message = &block;
    LulkSetMessage(&message, "nobody", 0);
    EXPECT_EQ(LulkWrite(message), 0);
    ASSERT_EQ(LulkCreateClient(1), 1);
    EXPECT_EQ(LulkWrite(message), 1);
    LulkClientDisconnected();
    EXPECT_EQ(LulkGetConnectedStatus(), 0);
}

// A game end of its own, as the hooked game's process holds it.
int connectedGameEnd();
std::string receivedWithin(int fd, int ms);

// Records the game's end has no room for are held in order; the socket to wait on is given
// while any is held, and LulkFlush sends them once the game has read.
TEST_F(LudolinkTest, RecordsHeldWhileTheGamesEndIsFullGoOutWhenItHasRoom)
{
    ASSERT_EQ(LulkCreateServer(0), 1);
    const int game = connectedGameEnd();
    ASSERT_GE(game, 0);
    ASSERT_EQ(LulkGetConnectedStatus(), 1);
    EXPECT_EQ(LulkHeldRecordsHandle(), -1) << "nothing held";
    EXPECT_EQ(LulkFlush(), 0);
    LulkMessage block {};
    LulkMessage* message = &block;
    std::vector<std::string> sent;
    while (sent.size() < 200 && LulkHeldRecordsHandle() < 0) {
        sent.push_back(std::to_string(sent.size()) + std::string(3000, 'x'));
        LulkSetMessage(&message, sent.back().c_str(), LulkStatusLine);
        ASSERT_EQ(LulkWrite(message), 1);
    }
    ASSERT_GE(LulkHeldRecordsHandle(), 0) << "the game's end never filled";
    sent.push_back("last");
    LulkSetMessage(&message, "last", LulkStatusLine);
    ASSERT_EQ(LulkWrite(message), 1) << "held, not refused";
    EXPECT_GT(LulkFlush(), 0) << "still no room";
    std::vector<std::string> received;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received.size() < sent.size() && std::chrono::steady_clock::now() < until) {
        std::string text = receivedWithin(game, 10);
        if (text.empty())
            LulkFlush();
        else
            received.push_back(std::move(text));
    }
    ASSERT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "in order";
    EXPECT_EQ(LulkHeldRecordsHandle(), -1);
    ::close(game);
}

int connectedGameEnd()
{
    sockaddr_un where {};
    if (!ludocap::objectSocketAddress("ludolink", where))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string receivedWithin(int fd, int ms)
{
    pollfd end {fd, POLLIN, 0};
    LulkMessage record {};
    if (::poll(&end, 1, ms) <= 0 || ::recv(fd, &record, sizeof record, MSG_DONTWAIT) <= 8)
        return {};
    return record.text;
}

// The game closes its end and connects again at the end of each of its recordings; the first
// record written after that reaches the new end (it was lost on the old one).
TEST_F(LudolinkTest, ARecordAfterTheGameReconnectedReachesItsNewEnd)
{
    ASSERT_EQ(LulkCreateServer(0), 1);
    const int first = connectedGameEnd();
    ASSERT_GE(first, 0);
    ASSERT_EQ(LulkGetConnectedStatus(), 1);
    LulkMessage block {};
    LulkMessage* message = &block;
    LulkSetMessage(&message, "before", LulkChatLine);
    ASSERT_EQ(LulkWrite(message), 1);
    EXPECT_EQ(receivedWithin(first, 2000), "before");
    ::close(first);
    const int second = connectedGameEnd();
    ASSERT_GE(second, 0);
    EXPECT_EQ(LulkGetConnectedStatus(), 1);
    LulkSetMessage(&message, "after", LulkChatLine);
    EXPECT_EQ(LulkWrite(message), 1);
    EXPECT_EQ(receivedWithin(second, 2000), "after");
    ::close(second);
    // A game that is gone without a new end is no longer connected.
    EXPECT_EQ(LulkGetConnectedStatus(), 0);
}

TEST_F(LudolinkTest, OnlyTheHookedGameIsAccepted)
{
    ASSERT_EQ(LulkCreateServer(0), 1);
    LulkSetExpectedClient(::getpid() + 100000);
    ASSERT_EQ(LulkCreateClient(1), 1);
    EXPECT_EQ(LulkGetConnectedStatus(), 0) << "a process of this user that is not the game";
    LulkDestroy();
    ASSERT_EQ(LulkCreateServer(0), 1);
    LulkSetExpectedClient(::getpid());
    ASSERT_EQ(LulkCreateClient(1), 1);
    EXPECT_EQ(LulkGetConnectedStatus(), 1);
}
} // namespace
