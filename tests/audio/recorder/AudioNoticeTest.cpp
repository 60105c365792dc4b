#include "audio/AudioNotice.h"

#include "core/Commands.h"
#include "tests/core/support/CommandRootFake.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST(AudioNotice, IsPostedAsAnOkOnlyMessageBoxWithItsTitleAndText)
{
    PostedCommands posted;
    // The recorders stop on their own threads; the box is posted from there.
    std::thread device([] { showAudioNotice("Stop Audio Record", "QueuedBuffers != 0"); });
    device.join();
    ASSERT_EQ(posted.commands.size(), 1u);
    ASSERT_EQ(posted.commands[0]->id(), MessageBoxCmd::kId);
    const auto& box = static_cast<const MessageBoxCmd&>(*posted.commands[0]);
    EXPECT_EQ(box.title, QString("Stop Audio Record"));
    EXPECT_EQ(box.text, QString("QueuedBuffers != 0"));
    EXPECT_EQ(box.kind, MessageBoxKind::Ok);
    EXPECT_FALSE(box.exitAfter);
    EXPECT_EQ(box.fadeDelayMs, 0);
}
