#include "publish/rtmp/RtmpPacketObject.h"

#include "publish/rtmp/RtmpBuffer.h"
#include "tests/core/support/LogCapture.h"
#include "tests/publish/rtmp/RtmpTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

Bytes serialise(RtmpPacketObject& m, int chunkSize)
{
    ServerWriter w(chunkSize);
    return w.encode(m);
}

void feed(RtmpBuffer& in, const Bytes& b)
{
    if (in.capacity() - in.length() < static_cast<int>(b.size()))
        in.grow(static_cast<int>(b.size()));
    std::copy(b.begin(), b.end(), in.data() + in.length());
    in.setLength(in.length() + static_cast<int>(b.size()));
}

std::unique_ptr<RtmpPacketObjectRaw> rawMessage(std::unique_ptr<RtmpPacketObjectRaw> m, int chunkStreamId, int n)
{
    m->chunkStreamId = chunkStreamId;
    m->allocateBody(n);
    for (int i = 0; i < n; ++i)
        m->body()[i] = static_cast<uint8_t>(i * 13);
    m->length = n;
    return m;
}

TEST(RtmpPacketObject, SetChunkSizeBytes)
{
    RtmpPacketObjectChunkSize m;
    m.chunkStreamId = 2;
    m.chunkSize = 4096;
    EXPECT_EQ(serialise(m, 128), (Bytes{0x02, 0, 0, 0, 0, 0, 4, 0x01, 0, 0, 0, 0, 0, 0, 0x10, 0}));
}

TEST(RtmpPacketObject, CommandOf300BytesCarriesTwoContinuationHeaders)
{
    RtmpPacketObjectObjects m;
    m.chunkStreamId = 3;
    // A string value of 297 bytes: 3 bytes of marker and length plus the text make 300.
    m.values.append(std::make_unique<FlashFieldString>(std::string(297, 'q')));
    const Bytes b = serialise(m, 128);
    ASSERT_EQ(b.size(), 12u + 302u);
    EXPECT_EQ(b[0], 0x03);
    EXPECT_EQ(b[4], 0x00);
    EXPECT_EQ(b[5], 0x01);
    EXPECT_EQ(b[6], 0x2C);
    EXPECT_EQ(b[7], 20);
    EXPECT_EQ(b[12 + 128], 0xC3);
    EXPECT_EQ(b[12 + 257], 0xC3);
    EXPECT_EQ(m.length, 300);
}

TEST(RtmpPacketObject, VideoOf5000BytesAtChunkSize4096)
{
    auto m = rawMessage(std::make_unique<RtmpPacketObjectVideo>(), 6, 5000);
    const Bytes b = serialise(*m, 4096);
    ASSERT_EQ(b.size(), 12u + 5001u);
    EXPECT_EQ(b[12 + 4096], 0xC6);
    EXPECT_EQ((b[4] << 16) | (b[5] << 8) | b[6], 5000);
}

struct BasicHeaderCase {
    int id;
    Bytes start;
};

class BasicHeader : public ::testing::TestWithParam<BasicHeaderCase> {};

TEST_P(BasicHeader, EncodesAndDecodes)
{
    const auto& c = GetParam();
    RtmpPacketObject m;
    m.headerType = 3;
    m.chunkStreamId = c.id;
    RtmpBuffer b(32);
    ASSERT_EQ(m.writeHeader(b), RtmpMessageError::None);
    EXPECT_EQ(Bytes(b.data(), b.data() + b.position()), c.start);

    RtmpBuffer r(32);
    feed(r, c.start);
    RtmpBuffer::HeaderEntry e;
    r.storeHeader(e, c.id);
    RtmpPacketObject back;
    ASSERT_EQ(back.readHeader(r, false), RtmpMessageError::None);
    EXPECT_EQ(back.chunkStreamId, c.id);
}

INSTANTIATE_TEST_SUITE_P(ChunkStreamIds, BasicHeader,
                         ::testing::Values(BasicHeaderCase{2, {0xC2}}, BasicHeaderCase{63, {0xFF}},
                                           BasicHeaderCase{64, {0xC0, 0x00}}, BasicHeaderCase{319, {0xC0, 0xFF}},
                                           BasicHeaderCase{320, {0xC1, 0x00, 0x01}},
                                           BasicHeaderCase{65599, {0xC1, 0xFF, 0xFF}}));

TEST(RtmpPacketObject, UnencodableChunkStreamIdsFail)
{
    for (int id : {0, 1, 65600}) {
        RtmpPacketObject m;
        m.chunkStreamId = id;
        RtmpBuffer b(32);
        EXPECT_EQ(m.writeHeader(b), RtmpMessageError::Header) << id;
        EXPECT_EQ(b.position(), 0) << id;
        EXPECT_EQ(m.writeMessage(b), RtmpMessageError::Header) << id;
        EXPECT_EQ(b.position(), 0) << id;
    }
}

TEST(RtmpPacketObject, HeaderNotYetArrivedIsIncompleteAndConsumesNothing)
{
    RtmpPacketObjectChunkSize m;
    m.chunkStreamId = 2;
    const Bytes b = serialise(m, 128);
    for (size_t n : {size_t{0}, size_t{1}, size_t{11}}) {
        RtmpBuffer in(32);
        feed(in, Bytes(b.begin(), b.begin() + static_cast<long>(n)));
        RtmpPacketObject back;
        EXPECT_EQ(back.readHeader(in, true), RtmpMessageError::Incomplete) << n;
        EXPECT_EQ(in.position(), 0) << n;
        EXPECT_EQ(in.findHeader(2), nullptr) << n;
    }
}

TEST(RtmpPacketObject, ExtendedTimeIsWrittenInHeaderAndContinuations)
{
    auto m = rawMessage(std::make_unique<RtmpPacketObjectVideo>(), 6, 200);
    m->timeField = 0x01000000;
    const Bytes b = serialise(*m, 128);
    // 12-byte header, 4 extended bytes, 128 body bytes, C6 + the extended time again, 72 bytes.
    ASSERT_EQ(b.size(), 12u + 4u + 128u + 5u + 72u);
    EXPECT_EQ(Bytes(b.begin() + 1, b.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 16), (Bytes{0x01, 0, 0, 0}));
    EXPECT_EQ(Bytes(b.begin() + 144, b.begin() + 149), (Bytes{0xC6, 0x01, 0, 0, 0}));
    EXPECT_EQ(m->length, 200);

    RtmpBuffer in(1024);
    feed(in, b);
    auto back = RtmpPacketObject::readMessage(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->timeField, 0x01000000u);
    EXPECT_EQ(back->length, 200);
    EXPECT_EQ(in.position(), in.length());
    auto* raw = static_cast<RtmpPacketObjectRaw*>(back.get());
    EXPECT_TRUE(std::equal(raw->body(), raw->body() + 200, m->body()));
}

TEST(RtmpPacketObject, TimeJustBelowExtendedStaysInHeader)
{
    RtmpPacketObject m;
    m.chunkStreamId = 2;
    m.timeField = 0xFFFFFE;
    const Bytes b = serialise(m, 128);
    EXPECT_EQ(b.size(), 12u);
    m.timeField = 0xFFFFFF;
    EXPECT_EQ(serialise(m, 128).size(), 16u);
}

// Every message class survives serialisation and reassembly at both chunk sizes.
using Maker = std::function<std::unique_ptr<RtmpPacketObject>()>;
struct RoundTripCase {
    const char* name;
    Maker make;
};

class RoundTrip : public ::testing::TestWithParam<std::tuple<RoundTripCase, int>> {};

TEST_P(RoundTrip, ReadsBackWhatWasWritten)
{
    const auto& [c, chunkSize] = GetParam();
    auto m = c.make();
    m->timeField = 1234;
    m->streamId = 1;
    const Bytes first = serialise(*m, chunkSize);

    RtmpBuffer in(16);
    in.setChunkSize(chunkSize);
    feed(in, first);
    auto back = RtmpPacketObject::readMessage(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(in.position(), in.length());
    EXPECT_EQ(back->kind, m->kind);
    EXPECT_EQ(back->typeId, m->typeId);
    EXPECT_EQ(back->chunkStreamId, m->chunkStreamId);
    EXPECT_EQ(back->timeField, 1234u);
    EXPECT_EQ(back->length, m->length);
    if (m->kind != RtmpPacketObject::KindSharedObject) {
        EXPECT_EQ(serialise(*back, chunkSize), first);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, RoundTrip,
    ::testing::Combine(
        ::testing::Values(
            RoundTripCase{"ChunkSize",
                          [] {
                              auto m = std::make_unique<RtmpPacketObjectChunkSize>();
                              m->chunkStreamId = 2;
                              m->chunkSize = 4096;
                              return m;
                          }},
            RoundTripCase{"Abort", [] { return rawMessage(std::make_unique<RtmpPacketObjectAbort>(), 2, 4); }},
            RoundTripCase{"Ack",
                          [] {
                              auto m = std::make_unique<RtmpPacketObjectAcknowledgement>();
                              m->chunkStreamId = 2;
                              m->sequenceNumber = 77;
                              return m;
                          }},
            RoundTripCase{"Ping", [] { return rawMessage(std::make_unique<RtmpPacketObjectPing>(), 2, 6); }},
            RoundTripCase{"WindowSize",
                          [] {
                              auto m = std::make_unique<RtmpPacketObjectAcknowledgementWindowSize>();
                              m->chunkStreamId = 2;
                              m->windowSize = 2500000;
                              return m;
                          }},
            RoundTripCase{"PeerBandwidth",
                          [] { return rawMessage(std::make_unique<RtmpPacketObjectClientResponse>(), 2, 5); }},
            RoundTripCase{"Audio", [] { return rawMessage(std::make_unique<RtmpPacketObjectAudio>(), 5, 300); }},
            RoundTripCase{"Video", [] { return rawMessage(std::make_unique<RtmpPacketObjectVideo>(), 6, 9000); }},
            RoundTripCase{"Notify",
                          [] {
                              auto m = std::make_unique<RtmpPacketNotify>();
                              m->chunkStreamId = 4;
                              m->values.append(std::make_unique<FlashFieldString>("@setDataFrame"));
                              auto o = std::make_unique<FlashFieldArrayNamedField>();
                              o->addString("title", std::string(400, 't'));
                              m->values.append(std::move(o));
                              return m;
                          }},
            RoundTripCase{"SharedObject",
                          [] {
                              auto m = std::make_unique<RtmpPacketSharedObjects>();
                              m->chunkStreamId = 3;
                              return m;
                          }},
            RoundTripCase{"Command",
                          [] {
                              auto m = command(3, "_result", 1);
                              m->values.append(std::make_unique<FlashFieldNull>());
                              m->values.append(std::make_unique<FlashFieldString>(std::string(5000, 'c')));
                              return m;
                          }},
            RoundTripCase{"Raw7", [] {
                              auto m = rawMessage(std::make_unique<RtmpPacketObjectRaw>(), 8, 10);
                              m->typeId = 7;
                              return m;
                          }}),
        ::testing::Values(128, 4096)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
    });

// Each message class answers Write for a body it cannot write and Read for one it cannot read.
struct BodyFailureCase {
    const char* name;
    Maker make;
    int room;   // capacity of the buffer the message is written into (a raw body makes room)
    Bytes body; // bytes that came for a body whose header says 4 more
};

void PrintTo(const BodyFailureCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<RtmpPacketObject> control(std::unique_ptr<RtmpPacketObject> m)
{
    m->chunkStreamId = 2;
    return m;
}

class BodyFailure : public ::testing::TestWithParam<BodyFailureCase> {};

TEST_P(BodyFailure, AnswersWriteAndRead)
{
    const auto& c = GetParam();
    auto m = c.make();
    RtmpBuffer out(c.room);
    EXPECT_EQ(m->writeBody(out), RtmpMessageError::Write);
    out.clear();
    EXPECT_EQ(m->writeMessage(out), RtmpMessageError::Write);

    auto back = RtmpPacketObject::create(m->typeId);
    back->length = static_cast<int32_t>(c.body.size()) + 4;
    RtmpBuffer view;
    RtmpBuffer::makeView(view, c.body.data(), static_cast<int>(c.body.size()));
    EXPECT_EQ(back->readBody(view), RtmpMessageError::Read);
}

INSTANTIATE_TEST_SUITE_P(
    RtmpPacketObject, BodyFailure,
    ::testing::Values(
        BodyFailureCase{"ChunkSize", [] { return control(std::make_unique<RtmpPacketObjectChunkSize>()); }, 1,
                        {0, 1}},
        BodyFailureCase{"WindowSize",
                        [] { return control(std::make_unique<RtmpPacketObjectAcknowledgementWindowSize>()); }, 1,
                        {}},
        BodyFailureCase{"VideoShorterThanItsLength",
                        [] {
                            auto m = rawMessage(std::make_unique<RtmpPacketObjectVideo>(), 6, 8);
                            m->length = 9;
                            return m;
                        },
                        1024, {}},
        BodyFailureCase{"Command", [] { return command(3, "connect", 1); }, 1, {0x02, 0x00, 0x09, 'c'}},
        BodyFailureCase{"CommandWithStringOver64K",
                        [] {
                            auto m = command(3, "connect", 1);
                            m->values.append(std::make_unique<FlashFieldString>(std::string(70000, 'x')));
                            return m;
                        },
                        100000, {0x11}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtmpPacketObject, UnknownTypeBecomesRawWithItsBody)
{
    auto m = rawMessage(std::make_unique<RtmpPacketObjectRaw>(), 8, 10);
    m->typeId = 7;
    RtmpBuffer in(64);
    feed(in, serialise(*m, 128));
    auto back = RtmpPacketObject::readMessage(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, RtmpPacketObject::KindRaw);
    EXPECT_EQ(back->typeId, 7);
    EXPECT_EQ(static_cast<RtmpPacketObjectRaw*>(back.get())->body()[9], static_cast<uint8_t>(9 * 13));
}

TEST(RtmpPacketObject, PartialInputKeepsItsPositionUntilTheRestArrives)
{
    auto m = command(3, "_result", 1);
    m->values.append(std::make_unique<FlashFieldString>(std::string(300, 'p')));
    const Bytes b = serialise(*m, 128);
    RtmpBuffer in(1024);
    // Header only, then half a chunk: nothing is returned and nothing is consumed.
    feed(in, Bytes(b.begin(), b.begin() + 12));
    EXPECT_EQ(RtmpPacketObject::readMessage(in), nullptr);
    EXPECT_EQ(in.position(), 0);
    feed(in, Bytes(b.begin() + 12, b.begin() + 60));
    EXPECT_EQ(RtmpPacketObject::readMessage(in), nullptr);
    EXPECT_EQ(in.position(), 0);
    // The first whole chunk is taken into the chunk stream's reassembly.
    feed(in, Bytes(b.begin() + 60, b.begin() + 200));
    EXPECT_EQ(RtmpPacketObject::readMessage(in), nullptr);
    EXPECT_EQ(in.position(), 12 + 128);
    feed(in, Bytes(b.begin() + 200, b.end()));
    auto back = RtmpPacketObject::readMessage(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<RtmpPacketObjectObjects*>(back.get())->values.count(), 3);
    EXPECT_EQ(in.position(), in.length());
}

TEST(RtmpPacketObject, InterleavedChunkStreamsAreReassembledEach)
{
    auto a = command(3, "first", 1);
    a->values.append(std::make_unique<FlashFieldString>(std::string(200, 'a')));
    auto v = rawMessage(std::make_unique<RtmpPacketObjectVideo>(), 6, 200);
    const Bytes ba = serialise(*a, 128);
    const Bytes bv = serialise(*v, 128);
    // a's first chunk, v's first chunk, a's continuation, v's continuation.
    const size_t aFirst = 12 + 128, vFirst = 12 + 128;
    Bytes wire(ba.begin(), ba.begin() + aFirst);
    wire.insert(wire.end(), bv.begin(), bv.begin() + vFirst);
    wire.insert(wire.end(), ba.begin() + aFirst, ba.end());
    wire.insert(wire.end(), bv.begin() + vFirst, bv.end());

    RtmpBuffer in(2048);
    feed(in, wire);
    auto first = RtmpPacketObject::readMessage(in);
    auto second = RtmpPacketObject::readMessage(in);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(static_cast<RtmpPacketObjectObjects*>(first.get())->isNamed("first"));
    EXPECT_EQ(second->kind, RtmpPacketObject::KindVideo);
    auto* raw = static_cast<RtmpPacketObjectRaw*>(second.get());
    EXPECT_TRUE(std::equal(raw->body(), raw->body() + 200, v->body()));
    EXPECT_EQ(RtmpPacketObject::readMessage(in), nullptr);
}

TEST(RtmpPacketObject, UnparsableMessageIsSkippedAndTheNextOneRead)
{
    LogCapture capture;
    // A command whose body holds an AMF3 value (marker 0x11), then a good command.
    Bytes bad = {0x03, 0, 0, 0, 0, 0, 4, 20, 0, 0, 0, 0, 0x05, 0x11, 0x05, 0x05};
    auto good = command(3, "_result", 1);
    Bytes wire = bad;
    const Bytes g = serialise(*good, 128);
    wire.insert(wire.end(), g.begin(), g.end());
    RtmpBuffer in(256);
    feed(in, wire);
    auto m = RtmpPacketObject::readMessage(in);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(static_cast<RtmpPacketObjectObjects*>(m.get())->isNamed("_result"));
    const auto lines = capture.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "RtmpPacketObject: message of type 20 skipped, its 4 bytes cannot be parsed"),
              lines.end());
}

TEST(RtmpPacketObject, HeaderType3ReusesTheChunkStreamsHeader)
{
    RtmpBuffer in(256);
    auto m = rawMessage(std::make_unique<RtmpPacketObjectAudio>(), 5, 3);
    m->timeField = 100;
    feed(in, serialise(*m, 128));
    ASSERT_NE(RtmpPacketObject::readMessage(in), nullptr);
    feed(in, {0xC5, 1, 2, 3});
    auto again = RtmpPacketObject::readMessage(in);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->kind, RtmpPacketObject::KindAudio);
    EXPECT_EQ(again->length, 3);
    EXPECT_EQ(again->timeField, 100u);
    EXPECT_EQ(again->absoluteTime, 200);
}

// A compressed header on a chunk stream that was never opened: the reader skips it by what its
// own header says and finds the message after it (no other stream's fields are borrowed).
struct UnopenedCase {
    const char* name;
    Bytes chunk;
};

class UnopenedChunkStream : public ::testing::TestWithParam<UnopenedCase> {};

TEST_P(UnopenedChunkStream, IsSkippedAndTheNextMessageIsRead)
{
    LogCapture capture;
    RtmpBuffer in(256);
    auto first = rawMessage(std::make_unique<RtmpPacketObjectAudio>(), 5, 2);
    feed(in, serialise(*first, 128));
    ASSERT_NE(RtmpPacketObject::readMessage(in), nullptr);
    feed(in, GetParam().chunk);
    auto next = command(3, "_result", 1);
    feed(in, serialise(*next, 128));
    auto back = RtmpPacketObject::readMessage(in);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->kind, RtmpPacketObject::KindCommand);
    EXPECT_TRUE(static_cast<RtmpPacketObjectObjects*>(back.get())->isNamed("_result"));
    EXPECT_EQ(in.position(), in.length());
    const auto lines = capture.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR TO GET RTMP HEADER 9"), lines.end());
}

INSTANTIATE_TEST_SUITE_P(RtmpPacketObject, UnopenedChunkStream,
                         ::testing::Values(UnopenedCase{"type3", {0xC9}},
                                           UnopenedCase{"type2", {0x89, 0, 0, 0x21}},
                                           UnopenedCase{"type1", {0x49, 0, 0, 0x21, 0, 0, 3, 8, 7, 8, 9}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtmpPacketObject, OversizedMessageIsConsumedAndDropped)
{
    const int big = RtmpPacketObject::kMaxInboundLength + 10;
    auto m = rawMessage(std::make_unique<RtmpPacketObjectVideo>(), 6, big);
    auto next = command(3, "_result", 1);
    Bytes wire = serialise(*m, 65536);
    const Bytes n = serialise(*next, 65536);
    wire.insert(wire.end(), n.begin(), n.end());
    RtmpBuffer in(16);
    in.setChunkSize(65536);
    feed(in, wire);
    auto back = RtmpPacketObject::readMessage(in);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(static_cast<RtmpPacketObjectObjects*>(back.get())->isNamed("_result"));
}

TEST(RtmpPacketObject, ZeroLengthMessageIsComplete)
{
    RtmpBuffer in(64);
    feed(in, {0x02, 0, 0, 0, 0, 0, 0, 0x09, 0, 0, 0, 0});
    auto back = RtmpPacketObject::readMessage(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, RtmpPacketObject::KindVideo);
    EXPECT_EQ(back->length, 0);
}

} // namespace
