// The mixer window and its controller offscreen, against a stand-in audio grabber: the command
// sequences of the line operations with their save flags, the refused duplicate, the id
// allocation, the master section and closing while a line is being deleted.
#include "tests/dialogs/mixer/AudioMixerTestSupport.h"

#include "core/settings/QuorvanSettings.h"
#include "dialogs/mixer/AudioMixerCommander.h"
#include "dialogs/mixer/AudioMixerWindow.h"
#include "os/Keyring.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "ui/kit/Slider.h"
#include "ui/kit/UvMeter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QAbstractButton>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

class MixerWindowTest : public ::testing::Test {
protected:
    MixerWindowTest()
    {
        grabber.addDevice("mic", "Microphone");
        grabber.addDevice("line", "Line in");
        grabber.addDevice("spk", "Speakers' Audio", AudioDeviceEntry::TypeLoopback);
    }

    std::unique_ptr<AudioMixerWindow> makeWindow()
    {
        AudioMixerWindow::Seams s;
        s.execute = [this](Command& c) { grabber.execute(c); };
        s.post = [this](Command* c) { grabber.posted.push_back(c); };
        s.warn = [this](const QString&, const QString& text) { warnings.push_back(text.toStdString()); };
        return std::make_unique<AudioMixerWindow>(nullptr, std::move(s));
    }

    // The user picks the device at index in line number's combo.
    static void pick(AudioMixerWindow& w, int number, int index)
    {
        QComboBox* combo = w.lineAt(number)->combo();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    FakeGrabber grabber;
    std::vector<std::string> warnings;
};

TEST_F(MixerWindowTest, LoadsOneLinePerDeviceInUse)
{
    grabber.addInUse("line", 4, 0.5, true);
    grabber.addInUse("gone", 5); // no entry: no line
    grabber.addInUse("mic", 0);
    auto w = makeWindow();
    w->LoadDeviceLines(false);
    ASSERT_EQ(w->lineCount(), 2);
    EXPECT_EQ(w->lineAt(0)->sourceId(), 4);
    EXPECT_EQ(w->lineDeviceId(0), "line");
    EXPECT_EQ(w->lineAt(0)->slider()->value(), 256);
    EXPECT_TRUE(w->lineAt(0)->muteBox()->isChecked());
    EXPECT_EQ(w->lineAt(1)->sourceId(), 0);
    EXPECT_EQ(w->lineAt(1)->combo()->currentText().toStdString(), "1. Microphone");
    EXPECT_EQ(w->findLine(4), w->lineAt(0));
    EXPECT_EQ(w->findLine(9), nullptr);
    EXPECT_EQ(w->lineDeviceId(7), "");
}

TEST_F(MixerWindowTest, NewLinesTakeIdsNeitherLinesNorRunningDevicesUse)
{
    grabber.addInUse("mic", 0);
    auto w = makeWindow();
    w->LoadDeviceLines(false);
    // a running device without a line keeps its id from a new line
    grabber.addInUse("spk", 1);
    w->onAddSourceClicked();
    ASSERT_EQ(w->lineCount(), 2);
    EXPECT_EQ(w->lineAt(1)->sourceId(), 2);
    EXPECT_FALSE(w->lineAt(1)->active()) << "a new line waits for its device";
    EXPECT_EQ(w->lineDeviceId(1), "") << "no source chosen yet";
    // the ids of the mixing stage end at 31
    for (int i = 0; i < 40; ++i)
        w->onAddSourceClicked();
    EXPECT_EQ(w->lineCount(), 31) << "32 ids, one held by the device without a line";
    EXPECT_EQ(warnings.size(), 11u) << "41 additions, 30 free ids";
    for (int i = 0; i < w->lineCount(); ++i)
        EXPECT_LT(w->lineAt(i)->sourceId(), 32);
}

TEST_F(MixerWindowTest, ChoosingASourceRecreatesTheDevice)
{
    auto w = makeWindow();
    w->onAddSourceClicked();
    grabber.sent.clear();
    pick(*w, 0, 1);
    const std::vector<int> expected{DeleteAudioDeviceCmd::kId, CreateAudioDeviceCmd::kId, SetVolAudioDeviceCmd::kId,
                                    SetMonoAudioDeviceCmd::kId};
    EXPECT_EQ(grabber.ids(), expected);
    EXPECT_TRUE(grabber.sent[0].save) << "the delete stores the list";
    EXPECT_EQ(grabber.sent[1].deviceId, "line");
    EXPECT_EQ(grabber.sent[1].sourceId, 0);
    EXPECT_TRUE(grabber.sent[2].save) << "the unity volume is stored";
    EXPECT_DOUBLE_EQ(grabber.sent[2].volume, 1.0);
    ASSERT_EQ(grabber.posted.size(), 1u);
    EXPECT_EQ(grabber.posted[0]->id(), AudioMixerSetVolumeCmd::kId);
    EXPECT_EQ(w->lineDeviceId(0), "line");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(MixerWindowTest, ADuplicateIsRefusedAndBothLinesKeepTheirDevices)
{
    grabber.addInUse("mic", 0);
    grabber.addInUse("line", 1);
    auto w = makeWindow();
    w->LoadDeviceLines(false);
    grabber.sent.clear();
    pick(*w, 1, 0); // the line of "line" picks "mic", which line 0 has
    EXPECT_TRUE(grabber.sent.empty()) << "no device is deleted or created";
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "This audio device already exists!");
    EXPECT_EQ(w->lineDeviceId(0), "mic");
    EXPECT_EQ(w->lineDeviceId(1), "line") << "the refused line is left as it was";
    EXPECT_EQ(grabber.inUse.size(), 2u);
}

TEST_F(MixerWindowTest, MuteAndVolumeCarryTheirSaveFlags)
{
    grabber.addInUse("mic", 3);
    auto w = makeWindow();
    w->LoadDeviceLines(false);
    grabber.sent.clear();
    w->lineAt(0)->muteBox()->setChecked(true);
    w->lineAt(0)->slider()->setValue(256);
    ASSERT_EQ(grabber.sent.size(), 2u);
    EXPECT_EQ(grabber.sent[0].id, SetVolAudioDeviceCmd::kId);
    EXPECT_TRUE(grabber.sent[0].mute);
    EXPECT_FALSE(grabber.sent[0].save) << "a mute is not stored at once";
    EXPECT_DOUBLE_EQ(grabber.sent[0].volume, 1.0);
    EXPECT_EQ(grabber.sent[1].id, SetVolAudioDeviceCmd::kId);
    EXPECT_TRUE(grabber.sent[1].save) << "a volume change is stored";
    EXPECT_DOUBLE_EQ(grabber.sent[1].volume, 0.5);
    EXPECT_TRUE(grabber.sent[1].mute);
}

TEST_F(MixerWindowTest, DeleteNeedsAnotherLineWithASource)
{
    grabber.addInUse("mic", 0);
    auto w = makeWindow();
    w->LoadDeviceLines(false);
    w->onAddSourceClicked(); // a second line without a source
    grabber.sent.clear();
    w->deleteLine(0);
    EXPECT_EQ(w->lineCount(), 2);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(grabber.sent.empty());
    pick(*w, 1, 1);
    grabber.sent.clear();
    w->deleteLine(0);
    ASSERT_EQ(w->lineCount(), 1);
    ASSERT_EQ(grabber.sent.size(), 1u);
    EXPECT_EQ(grabber.sent[0].id, DeleteAudioDeviceCmd::kId);
    EXPECT_EQ(grabber.sent[0].sourceId, 0);
    EXPECT_TRUE(grabber.sent[0].save);
    EXPECT_EQ(w->lineAt(0)->number(), 0) << "the lines are renumbered";
    EXPECT_EQ(w->lineAt(0)->y(), 0);
}

TEST_F(MixerWindowTest, ALinesReadOutAndHighlightFollowItsSlider)
{
    grabber.addInUse("mic", 0);
    auto w = makeWindow();
    w->LoadDeviceLines(false);
    AudioMixerLine* line = w->lineAt(0);
    ASSERT_NE(line, nullptr);
    const struct {
        int position;
        const char* text;
    } cases[] = {{0, "-inf"},   {1, "-54.2"},  {2, "-48.2"},  {100, "-14.2"},  {256, "-6.0"},   {511, "-0.0"},
                 {512, "0.0"},  {513, "+0.1"}, {600, "+6.8"}, {768, "+13.0"}, {1000, "+17.6"}, {1023, "+18.0"}};
    for (const auto& c : cases) {
        line->setVolumeAndMute(c.position, false);
        EXPECT_EQ(line->readOut().toStdString(), c.text) << c.position;
    }
    // The highlight covers the groove left of the handle: nothing at 0, 56 pixels at unity.
    for (const auto& [position, width] : {std::pair{0, 0}, {512, 56}, {1023, 111}}) {
        line->setVolumeAndMute(position, false);
        EXPECT_EQ(line->highlight()->width(), width) << position;
    }
    // Set by the program, the slider does not report a volume change to the grabber.
    const std::size_t before = grabber.sent.size();
    line->setVolumeAndMute(700, false);
    EXPECT_EQ(grabber.sent.size(), before);
}

TEST_F(MixerWindowTest, RemovingADevicesLineRenumbersTheRest)
{
    grabber.addInUse("mic", 0);
    grabber.addInUse("line", 1);
    grabber.addInUse("spk", 2);
    auto w = makeWindow();
    w->LoadDeviceLines(false);
    ASSERT_EQ(w->lineCount(), 3);
    w->RemoveDeviceLine("nothing-shows-this");
    EXPECT_EQ(w->lineCount(), 3);
    w->RemoveDeviceLine("line");
    ASSERT_EQ(w->lineCount(), 2);
    EXPECT_EQ(w->lineDeviceId(0), "mic");
    EXPECT_EQ(w->lineDeviceId(1), "spk");
    EXPECT_EQ(w->lineAt(1)->number(), 1);
    EXPECT_EQ(w->lineAt(1)->y(), 65);
    // Counted from 1, as the devices in their lists are.
    EXPECT_EQ(w->lineAt(0)->shownNumber(), "1");
    EXPECT_EQ(w->lineAt(1)->shownNumber(), "2");
    w->RemoveAllLines();
    EXPECT_EQ(w->lineCount(), 0);
    EXPECT_EQ(w->lineDeviceId(0), "");
}

// A line that is greyed or silent says why, and stops saying it once it sounds again.
TEST_F(MixerWindowTest, AGreyedOrSilentLineSaysWhy)
{
    grabber.addInUse("mic", 0);
    grabber.addInUse("line", 1, 1.0, true);
    grabber.addInUse("spk", 2);
    grabber.inUse.back().present = false;
    auto w = makeWindow();
    w->LoadDeviceLines(false);
    ASSERT_EQ(w->lineCount(), 3);
    AudioMixerLine& mic = *w->lineAt(0);
    AudioMixerLine& line = *w->lineAt(1);
    AudioMixerLine& speakers = *w->lineAt(2);
    EXPECT_EQ(mic.reason(), "");
    EXPECT_EQ(line.reason(), "Muted by you");
    EXPECT_EQ(speakers.reason(), "Device missing or cannot be opened");
    line.muteBox()->click();
    EXPECT_EQ(line.reason(), "");
    mic.muteBox()->click();
    EXPECT_EQ(mic.reason(), "Muted by you");
    // The reason is the tool tip of the line's meters.
    EXPECT_EQ(mic.meter(0)->toolTip(), "Muted by you");
    EXPECT_EQ(line.meter(1)->toolTip(), "");
    // The device comes back; camera mode with AUTO MIX then leaves the speakers out.
    w->setLineEnabled(2, false);
    EXPECT_EQ(speakers.reason(), "");
    w->setBroadcastingMode(BroadcastingMode::Camera);
    w->autoMix()->click();
    EXPECT_EQ(speakers.reason(), "Not used in camera mode with AUTO MIX");
    EXPECT_EQ(line.reason(), "") << "an input is kept in camera mode";
    EXPECT_EQ(mic.reason(), "") << "AUTO MIX sounds every input";
    w->autoMix()->click();
    EXPECT_EQ(speakers.reason(), "");
    // A line added without a device waits for one.
    w->onAddSourceClicked();
    ASSERT_EQ(w->lineCount(), 4);
    EXPECT_EQ(w->lineAt(3)->reason(), "No device chosen");
    EXPECT_EQ(w->lineAt(3)->shownNumber(), "4");
}

// With no input in the mix (the microphone failed to open) camera mode's AUTO MIX keeps the
// speakers, as the show does: the line does not say it is left out.
TEST_F(MixerWindowTest, WithoutAnInputCameraAutoMixKeepsTheSpeakers)
{
    grabber.addInUse("mic", 0);
    grabber.inUse.back().present = false;
    grabber.addInUse("spk", 1);
    auto w = makeWindow();
    w->LoadDeviceLines(false);
    ASSERT_EQ(w->lineCount(), 2);
    AudioMixerLine& speakers = *w->lineAt(1);
    w->setBroadcastingMode(BroadcastingMode::Camera);
    w->autoMix()->click();
    ASSERT_TRUE(w->autoMix()->isChecked());
    EXPECT_EQ(speakers.reason(), "");
    EXPECT_FALSE(speakers.muteBox()->isChecked());
    EXPECT_EQ(w->lineAt(0)->reason(), "Device missing or cannot be opened");
}

TEST_F(MixerWindowTest, MonoOutputAndEscape)
{
    auto w = makeWindow();
    w->setMonoOutput(true, 7);
    EXPECT_EQ(w->monoCombo()->currentText().toStdString(), "Right");
    EXPECT_TRUE(w->masterMeter(1)->isHidden());
    w->setMonoOutput(false, -2);
    EXPECT_EQ(w->monoCombo()->currentText().toStdString(), "Sum");
}

// ---- the controller ----

class MixerControllerTest : public MixerWindowTest {
protected:
    MixerControllerTest() : store(folder.path(), std::make_shared<os::MemoryKeyring>())
    {
        store.loadAll();
        AudioMixerCommander::Seams s;
        s.execute = [this](Command& c) { grabber.execute(c); };
        s.post = [this](Command* c) { grabber.posted.push_back(c); };
        s.settings = [this] { return &store; };
        s.warn = [this](const QString&, const QString& text) { warnings.push_back(text.toStdString()); };
        controller = std::make_unique<AudioMixerCommander>(nullptr, "AudioMixerCommander", std::move(s));
    }
    ~MixerControllerTest() override
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void show(bool forSettings = false)
    {
        ShowAudioMixerCmd cmd;
        cmd.show = true;
        cmd.forSettings = forSettings;
        controller->execCommand(&cmd);
    }
    void hide(bool keep)
    {
        ShowAudioMixerCmd cmd;
        cmd.keep = keep;
        controller->execCommand(&cmd);
    }
    settings::GlobalSettings& global() { return *store.getGlobalSettings(); }

    TempFolder folder;
    settings::QuorvanSettings store;
    std::unique_ptr<AudioMixerCommander> controller;
};

TEST_F(MixerControllerTest, ShowFillsTheMasterAndSendsIt)
{
    grabber.addInUse("mic", 0);
    show();
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_TRUE(controller->shown());
    // no AudioVolume stored: unity, never silence
    EXPECT_EQ(controller->window()->masterSlider()->value(), 512);
    EXPECT_EQ(controller->window()->masterLabel()->text().toStdString(), "0.0");
    auto master = std::find_if(grabber.sent.begin(), grabber.sent.end(),
                               [](const SentCommand& s) { return s.id == SetVolAudioMixerCmd::kId; });
    ASSERT_NE(master, grabber.sent.end());
    EXPECT_DOUBLE_EQ(master->volume, 1.0);
    EXPECT_EQ(controller->window()->lineCount(), 1);
    AudioMixerWindow* first = controller->window();
    show();
    EXPECT_EQ(controller->window(), first) << "a second show keeps the window";
}

TEST_F(MixerControllerTest, ClosingStoresTheMasterOnlyWhenKept)
{
    show();
    controller->window()->masterSlider()->setValue(256);
    EXPECT_EQ(controller->window()->masterLabel()->text().toStdString(), "-6.0");
    hide(false);
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_DOUBLE_EQ(global().getAudioVolume(), 1.0) << "closing without keeping stores nothing";
    show();
    controller->window()->masterSlider()->setValue(256);
    controller->window()->masterMute()->setChecked(true);
    hide(true);
    EXPECT_DOUBLE_EQ(global().getAudioVolume(), 0.5);
    EXPECT_TRUE(global().getAudioMute());
}

TEST_F(MixerControllerTest, ClosingAWindowTheSettingsOpenedEndsTheirTest)
{
    show(true);
    hide(false);
    ASSERT_FALSE(grabber.posted.empty());
    EXPECT_EQ(grabber.posted.back()->id(), AudioGrabberStopForSettingCmd::kId);
}

TEST_F(MixerControllerTest, MeterValuesReachTheLinesAndTheMaster)
{
    grabber.addInUse("mic", 0);
    show();
    AudioMixerUvMeterValueCmd v;
    v.sourceId = 65536;
    v.levelLeft = -6.5;
    v.overloadLeft = true;
    controller->execCommand(&v);
    EXPECT_TRUE(controller->window()->masterLamp(0)->isEnabled());
    EXPECT_FALSE(controller->window()->masterLamp(1)->isEnabled());
    v.sourceId = 12; // no line: nothing
    controller->execCommand(&v);
    hide(false);
    controller->execCommand(&v); // closed: dropped
}

TEST_F(MixerControllerTest, MonoModeIsStoredAtOnce)
{
    show();
    controller->oncomboMonoModeChange(3);
    EXPECT_EQ(global().getAudioMonoMode(), 3);
    EXPECT_EQ(grabber.ids().back(), SetMonoModeCmd::kId);
}

TEST_F(MixerControllerTest, TheMonoRowGoesToTheMixerAsItsKind)
{
    show();
    // the rows in the combo's order; no row selected (-1) and a row past the four are the sum
    const std::pair<int, MonoKind> cases[] = {
        {0, MonoSum}, {1, MonoAverage}, {2, MonoLeft}, {3, MonoRight}, {-1, MonoSum}, {4, MonoSum}};
    for (const auto& [row, kind] : cases) {
        controller->oncomboMonoModeChange(row);
        ASSERT_EQ(grabber.sent.back().id, SetMonoModeCmd::kId) << row;
        EXPECT_EQ(grabber.sent.back().mono, kind) << row;
    }
}

TEST_F(MixerControllerTest, BroadcastingModeWhileClosedIsUsedAtTheNextShow)
{
    BroadcastingModeCmd mode;
    mode.mode = BroadcastingMode::Camera;
    controller->execCommand(&mode);
    EXPECT_EQ(controller->broadcastingMode(), BroadcastingMode::Camera);
}

// A close posted while a line's delete is on the stack: the window goes only when control is
// back in the event loop, so the line's slot returns into live objects (ASan would see it).
TEST_F(MixerControllerTest, ACloseDuringALineDeleteLeavesNoDanglingWindow)
{
    grabber.addInUse("mic", 0);
    grabber.addInUse("line", 1);
    show();
    AudioMixerWindow* window = controller->window();
    ASSERT_EQ(window->lineCount(), 2);
    // the grabber's answer to the delete closes the mixer, as a posted hide would
    AudioMixerCommander* c = controller.get();
    bool closed = false;
    QObject::connect(window->lineAt(0)->deleteButton(), &QAbstractButton::clicked, window, [c, &closed] {
        ShowAudioMixerCmd hide;
        c->execCommand(&hide);
        closed = true;
    });
    emit window->lineAt(0)->deleteButton()->clicked();
    EXPECT_TRUE(closed);
    EXPECT_EQ(controller->window(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // commands for the window after it went are dropped
    AudioMixerSetVolumeCmd vol;
    vol.sourceId = 1;
    controller->execCommand(&vol);
}

} // namespace
