// The user data folder follows XDG_DATA_HOME.
#include "os/UserPaths.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <optional>
#include <string>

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

} // namespace
