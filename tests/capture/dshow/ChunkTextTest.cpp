#include "capture/ChunkText.h"

#include "capture/ParseError.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ChunkText, GuidRoundTripUpperOnWriteEitherCaseOnRead)
{
    const GUID g{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    std::string text;
    appendGuid(text, g);
    EXPECT_EQ(text, "{73646976-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(parseGuid("{73646976-0000-0010-8000-00aa00389b71}"), g);
    EXPECT_THROW(parseGuid("{73646976+0000-0010-8000-00aa00389b71}"), base::CParseError);
}

struct NumberCase {
    const char* text;
    bool signedForm;
    bool ok;
    const char* message;
};
class DecimalTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DecimalTable, ParsesOrThrowsWithItsMessage)
{
    const NumberCase& c = GetParam();
    const char* end = c.text + std::strlen(c.text);
    try {
        if (c.signedForm) {
            int v = 0;
            parseSignedDecimal(c.text, end, v);
        } else {
            std::uint32_t v = 0;
            parseUnsignedDecimal(c.text, end, v);
        }
        EXPECT_TRUE(c.ok);
    } catch (const base::CParseError& e) {
        EXPECT_FALSE(c.ok);
        EXPECT_STREQ(e.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DecimalTable,
    ::testing::Values(NumberCase{"2147483647", true, true, ""},
                      NumberCase{"2147483648", true, false, "number represented by a string is greater than maximum value"},
                      NumberCase{"-1", true, true, ""},
                      NumberCase{"-2147483648", true, true, ""},
                      NumberCase{"-2147483649", true, false, "number represented by a string is greater than maximum value"},
                      NumberCase{"-", true, false, "number string is empty"},
                      NumberCase{"--1", true, false, "decimal character expected"},
                      NumberCase{"-1", false, false, "decimal character expected"},
                      NumberCase{"", true, false, "number string is empty"},
                      NumberCase{"4294967295", false, true, ""},
                      NumberCase{"4294967296", false, false, "number represented by a string is greater than maximum value"},
                      NumberCase{" 1", false, false, "decimal character expected"}));

TEST(ChunkText, EmptyRangeIsUnexpectedEnd)
{
    int v;
    const char* t = "";
    EXPECT_THROW(parseSignedDecimal(t, t, v), base::CUnexpectedEndOfBuffer);
}

TEST(ChunkText, PaddedNumbers)
{
    std::string t;
    appendDecimal(t, -1, 1);
    appendDecimal(t, 7, 2);
    appendUnsigned(t, 0, 3);
    appendHex16(t, 0xBEEF);
    EXPECT_EQ(t, "-107000BEEF");
}

// A "none" index (-1) and the other negatives survive a write and a read; old texts that
// carry the 0 written for them still read.
TEST(ChunkText, SignedNumbersRoundTrip)
{
    for (int value : {-1, -2147483647 - 1, 0, 1, 2147483647}) {
        std::string t;
        appendDecimal(t, value, 1);
        int back = 12345;
        parseSignedDecimal(t.data(), t.data() + t.size(), back);
        EXPECT_EQ(back, value) << t;
    }
    std::string padded;
    appendDecimal(padded, -7, 3);
    EXPECT_EQ(padded, "-007");
    int old = -5;
    const char* legacy = "0";
    parseSignedDecimal(legacy, legacy + 1, old);
    EXPECT_EQ(old, 0);
}

TEST(ChunkText, LookupNamedValueSortedTable)
{
    const NamedValue table[] = {{"DVRESOLUTION_DC", 1003}, {"DVRESOLUTION_FULL", 1000}, {"DVRESOLUTION_HALF", 1001},
                                {"DVRESOLUTION_QUARTER", 1002}};
    for (const auto& row : table)
        EXPECT_EQ(lookupNamedValue(table, 4, row.name, -1), row.value);
    EXPECT_EQ(lookupNamedValue(table, 4, "DVRESOLUTION_half", -1), -1);
    EXPECT_EQ(lookupNamedValue(table, 4, "", 1000), 1000);
    EXPECT_EQ(lookupNamedValue(table, 0, "DVRESOLUTION_DC", 5), 5);
}

} // namespace
