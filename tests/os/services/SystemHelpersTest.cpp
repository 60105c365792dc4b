#include "os/SystemHelpers.h"
#include "tests/core/support/ResidentBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

TEST(SystemHelpers, ModernApiSwitchIsOnByDefaultAndFlips)
{
    EXPECT_TRUE(os::isWindowsVersion6());
    os::setModernPlatformApis(false);
    EXPECT_FALSE(os::isWindowsVersion6());
    EXPECT_FALSE(os::isWindowsVistaOrLater());
    os::setModernPlatformApis(true);
    EXPECT_TRUE(os::isWindowsVistaOrLater());
}

TEST(SystemHelpers, OsVersionNamesKernelAndWordSize)
{
    const std::string text = os::getOsVersionString();
    EXPECT_NE(text.find("(kernel "), std::string::npos);
    EXPECT_NE(text.find(", 64-bit"), std::string::npos);
}

TEST(SystemHelpers, AutostartWritesOneEntryAndRemovesIt)
{
    const fs::path home = fs::temp_directory_path() / ("strevix-autostart-" + std::to_string(::getpid()));
    fs::remove_all(home);
    EXPECT_FALSE(os::isAutostartEnabled(home.string()));
    os::setAutostart(true, "/opt/my \"studio\"/strevix", home.string());
    os::setAutostart(true, "/opt/my \"studio\"/strevix", home.string());
    ASSERT_TRUE(os::isAutostartEnabled(home.string()));
    std::ifstream in(home / "autostart" / "strevix.desktop");
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find("Exec=\"/opt/my \\\"studio\\\"/strevix\" -aurotun\n"), std::string::npos);
    EXPECT_EQ(fs::directory_iterator(home / "autostart")->path().filename(), "strevix.desktop");
    os::setAutostart(false, "", home.string());
    EXPECT_FALSE(os::isAutostartEnabled(home.string()));
    fs::remove_all(home);
}

TEST(SystemHelpers, LoopbackRouteHasTheLoopbackAddress)
{
    std::string mac = "stale";
    ASSERT_TRUE(os::getServiceRouteMacAddress("127.0.0.1", mac));
    EXPECT_EQ(mac, "00-00-00-00-00-00");
    EXPECT_FALSE(os::getServiceRouteMacAddress("name.that.does.not.resolve.invalid", mac));
    EXPECT_TRUE(mac.empty());
}

TEST(SystemHelpers, MemoryFiguresAreFilled)
{
    os::MemoryInfo info;
    os::getMemoryInfo(info);
    EXPECT_GT(info.processWorkingSetKb, 0u);
    EXPECT_GT(info.totalPhysicalKb, info.processWorkingSetKb);
    EXPECT_LE(info.availablePhysicalKb, info.totalPhysicalKb);
    EXPECT_GT(info.totalVirtualKb, 0u);
}

// What a thread freed among blocks still in use stays resident in its heap until the free
// pages are given back.
TEST(SystemHelpers, FreeHeapPagesGoBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep their own heaps";
#endif
    constexpr int kBlocks = 400;
    constexpr std::size_t kBytes = 64 << 10; // below the library's own mapping threshold
    long filled = 0, freed = 0, released = 0;
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(std::malloc(kBytes));
            std::memset(blocks.back(), 0x5a, kBytes);
        }
        void* volatile inUse = std::malloc(kBytes); // after the freed blocks in the heap
        filled = residentBytes();
        for (void* block : blocks)
            std::free(block);
        freed = residentBytes();
        EXPECT_TRUE(os::releaseFreeHeapPages());
        released = residentBytes();
        std::free(inUse);
    });
    worker.join();
    const long total = static_cast<long>(kBlocks * kBytes);
    EXPECT_LT(filled - freed, total / 4) << "freeing alone gave the pages back: nothing to show";
    EXPECT_GE(freed - released, total * 3 / 4);
}

struct UrlCase {
    const char* target;
    bool openable;
};
class OpenUrl : public testing::TestWithParam<UrlCase> {};
TEST_P(OpenUrl, OnlyHttpAndHttpsLinksAreOpened)
{
    EXPECT_EQ(os::isOpenableUrl(GetParam().target), GetParam().openable) << GetParam().target;
}
INSTANTIATE_TEST_SUITE_P(Links, OpenUrl,
                         testing::Values(UrlCase{"http://example.org/", true},
                                         UrlCase{"HTTPS://example.org/a?b=c", true},
                                         UrlCase{"file:///etc/passwd", false},
                                         UrlCase{"/home/user/video.mp4", false},
                                         UrlCase{"javascript:alert(1)", false},
                                         UrlCase{"http://", false},
                                         UrlCase{"http://a\nb", false},
                                         UrlCase{"--help", false}));

TEST(SystemHelpers, OpenUrlRefusesWithoutStartingAnything)
{
    EXPECT_FALSE(os::openUrl("file:///etc/passwd"));
    EXPECT_FALSE(os::openUrl(nullptr));
}

// What a program writes to its output comes back whole; its errors and an input it would wait
// for do not; one that outlives its time is killed, whether or not it still holds its output.
TEST(SystemHelpers, RunForOutputCollectsTheOutputAndEndsWhatOverstays)
{
    const struct {
        std::vector<std::string> arguments;
        int timeoutMs;
        bool finished;
        const char* output;
    } cases[] = {
        {{"sh", "-c", "echo out; echo err >&2; printf 'no newline'"}, 10000, true, "out\nno newline"},
        {{"cat"}, 10000, true, ""},
        {{"strevix-no-such-program"}, 10000, false, ""},
        {{"sh", "-c", "echo started; exec sleep 60"}, 200, false, "started\n"},
        {{"sh", "-c", "echo started; exec >&-; exec sleep 60"}, 200, false, "started\n"},
    };
    for (const auto& c : cases) {
        std::string output = "left over";
        EXPECT_EQ(os::runForOutput(c.arguments, output, c.timeoutMs), c.finished) << c.arguments.back();
        EXPECT_EQ(output, c.output) << c.arguments.back();
    }
    std::string output;
    EXPECT_FALSE(os::runForOutput({}, output, 100));
}
