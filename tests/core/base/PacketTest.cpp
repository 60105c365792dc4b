#include "core/CommandPacket.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Packet.h"
#include "tests/core/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Packet, ZeroLengthWithoutAllocatorHasNoBufferAndNoAllocator)
{
    Packet packet(0, 3, "Sync Packet", Packet::Sync);
    EXPECT_EQ(packet.data, nullptr);
    EXPECT_EQ(packet.length, 0);
    EXPECT_EQ(packet.allocator(), nullptr);
    EXPECT_FALSE(packet.ownsAllocator());
    EXPECT_EQ(packet.tag, 3);
    EXPECT_STREQ(packet.name, "Sync Packet");
    EXPECT_EQ(packet.type, Packet::Sync);
}

TEST(Packet, InitialHeader)
{
    Packet packet(16, 0, "x", 0);
    EXPECT_EQ(packet.externalBuffer, 0);
    EXPECT_EQ(packet.queueSize, 0);
    EXPECT_EQ(packet.wrapperId, -1);
    EXPECT_EQ(packet.dropMark, 0);
    EXPECT_EQ(packet.profileIndex, 10);
    EXPECT_EQ(packet.lastFlag, 1);
    EXPECT_GE(packet.timeStamp, 0.0);
    EXPECT_TRUE(packet.ownsAllocator());
    ASSERT_NE(packet.data, nullptr);
    EXPECT_EQ(packet.length, 16);
}

TEST(Packet, AllocatorWithoutMemoryLeavesLengthZero)
{
    CountingAllocator allocator;
    allocator.refuse = true;
    Packet packet(100, 0, "x", 0, &allocator);
    EXPECT_EQ(packet.data, nullptr);
    EXPECT_EQ(packet.length, 0);
    EXPECT_FALSE(packet.ownsAllocator());
}

TEST(Packet, BufferGoesBackToTheGivenAllocator)
{
    CountingAllocator allocator;
    {
        Packet packet(100, 0, "x", 0, &allocator);
        EXPECT_EQ(allocator.live.load(), 1);
        EXPECT_EQ(packet.allocator(), &allocator);
    }
    EXPECT_EQ(allocator.live.load(), 0);
}

TEST(Packet, PooledBufferKeepsTheBucketThatFreesIt)
{
    GlobalMemoryAllocator pool;
    {
        Packet packet(1000, 0, "x", 0, &pool);
        ASSERT_NE(packet.data, nullptr);
        EXPECT_EQ(packet.allocator(), &pool.bucket(10));
    }
    EXPECT_EQ(pool.bucket(10).freeBlockCount(), 1u);
}

TEST(Packet, CopyWithoutLengthCopiesBytesAndHeaderButNotTexts)
{
    CountingAllocator allocator;
    Packet source(4, 9, "VideoFrame", Packet::Video, &allocator);
    std::memcpy(source.data, "abcd", 4);
    source.firstText = "one";
    source.secondText = "two";
    source.timeStamp = 123.5;
    source.queueSize = 4;
    source.wrapperId = 2;
    source.dropMark = 1;
    source.profileIndex = 3;
    source.lastFlag = 0;

    Packet copy(&source, 0, &allocator);
    ASSERT_EQ(copy.length, 4);
    EXPECT_NE(copy.data, source.data);
    EXPECT_EQ(std::memcmp(copy.data, "abcd", 4), 0);
    EXPECT_TRUE(copy.firstText.empty());
    EXPECT_TRUE(copy.secondText.empty());
    EXPECT_EQ(copy.timeStamp, 123.5);
    EXPECT_EQ(copy.tag, 9);
    EXPECT_STREQ(copy.name, "VideoFrame");
    EXPECT_EQ(copy.type, Packet::Video);
    EXPECT_EQ(copy.queueSize, 4);
    EXPECT_EQ(copy.wrapperId, 2);
    EXPECT_EQ(copy.dropMark, 1);
    EXPECT_EQ(copy.profileIndex, 3);
    EXPECT_EQ(copy.lastFlag, 0);
    EXPECT_EQ(allocator.live.load(), 2);
}

TEST(Packet, CopyWithLengthGetsThatManyBytesUncopied)
{
    Packet source(4, 0, "x", 0);
    std::memset(source.data, 7, 4);
    Packet copy(&source, 32, nullptr);
    EXPECT_EQ(copy.length, 32);
    EXPECT_TRUE(copy.ownsAllocator());
}

TEST(Packet, CopyOfNullSourceIsAnUnknownPacket)
{
    Packet copy(nullptr, 8, nullptr);
    EXPECT_STREQ(copy.name, "Unknown packet");
    EXPECT_EQ(copy.type, 0);
    EXPECT_EQ(copy.length, 8);
}

TEST(Packet, CopyOfExternalBufferFreesItsOwnBufferOnly)
{
    CountingAllocator allocator;
    uint8_t outside[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    {
        Packet source(0, 0, "x", 0);
        source.setExternalBuffer(outside, 8);
        Packet copy(&source, 0, &allocator);
        ASSERT_EQ(copy.length, 8);
        EXPECT_EQ(copy.data[7], 8);
        EXPECT_EQ(copy.externalBuffer, 0);
    }
    EXPECT_EQ(allocator.live.load(), 0) << "the copy's buffer was not given back";
    EXPECT_EQ(outside[0], 1);
}

TEST(Packet, ExternalBufferReplacesAndFreesItsOwn)
{
    CountingAllocator allocator;
    uint8_t outside[4] = {};
    {
        Packet packet(16, 0, "x", 0, &allocator);
        packet.setExternalBuffer(outside, 4);
        EXPECT_EQ(allocator.live.load(), 0);
        EXPECT_EQ(packet.length, 4);
    }
    EXPECT_EQ(allocator.frees.load(), 1);
}

TEST(CommandPacket, InitialValues)
{
    CommandPacket marker;
    EXPECT_STREQ(marker.name, "CommandPacket");
    EXPECT_EQ(marker.type, Packet::Command);
    EXPECT_EQ(marker.data, nullptr);
    EXPECT_EQ(marker.kind, 0);
    EXPECT_EQ(marker.frameFlag, 0);
    EXPECT_EQ(marker.desktopActive, 0);
    EXPECT_EQ(marker.furtherFlag, 0);
    EXPECT_EQ(marker.furtherInt, 0);
    EXPECT_EQ(marker.dropFactor, 0.0);
    EXPECT_EQ(marker.secondProfileIndex, -1);
    EXPECT_EQ(marker.profileIndex, 10);
}

TEST(CommandPacket, CopyCarriesTheMarkerFieldsAndTexts)
{
    CommandPacket start;
    start.kind = CommandPacket::Start;
    start.frameFlag = 1;
    start.desktopActive = 1;
    start.furtherFlag = 1;
    start.furtherInt = 77;
    start.dropFactor = 12.5;
    start.firstText = "a";
    start.secondText = "b";
    start.secondProfileIndex = 2;
    start.profileIndex = 4;
    start.lastFlag = 0;
    start.timeStamp = 5.0;

    CommandPacket copy(&start);
    EXPECT_EQ(copy.kind, CommandPacket::Start);
    EXPECT_EQ(copy.frameFlag, 1);
    EXPECT_EQ(copy.desktopActive, 1);
    EXPECT_EQ(copy.furtherFlag, 1);
    EXPECT_EQ(copy.furtherInt, 77);
    EXPECT_EQ(copy.dropFactor, 12.5);
    EXPECT_EQ(copy.firstText, "a");
    EXPECT_EQ(copy.secondText, "b");
    EXPECT_EQ(copy.secondProfileIndex, 2);
    EXPECT_EQ(copy.profileIndex, 4);
    EXPECT_EQ(copy.lastFlag, 0);
    EXPECT_EQ(copy.timeStamp, 5.0);

    // copyFrom into a new marker keeps the new marker's own creation time.
    CommandPacket fresh;
    fresh.timeStamp = 99.0;
    fresh.copyFrom(&start);
    EXPECT_EQ(fresh.kind, CommandPacket::Start);
    EXPECT_EQ(fresh.firstText, "a");
    EXPECT_EQ(fresh.timeStamp, 99.0);
}

TEST(CommandPacket, CopyOfNullSourceIsStillAMarker)
{
    CommandPacket copy(nullptr);
    EXPECT_EQ(copy.type, Packet::Command);
    EXPECT_STREQ(copy.name, "CommandPacket");
    EXPECT_EQ(copy.kind, 0);
    EXPECT_EQ(copy.secondProfileIndex, -1);
}

TEST(CommandPacket, EndOfAudioMarkerKeepsTheDefaultProfile)
{
    CommandPacket last;
    last.kind = CommandPacket::AudioLast;
    EXPECT_EQ(last.kind, 4);
    EXPECT_EQ(last.profileIndex, Packet::defaultProfileIndex);
}
