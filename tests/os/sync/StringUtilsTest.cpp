#include "os/StringUtils.h"

#include <gtest/gtest.h>

struct TrimCase {
    const char* in;
    const char* out;
};
void PrintTo(const TrimCase& c, std::ostream* os)
{
    *os << "\"" << c.in << "\"";
}

class TrimSpaces : public testing::TestWithParam<TrimCase> {};
TEST_P(TrimSpaces, TrimsBothEnds)
{
    std::string text = GetParam().in;
    trimSpaces(text);
    EXPECT_EQ(text, GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Cases, TrimSpaces,
                         testing::Values(TrimCase { "", "" }, TrimCase { "   ", "" },
                                         TrimCase { " a b ", "a b" }, TrimCase { "ab", "ab" },
                                         TrimCase { "\tx ", "\tx" }));

struct ReplaceCase {
    const char* text;
    const char* what;
    const char* with;
    const char* out;
};
void PrintTo(const ReplaceCase& c, std::ostream* os)
{
    *os << "\"" << c.text << "\" " << c.what;
}

class ReplaceAll : public testing::TestWithParam<ReplaceCase> {};
TEST_P(ReplaceAll, ReplacesLeftToRightWithoutRescanning)
{
    std::string text = GetParam().text;
    replaceAll(text, GetParam().what, GetParam().with);
    EXPECT_EQ(text, GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAll,
                         testing::Values(ReplaceCase { "a.b.c", ".", "::", "a::b::c" },
                                         ReplaceCase { "aaa", "a", "aa", "aaaaaa" },
                                         ReplaceCase { "aaaa", "aa", "a", "aa" },
                                         ReplaceCase { "abc", "", "x", "abc" },
                                         ReplaceCase { "abc", "d", "x", "abc" }));

TEST(IntToStdString, DecimalText)
{
    EXPECT_EQ(intToStdString(0), "0");
    EXPECT_EQ(intToStdString(-42), "-42");
    EXPECT_EQ(intToStdString(2147483648LL), "2147483648");
}
