// Base64 variant, credential scrambler, serialization chunks and file names.
#include "core/text/Base64Xml.h"
#include "core/text/CredentialScrambler.h"
#include "core/text/FileNames.h"
#include "core/text/TextHelpers.h"
#include "core/text/XmlChunk.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdio>
#include <random>
#include <thread>

namespace {

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

struct Base64Case {
    std::string bytes;
    std::string text;
};
class Base64XmlTest : public ::testing::TestWithParam<Base64Case> {};
TEST_P(Base64XmlTest, EncodesAndDecodes)
{
    EXPECT_EQ(encodeBase64Xml(GetParam().bytes), GetParam().text);
    EXPECT_EQ(decodeBase64Xml(GetParam().text), GetParam().bytes);
}
INSTANTIATE_TEST_SUITE_P(Cases, Base64XmlTest,
                         ::testing::Values(Base64Case{"abc", "YWJj"}, Base64Case{"ab", "YWI="},
                                           Base64Case{"a", "YQ=="}, Base64Case{"", ""},
                                           Base64Case{"\xfb\xff\xbf", "*-*-"},
                                           Base64Case{std::string("\0\x01", 2), "AAE="}));

TEST(Base64XmlAgainstCoreutils, SameAsBase64WithItsTwoCharactersSwapped)
{
    std::mt19937 random(7);
    for (std::size_t length : {1u, 2u, 3u, 57u, 58u, 59u, 1000u}) {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        char name[] = "/tmp/strevix-b64-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
        const std::string expected = run(std::string("base64 -w0 ") + name + " | tr '+/' '*-'");
        std::remove(name);
        EXPECT_EQ(encodeBase64Xml(bytes), expected) << length;
        EXPECT_EQ(decodeBase64Xml(expected), bytes) << length;
    }
}

TEST(Base64XmlDecode, IncompleteAndOddInput)
{
    unsigned char buffer[8];
    EXPECT_EQ(decodeBase64Xml("YQ==", buffer), 1u);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(decodeBase64Xml("YWJ", buffer), 0u) << "an unpadded last group writes nothing";
    EXPECT_EQ(decodeBase64Xml("Y!Jj", buffer), 3u) << "a foreign character counts as 0";
    EXPECT_EQ(decodeBase64Xml("YWJjYQ==trailing", buffer), 4u) << "= ends the text";
    EXPECT_EQ(decodedBase64Capacity(8), 6u);
    EXPECT_EQ(decodedBase64Capacity(1), 1u);
}

TEST(CredentialScramblerTest, RoundTripsEveryByte)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    for (const std::string& text : {std::string(), std::string("alice"), std::string("p\xc3\xa4ss w0rd!"), all}) {
        const std::string scrambled = scrambleCredential(text);
        EXPECT_EQ(scrambled.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-="),
                  std::string::npos);
        if (!text.empty()) {
            EXPECT_EQ(scrambled.find(text), std::string::npos);
        }
        EXPECT_EQ(unscrambleCredential(scrambled), text);
    }
    EXPECT_NE(scrambleCredential("aa"), scrambleCredential("ab"));
}

TEST(CredentialScramblerTest, TamperedValuesAreRejected)
{
    const std::string scrambled = scrambleCredential("secret");
    std::string packed = decodeBase64Xml(scrambled);
    int rejected = 0;
    for (std::size_t byte = 0; byte < packed.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = packed;
            changed[byte] = static_cast<char>(changed[byte] ^ (1 << bit));
            std::string out = "untouched";
            unscrambleCredential(encodeBase64Xml(changed), out);
            EXPECT_NE(out, "secret");
            rejected += out.empty();
        }
    }
    EXPECT_EQ(rejected, int(packed.size()) * 8) << "every single-bit change is caught";
    EXPECT_EQ(unscrambleCredential("not*scrambled"), "");
}

TEST(CredentialScramblerTest, ThreadsScrambleAtTheSameTime)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string text = "user-" + std::to_string(t) + std::string(size_t(20 + t), 'x');
            for (int i = 0; i < 300; ++i)
                if (unscrambleCredential(scrambleCredential(text)) != text)
                    ++failures;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
}

TEST(XmlChunkTest, EscapesAndParsesBack)
{
    std::string chunk = "media";
    appendChunkField(chunk, "path", "C:\\x y");
    appendChunkField(chunk, "w", "640");
    EXPECT_EQ(chunk, "media:path=C%3a%5cx%20y:w=640");
    std::string name;
    std::map<std::string, std::string> fields{{"old", "kept"}, {"w", "1"}};
    parseChunk(chunk.data(), chunk.size(), name, fields);
    EXPECT_EQ(name, "media");
    EXPECT_EQ(fields["path"], "C:\\x y");
    EXPECT_EQ(fields["w"], "640");
    EXPECT_EQ(fields["old"], "kept");
    const std::string upper = "n:k=%5C%3A";
    parseChunk(upper.data(), upper.size(), name, fields);
    EXPECT_EQ(fields["k"], "\\:");
}

TEST(XmlChunkTest, EveryByteSurvives)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    std::string chunk = "x";
    appendChunkField(chunk, "v", all);
    for (char c : std::string("\"#&':<=>\\ "))
        EXPECT_EQ(chunk.find(c, 4), std::string::npos) << int(c);
    std::string name;
    std::map<std::string, std::string> fields;
    parseChunk(chunk.data(), chunk.size(), name, fields);
    EXPECT_EQ(fields["v"], all);
}

TEST(XmlChunkTest, NameOnlyLeavesTheMap)
{
    std::string name;
    std::map<std::string, std::string> fields{{"a", "1"}};
    parseChunk("plain", 5, name, fields);
    EXPECT_EQ(name, "plain");
    EXPECT_EQ(fields.size(), 1u);
}

class XmlChunkBadTest : public ::testing::TestWithParam<const char*> {};
TEST_P(XmlChunkBadTest, Throws)
{
    std::string name;
    std::map<std::string, std::string> fields;
    const std::string text = GetParam();
    try {
        parseChunk(text.data(), text.size(), name, fields);
        FAIL() << text;
    } catch (const CXmlChunkBadFormat& e) {
        EXPECT_STREQ(e.what(), "bad format of XML-friendly serialization chunk");
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, XmlChunkBadTest,
                         ::testing::Values("n:a=1:b", "n:", "n:a=%4", "n:a=%", "n:a=%zz", "n:a=%4g:b=1"));

TEST(FileNameTest, SanitiserRemovesSeparatorsDotDotAndALeadingDot)
{
    QString name = QStringLiteral("a:b?c");
    sanitizeFileName(name, QLatin1Char('_'));
    EXPECT_EQ(name, QStringLiteral("a_b_c"));
    const std::pair<const char*, const char*> cases[] = {
        {"<x>|\"*\\/", "_x______"}, {"..", "__"}, {".", "_"}, {"...", "__."},
        {"../../etc/passwd", "___.__etc_passwd"}, {"a..b.mp4", "a._b.mp4"}, {"tab\there", "tab_here"},
        {"caf\xc3\xa9", "caf\xc3\xa9"}, {"", ""}, {".hidden show", "_hidden show"}, {"a.b", "a.b"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sanitizedFileName(in), out) << in;
}

TEST(FileNameTest, RecordingFileName)
{
    EXPECT_EQ(makeRecordingFileName(QStringLiteral("/home/u/Videos"), QStringLiteral("Zelmora Strevix"),
                                    QStringLiteral("2026-12-16 14.00.00"), QStringLiteral("1500")),
              QStringLiteral("/home/u/Videos/Zelmora Strevix-2026-12-16 14.00.00_1500.mp4"));
    EXPECT_EQ(makeRecordingFileName(QStringLiteral("/v"), QStringLiteral("../x"), QStringLiteral("d"),
                                    QStringLiteral("b")),
              QStringLiteral("/v/___x-d_b.mp4"));
}

TEST(TextHelpersTest, SmallHelpers)
{
    EXPECT_EQ(intToQString(-42), QStringLiteral("-42"));
    EXPECT_EQ(translateConst("Medium Quality"), QStringLiteral("Medium Quality"));
    EXPECT_GE(getProcessorCount(), 1);
    EXPECT_DOUBLE_EQ(hundredNsToMs(123450000), 12345.0);
}

TEST(TextHelpersTest, StudioTextsBreakTheirLinesAtEachDoubleBar)
{
    EXPECT_EQ(studioText("Login failed"), QStringLiteral("Login failed"));
    EXPECT_EQ(studioText("Connection with server failed,||channels list is not received"),
              QStringLiteral("Connection with server failed,\nchannels list is not received"));
    EXPECT_EQ(studioText("a||||b|c"), QStringLiteral("a\n\nb|c"));
    EXPECT_EQ(studioText(""), QString());
}

} // namespace
