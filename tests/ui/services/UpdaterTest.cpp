// The updater's version rule, its schedule, and the start of a signed installer.
#include "ui/services/SignedInstaller.h"
#include "ui/services/UpdateCommander.h"

#include "tests/core/support/LogCapture.h"
#include "tests/ui/services/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

struct VersionCase {
    const char* version;
    const char* than;
    bool newer;
};

class UpdaterVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(UpdaterVersion, ComparesPartByPart)
{
    EXPECT_EQ(isNewerVersion(GetParam().version, GetParam().than), GetParam().newer)
        << GetParam().version << " against " << GetParam().than;
}

INSTANTIATE_TEST_SUITE_P(Table, UpdaterVersion,
                         ::testing::Values(VersionCase{"20.2.62", "20.2.61", true},
                                           VersionCase{"20.2.61", "20.2.61", false},
                                           VersionCase{"20.2.60", "20.2.61", false},
                                           VersionCase{"21", "20.2.61", true},
                                           VersionCase{"20.3", "20.2.61", true},
                                           VersionCase{"20.2.61", "20.2", true},
                                           VersionCase{"20.2", "20.2.61", false},
                                           VersionCase{"20.2.61.0", "20.2.61", false},
                                           VersionCase{"20.10", "20.9", true},
                                           VersionCase{"19.99.99", "20.2.61", false},
                                           VersionCase{"20.2.61b", "20.2.61", false},
                                           VersionCase{"x.y", "0.0", false},
                                           VersionCase{"", "20.2.61", false},
                                           VersionCase{"1", "", true}));

namespace {

int checksLogged(const LogCapture& capture)
{
    int n = 0;
    for (const std::string& line : capture.infoTexts())
        n += line.rfind("Updater::check_update: start check update", 0) == 0;
    return n;
}

} // namespace

TEST(UpdaterSchedule, HourlyChecksSkippedWhileOnAir)
{
    ensureCoreApplication();
    LogCapture capture;
    RecordingRoot root;
    Updater::Seams parts;
    parts.commandRoot = &root;
    UpdateCommander updates(&root, parts, false);
    updates.initialize();
    ASSERT_EQ(root.of(ShowInitializingProgressCmd::kId).size(), 1u);
    EXPECT_EQ(root.of(ShowInitializingProgressCmd::kId)[0].text, "Initialize Updater");
    EXPECT_EQ(updates.timer(), nullptr);

    StartUpdateCmd start;
    updates.execCommand(&start);
    UpdateTimer* timer = updates.timer();
    ASSERT_NE(timer, nullptr);
    updates.execCommand(&start);
    EXPECT_EQ(updates.timer(), timer) << "a second StartUpdateCmd makes no second timer";

    timer->tick(); // tick 0: the first check, 5 s after the start
    EXPECT_EQ(checksLogged(capture), 1);
    for (unsigned i = 1; i < UpdateTimer::kTicksPerCheck; ++i)
        timer->tick();
    EXPECT_EQ(checksLogged(capture), 1);
    StartBroadcastCmd onAir;
    updates.execCommand(&onAir);
    timer->tick(); // tick 720 falls on air: skipped
    StopBroadcastCmd offAir;
    updates.execCommand(&offAir);
    for (unsigned i = 1; i < UpdateTimer::kTicksPerCheck; ++i)
        timer->tick();
    EXPECT_EQ(checksLogged(capture), 1) << "a skipped check is not made up for";
    timer->tick(); // tick 1440
    EXPECT_EQ(checksLogged(capture), 2);
}

namespace {

class SignedInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(signer.ok());
        ASSERT_TRUE(stranger.ok());
        marker = dir + "/marker";
        setenv("STREVIX_TEST_MARKER", marker.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("STREVIX_TEST_MARKER");
        rtmptest::removeTree(dir);
    }

    // A program that leaves its mark and its arguments.
    std::string writeInstaller(const std::string& name)
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\necho \"started $# $0\" > \"$STREVIX_TEST_MARKER\"\n";
        ::chmod(path.c_str(), 0700);
        return path;
    }
    bool ranAndEnded(pid_t pid)
    {
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string dir = rtmptest::makeTempDir("strevix-installer");
    TestSigner signer{dir, "signer"};
    TestSigner stranger{dir, "stranger"};
    std::string marker;
};

} // namespace

TEST_F(SignedInstallerTest, StartsAFileSignedByThePinnedCertificate)
{
    const std::string installer = writeInstaller("StrevixUpdateInstaller");
    ASSERT_TRUE(signer.sign(installer, installer + ".sig"));
    std::string detail;
    pid_t pid = -1;
    ASSERT_EQ(startSignedInstaller(installer, installer + ".sig", signer.certificate(), detail, &pid),
              InstallerError::None)
        << detail;
    ASSERT_TRUE(ranAndEnded(pid));
    EXPECT_EQ(rtmptest::readFile(marker).rfind("started 0 ", 0), 0u) << "no arguments: " << rtmptest::readFile(marker);
}

TEST_F(SignedInstallerTest, NeverStartsWhatDoesNotVerify)
{
    const std::string installer = writeInstaller("StrevixUpdateInstaller");
    ASSERT_TRUE(stranger.sign(installer, dir + "/stranger.sig"));
    ASSERT_TRUE(signer.sign(installer, dir + "/good.sig"));
    std::string detail;
    EXPECT_EQ(startSignedInstaller(installer, dir + "/stranger.sig", signer.certificate(), detail),
              InstallerError::BadSignature);
    EXPECT_EQ(startSignedInstaller(installer, dir + "/missing.sig", signer.certificate(), detail),
              InstallerError::Unreadable);
    EXPECT_EQ(startSignedInstaller(installer, dir + "/good.sig", "", detail), InstallerError::NoCertificate);
    EXPECT_EQ(startSignedInstaller(installer, dir + "/good.sig", dir + "/good.sig", detail),
              InstallerError::BadCertificate);
    // One byte more after signing.
    std::ofstream(installer, std::ios::app) << "#\n";
    EXPECT_EQ(startSignedInstaller(installer, dir + "/good.sig", signer.certificate(), detail),
              InstallerError::BadSignature);
    EXPECT_FALSE(rtmptest::readFile(marker).size()) << "nothing that failed its check ran";
}

TEST_F(SignedInstallerTest, NameIsNoShellText)
{
    const std::string installer = writeInstaller("setup;touch injected");
    ASSERT_TRUE(signer.sign(installer, dir + "/setup.sig"));
    std::string detail;
    pid_t pid = -1;
    ASSERT_EQ(startSignedInstaller(installer, dir + "/setup.sig", signer.certificate(), detail, &pid),
              InstallerError::None)
        << detail;
    ASSERT_TRUE(ranAndEnded(pid));
    EXPECT_FALSE(rtmptest::readFile(marker).empty());
    struct stat st {};
    EXPECT_NE(::stat((dir + "/injected").c_str(), &st), 0);
    EXPECT_NE(::stat("injected", &st), 0);
}
