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

namespace {

// The texts of the boxes posted since the last look.
std::vector<QString> postedTexts(PostedCommands& posted)
{
    std::vector<QString> texts;
    for (const Command* c : posted.takeNew())
        if (c->id() == MessageBoxCmd::kId)
            texts.push_back(static_cast<const MessageBoxCmd&>(*c).text);
    return texts;
}

} // namespace

TEST(SoundLossNotice, TellsOnceWhenTheFirstDeviceIsLostAndOnceWhenTheLastIsBack)
{
    PostedCommands posted;
    // Two devices lost with the sound server, from their own threads: one box.
    std::thread a(sound_loss::deviceLost), b(sound_loss::deviceLost);
    a.join();
    b.join();
    std::vector<QString> told = postedTexts(posted);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith("The sound of the show is lost")) << told[0].toStdString();
    // The first back: the other is still lost, nothing is said.
    sound_loss::deviceBack();
    EXPECT_TRUE(postedTexts(posted).empty());
    sound_loss::deviceBack();
    told = postedTexts(posted);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], QString("The sound of the show is back."));
    // A back with nothing lost says nothing; a loss after a return is told again.
    sound_loss::deviceBack();
    EXPECT_TRUE(postedTexts(posted).empty());
    sound_loss::deviceLost();
    EXPECT_EQ(postedTexts(posted).size(), 1u);
    // A lost device whose show ends goes without a word, and the next loss is told.
    sound_loss::lostDeviceEnded();
    sound_loss::deviceBack();
    EXPECT_TRUE(postedTexts(posted).empty());
    sound_loss::deviceLost();
    EXPECT_EQ(postedTexts(posted).size(), 1u);
    sound_loss::lostDeviceEnded();
}

TEST(SoundLossNotice, TheBoxThatSaysTheSoundIsBackClosesByItself)
{
    PostedCommands posted;
    sound_loss::deviceLost();
    sound_loss::deviceBack();
    ASSERT_EQ(posted.commands.size(), 2u);
    const auto& lost = static_cast<const MessageBoxCmd&>(*posted.commands[0]);
    const auto& back = static_cast<const MessageBoxCmd&>(*posted.commands[1]);
    EXPECT_EQ(lost.kind, MessageBoxKind::Ok);
    EXPECT_EQ(lost.fadeDelayMs, 0) << "the loss stays until the user closes it";
    EXPECT_GT(back.fadeDelayMs, 0);
}
