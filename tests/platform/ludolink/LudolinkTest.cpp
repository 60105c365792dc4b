#include "platform/ludolink/Ludolink.h"

#include "../../ludocap/core/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
