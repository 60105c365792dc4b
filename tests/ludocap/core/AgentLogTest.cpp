#include "ludocap/core/AgentLog.h"

#include "ludocap/core/SharedSection.h"
#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string g_debugged;
void collect(const char* text)
{
    g_debugged += text;
}

class AgentLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&m_section, 0, sizeof m_section);
        useSharedSection(&m_section);
        ludocap::setLogExeName("glxgears");
        m_path = ludocap::agentLogFolder() + "GCapture_glxgears.log";
        ASSERT_EQ(g_Log.OpenLogFile(m_path.c_str()), 0);
        g_debugged.clear();
        ludocap::setDebugOutput(&collect);
    }
    void TearDown() override
    {
        ludocap::setDebugOutput(nullptr);
        g_Log.CloseLogFile();
        useSharedSection(nullptr);
    }
    RuntimeFolder m_folder;
    SharedSection m_section;
    std::string m_path;
};

TEST_F(AgentLogTest, DebugLogWordSilencesInfoButNeverErrors)
{
    sg_SharedFrame->m_bDebugLog = 0;
    Debug_Info("quiet info\r\n");
    Debug_Trace("quiet trace\r\n");
    Debug_Error("loud error %d\r\n", 7);
    sg_SharedFrame->m_bDebugLog = 1;
    Debug_Info("now heard\r\n");
    g_Log.CloseLogFile();
    const std::string text = readFile(m_path);
    EXPECT_EQ(text.find("quiet"), std::string::npos);
    EXPECT_NE(text.find(":glxgears:loud error 7\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("now heard"), std::string::npos);
    EXPECT_NE(g_debugged.find("ERROR:GCapture-"), std::string::npos) << g_debugged;
}

TEST_F(AgentLogTest, LongTextsAreCutAndEveryLineEnds)
{
    sg_SharedFrame->m_bDebugLog = 1;
    Debug_Warn("%s", std::string(2000, 'x').c_str());
    Debug_Error("no line end of its own");
    g_Log.CloseLogFile();
    const std::string text = readFile(m_path);
    const std::size_t xs = text.find('x');
    ASSERT_NE(xs, std::string::npos);
    const std::size_t lineEnd = text.find("\r\n", xs);
    ASSERT_NE(lineEnd, std::string::npos) << text;
    EXPECT_EQ(text.rfind("GCapture-", xs), text.rfind('\n', xs) + 1) << "the long line starts a line";
    EXPECT_EQ(lineEnd - text.rfind("GCapture-", xs), static_cast<std::size_t>(CKestruneLogFile::kLineLimit));
    EXPECT_EQ(text[lineEnd - 1], 'x');
    EXPECT_NE(text.find(":no line end of its own\r\nGCapture-"), std::string::npos) << text;
    EXPECT_NE(text.find("Closing log.\r\n"), std::string::npos) << "closing is logged into the file itself";
    EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos) << "a text's own line end is not doubled";
    EXPECT_EQ(g_debugged.substr(g_debugged.size() - 2), "\r\n");
}

long g_now = 0;
long testClock()
{
    return g_now;
}

// A failure met at every frame is one line, with the number of its repeats written when
// another line comes and every ten seconds while it goes on.
TEST_F(AgentLogTest, ALineRepeatedAtEveryFrameIsWrittenOnceWithItsCount)
{
    g_Log.setClock(&testClock);
    g_now = 1000;
    for (int frame = 0; frame < 5000; ++frame) {
        Debug_Error("frame read FAILED!");
        if (frame == 2000)
            g_now += CKestruneLogFile::kRepeatReportSeconds;
    }
    Debug_Error("something else");
    Debug_Error("frame read FAILED!");
    g_Log.CloseLogFile();
    g_Log.setClock(nullptr);
    const std::string text = readFile(m_path);
    auto count = [&text](const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("frame read FAILED!\r\n"), 2) << text;
    EXPECT_EQ(count("(the line above came 2001 more times)\r\n"), 1) << text;
    EXPECT_EQ(count("(the line above came 2998 more times)\r\n"), 1) << text;
    EXPECT_LT(text.find("2998 more"), text.find("something else")) << text;
    EXPECT_LE(text.size(), 1000u);
}

TEST_F(AgentLogTest, SharedLogLinesCarryDateTimeTextAndExecutable)
{
    ASSERT_EQ(ludocap::appendSharedLog("attached: ", "glxgears"), 0);
    ASSERT_EQ(ludocap::appendSharedLog("unmapped: ", "glxgears"), 0);
    const std::string text = readFile(ludocap::agentLogFolder() + "Ludocap.log");
    EXPECT_NE(text.find(") : attached: glxgears\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(") : unmapped: glxgears\r\n"), std::string::npos);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_TRUE(ludocap::agentLogFolder().empty());
    EXPECT_EQ(ludocap::appendSharedLog("attached: ", "x"), 0) << "no folder: nothing is written";
    if (!home.empty())
        ::setenv("HOME", home.c_str(), 1);
}
} // namespace
