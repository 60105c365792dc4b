// The channel guide's text functions: the escape of request texts and the reading of replies.
#include "ui/services/ChannelGuideReplies.h"

#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace channel_guide;

namespace {

std::string envelope(const std::string& inner)
{
    return "<?xml version='1.0'?><soapenv:Envelope xmlns:soapenv='x'><soapenv:Body><ns:resp xmlns:ns='y'>" + inner
        + "</ns:resp></soapenv:Body></soapenv:Envelope>";
}

// A listing as the service escapes it: the list markup with &, < and > escaped into the
// return element, quotes left plain.
std::string listing(const std::string& items)
{
    return envelope("<return>&lt;channels totalNumberOfChannels=\"2\"&gt;" + items + "&lt;/channels&gt;</return>");
}

} // namespace

TEST(ChannelGuideEscape, EntitiesForTheFiveCharactersOtherBytesKept)
{
    EXPECT_EQ(xmlEscape("a&b<c>d'e\"f"), "a&amp;b&lt;c&gt;d&apos;e&quot;f");
    EXPECT_EQ(xmlEscape("plain \xc3\xa9\xff text"), "plain \xc3\xa9\xff text");
    EXPECT_EQ(xmlEscape(""), "");
    EXPECT_EQ(decodeEntities(xmlEscape("a&b<c>d'e\"f")), "a&b<c>d'e\"f");
}

TEST(ChannelGuideEscape, DecodesNumericReferencesAndKeepsUnknownOnes)
{
    EXPECT_EQ(decodeEntities("&#233;&#x41;&amp;"), "\xc3\xa9" "A&");
    EXPECT_EQ(decodeEntities("&nbsp; & &; &#xZZ; &#0;"), "&nbsp; & &; &#xZZ; &#0;");
}

// Bytes that are no XML at all, a NUL first.
std::string garbageReply()
{
    static const char bytes[] = "\x00\x13<<<not xml &&& \xff";
    return std::string(bytes, sizeof bytes - 1);
}

struct FlagCase {
    const char* name;
    std::string reply;
    bool hasReturn;
    bool flag;
};

class ChannelGuideReturnFlag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ChannelGuideReturnFlag, ReadsTheReturnElement)
{
    EXPECT_EQ(returnText(GetParam().reply).has_value(), GetParam().hasReturn);
    EXPECT_EQ(parseReturnFlag(GetParam().reply), GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ChannelGuideReturnFlag,
    ::testing::Values(FlagCase{"True", envelope("<return>true</return>"), true, true},
                      FlagCase{"False", envelope("<return>false</return>"), true, false},
                      FlagCase{"Capitalised", envelope("<return>True</return>"), true, false},
                      FlagCase{"LeadingBlank", envelope("<return> true</return>"), true, false},
                      FlagCase{"Empty", envelope("<return></return>"), true, false},
                      FlagCase{"SelfClosing", envelope("<return/>"), true, false},
                      FlagCase{"Prefixed", envelope("<ns:return>true</ns:return>"), true, true},
                      FlagCase{"PrefixedWithType", envelope("<ns:return xsi:type=\"xs:boolean\">true</ns:return>"),
                               true, true},
                      FlagCase{"LongerName", envelope("<returnValue>true</returnValue>"), false, false},
                      FlagCase{"Missing", envelope("<nothing/>"), false, false},
                      FlagCase{"Unclosed", envelope("<return>true"), false, false},
                      FlagCase{"Fault", envelope("<soapenv:Fault><faultstring>down</faultstring></soapenv:Fault>"),
                               false, false},
                      FlagCase{"Garbage", garbageReply(), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelGuideList, EitherTagTerminatorGivesTheSameRecords)
{
    const std::string gtEnded = listing("&lt;channel id=\"5\" shortName=\"alpha\" fullName=\"Alpha\" isOwner=\"true\" "
                                        "role=\"owner\" isPro=\"false\"/&gt;&lt;channel id=\"6\" shortName=\"beta\" "
                                        "fullName=\"Beta\" isOwner=\"false\" role=\"editor\" isPro=\"true\"/&gt;");
    const std::string plainEnded = listing("&lt;channel id=\"5\" shortName=\"alpha\" fullName=\"Alpha\" isOwner=\"true\" "
                                           "role=\"owner\" isPro=\"false\"/>&lt;channel id=\"6\" shortName=\"beta\" "
                                           "fullName=\"Beta\" isOwner=\"false\" role=\"editor\" isPro=\"true\"/>");
    for (const std::string& reply : {gtEnded, plainEnded}) {
        const ChannelInfoList list = parseChannelList(reply);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].id, 5);
        EXPECT_EQ(list[0].shortName, "alpha");
        EXPECT_EQ(list[0].fullName, "Alpha");
        EXPECT_TRUE(list[0].isOwner);
        EXPECT_EQ(list[0].role, "owner");
        EXPECT_FALSE(list[0].isPro);
        EXPECT_EQ(list[1].shortName, "beta");
        EXPECT_FALSE(list[1].isOwner);
        EXPECT_TRUE(list[1].isPro);
    }
}

struct RecordCase {
    const char* name;
    std::string tag;
    bool valid;
    int id;
    std::string shortName;
    std::string fullName;
    bool isOwner;
    bool isPro;
};

class ChannelGuideRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ChannelGuideRecord, ReadsTheAttributes)
{
    const RecordCase& c = GetParam();
    const ChannelInfo record = parseChannelInfo(c.tag);
    EXPECT_EQ(record.valid, c.valid);
    if (!c.valid)
        return;
    EXPECT_EQ(record.id, c.id);
    EXPECT_EQ(record.shortName, c.shortName);
    EXPECT_EQ(record.fullName, c.fullName);
    EXPECT_EQ(record.isOwner, c.isOwner);
    EXPECT_EQ(record.isPro, c.isPro);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, ChannelGuideRecord,
    ::testing::Values(
        RecordCase{"Complete", "&lt;c id=\"12\" shortName=\"a\" fullName=\"A\" isOwner=\"true\" role=\"r\" isPro=\"true\"/&gt;",
                   true, 12, "a", "A", true, true},
        // Another attribute ending in the same letters stands first: the whole name counts.
        RecordCase{"UserIdFirst",
                   "&lt;c userid=\"7\" id=\"12\" shortName=\"a\" isOwner=\"true\" role=\"r\" isPro=\"false\"/&gt;", true,
                   12, "a", "", true, false},
        RecordCase{"NoFullName", "&lt;c id=\"3\" shortName=\"a\" isOwner=\"false\" role=\"r\" isPro=\"false\"/&gt;",
                   true, 3, "a", "", false, false},
        RecordCase{"NoRole", "&lt;c id=\"3\" shortName=\"a\" isOwner=\"false\" isPro=\"false\"/&gt;", false, 0, "", "",
                   false, false},
        RecordCase{"NoId", "&lt;c shortName=\"a\" isOwner=\"false\" role=\"r\" isPro=\"false\"/&gt;", false, 0, "", "",
                   false, false},
        RecordCase{"EmptyShortName", "&lt;c id=\"3\" shortName=\"\" isOwner=\"false\" role=\"r\" isPro=\"false\"/&gt;",
                   false, 0, "", "", false, false},
        RecordCase{"FlagsNotExactlyTrue",
                   "&lt;c id=\"3\" shortName=\"a\" isOwner=\"TRUE\" role=\"r\" isPro=\"1\"/&gt;", true, 3, "a", "", false,
                   false},
        RecordCase{"IdWithLetters", "&lt;c id=\"12ab\" shortName=\"a\" isOwner=\"true\" role=\"r\" isPro=\"true\"/&gt;",
                   true, 12, "a", "", true, true},
        RecordCase{"IdNotANumber", "&lt;c id=\"x1\" shortName=\"a\" isOwner=\"true\" role=\"r\" isPro=\"true\"/&gt;", true,
                   0, "a", "", true, true},
        RecordCase{"IdTooLarge",
                   "&lt;c id=\"99999999999\" shortName=\"a\" isOwner=\"true\" role=\"r\" isPro=\"true\"/&gt;", true, 0, "a",
                   "", true, true},
        // Entities of both levels decoded: the list's own and the reply's around it.
        RecordCase{"EntitiesInNames",
                   "&lt;c id=\"4\" shortName=\"a&amp;amp;b\" fullName=\"Tom &amp;amp; Jerry &amp;lt;3&amp;gt;\" "
                   "isOwner=\"true\" role=\"r\" isPro=\"false\"/&gt;",
                   true, 4, "a&b", "Tom & Jerry <3>", true, false},
        RecordCase{"SingleQuotes", "&lt;c id='9' shortName='s' isOwner='true' role='r' isPro='false'/&gt;", true, 9, "s",
                   "", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelGuideList, TerminatorInsideAQuotedValueDoesNotEndTheTag)
{
    const ChannelInfoList list = parseChannelList(
        listing("&lt;channel id=\"1\" shortName=\"a\" fullName=\"x>y\" isOwner=\"true\" role=\"r\" isPro=\"false\"/&gt;"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].fullName, "x>y");
    EXPECT_EQ(list[0].isPro, false);
}

TEST(ChannelGuideList, RepliesWithoutChannels)
{
    EXPECT_TRUE(parseChannelList(envelope("<return></return>")).empty());
    EXPECT_TRUE(parseChannelList(envelope("<nothing/>")).empty());
    EXPECT_TRUE(parseChannelList(listing("")).empty());
    EXPECT_TRUE(parseChannelList(listing("&lt;channel id=\"1\" shortName=\"a")).empty());
    // A prefixed element holds the list as well.
    EXPECT_EQ(parseChannelList(envelope("<ns:return>&lt;c id=\"1\" shortName=\"a\" isOwner=\"true\" role=\"r\" "
                                        "isPro=\"true\"/&gt;</ns:return>"))
                  .size(),
              1u);
}

TEST(ChannelGuideList, LoggedRecordByRecord)
{
    LogCapture capture;
    ChannelInfo record;
    record.id = 42;
    record.shortName = "demo";
    record.fullName = "Demo";
    record.isOwner = true;
    record.role = "owner";
    logChannelList({record});
    const std::vector<std::string> lines = capture.infoTexts();
    const std::vector<std::string> expected = {"*------parsed channel list----*", "", "id - 42", "short name - demo",
                                               "full name - Demo", "owner - 1", "role - owner", "pro - 0", "valid - 1",
                                               "*-----------------------------*"};
    // The line break of the record's first line shows as an empty line.
    std::vector<std::string> seen;
    for (const std::string& line : lines)
        seen.push_back(line);
    ASSERT_GE(seen.size(), expected.size() - 1);
    EXPECT_EQ(seen.front(), expected.front());
    EXPECT_EQ(seen.back(), expected.back());
    for (size_t i = 2; i + 1 < expected.size(); ++i)
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected[i]), seen.end()) << expected[i];
}
