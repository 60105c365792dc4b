#include "ludocap/core/WindowMessages.h"

#include "ludocap/core/SharedObjects.h"
#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
using namespace ludocap;

bool readOne(WindowEndpoint& window, int& peer, WindowMessage& out, int timeoutMs = 2000)
{
    if (peer < 0) {
        pollfd p {window.listenFd(), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return false;
        peer = window.acceptPeer();
        if (peer < 0)
            return false;
    }
    pollfd p {peer, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && WindowEndpoint::readMessage(peer, out) == 1;
}

class WindowMessagesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        disconnectWindow();
        if (m_peer >= 0)
            ::close(m_peer);
    }
    RuntimeFolder m_folder;
    int m_peer = -1;
};

TEST_F(WindowMessagesTest, PostedAndSentMessagesArriveInOrderWithTheSendersProcess)
{
    WindowEndpoint window;
    ASSERT_TRUE(window.listen(4711));
    EXPECT_TRUE(isWindow(4711));
    std::thread game([] {
        char name[kAttachedNameSize] = "glxgears";
        EXPECT_TRUE(sendCopyData(4711, CopyDataAttached, name, sizeof name, 2000));
        EXPECT_TRUE(postWindowMessage(4711, MsgWatchDog, 1, 1234));
    });
    WindowMessage got;
    ASSERT_TRUE(readOne(window, m_peer, got));
    EXPECT_EQ(got.message, kCopyDataMessage);
    EXPECT_EQ(got.copyDataKind, CopyDataAttached);
    EXPECT_EQ(got.dataSize, kAttachedNameSize);
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data), "glxgears");
    EXPECT_EQ(got.senderPid, ::getpid());
    ASSERT_TRUE(readOne(window, m_peer, got));
    EXPECT_EQ(got.message, MsgWatchDog);
    EXPECT_EQ(got.wParam, 1u);
    EXPECT_EQ(got.lParam, 1234);
    game.join();
}

TEST_F(WindowMessagesTest, ASendToABusyWindowGivesUpAtItsTimeOut)
{
    WindowEndpoint window;
    ASSERT_TRUE(window.listen(4712));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sendWindowMessage(4712, MsgGameKeyboardShortcut, 0, 2, 100)) << "nobody reads the window";
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(95));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    // The late answer to that send is not taken for the answer to the next one.
    WindowMessage got;
    ASSERT_TRUE(readOne(window, m_peer, got));
    std::thread game([] { EXPECT_TRUE(sendWindowMessage(4712, MsgChannel, 0, 0, 2000)); });
    ASSERT_TRUE(readOne(window, m_peer, got));
    EXPECT_EQ(got.message, MsgChannel);
    game.join();
}

TEST_F(WindowMessagesTest, NoWindowMeansNothingIsSent)
{
    EXPECT_FALSE(isWindow(999));
    EXPECT_FALSE(postWindowMessage(999, MsgWatchDog, 0, 0));
    EXPECT_FALSE(sendCopyData(999, CopyDataDetached, "\0", 2));
    EXPECT_FALSE(postWindowMessage(0, MsgWatchDog, 0, 0));
}

TEST_F(WindowMessagesTest, ARecordWhoseSizeDisagreesWithWhatArrivedIsRefused)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    uint8_t record[40] = {};
    const uint32_t claimed = 500; // data size field, far more than sent
    std::memcpy(record + 20, &claimed, 4);
    ASSERT_EQ(::send(pair[1], record, sizeof record, 0), static_cast<ssize_t>(sizeof record));
    WindowMessage got;
    EXPECT_EQ(WindowEndpoint::readMessage(pair[0], got), -1);
    EXPECT_EQ(::send(pair[1], record, 10, 0), 10);
    EXPECT_EQ(WindowEndpoint::readMessage(pair[0], got), -1) << "shorter than a header";
    EXPECT_EQ(WindowEndpoint::readMessage(pair[0], got), 0) << "nothing waiting";
    ::close(pair[1]);
    EXPECT_EQ(WindowEndpoint::readMessage(pair[0], got), -1) << "the peer left";
    ::close(pair[0]);
}
} // namespace
