#include "publish/rtmp/RtmpBuffer.h"

#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<uint8_t> pattern(int n)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 100);
    return v;
}

TEST(RtmpBuffer, ChunkedWriteInsertsContinuationAfterEveryFullChunk)
{
    RtmpBuffer b(1000);
    b.setContinuationByte(0xC6);
    b.beginChunking();
    const auto body = pattern(300);
    ASSERT_TRUE(b.writeBytes(body.data(), 300));
    ASSERT_EQ(b.position(), 302);
    EXPECT_EQ(b.continuationCount(), 2);
    EXPECT_EQ(b.data()[128], 0xC6);
    EXPECT_EQ(b.data()[257], 0xC6);
    EXPECT_TRUE(std::equal(body.begin(), body.begin() + 128, b.data()));
    EXPECT_TRUE(std::equal(body.begin() + 128, body.begin() + 256, b.data() + 129));
    EXPECT_TRUE(std::equal(body.begin() + 256, body.end(), b.data() + 258));
}

TEST(RtmpBuffer, BytewiseChunkedWriteMatchesBlockWrite)
{
    RtmpBuffer a(1000), b(1000);
    a.setContinuationByte(0xC6);
    b.setContinuationByte(0xC6);
    a.beginChunking();
    b.beginChunking();
    const auto body = pattern(300);
    a.writeBytes(body.data(), 300);
    for (uint8_t c : body)
        b.writeByte(c);
    ASSERT_EQ(a.position(), b.position());
    EXPECT_TRUE(std::equal(a.data(), a.data() + a.position(), b.data()));
}

TEST(RtmpBuffer, BodyOfWholeChunksEndsWithoutContinuation)
{
    RtmpBuffer b(1000);
    b.beginChunking();
    const auto body = pattern(256);
    b.writeBytes(body.data(), 256);
    EXPECT_EQ(b.position(), 257);
    EXPECT_EQ(b.continuationCount(), 1);
}

TEST(RtmpBuffer, ChunkedReadSkipsContinuationBytes)
{
    RtmpBuffer w(1000);
    w.setContinuationByte(0xC6);
    w.beginChunking();
    const auto body = pattern(300);
    w.writeBytes(body.data(), 300);

    RtmpBuffer r(1000);
    std::copy(w.data(), w.data() + 302, r.data());
    r.setLength(302);
    r.setContinuationByte(0);
    r.beginChunking();
    std::vector<uint8_t> out(300);
    ASSERT_TRUE(r.readBytes(out.data(), 300));
    EXPECT_EQ(out, body);
    EXPECT_EQ(r.continuationByte(), 0xC6);
    EXPECT_EQ(r.position(), 302);
}

TEST(RtmpBuffer, BigEndianValuesRoundTrip)
{
    RtmpBuffer b(64);
    b.writeU16(0x1234);
    b.writeU24(0xABCDEF);
    b.writeU32(0xDEADBEEF);
    b.writeDouble(-2.5);
    const uint8_t expected[] = {0x12, 0x34, 0xAB, 0xCD, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF, 0xC0, 0x04, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(b.position(), 17);
    EXPECT_TRUE(std::equal(expected, expected + 17, b.data()));
    b.setLength(b.position());
    b.setPosition(0);
    EXPECT_EQ(b.readU16(), 0x1234u);
    EXPECT_EQ(b.readU24(), 0xABCDEFu);
    EXPECT_EQ(b.readU32(), 0xDEADBEEFu);
    EXPECT_EQ(b.readDouble(), -2.5);
    EXPECT_FALSE(b.failed());
}

TEST(RtmpBuffer, ShortReadAndWriteFailAndStayFailed)
{
    RtmpBuffer r(16);
    r.setLength(3);
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.position(), 0);

    RtmpBuffer w(4);
    w.setPosition(3);
    EXPECT_FALSE(w.writeU16(1));
    EXPECT_TRUE(w.failed());
    EXPECT_EQ(w.position(), 3);
}

// Every writer, in plain and in chunked mode, fails on a view and leaves the viewed bytes as
// they were; reading and compacting still work.
TEST(RtmpBuffer, AViewCannotBeWritten)
{
    const std::vector<uint8_t> original { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    const struct {
        const char* name;
        bool (*write)(RtmpBuffer&);
    } writers[] = {
        { "byte", [](RtmpBuffer& b) { return b.writeByte(0xEE); } },
        { "u16", [](RtmpBuffer& b) { return b.writeU16(0xEEEE); } },
        { "u24", [](RtmpBuffer& b) { return b.writeU24(0xEEEEEE); } },
        { "u32", [](RtmpBuffer& b) { return b.writeU32(0xEEEEEEEE); } },
        { "double", [](RtmpBuffer& b) { return b.writeDouble(-1.5); } },
        { "bytes", [](RtmpBuffer& b) {
              const uint8_t bytes[3] = { 0xEE, 0xEE, 0xEE };
              return b.writeBytes(bytes, 3);
          } },
    };
    for (bool chunked : { false, true }) {
        for (const auto& w : writers) {
            std::vector<uint8_t> bytes = original;
            RtmpBuffer view;
            RtmpBuffer::makeView(view, bytes.data(), static_cast<int>(bytes.size()));
            if (chunked) {
                view.setChunkSize(2);
                view.beginChunking();
            }
            EXPECT_FALSE(w.write(view)) << w.name << (chunked ? " chunked" : "");
            EXPECT_TRUE(view.failed()) << w.name;
            EXPECT_EQ(bytes, original) << w.name << (chunked ? " chunked" : "");
        }
    }

    std::vector<uint8_t> bytes = original;
    RtmpBuffer view;
    RtmpBuffer::makeView(view, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_TRUE(view.isView());
    EXPECT_EQ(view.readU16(), 0x0102u);
    view.compact();
    EXPECT_EQ(view.remaining(), 10);
    EXPECT_EQ(view.readByte(), 3);
    EXPECT_EQ(bytes, original);
    EXPECT_FALSE(view.failed());
}

TEST(RtmpBuffer, FullHeaderTableOverwritesFirstEntry)
{
    LogCapture capture;
    RtmpBuffer b(16);
    RtmpBuffer::HeaderEntry e;
    for (int id = 2; id < 2 + RtmpBuffer::kHeaderSlots; ++id) {
        e.length = id;
        b.storeHeader(e, id);
    }
    e.length = 999;
    b.storeHeader(e, 500);
    EXPECT_EQ(b.headerSlot(0).key, 500);
    EXPECT_EQ(b.lookupHeader(500).length, 999);
    EXPECT_EQ(b.findHeader(2), nullptr);
    const auto lines = capture.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR TO SET RTMP HEADER 500"), lines.end());

    b.lookupHeader(7777);
    const auto after = capture.infoTexts();
    EXPECT_NE(std::find(after.begin(), after.end(), "ERROR TO GET RTMP HEADER 7777"), after.end());
}

TEST(RtmpBuffer, CompactMovesUnreadBytesToFront)
{
    RtmpBuffer b(64);
    for (int i = 0; i < 30; ++i)
        b.data()[i] = static_cast<uint8_t>(i);
    b.setLength(30);
    b.setPosition(10);
    b.compact();
    EXPECT_EQ(b.position(), 0);
    EXPECT_EQ(b.length(), 20);
    EXPECT_EQ(b.data()[0], 10);
    EXPECT_EQ(b.data()[19], 29);
}

TEST(RtmpBuffer, ReserveGrowsOnlyWhenRoomIsShort)
{
    RtmpBuffer b(1000);
    b.setPosition(200);
    b.data()[199] = 42;
    b.reserve(800);
    EXPECT_EQ(b.capacity(), 1103);
    EXPECT_EQ(b.data()[199], 42);
    b.reserve(800);
    EXPECT_EQ(b.capacity(), 1103);
}

TEST(RtmpBuffer, GrowKeepsData)
{
    RtmpBuffer b(8);
    b.data()[7] = 9;
    b.setLength(8);
    b.grow(8);
    EXPECT_EQ(b.capacity(), 17);
    EXPECT_EQ(b.data()[7], 9);
}

TEST(RtmpBuffer, ReverseBytes)
{
    uint8_t v[] = {1, 2, 3, 4};
    reverseBytes(v, 4);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[3], 1);
    EXPECT_EQ(reverseBytes32(0x01020304u), 0x04030201u);
}

} // namespace
