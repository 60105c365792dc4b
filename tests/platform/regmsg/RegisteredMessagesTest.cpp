// The registered message numbers the studio, its hot-key library and the agent share.
#include "platform/regmsg/RegisteredMessages.h" // first: it must stand on its own

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

static_assert(regmsg::messageId("WM_USER_HOOK_KEY_MSG") == regmsg::MsgUserHookKey);
static_assert(regmsg::messageId("WM_NO_SUCH_MSG") == 0);

TEST(RegisteredMessagesTest, NamesHaveDistinctNumbersInTheRegisteredRange)
{
    std::set<unsigned> ids;
    std::set<std::string> names;
    for (const regmsg::Entry& e : regmsg::kTable) {
        EXPECT_GE(e.id, 0xC000u);
        EXPECT_LE(e.id, 0xFFFFu);
        EXPECT_TRUE(ids.insert(e.id).second) << e.name;
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_STREQ(regmsg::messageName(e.id), e.name);
    }
    for (const char* name : {"WM_USER_PRINT_KEY_MSG", "WM_USER_ESCAPE_KEY_MSG", "WM_USER_HOOK_KEY_MSG",
                             "WM_USER_WATCH_DOG_MSG", "WM_USER_CHAT_HISTORY_MSG", "WM_USER_CHANNEL_MSG",
                             "WM_WATCH_DOG_KILL_PROCESS_MSG", "WM_USER_NEW_CHAT_MSG", "WM_GAME_KEYBOARD_SHORTCUT_MSG"})
        EXPECT_NE(regmsg::messageId(name), 0u) << name;
    EXPECT_EQ(regmsg::messageId(nullptr), 0u);
    EXPECT_EQ(regmsg::messageId("WM_USER_HOOK_KEY"), 0u);
    EXPECT_EQ(regmsg::messageName(0x1234), nullptr);
}

} // namespace
