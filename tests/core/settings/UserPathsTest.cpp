// The user data folder follows XDG_DATA_HOME, and is made and checked before the program uses it.
#include "os/UserPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(UserPathsTest, FollowsXdgDataHome)
{
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg-data/");
        EXPECT_EQ(buildUserDataFolder(), QStringLiteral("/tmp/xdg-data/Strevix/"));
        EXPECT_EQ(getUserDataFolder(), buildUserDataFolder());
    }
    struct Case {
        const char* xdg;
        const char* expected;
    };
    for (const Case& c : {Case{nullptr, "/home/tester/.local/share/Strevix/"},
                          Case{"", "/home/tester/.local/share/Strevix/"},
                          Case{"relative/dir", "/home/tester/.local/share/Strevix/"}, Case{"/", "/Strevix/"},
                          Case{"/a/b", "/a/b/Strevix/"}}) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(buildUserDataFolder().toStdString(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

constexpr uid_t kNobody = 65534;

int run(const std::string& command)
{
    return std::system(command.c_str());
}

// The check as the user nobody sees it: in a child that has become nobody.
FolderCheck checkAsNobody(const QString& folder)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        FolderCheck check;
        check.error = -1; // could not become nobody
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
            check = prepareUserFolder(folder);
        [[maybe_unused]] ssize_t written = ::write(pipe[1], &check, sizeof check);
        ::_exit(0);
    }
    ::close(pipe[1]);
    FolderCheck check;
    check.error = -2; // no answer
    if (child > 0 && ::read(pipe[0], &check, sizeof check) != sizeof check)
        check.error = -2;
    ::close(pipe[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return check;
}

// Each case fails for root too (root passes over permission bits): other users' folders are
// checked as nobody, a read-only and a full file system are small tmpfs mounts.
TEST(UserPathsTest, AFolderThatCannotBeUsedIsFoundWithItsReason)
{
    const bool root = ::geteuid() == 0;
    using Step = FolderCheck::Step;
    struct Case {
        const char* name;
        // Arranges the case below base; the folder to check.
        std::function<QString(const QString& base)> arrange;
        bool asNobody; // needs root (to be nobody and to mount)
        Step step;
        int error;
        bool otherOwner;
    };
    const Case cases[] = {
        {"missing, and the folders above it", [](const QString& base) { return base + "/a/b/Strevix/"; }, false,
         Step::Usable, 0, false},
        {"a file in its place",
         [](const QString& base) {
             run("touch '" + base.toStdString() + "/Strevix'");
             return base + "/Strevix/";
         },
         false, Step::NotAFolder, ENOTDIR, false},
        {"a file in the place of a folder above it",
         [](const QString& base) {
             run("touch '" + base.toStdString() + "/share'");
             return base + "/share/Strevix/";
         },
         false, Step::Create, ENOTDIR, false},
        {"another user's folder",
         [](const QString& base) {
             QDir().mkpath(base + "/Strevix");
             ::chmod(QFile::encodeName(base + "/Strevix").constData(), 0700);
             return base + "/Strevix/";
         },
         true, Step::Read, EACCES, true},
        {"missing, in another user's folder",
         [](const QString& base) {
             QDir().mkpath(base + "/share");
             return base + "/share/Strevix/";
         },
         true, Step::Create, EACCES, true},
        {"its own folder, not writable (0500)",
         [](const QString& base) {
             const QByteArray folder = QFile::encodeName(base + "/Strevix");
             QDir().mkpath(base + "/Strevix");
             [[maybe_unused]] int owned = ::chown(folder.constData(), kNobody, kNobody);
             ::chmod(folder.constData(), 0500);
             return base + "/Strevix/";
         },
         true, Step::Write, EACCES, false},
        {"on a read-only file system",
         [](const QString& base) {
             QDir().mkpath(base + "/Strevix");
             run("mount -t tmpfs -o ro,size=64k tmpfs '" + base.toStdString() + "/Strevix'");
             return base + "/Strevix/";
         },
         false, Step::Write, EROFS, false},
        {"on a full file system",
         [](const QString& base) {
             const std::string folder = base.toStdString() + "/Strevix";
             QDir().mkpath(base + "/Strevix");
             run("mount -t tmpfs -o size=64k tmpfs '" + folder + "' && (dd if=/dev/zero of='" + folder
                 + "/fill' bs=4k 2>/dev/null; true)");
             return base + "/Strevix/";
         },
         false, Step::Write, ENOSPC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool mounts = c.error == EROFS || c.error == ENOSPC;
        if ((c.asNobody || mounts) && !root) {
            std::printf("not checked here (needs root): %s\n", c.name);
            continue;
        }
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        ::chmod(QFile::encodeName(base.path()).constData(), 0755); // nobody may pass through
        const QString folder = c.arrange(base.path());
        const FolderCheck check = c.asNobody ? checkAsNobody(folder) : prepareUserFolder(folder);
        if (mounts)
            run("umount '" + base.path().toStdString() + "/Strevix'");
        EXPECT_EQ(int(check.step), int(c.step));
        EXPECT_EQ(check.error, c.error) << std::strerror(check.error);
        EXPECT_EQ(check.otherOwner, c.otherOwner);
        EXPECT_EQ(check.usable(), c.step == Step::Usable);
        if (check.usable()) {
            // Made private, and the probe is gone.
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0700u);
            EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
            // Checked again, as it is now.
            EXPECT_TRUE(prepareUserFolder(folder).usable());
        }
    }
}

} // namespace
