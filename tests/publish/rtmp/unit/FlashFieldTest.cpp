#include "publish/rtmp/FlashField.h"

#include "publish/rtmp/RtmpBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes written(FlashField& f, int capacity = 1024)
{
    RtmpBuffer b(capacity);
    EXPECT_EQ(f.write(b), 0);
    return Bytes(b.data(), b.data() + b.position());
}

void load(RtmpBuffer& b, const Bytes& bytes)
{
    b.allocate(static_cast<int>(bytes.size()) + 1);
    std::copy(bytes.begin(), bytes.end(), b.data());
    b.setLength(static_cast<int>(bytes.size()));
}

struct EncodingCase {
    const char* name;
    std::function<std::unique_ptr<FlashField>()> make;
    Bytes bytes;
};

class FlashFieldEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(FlashFieldEncoding, WritesExactBytesAndParsesBack)
{
    const EncodingCase& c = GetParam();
    auto value = c.make();
    EXPECT_EQ(written(*value), c.bytes);

    RtmpBuffer b;
    load(b, c.bytes);
    auto parsed = FlashField::parse(b);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->marker(), value->marker());
    EXPECT_EQ(written(*parsed), c.bytes);
    EXPECT_EQ(b.position(), static_cast<int>(c.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Amf0, FlashFieldEncoding,
    ::testing::Values(
        EncodingCase{"number", [] { return std::make_unique<FlashFieldNumber>(1.0); },
                     {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        EncodingCase{"connect", [] { return std::make_unique<FlashFieldString>("connect"); },
                     {0x02, 0x00, 0x07, 'c', 'o', 'n', 'n', 'e', 'c', 't'}},
        EncodingCase{"empty", [] { return std::make_unique<FlashFieldString>(""); }, {0x02, 0x00, 0x00}},
        EncodingCase{"boolean", [] { return std::make_unique<FlashFieldBoolean>(1); }, {0x01, 0x01}},
        EncodingCase{"null", [] { return std::make_unique<FlashFieldNull>(); }, {0x05}},
        EncodingCase{"object",
                     [] {
                         auto o = std::make_unique<FlashFieldArrayNamedField>();
                         o->addString("app", "live");
                         return o;
                     },
                     {0x03, 0x00, 0x03, 0x61, 0x70, 0x70, 0x02, 0x00, 0x04, 0x6C, 0x69, 0x76, 0x65, 0x00, 0x00,
                      0x09}},
        EncodingCase{"undefined", [] { return std::make_unique<FlashFieldNull>(FlashField::Undefined); }, {0x06}},
        EncodingCase{"reference", [] { return std::make_unique<FlashFieldReference>(0x0102); }, {0x07, 0x01, 0x02}},
        EncodingCase{"date", [] { return std::make_unique<FlashFieldDate>(1.0); },
                     {0x0B, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}},
        EncodingCase{"longString",
                     [] { return std::make_unique<FlashFieldLongString>(FlashField::LongString, "ok"); },
                     {0x0C, 0, 0, 0, 2, 'o', 'k'}},
        EncodingCase{"xml", [] { return std::make_unique<FlashFieldLongString>(FlashField::XmlDocument, "<a/>"); },
                     {0x0F, 0, 0, 0, 4, '<', 'a', '/', '>'}},
        EncodingCase{"typedObject",
                     [] {
                         auto o = std::make_unique<FlashFieldTypedObject>("T");
                         o->addNumber("n", 1.0);
                         return o;
                     },
                     {0x10, 0x00, 0x01, 'T', 0x00, 0x01, 'n', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x09}}),
    [](const auto& info) { return std::string(info.param.name); });

std::unique_ptr<FlashFieldArrayField> parseList(const Bytes& bytes, int* result = nullptr)
{
    RtmpBuffer b;
    load(b, bytes);
    auto list = std::make_unique<FlashFieldArrayField>();
    const int r = list->readBody(b);
    if (result)
        *result = r;
    return list;
}

// Markers this reader does not know: the object end outside an object, the AMF3 switch, the
// unsupported and record-set markers, and bytes that are no marker at all.
TEST(FlashField, UnknownMarkerFailsTheEnclosingList)
{
    int r = 0;
    parseList({0x05}, &r);
    EXPECT_EQ(r, 0);
    for (const uint8_t marker : {0x09, 0x0D, 0x0E, 0x11, 0x42}) {
        parseList({0x05, marker}, &r);
        EXPECT_NE(r, 0) << int(marker);
        RtmpBuffer b;
        load(b, {marker});
        EXPECT_EQ(FlashField::parse(b), nullptr) << int(marker);
    }
}

// Bodies cut short fail; a long string's length may not pass what the buffer holds.
TEST(FlashField, ShortBodiesOfTheLessCommonTypesFail)
{
    for (const Bytes& bytes : {Bytes{0x07, 0x01}, Bytes{0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                               Bytes{0x0C, 0, 0, 0, 5, 'a'}, Bytes{0x0C, 0xFF, 0xFF, 0xFF, 0xFF},
                               Bytes{0x10, 0x00, 0x05, 'T'}}) {
        RtmpBuffer b;
        load(b, bytes);
        EXPECT_EQ(FlashField::parse(b), nullptr) << int(bytes[0]) << " of " << bytes.size();
    }
}

TEST(FlashField, ObjectWithoutEndMarkerKeepsPropertiesRead)
{
    RtmpBuffer b;
    load(b, {0x03, 0x00, 0x01, 'a', 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    auto f = FlashField::parse(b);
    ASSERT_NE(f, nullptr);
    auto* o = static_cast<FlashFieldArrayNamedField*>(f.get());
    ASSERT_EQ(o->count(), 1);
    double v = 0;
    EXPECT_TRUE(flashNumber(o->find("a"), v));
    EXPECT_EQ(v, 1.0);
}

TEST(FlashField, EcmaArrayCountDoesNotBoundTheProperties)
{
    Bytes bytes = {0x08, 0, 0, 0, 2};
    for (char name : {'x', 'y', 'z'}) {
        bytes.insert(bytes.end(), {0x00, 0x01, static_cast<uint8_t>(name), 0x05});
    }
    bytes.insert(bytes.end(), {0x00, 0x00, 0x09});
    RtmpBuffer b;
    load(b, bytes);
    auto f = FlashField::parse(b);
    ASSERT_NE(f, nullptr);
    auto* e = static_cast<FlashFieldECMAarray*>(f.get());
    EXPECT_EQ(e->count32, 2);
    EXPECT_EQ(e->count(), 3);
    EXPECT_EQ(b.position(), b.length());
}

TEST(FlashField, StrictArrayEndingEarlyFails)
{
    RtmpBuffer b;
    load(b, {0x0A, 0, 0, 0, 3, 0x05, 0x05});
    EXPECT_EQ(FlashField::parse(b), nullptr);
    RtmpBuffer ok;
    load(ok, {0x0A, 0, 0, 0, 2, 0x05, 0x01, 0x00});
    auto f = FlashField::parse(ok);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(static_cast<FlashStrictArrayField*>(f.get())->count(), 2);
}

TEST(FlashField, TruncatedBodiesFail)
{
    for (const Bytes& bytes : {Bytes{0x00, 0x3F, 0xF0}, Bytes{0x02, 0x00, 0x05, 'a'}, Bytes{0x01},
                               Bytes{0x03, 0x00, 0x01, 'a'}, Bytes{0x0A, 0, 0}}) {
        RtmpBuffer b;
        load(b, bytes);
        EXPECT_EQ(FlashField::parse(b), nullptr) << "first byte " << int(bytes[0]) << " size " << bytes.size();
    }
}

TEST(FlashField, DeepNestingFailsInsteadOfOverflowingTheStack)
{
    Bytes bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.insert(bytes.end(), {0x03, 0x00, 0x00});
    RtmpBuffer b;
    load(b, bytes);
    EXPECT_EQ(FlashField::parse(b), nullptr);
}

TEST(FlashField, LongStringFailsToWriteWithoutWritingIt)
{
    FlashFieldString s(std::string(70000, 'x'));
    RtmpBuffer small(1000);
    EXPECT_EQ(s.writeBody(small), -1);
    EXPECT_EQ(small.position(), 0);
    RtmpBuffer big(80000);
    EXPECT_EQ(s.writeBody(big), -2);
    EXPECT_EQ(big.position(), 0);
}

TEST(FlashField, ElementAccessIsBounded)
{
    FlashFieldArrayField list;
    list.append(std::make_unique<FlashFieldNull>());
    EXPECT_NE(list.at(0), nullptr);
    EXPECT_EQ(list.at(1), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    FlashFieldArrayNamedField o;
    EXPECT_EQ(o.at(0), nullptr);
}

TEST(FlashField, NestedValueListRoundTrips)
{
    FlashFieldArrayField list;
    list.append(std::make_unique<FlashFieldString>("_result"));
    list.append(std::make_unique<FlashFieldNumber>(1));
    auto o = std::make_unique<FlashFieldArrayNamedField>();
    o->addString("code", "NetConnection.Connect.Success");
    o->addBoolean("fpad", 0);
    o->addNumber("capabilities", 31);
    list.append(std::move(o));
    const Bytes bytes = written(list);

    auto back = parseList(bytes);
    ASSERT_EQ(back->count(), 3);
    EXPECT_EQ(*flashText(back->at(0)), "_result");
    const auto* obj = static_cast<FlashFieldArrayNamedField*>(back->at(2));
    EXPECT_EQ(*flashText(obj->find("code")), "NetConnection.Connect.Success");
    EXPECT_EQ(written(*back), bytes);
}

} // namespace
