// Which commander of the studio's tree handles which command, from the commanders' own lists:
// the commands the catalogue names as single-recipient reach exactly one of them.
#include "app/GlobalCommander.h"
#include "app/StudioEnvironment.h"
#include "app/StudioRoot.h"
#include "core/CommandCatalogue.h"
#include "core/CommandRecipients.h"
#include "core/CommandTarget.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// The handlers of each command id, as "parent/child" paths, in the order the tree is walked.
using Handlers = std::map<int, std::vector<std::string>>;

void collect(CommandTarget* node, const std::string& path, Handlers& handlers)
{
    for (int id : node->handledCommands())
        handlers[id].push_back(path);
    for (int i = 0; i < node->childCount(); ++i)
        if (CommandTarget* child = node->childAt(i))
            collect(child, path + "/" + child->name(), handlers);
}

// The program's folder the root copies its default files from: the files the program ships
// (every quality level, the multi-stream ones with a chain per stream), or none at all.
class CommandRecipients : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(empty.isValid() && data.isValid());
        const QString program = *GetParam() ? QString(GetParam()) : empty.path();
        root = createStudioRoot(program, data.path() + "/");
        ASSERT_NE(root, nullptr);
        // The publishing chains, one per quality a show may send, are made as the tree starts.
        root->initialize();
    }
    void TearDown() override
    {
        EXPECT_TRUE(root->stopThreads(true));
        GlobalCommanderAccessor::destroy();
        removeStudioEnvironment();
    }

    Handlers handlers()
    {
        Handlers found;
        collect(root, root->name(), found);
        if (std::getenv("STREVIX_PRINT_HANDLERS"))
            for (const auto& [id, paths] : found) {
                const CommandInfo* info = findCommandInfo(id);
                std::cout << id << ' ' << (info ? info->name : "?") << ':';
                for (const std::string& path : paths)
                    std::cout << ' ' << path;
                std::cout << '\n';
            }
        return found;
    }

    QTemporaryDir empty, data;
    GlobalCommander* root = nullptr;
};

TEST_P(CommandRecipients, EachSingleRecipientCommandHasExactlyOneHandlerInTheStudiosTree)
{
    const Handlers found = handlers();
    ASSERT_FALSE(found.empty()) << "no commander of the tree declares what it handles";
    for (int id : SingleRecipientCommands::ids) {
        const CommandInfo* info = findCommandInfo(id);
        ASSERT_NE(info, nullptr) << id;
        const auto it = found.find(id);
        std::string paths;
        if (it != found.end())
            for (const std::string& path : it->second)
                paths += " " + path;
        EXPECT_EQ(it == found.end() ? 0 : it->second.size(), 1u) << info->name << " is handled by:" << paths;
    }
}

TEST_P(CommandRecipients, TheRootSendsEachSingleRecipientCommandStraightToItsHandler)
{
    // Every commander between the root and a handler passes commands on, so none of these
    // commands needs the walk through the tree.
    for (int id : SingleRecipientCommands::ids) {
        const CommandInfo* info = findCommandInfo(id);
        ASSERT_NE(info, nullptr) << id;
        CommandTarget* handler = root->directRecipient(id);
        ASSERT_NE(handler, nullptr) << info->name << " travels the tree walk";
        const auto listed = handler->handledCommands();
        EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end())
            << info->name << " goes to " << handler->name() << ", which does not handle it";
    }
    for (int id : {StopBroadcastCmd::kId, SetStreamNameCmd::kId})
        EXPECT_EQ(root->directRecipient(id), nullptr) << findCommandInfo(id)->name;
}

TEST_P(CommandRecipients, ACommandThatManyStagesHandleIsNotMarkedSingle)
{
    // The stop of a show reaches every stage that keeps its own state for it, and each
    // quality's writer takes its own stream name.
    const Handlers found = handlers();
    for (int id : {StopBroadcastCmd::kId, SetStreamNameCmd::kId, InitRTMPWriterCmd::kId}) {
        SCOPED_TRACE(findCommandInfo(id)->name);
        ASSERT_TRUE(found.count(id));
        EXPECT_GT(found.at(id).size(), 1u);
        EXPECT_FALSE(SingleRecipientCommands::contains(id));
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramFolder, CommandRecipients, testing::Values(STREVIX_SHIPPED_DEFAULTS, ""),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "ShippedFiles" : "NoFiles");
                         });

} // namespace
