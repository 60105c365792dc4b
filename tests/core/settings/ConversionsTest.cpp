// Text forms of settings values.
#include "core/settings/Conversions.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

struct IntCase {
    const char* text;
    int expected;
};
class StringToIntTest : public ::testing::TestWithParam<IntCase> {};
TEST_P(StringToIntTest, Converts)
{
    EXPECT_EQ(stringToInt(GetParam().text, -77), GetParam().expected) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(Cases, StringToIntTest,
                         ::testing::Values(IntCase{"12abc", 12}, IntCase{"-5", -5}, IntCase{" 7", 7},
                                           IntCase{"+3", 3}, IntCase{"x1", -77}, IntCase{"", -77},
                                           IntCase{"-", -77}, IntCase{"4294967296", -77},
                                           IntCase{"2147483647", 2147483647}, IntCase{"2147483648", -77},
                                           IntCase{"-2147483648", -2147483647 - 1},
                                           IntCase{"-2147483649", -77},
                                           IntCase{"99999999999999999999", -77}));

struct UnsignedCase {
    const char* text;
    unsigned expected;
};
class StringToUnsignedTest : public ::testing::TestWithParam<UnsignedCase> {};
TEST_P(StringToUnsignedTest, Converts)
{
    EXPECT_EQ(stringToUnsigned(GetParam().text, 9u), GetParam().expected) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(Cases, StringToUnsignedTest,
                         ::testing::Values(UnsignedCase{"4294967295", 4294967295u},
                                           UnsignedCase{"4294967296", 9u}, UnsignedCase{" 12x", 12u},
                                           UnsignedCase{"-1", 9u}, UnsignedCase{"a", 9u}));

struct BoolCase {
    const char* text;
    bool def;
    bool expected;
};
class StringToBoolTest : public ::testing::TestWithParam<BoolCase> {};
TEST_P(StringToBoolTest, Converts)
{
    EXPECT_EQ(stringToBool(GetParam().text, GetParam().def), GetParam().expected) << '"' << GetParam().text << '"';
}
INSTANTIATE_TEST_SUITE_P(
    Cases, StringToBoolTest,
    ::testing::Values(BoolCase{" yes", false, true}, BoolCase{"Yes we can", false, true},
                      BoolCase{"YES", false, true}, BoolCase{"1", false, true}, BoolCase{"true", false, true},
                      BoolCase{"False", true, false}, BoolCase{"no", true, false}, BoolCase{"0", true, false},
                      BoolCase{"yEs", false, false}, BoolCase{"yEs", true, true}, BoolCase{"2", true, true},
                      BoolCase{"", true, true}, BoolCase{"", false, false}, BoolCase{"truex", false, false}));

TEST(StringToDoubleTest, ReadsTheLeadingNumber)
{
    EXPECT_DOUBLE_EQ(stringToDouble(" 1.5e2xyz", 0), 150.0);
    EXPECT_DOUBLE_EQ(stringToDouble("-0.25", 0), -0.25);
    EXPECT_DOUBLE_EQ(stringToDouble("+2", 0), 2.0);
    EXPECT_DOUBLE_EQ(stringToDouble("+-2", 3.5), 3.5);
    EXPECT_DOUBLE_EQ(stringToDouble("-+2", 3.5), 3.5);
    EXPECT_DOUBLE_EQ(stringToDouble("abc", 3.5), 3.5);
    EXPECT_DOUBLE_EQ(stringToDouble("", 3.5), 3.5);
}

TEST(ValueToTextTest, FormsOfEachType)
{
    EXPECT_EQ(boolToStdString(true), "true");
    EXPECT_EQ(boolToStdString(false), "false");
    EXPECT_EQ(intToText(-1), "4294967295");
    EXPECT_EQ(intToText(42), "42");
}

class DoubleToStringTest : public ::testing::TestWithParam<std::tuple<double, const char*>> {};
TEST_P(DoubleToStringTest, SixSignificantDigits)
{
    EXPECT_EQ(doubleToString(std::get<0>(GetParam())), std::get<1>(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Cases, DoubleToStringTest,
                         ::testing::Values(std::make_tuple(1.0, "1"), std::make_tuple(0.5, "0.5"),
                                           std::make_tuple(0.0, "0"), std::make_tuple(123456.0, "123456"),
                                           std::make_tuple(1234567.0, "1.23457e+06"),
                                           std::make_tuple(0.0001, "0.0001"), std::make_tuple(0.00001, "1e-05"),
                                           std::make_tuple(-2.25, "-2.25"), std::make_tuple(1.0 / 3.0, "0.333333")));

} // namespace
