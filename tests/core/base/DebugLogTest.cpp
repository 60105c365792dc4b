#include "core/DebugLog.h"
#include "tests/core/support/LogCapture.h"

#include <QString>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

struct FormatCase {
    const char* name;
    const char* format;
    std::vector<LogArg> args;
    std::vector<std::string> lines; // INFO texts in order
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class DebugLogFormats : public testing::TestWithParam<FormatCase> {};

const char* const kFewL = "DebugLog: --- Invalid Format (few 'l') ---";
const char* const kFewDot = "DebugLog: --- Invalid Format (few '.') ---";
const char* const kInvalid = "DebugLog: --- Invalid character () ---";
const char* const kTooMany = "DebugLog: --- too many format arguments () ---";
const char* const kNotEnough = "DebugLog: --- Not enough arguments ---";

} // namespace

TEST_P(DebugLogFormats, LogsTheExpectedLines)
{
    const FormatCase& c = GetParam();
    std::vector<LogArg> args = c.args;
    std::vector<LogArg*> pointers;
    for (LogArg& a : args)
        pointers.push_back(&a);
    LogCapture capture;
    DebugLog(c.format, pointers.data(), static_cast<int>(pointers.size()));
    EXPECT_EQ(capture.infoTexts(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugLogFormats,
    testing::Values(
        FormatCase { "PercentEscape", "100%%", {}, { "100%" } },
        FormatCase { "LeftOverArgument", "plain", { LogArg(1) }, { "plain", kNotEnough } },
        FormatCase { "MissingArgument", "%d and %d", { LogArg(1) }, { kTooMany } },
        FormatCase { "ZeroPadWidth", "%5d", { LogArg(42) }, { "00042" } },
        FormatCase { "NegativeZeroPad", "%5d", { LogArg(-42) }, { "-0042" } },
        FormatCase { "Precision", "%.2f", { LogArg(1.5) }, { "1.50" } },
        FormatCase { "DefaultPrecision", "%f", { LogArg(2.0f) }, { "2.000000" } },
        FormatCase { "FloatWidthBlanks", "[%8.3f]", { LogArg(3.14159) }, { "[   3.142]" } },
        FormatCase { "Hex", "%x/%X", { LogArg(255), LogArg(255u) }, { "ff/ff" } },
        FormatCase { "NumberForText", "%s", { LogArg(7) },
                     { "DebugLog: --- Error converting 'int' to 'string' ---", "7" } },
        FormatCase { "TextForNumber", "%d", { LogArg("abc") },
                     { "DebugLog: --- Error converting 'string' to 'int' ---", "abc" } },
        FormatCase { "DoubleForInt", "%d", { LogArg(1.5) }, { "1.500000" } },
        FormatCase { "LongLongWithL", "%ld", { LogArg(1234567890123LL) }, { "1234567890123" } },
        FormatCase { "TwoL", "%lld", { LogArg(5LL) }, { kFewL, "5" } },
        FormatCase { "ThreeL", "%llld", { LogArg(5LL) }, { kFewL, kFewL, "5" } },
        FormatCase { "TwoDots", "%1.2.3f", { LogArg(1.0) }, { kFewDot, "1.003f" } },
        FormatCase { "InvalidCharacter", "<%q>", { LogArg(9) }, { kInvalid, "<9>" } },
        FormatCase { "NullText", "%s", { LogArg(static_cast<const char*>(nullptr)) }, { "*NULL*" } },
        FormatCase { "Bool", "%d %d", { LogArg(true), LogArg(false) }, { "true false" } },
        FormatCase { "UnsignedMax", "%u", { LogArg(UINT_MAX) }, { "4294967295" } },
        FormatCase { "TextKinds", "%s|%s|%s",
                     { LogArg(std::string("std")), LogArg(QString("qt")), LogArg(std::wstring(L"w")) },
                     { "std|qt|w" } },
        FormatCase { "TrailingConversion", "rate %5", { LogArg(3) }, { "rate %5", kNotEnough } },
        FormatCase { "EmptyFormat", "", {}, { "" } }),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(LogArg, TypeNames)
{
    const char* const names[] = { "none", "int", "unsigned int", "string", "double", "float", "bool",
                                  "long long", "unsigned long long", "long", "unsigned long" };
    for (int code = 0; code <= 10; ++code)
        EXPECT_EQ(LogArg::typeName(code).toStdString(), names[code]) << code;
    EXPECT_EQ(LogArg::typeName(11).toStdString(), "none");
    EXPECT_EQ(LogArg::typeName(-1).toStdString(), "none");
}

// A text argument gives back exactly the UTF-16 it was given: characters outside the basic plane
// and a lone surrogate (which a trip through UTF-8 would replace) are kept.
TEST(LogArg, TextKeepsItsCodeUnits)
{
    const QString texts[] = { QString(), QStringLiteral("caf\u00e9 \U0001F3A5"),
                              QString(QChar(0xD800)) + QStringLiteral("x") };
    for (const QString& text : texts)
        EXPECT_EQ(LogArg(text).text(), text) << text.toStdString();
    EXPECT_EQ(LogArg("caf\xc3\xa9").text(), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(LogArg(std::wstring(L"\U0001F3A5")).text(), QStringLiteral("\U0001F3A5"));
}

TEST(LogArg, PlainValuesPickTheirType)
{
    EXPECT_EQ(LogArg(1).type(), LogArg::Int);
    EXPECT_EQ(LogArg(1u).type(), LogArg::UInt);
    EXPECT_EQ(LogArg(1L).type(), LogArg::Long);
    EXPECT_EQ(LogArg(1UL).type(), LogArg::ULong);
    EXPECT_EQ(LogArg(1LL).type(), LogArg::LongLong);
    EXPECT_EQ(LogArg(1ULL).type(), LogArg::ULongLong);
    EXPECT_EQ(LogArg(1.0f).type(), LogArg::Float);
    EXPECT_EQ(LogArg(1.0).type(), LogArg::Double);
    EXPECT_EQ(LogArg(true).type(), LogArg::Bool);
    char text[] = "x";
    EXPECT_EQ(LogArg(text).type(), LogArg::Text);
    EXPECT_EQ(LogArg().type(), LogArg::None);
}

TEST(Logf, ForwardsEveryArgumentInOrder)
{
    LogCapture capture;
    logf1("%d", 1);
    logf3("%d %s %f", 1, "two", 3.0);
    logf12("%d%d%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2);
    EXPECT_EQ(capture.infoTexts(),
              (std::vector<std::string> { "1", "1 two 3.000000", "123456789012" }));
}
