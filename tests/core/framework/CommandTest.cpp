#include "core/BroadcastCodes.h"
#include "core/CommandCatalogue.h"
#include "core/CommanderKind.h"
#include "core/Commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>

namespace {

class PlainCmd : public Command {
public:
    int id() const override { return 1000; }
};

TEST(Command, FreshCommandHasEmptyRouteAndFullHopLimit)
{
    PlainCmd plain;
    EXPECT_TRUE(plain.senderName().empty());
    EXPECT_TRUE(plain.receiverName().empty());
    EXPECT_STREQ(plain.routeName(), "");
    EXPECT_EQ(plain.hopLimit(), INT_MAX);
    EXPECT_EQ(plain.posted(), 0);
    EXPECT_FALSE(plain.isRouted());
    EXPECT_TRUE(plain.recipients().empty());
    EXPECT_FALSE(plain.isGuiOnly());

    ShowProgressCmd gui;
    EXPECT_TRUE(gui.isGuiOnly());
    EXPECT_EQ(gui.hopLimit(), INT_MAX);
    EXPECT_TRUE(gui.senderName().empty());
}

TEST(Command, NameOfClassWithoutOverrideIsEvent)
{
    PlainCmd plain;
    EXPECT_STREQ(plain.name(), "Event");
}

TEST(Command, RouteNameJoinsSenderAndReceiver)
{
    QuitCmd cmd;
    cmd.stamp("GlobalCommander", false);
    EXPECT_STREQ(cmd.routeName(), "GlobalCommander");
    cmd.stamp("SourceCommander", false);
    EXPECT_STREQ(cmd.routeName(), "GlobalCommander[SourceCommander]");
}

TEST(Command, SecondStampChangesOnlyReceiver)
{
    QuitCmd cmd;
    cmd.stamp("GlobalCommander", true);
    EXPECT_EQ(cmd.posted(), 1);
    cmd.stamp("UICommander", false);
    EXPECT_EQ(cmd.senderName(), "GlobalCommander");
    EXPECT_EQ(cmd.receiverName(), "UICommander");
    EXPECT_EQ(cmd.posted(), 1);
}

TEST(Command, DeletingThroughBaseDestroysPayload)
{
    std::unique_ptr<Command> cmd = std::make_unique<LoginCmd>(std::string(1000, 'u'), "secret");
    EXPECT_EQ(cmd->id(), 95);
    cmd.reset(); // a leak or mismatched delete shows under the sanitizer build
}

TEST(CommandCatalogue, HasAllClassesWithUniqueIdsInRange)
{
    auto catalogue = commandCatalogue();
    ASSERT_EQ(catalogue.size(), 175u);
    std::set<int> ids;
    std::set<std::string> names;
    int gui = 0;
    for (const CommandInfo& info : catalogue) {
        EXPECT_GE(info.id, 0);
        EXPECT_LE(info.id, 198);
        ids.insert(info.id);
        names.insert(info.name);
        gui += info.gui ? 1 : 0;
        EXPECT_EQ(findCommandInfo(info.id), &info);
    }
    EXPECT_EQ(ids.size(), 175u);
    EXPECT_EQ(names.size(), 175u);
    EXPECT_EQ(gui, 20);
}

TEST(CommandCatalogue, IdsWithoutClassAreNotFound)
{
    for (int id : {15, 16, 17, 18, 19, 27, 41, 47, 56, 57, 60, 78, 88, 92, 99, 109, 117, 118,
                   160, 164, 176, 180, 181, 196, -1, 199})
        EXPECT_EQ(findCommandInfo(id), nullptr) << id;
}

template <class Cmd>
void checkRow(int id, const char* name)
{
    Cmd cmd;
    const CommandInfo* info = findCommandInfo(id);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(cmd.id(), id);
    EXPECT_EQ(Cmd::kId, id);
    EXPECT_STREQ(cmd.name(), name);
    EXPECT_STREQ(info->name, name);
    EXPECT_EQ(cmd.isGuiOnly(), info->gui) << name;
}

// Every class answers its row's id, its own name and its base's GUI flag.
TEST(CommandCatalogue, EveryClassAnswersItsRow)
{
    int checked = 0;
#define STREVIX_COMMAND(ID, NAME, BASE, ...) checkRow<NAME>(ID, #NAME), ++checked;
#include "core/CommandCatalogue.def"
#undef STREVIX_COMMAND
    EXPECT_EQ(checked, 175);
}

TEST(CommandCatalogue, GuiClassesAreTheCatalogueOnes)
{
    const std::set<std::string> expected = {
        "ShowWindowsCmd", "ShowProgressCmd", "ShowBackGroundProgressCmd", "SetProgressMaxCmd",
        "ShowStartingProgressCmd", "ShowStoppingProgressCmd", "ShowInitializingProgressCmd",
        "ControlBarSetInfoCmd", "MessageBoxCmd", "MessageCheckBoxCmd", "ShowColorCorrectionCmd",
        "AudioMixerUvMeterValueCmd", "AudioMixerSetVolumeCmd", "GetVisibleWindowsCmd",
        "NotifyAudioVideoMuxerInternalQueueSizeCmd", "NotifyEffectFrameDropCmd",
        "NotifyEffectQueueSizeCmd", "AudioMixSetCmd", "OutPutInfoCmd", "AudioPreviewSetCmd"};
    std::set<std::string> gui;
    for (const CommandInfo& info : commandCatalogue())
        if (info.gui)
            gui.insert(info.name);
    EXPECT_EQ(gui, expected);
}

TEST(CommandPayload, ConstructorTakesFieldsInOrderAndDefaultsTheRest)
{
    ControlBarSetInfoCmd bar(-1.0, 1234.7f, 1, 2);
    EXPECT_EQ(bar.bitrate, 1234);
    EXPECT_EQ(bar.hours, 1);
    EXPECT_EQ(bar.minutes, 2);
    EXPECT_EQ(bar.seconds, -1);
    EXPECT_EQ(bar.cpuLoad, -1);

    ShowProgressCmd progress(3, QString("Loading"));
    EXPECT_EQ(progress.step, 3);
    EXPECT_EQ(progress.text, "Loading");

    GetSettingDeviceFpsCmd fps;
    EXPECT_EQ(fps.divisor, 1000);
    EXPECT_EQ(fps.dividend, 30000);

    UpdateBoxCmd update;
    EXPECT_EQ(update.result, UpdateBoxAnswer::Closed);
}

TEST(CommandPayload, CheckBoxCommandIsAMessageBoxCommand)
{
    MessageCheckBoxCmd check(true);
    MessageBoxCmd& box = check;
    box.title = "Title";
    EXPECT_TRUE(check.checked);
    EXPECT_EQ(check.title, "Title");
    EXPECT_EQ(box.id(), 59);
    EXPECT_STREQ(box.name(), "MessageCheckBoxCmd");
}

TEST(CommandPayload, CopyKeepsPayloadAndRoute)
{
    BroadcastErrorNotifyCmd original(BroadcastError::OutOfMemory);
    original.stamp("GlobalCommander", true);
    BroadcastErrorNotifyCmd copy(original);
    EXPECT_EQ(copy.code, BroadcastError::OutOfMemory);
    EXPECT_EQ(copy.senderName(), "GlobalCommander");
}

// Settings files, peers and old logs carry these numbers: each keeps its number and its name.
TEST(CodeNames, EveryCodeKeepsItsNumberAndName)
{
    const struct {
        int number;
        const char* name;
        const char* actual;
    } codes[] = {
        { 0, "None", broadcastErrorName(BroadcastError::None) },
        { 1, "ServerConnection", broadcastErrorName(BroadcastError::ServerConnection) },
        { 2, "CameraOpen", broadcastErrorName(BroadcastError(2)) },
        { 5, "EncoderTooSlow", broadcastErrorName(BroadcastError(5)) },
        { 13, "InternetConnection", broadcastErrorName(BroadcastError(13)) },
        { 15, "StuckMainVideoEncoder", broadcastErrorName(BroadcastError(15)) },
        { 17, "OutOfMemory", broadcastErrorName(BroadcastError(17)) },
        { 20, "AutomaticRestart", broadcastErrorName(BroadcastError(20)) },
        { 6, "Unknown", broadcastErrorName(BroadcastError(6)) },
        { 5, "AudioTest", broadcastStateName(BroadcastState(5)) },
        { 4, "WaitingToReconnect", broadcastStateName(BroadcastState(4)) },
        { 6, "Unknown", broadcastStateName(BroadcastState(6)) },
        { 25, "WrapperMainVideo", commanderKindName(CommanderKind(25)) },
        { 46, "RtmpWriter", commanderKindName(CommanderKind(46)) },
        { 8, "Global", commanderKindName(CommanderKind(8)) },
        { 9, "Unknown", commanderKindName(CommanderKind(9)) },
    };
    for (const auto& c : codes)
        EXPECT_STREQ(c.actual, c.name) << c.number;
    EXPECT_EQ(static_cast<int>(BroadcastError::PreviewTimeLimit), 19);
    EXPECT_EQ(static_cast<int>(CommanderKind::MuxBroadcast), 51);
}

} // namespace
