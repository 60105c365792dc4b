// The commander tree the program builds: from the shipped settings, with every chain its
// initialize makes (one per stream of the multi-stream levels), each question has one answerer.
#include "app/GlobalCommander.h"
#include "app/StudioEnvironment.h"
#include "app/StudioRoot.h"
#include "core/CommandCatalogue.h"
#include "core/Commands.h"
#include "tests/core/support/AssertRecorder.h"
#include "tests/core/support/LogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(StudioTree, EveryQuestionHasOneAnswererInTheTreeTheProgramBuilds)
{
    LogCapture logs;
    AssertRecorder asserts;
    QTemporaryDir data;
    GlobalCommander* root = createStudioRoot(STREVIX_SHIPPED_DEFAULTS, data.path() + "/");
    ASSERT_NE(root, nullptr);
    root->initialize();

    std::map<std::string, std::vector<std::string>> answerers; // question -> commanders
    int chains = 0;
    for (CommandTarget* commander : root->reachedCommanders()) {
        chains += commander->name() == "BroadcastCommander" ? 1 : 0;
        for (const CommandInfo& info : commandCatalogue())
            if (info.answerers == Answerers::One && commander->answers(info.id))
                answerers[info.name].push_back(commander->name());
    }
    EXPECT_GT(chains, 1) << "the shipped multi-stream levels give a chain per stream";
    for (const auto& [question, names] : answerers) {
        std::string all;
        for (const std::string& name : names)
            all += " " + name;
        EXPECT_EQ(names.size(), 1u) << question << " is answered by" << all;
    }
    // Nothing was refused on the way (a refused one would no longer count above).
    for (const std::string& line : logs.infoTexts())
        EXPECT_EQ(line.find("the second is refused"), std::string::npos) << line;
    EXPECT_TRUE(asserts.asked.empty()) << asserts.asked.front();

    // The frame-count question is the health monitor's, and carries the camera's interval.
    EXPECT_EQ(answerers["GetTotalFramesCmd"], std::vector<std::string>{"MeasureCommander"});
    GetTotalFramesCmd frames;
    frames.frameIntervalMs = -1.0;
    root->execCommand(&frames);
    EXPECT_TRUE(frames.answered());
    EXPECT_DOUBLE_EQ(frames.frameIntervalMs, 0.0) << "no camera picture yet";

    EXPECT_TRUE(GlobalCommanderAccessor::destroy());
    removeStudioEnvironment();
}

} // namespace
