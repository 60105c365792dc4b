#include <cstdlib>

#include <gtest/gtest.h>

#include "audio/RawAudioDumpPath.h"

namespace {

class RawDump : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_DATA_HOME", "/tmp/strevix-dump-test", 1); }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }
};

TEST_F(RawDump, StaysInTheUserDataFolderWithAFixedExtension)
{
    const std::string base = "/tmp/strevix-dump-test/Strevix/";
    struct { const char* setting; std::string path; } cases[] = {
        {"dump.aac", base + "dump.aac"},
        {"dump", base + "dump.aac"},
        {"/etc/passwd", base + "passwd.aac"},
        {"../../home/user/.bashrc", base + "_bashrc.aac"}, // never a hidden file
        {"C:\\temp\\raw.bin", base + "raw.aac"},
        {"..", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rawAudioDumpPath(c.setting), c.path) << c.setting;
}

} // namespace
