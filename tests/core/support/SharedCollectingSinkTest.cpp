// The collecting sinks: markers keep their pins, and the shared one takes packets from several
// threads at once and wakes a waiting test when enough have come.
#include "core/AudioFrame.h"
#include "core/VideoFrame.h"
#include "tests/core/support/SharedCollectingSink.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

CommandPacket* marker(int kind)
{
    auto* m = new CommandPacket();
    m->kind = kind;
    return m;
}

bool atLeast(const CollectingSink& s, std::size_t n) { return s.packets.size() >= n; }

} // namespace

TEST(CollectingSink, KeepsPacketsAndMarkersEachWithItsPin)
{
    CollectingSink sink;
    sink.ReceiveCommandPacket(marker(CommandPacket::Start), 0);
    sink.ReceivePacket(new AudioFrame(16, 1), 3);
    sink.ReceivePacket(new VideoFrame(16, 2), 0);
    sink.ReceiveCommandPacket(marker(CommandPacket::AudioLast), 1);
    EXPECT_EQ(sink.pins, (std::vector<int>{3, 0}));
    EXPECT_EQ(sink.markers, (std::vector<int>{CommandPacket::Start, CommandPacket::AudioLast}));
    EXPECT_EQ(sink.markerPins, (std::vector<int>{0, 1}));
    ASSERT_EQ(sink.of<AudioFrame>().size(), 1u);
    EXPECT_EQ(sink.of<AudioFrame>()[0]->tag, 1);
    sink.clear();
    EXPECT_TRUE(sink.packets.empty() && sink.pins.empty() && sink.markers.empty() && sink.markerPins.empty());
}

TEST(SharedCollectingSink, TakesEveryPacketFromSeveralThreads)
{
    constexpr int kThreads = 4, kEach = 200;
    SharedCollectingSink sink;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&sink, t] {
            for (int i = 0; i < kEach; ++i)
                sink.ReceivePacket(new AudioFrame(4, i), t);
            sink.ReceiveCommandPacket(marker(CommandPacket::Stop), t);
        });
    EXPECT_TRUE(sink.waitFor([](const CollectingSink& s) { return atLeast(s, kThreads * kEach); }, 20000));
    for (auto& s : senders)
        s.join();
    EXPECT_EQ(sink.of<AudioFrame>().size(), std::size_t(kThreads * kEach));
    EXPECT_EQ(sink.markerCount(CommandPacket::Stop), kThreads);
    // Each sender's packets keep their order among themselves.
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = 0; i < sink.packets.size(); ++i)
        EXPECT_EQ(sink.packets[i]->tag, next[std::size_t(sink.pins[i])]++);
}

TEST(SharedCollectingSink, WaitGivesUpWhenTooLittleComes)
{
    SharedCollectingSink sink;
    std::thread sender([&sink] { sink.ReceivePacket(new AudioFrame(4, 0), 0); });
    EXPECT_TRUE(sink.waitFor([](const CollectingSink& s) { return atLeast(s, 1); }, 20000));
    EXPECT_FALSE(sink.waitFor([](const CollectingSink& s) { return atLeast(s, 2); }, 50));
    sender.join();
    sink.clear();
    EXPECT_TRUE(sink.of<AudioFrame>().empty());
    EXPECT_TRUE(sink.markerKinds().empty());
}
