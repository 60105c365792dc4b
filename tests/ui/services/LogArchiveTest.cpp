// The log archive: a zip that unzip accepts, holding the user data folder without programs,
// packages, links or anything of the keyring, replacing the archive of an earlier run.
#include "ui/services/LogArchive.h"

#include "core/settings/Sections.h"
#include "os/Keyring.h"
#include "tests/core/support/LogCapture.h"
#include "tools/rtmp/Subprocess.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace {

class LogArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.empty());
        ::mkdir(data.c_str(), 0700);
        ::mkdir(desktop.c_str(), 0700);
    }
    void TearDown() override { rtmptest::removeTree(dir); }

    void put(const std::string& relative, const std::string& content)
    {
        const std::string path = data + relative;
        for (size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1))
            ::mkdir((data + relative.substr(0, at)).c_str(), 0700);
        std::ofstream(path, std::ios::binary) << content;
    }
    bool save() { return SaveLogs::SaveAllLogs(QString::fromStdString(desktop), QString::fromStdString(data)); }
    std::string archive() const { return desktop + "/StrevixLogs.zip"; }
    // The entry names, as unzip lists them, in order.
    std::vector<std::string> entries() const
    {
        const std::string listing = dir + "/listing.txt";
        rtmptest::run({"unzip", "-Z1", archive()}, listing, dir + "/listing.err");
        std::istringstream lines(rtmptest::readFile(listing));
        std::vector<std::string> names;
        for (std::string line; std::getline(lines, line);)
            if (line != "Empty zipfile.") // what unzip says of an archive without entries
                names.push_back(line);
        return names;
    }
    std::string entry(const std::string& name) const
    {
        const std::string out = dir + "/entry.bin";
        rtmptest::run({"unzip", "-p", archive(), name}, out, dir + "/entry.err");
        return rtmptest::readFile(out);
    }
    bool testedWhole() const
    {
        return rtmptest::run({"unzip", "-t", archive()}, dir + "/test.out", dir + "/test.err") == 0;
    }

    std::string dir = rtmptest::makeTempDir("strevix-logs");
    std::string data = dir + "/data/";
    std::string desktop = dir + "/Desktop";
};

} // namespace

TEST_F(LogArchiveTest, PacksTheFolderWithoutProgramsPackagesOrLinks)
{
    put("qt.log", "INFO - a log line\n");
    put("systeminfo.log", std::string(4096, 's'));
    put("empty.txt", "");
    put("GameCapture/game.log", "agent\n");
    put("GameCapture/deep/er/setup.pkg", "package");
    put("StrevixUpdateInstaller.exe", "MZ");
    put("updates/old/patch.exe", "MZ");
    put("notes.exe.log", "named like a program");
    std::ofstream(dir + "/secret.key") << "-----BEGIN PRIVATE KEY-----";
    ASSERT_EQ(::symlink((dir + "/secret.key").c_str(), (data + "linked.log").c_str()), 0);
    ASSERT_EQ(::symlink(dir.c_str(), (data + "linkedfolder").c_str()), 0);

    LogCapture capture;
    ASSERT_TRUE(save());
    EXPECT_TRUE(testedWhole()) << rtmptest::readFile(dir + "/test.out");
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"GameCapture/game.log", "empty.txt", "qt.log", "systeminfo.log"}));
    EXPECT_EQ(entry("systeminfo.log"), std::string(4096, 's'));
    EXPECT_EQ(entry("GameCapture/game.log"), "agent\n");
    const std::vector<std::string> lines = capture.infoTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(QRegularExpression(R"(^SaveLogs::SaveAllLogs \(\d\d\.\d\d\.\d{4} \d\d:\d\d\)$)")
                    .match(QString::fromStdString(lines.front()))
                    .hasMatch())
        << lines.front();
}

// Each entry carries its file's time, as unzip lists it (to the even second of a DOS date).
TEST_F(LogArchiveTest, EachEntryCarriesItsFilesTime)
{
    put("qt.log", "INFO - a log line\n");
    put("GameCapture/game.log", "agent\n");
    // 2026-03-04 05:06:08 local time, and a file left at the moment of the test.
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 8;
    when.tm_isdst = -1;
    const struct timeval times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
    ASSERT_EQ(::utimes((data + "qt.log").c_str(), times), 0);
    ASSERT_TRUE(save());
    const std::string listing = dir + "/verbose.txt";
    rtmptest::run({"unzip", "-Z", "-T", archive()}, listing, dir + "/verbose.err");
    const std::string text = rtmptest::readFile(listing);
    EXPECT_NE(text.find("20260304.050608 qt.log"), std::string::npos) << text;
    std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    char year[8];
    std::snprintf(year, sizeof year, "%04d", today.tm_year + 1900);
    EXPECT_NE(text.find(std::string(" ") + year), std::string::npos) << "the agent's log is not of this year: " << text;
    EXPECT_EQ(text.find("1980"), std::string::npos) << text;
}

TEST_F(LogArchiveTest, TheOldArchiveIsReplaced)
{
    std::ofstream(archive()) << "the archive of an earlier run, not a zip at all";
    put("qt.log", "new\n");
    ASSERT_TRUE(save());
    EXPECT_TRUE(testedWhole());
    EXPECT_EQ(entries(), (std::vector<std::string>{"qt.log"}));
    put("second.log", "more\n");
    ASSERT_TRUE(save());
    EXPECT_EQ(entries().size(), 2u) << "a fresh archive, not one appended to";
    struct stat st {};
    EXPECT_NE(::stat((archive() + ".part").c_str(), &st), 0);
}

TEST_F(LogArchiveTest, EmptyFolderGivesFalseAndNoEntries)
{
    EXPECT_FALSE(save());
    struct stat st {};
    ASSERT_EQ(::stat(archive().c_str(), &st), 0);
    EXPECT_TRUE(entries().empty());
}

TEST_F(LogArchiveTest, NoSecretOfTheSettingsInside)
{
    const std::string password = "pa55-Word-never-packed";
    auto keyring = std::make_shared<os::MemoryKeyring>();
    settings::GlobalSettings global;
    global.setKeyring(keyring);
    global.init(data + "strevix_global.xml", "global");
    global.load();
    global.setUserName("demo");
    global.setPassword(password);
    ASSERT_TRUE(global.save());
    put("qt.log", "INFO - LoginCommander: user demo is authorized\n");

    ASSERT_TRUE(save());
    const std::vector<std::string> names = entries();
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names)
        EXPECT_EQ(entry(name).find(password), std::string::npos) << name;
    EXPECT_EQ(rtmptest::readFile(archive()).find(password), std::string::npos);
    EXPECT_EQ(keyring->contents().at("password"), password) << "the keyring is left as it was";
}
