// The preferences controller and its window offscreen: each tab's controls filled from the
// settings files and written back, SAVE's refusals (nothing written), the quality-level rules,
// CANCEL, the hot-key conflicts and the handlers that act at once.
#include "tests/dialogs/preferences/PreferencesTestSupport.h"

#include "core/settings/HotKeyEntry.h"
#include "core/settings/QualityLevels.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Slider.h"
#include "ui/kit/Edit.h"
#include "ui/kit/HotKeyValue.h"
#include "ui/kit/Label.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

using settings::SettingsBase;

enum class Section { Global, Game, Level, LevelH264 };

std::shared_ptr<SettingsBase> sectionOf(settings::QuorvanSettings& root, Section section)
{
    switch (section) {
    case Section::Global:
        return root.getGlobalSettings();
    case Section::Game:
        return root.getGameCaptureSettings();
    case Section::Level:
        return root.getCurrentGeneralSettings();
    default:
        return root.getCurrentH264Settings();
    }
}

class SettingsCommanderTest : public PreferencesFixture {};

// Every check box with a setting behind it: the stored value shows, the flipped box is stored.
TEST_F(SettingsCommanderTest, CheckBoxesLoadAndSaveTheirKeys)
{
    const struct {
        CheckBox* SettingsWindow::*box;
        Section section;
        const char* key;
    } rows[] = {
        {&SettingsWindow::checkGoLiveAutomatically, Section::Global, "autolive"},
        {&SettingsWindow::checkOnDemand, Section::Global, "vod"},
        {&SettingsWindow::checkAutoPilot, Section::Global, "autopilot"},
        {&SettingsWindow::checkChannelPage, Section::Global, "autorecord"},
        {&SettingsWindow::checkAntiLag, Section::Global, "antilag_use"},
        {&SettingsWindow::checkLockRatio, Section::Global, "keep_ratio"},
        {&SettingsWindow::checkCropSourceToMatch, Section::Global, "camera_auto_crop"},
        {&SettingsWindow::checkDeviceRate, Section::Global, "device_rate"},
        {&SettingsWindow::checkShowColorCorrection, Section::Global, "show_color_correction_window"},
        {&SettingsWindow::checkAllowSpiking, Section::Global, "allow_skiping"},
        {&SettingsWindow::checkUseLogServer, Section::Global, "publish_to_test_server"},
        {&SettingsWindow::checkAudioMaster, Section::Global, "AudioMasterVolume"},
        {&SettingsWindow::checkCameraAudio, Section::Global, "AudioMuteCam"},
        {&SettingsWindow::checkScreenAudio, Section::Global, "AudioMuteScreen"},
        {&SettingsWindow::checkShowMouse, Section::Global, "g_recordcursor"},
        {&SettingsWindow::checkShowPreview, Section::Global, "display_prewiev_result"},
        {&SettingsWindow::checkShowPreviewInWin, Section::Global, "display_prewiev_in_win_result"},
        {&SettingsWindow::checkHighlightMouse, Section::Global, "g_highlightcursor"},
        {&SettingsWindow::checkMinimizeWindow, Section::Global, "minimizeOnStart"},
        {&SettingsWindow::checkSaveVideoToFile, Section::Global, "savetofile"},
        {&SettingsWindow::checkOnlyRecordHighestQuality, Section::Global, "record_only_highest"},
        {&SettingsWindow::checkQualitySuggestion, Section::Global, "neverresolutionscreen"},
        {&SettingsWindow::checkLanguage, Section::Global, "language_selection"},
        {&SettingsWindow::checkStartCapture2ndMonitor, Section::Global, "start_capture_2nd_mon"},
        {&SettingsWindow::checkRestartStream, Section::Global, "restart_stream"},
        {&SettingsWindow::check3DStreaming, Section::Global, "enable_3d_streaming"},
        {&SettingsWindow::checkHookedProcess, Section::Game, "showhookedprocess"},
        {&SettingsWindow::checkControlAllowInteractive, Section::Game, "interactive"},
        {&SettingsWindow::checkIphoneStream, Section::Level, "iphone_stream"},
    };
    store->setCurrentLevel(settings::LevelCustom);
    for (bool stored : {true, false}) {
        for (const auto& row : rows)
            sectionOf(*store, row.section)->setText(row.key, stored ? "true" : "false");
        store->getGameCaptureSettings()->setGameFpsLimit(30);
        open(settings::LevelCustom);
        for (const auto& row : rows) {
            EXPECT_EQ((w().*row.box)->isChecked(), stored) << row.key;
            (w().*row.box)->setChecked(!stored);
        }
        ASSERT_TRUE(controller->save());
        auto fresh = reread();
        for (const auto& row : rows)
            EXPECT_EQ(sectionOf(*fresh, row.section)->getBool(row.key, stored), !stored) << row.key;
    }
}

// The periodic restart is of the stream (the caption once read "steam").
TEST_F(SettingsCommanderTest, TheRestartCheckBoxNamesTheStream)
{
    open(settings::LevelCustom);
    EXPECT_EQ(w().checkRestartStream->captionText(), "Restart stream every");
}

// The typed fields and the choices: stored value shown, a new one stored.
TEST_F(SettingsCommanderTest, FieldsAndChoicesLoadAndSaveTheirKeys)
{
    struct Row {
        const char* key;
        Section section;
        std::string stored;
        std::function<QString(SettingsWindow&)> shown;
        QString expectShown;
        std::function<void(SettingsWindow&)> change;
        std::string expectSaved;
    };
    auto text = [](auto edit) {
        return [edit](SettingsWindow& w) { return (w.*edit)->text(); };
    };
    auto typeInto = [](auto edit, const char* typed) {
        return [edit, typed](SettingsWindow& w) { (w.*edit)->setText(typed); };
    };
    auto data = [](QComboBox* SettingsWindow::*combo) {
        return [combo](SettingsWindow& w) { return (w.*combo)->currentData().toString(); };
    };
    auto pick = [](QComboBox* SettingsWindow::*combo, int value) {
        return [combo, value](SettingsWindow& w) { (w.*combo)->setCurrentIndex((w.*combo)->findData(value)); };
    };
    const auto highlight = &SettingsWindow::editHighlightMouse;
    const auto restart = &SettingsWindow::editRestartStreamInterval;
    const auto gameFps = &SettingsWindow::editControlGameFps;
    const Row rows[] = {
        {"g_highlightsize", Section::Global, "30", text(highlight), "30", typeInto(highlight, "55"), "55"},
        {"restart_stream_interval", Section::Global, "4", text(restart), "4", typeInto(restart, "12"), "12"},
        {"game_fps_limit", Section::Game, "25", text(gameFps), "25", typeInto(gameFps, "50"), "50"},
        {"keyFramesEvery", Section::Level, "60", text(&SettingsWindow::editKeyframeInterval), "60",
         typeInto(&SettingsWindow::editKeyframeInterval, "90"), "90"},
        {"video_bitrate", Section::LevelH264, "1500", text(&SettingsWindow::editVideoTargetBitrate), "1500",
         typeInto(&SettingsWindow::editVideoTargetBitrate, "2500"), "2500"},
        {"effect_render_mothod", Section::Global, "2", data(&SettingsWindow::comboEffectRenderMethod), "2",
         pick(&SettingsWindow::comboEffectRenderMethod, 1), "1"},
        {"iconposition", Section::Game, "3", data(&SettingsWindow::comboIconPosition), "3",
         pick(&SettingsWindow::comboIconPosition, 6), "6"},
        {"textcolor", Section::Game, "4", data(&SettingsWindow::comboTextColor), "4",
         pick(&SettingsWindow::comboTextColor, 1), "1"},
        {"orientation_3d", Section::Global, "3", data(&SettingsWindow::combo3DOrientation), "3",
         pick(&SettingsWindow::combo3DOrientation, 2), "2"},
        {"audio_samples_per_seconds", Section::Level, "22050", data(&SettingsWindow::comboSamplingRate), "22050",
         pick(&SettingsWindow::comboSamplingRate, 48000), "48000"},
        {"deinterlace", Section::Global, "true", data(&SettingsWindow::comboDeinterlacing), "1",
         pick(&SettingsWindow::comboDeinterlacing, 0), "false"},
        {"language_id", Section::Global, "ru",
         [](SettingsWindow& w) { return w.comboLanguage->currentText(); }, "Russian",
         [](SettingsWindow& w) { w.comboLanguage->setCurrentIndex(0); }, "eng"},
    };
    store->setCurrentLevel(settings::LevelCustom);
    for (const Row& row : rows)
        sectionOf(*store, row.section)->setText(row.key, row.stored);
    store->getGameCaptureSettings()->setGameFps(true);
    open(settings::LevelCustom);
    for (const Row& row : rows) {
        EXPECT_EQ(row.shown(w()), row.expectShown) << row.key;
        row.change(w());
    }
    ASSERT_TRUE(controller->save());
    auto fresh = reread();
    for (const Row& row : rows)
        EXPECT_EQ(sectionOf(*fresh, row.section)->getValue(row.key), row.expectSaved) << row.key;
}

TEST_F(SettingsCommanderTest, VolumesAeroChoiceBackgroundAndHotKeysRoundTrip)
{
    auto global = store->getGlobalSettings();
    global->setAudioVolCam(300);
    global->setAudioVolScreen(700);
    global->setCheckaero(2);
    global->setEffectBackgroundImagePath("/home/me/pictures/stage.png");
    settings::HotKeyEntry zoom;
    zoom.key = 65;
    zoom.modifiers = Qt::ControlModifier;
    zoom.defaultKey = 33;
    global->saveHotKey("SH_ZOOMIN", zoom);
    open(settings::LevelCustom);

    EXPECT_EQ(w().sliderCameraVolume->value(), 300);
    EXPECT_EQ(w().sliderScreenVolume->value(), 700);
    EXPECT_TRUE(w().checkAeroNever->isChecked());
    EXPECT_FALSE(w().checkAeroAsk->isChecked());
    EXPECT_EQ(w().labelBackgroundFile->text(), "stage.png");
    EXPECT_EQ(w().editZoomIn->hotKey()->key(), 65);
    EXPECT_EQ(w().editZoomIn->text(), "Ctrl+A");

    w().sliderCameraVolume->setValue(512);
    w().checkAeroAlways->setChecked(true);
    controller->oncheckAeroAlwaysPressed();
    EXPECT_FALSE(w().checkAeroNever->isChecked());
    w().editZoomIn->setKey(66);
    w().editZoomIn->setModifiers(Qt::ShiftModifier);
    controller->onbtnRemoveBackgroundClicked();
    ASSERT_TRUE(controller->save());

    auto fresh = reread();
    EXPECT_EQ(fresh->getGlobalSettings()->getAudioVolCam(), 512u);
    EXPECT_EQ(fresh->getGlobalSettings()->getCheckaero(), 1);
    EXPECT_EQ(fresh->getGlobalSettings()->getEffectBackgroundImagePath(), "");
    const settings::HotKeyEntry saved = fresh->getGlobalSettings()->loadHotKey("SH_ZOOMIN");
    EXPECT_EQ(saved.key, 66);
    EXPECT_EQ(saved.modifiers, std::uint32_t(Qt::ShiftModifier));
    EXPECT_EQ(saved.defaultKey, 33);
}

TEST_F(SettingsCommanderTest, OnlyAChangedFrameRateKeepsTheLevel)
{
    open(settings::LevelHigh);
    w().editVideoTargetFrameRate->setEditText("25");
    controller->oneditVideoTargetFrameRateEdited();
    ASSERT_TRUE(controller->save());
    auto fresh = reread();
    EXPECT_EQ(fresh->getCurrentLevel(), settings::LevelHigh);
    EXPECT_DOUBLE_EQ(fresh->getGeneralSettings(settings::LevelHigh)->getFramesPerSecond(), 25.0);
    EXPECT_EQ(count(UpdateQualityComboCmd::kId), 0); // only the SAVE button sends it
}

TEST_F(SettingsCommanderTest, AChangedWidthMovesTheEditsIntoCustom)
{
    open(settings::LevelHigh);
    const std::string highBefore = readFile(folder.file("level_high.xml"));
    w().checkLockRatio->setChecked(true);
    w().editOutputX->setText("1024");
    controller->oneditOutputXEdited();
    EXPECT_EQ(w().editOutputY->text(), "576");
    w().btnSave->click();

    auto fresh = reread();
    EXPECT_EQ(fresh->getCurrentLevel(), settings::LevelCustom);
    EXPECT_EQ(fresh->getGeneralSettings(settings::LevelCustom)->getWidgetWidth(), 1024);
    EXPECT_EQ(fresh->getGeneralSettings(settings::LevelCustom)->getWidgetHeight(), 576);
    EXPECT_EQ(fresh->getGeneralSettings(settings::LevelHigh)->getWidgetWidth(), 1280);
    EXPECT_EQ(readFile(folder.file("level_high.xml")), highBefore);
    // The game capture, the quality list and the windows follow, in this order.
    const std::vector<int> tail(tree.ids.end() - 3, tree.ids.end());
    EXPECT_EQ(tail, (std::vector<int>{UpdateGameCaptureSettingsCmd::kId, UpdateQualityComboCmd::kId, ShowWindowsCmd::kId}));
}

TEST_F(SettingsCommanderTest, AspectPresetIsAppliedToTheSingleLevels)
{
    open(settings::LevelHigh);
    w().editOutputX->setText("960");
    w().editOutputY->setText("720");
    controller->oneditOutputYEdited(); // selects 4:3
    ASSERT_EQ(w().comboAspectRatio->currentIndex(), 0);
    ASSERT_TRUE(controller->save());
    auto fresh = reread();
    for (int level : {0, 1, 2, 4, 9}) {
        auto general = fresh->getGeneralSettings(level);
        EXPECT_EQ(general->getAspectRatio(), 1) << level;
        EXPECT_EQ(general->getWidgetHeight(), prefs::levelHeightFor(general->getWidgetWidth(), prefs::Aspect4x3))
            << level;
        EXPECT_EQ(general->getWidgetHeight() % 2, 0) << level;
    }
    EXPECT_EQ(fresh->getGeneralSettings(settings::LevelCustom)->getWidgetWidth(), 960);
}

TEST_F(SettingsCommanderTest, MultiStreamLevelSetsTheRateOfItsStreamsOnly)
{
    open(settings::LevelHighMediumMobile);
    EXPECT_EQ(w().editOutputX->text(), "--");
    EXPECT_FALSE(w().editOutputX->isEnabled());
    EXPECT_EQ(w().editVideoTargetBitrate->text(), "--");
    EXPECT_EQ(w().comboAudioTargetBitrate->currentText(), "Auto");
    const int highWidth = store->getGeneralSettings(settings::LevelHigh)->getWidgetWidth();
    w().editVideoTargetFrameRate->setEditText("25");
    controller->oneditVideoTargetFrameRateEdited();
    ASSERT_TRUE(controller->save());
    auto fresh = reread();
    EXPECT_EQ(fresh->getCurrentLevel(), settings::LevelHighMediumMobile);
    for (int level : fresh->getStreamLevels(settings::LevelHighMediumMobile))
        EXPECT_DOUBLE_EQ(fresh->getGeneralSettings(level)->getFramesPerSecond(), 25.0) << level;
    EXPECT_EQ(fresh->getGeneralSettings(settings::LevelHigh)->getWidgetWidth(), highWidth);
}

TEST_F(SettingsCommanderTest, MultiStreamLevelKeepsEachStreamsOwnRateWhenTheRateIsNotTouched)
{
    store->getGeneralSettings(settings::LevelMobile)->setFramesPerSecond(15.0);
    store->getGeneralSettings(settings::LevelMedium)->setFramesPerSecond(30.0);
    store->getGeneralSettings(settings::LevelHigh)->setFramesPerSecond(30.0);
    open(settings::LevelHighMediumMobile);
    ASSERT_EQ(controller->targetFrameRate(), 30.0) << "the fastest stream's rate is shown";
    ASSERT_TRUE(controller->save());
    auto fresh = reread();
    EXPECT_DOUBLE_EQ(fresh->getGeneralSettings(settings::LevelMobile)->getFramesPerSecond(), 15.0);
    EXPECT_DOUBLE_EQ(fresh->getGeneralSettings(settings::LevelMedium)->getFramesPerSecond(), 30.0);
}

TEST_F(SettingsCommanderTest, RefusedValuesAreToldTogetherAndNothingIsWritten)
{
    const struct {
        const char* rate;
        const char* bitrate;
        const char* interval;
        const char* width;
        const char* height;
        QString message;
    } cases[] = {
        {"1.5", "20", "60", "640", "480",
         "Target frame rate should be in range 2-60\nBitrate should be in range 32-10000"},
        {"30", "800", "0", "640", "480", "Keyframe interval should be in range 1-300"},
        {"30", "800", "60", "2000", "480", "Resolution should be in range 64x64 - 1600x1200"},
        {"30", "800", "60", "40", "480", "Resolution should be in range 64x64 - 1600x1200"},
        {"30", "800", "60", "641", "480", "Width and height should be even numbers"},
        {"", "800", "60", "640", "480", "Target frame rate should be in range 2-60"},
    };
    for (const auto& c : cases) {
        open(settings::LevelHigh);
        const std::string before = settle();
        w().checkAntiLag->setChecked(!w().checkAntiLag->isChecked()); // a change that must not land
        w().editVideoTargetFrameRate->setEditText(c.rate);
        w().editVideoTargetBitrate->setText(c.bitrate);
        w().editKeyframeInterval->setText(c.interval);
        w().editOutputX->setText(c.width);
        w().editOutputY->setText(c.height);
        EXPECT_FALSE(controller->save()) << c.message.toStdString();
        ASSERT_EQ(tree.boxes.size(), 1u);
        EXPECT_EQ(tree.boxes[0].title, "Warning");
        EXPECT_EQ(tree.boxes[0].text, c.message);
        store->saveAll();
        EXPECT_EQ(filesOnDisk(), before) << c.message.toStdString();
    }
}

TEST_F(SettingsCommanderTest, HotKeyConflictsCompareKeysNotTexts)
{
    open(settings::LevelCustom);
    // Every editor unset: nothing conflicts.
    for (const auto& slot : SettingsCommander::kHotKeySlots)
        (w().*slot.control)->setHotKey(settings::HotKeyEntry {});
    EXPECT_EQ(w().editBroadcastStart->text(), "No shortcut");
    EXPECT_TRUE(controller->save());
    w().editCamera->onContextMenuActionClear();
    w().editCapture->onContextMenuActionClear();
    EXPECT_TRUE(controller->save()) << "two disabled keys";
    w().editZoomIn->setKey(65);
    w().editZoomOut->setKey(65);
    w().editZoomOut->setModifiers(Qt::AltModifier);
    EXPECT_TRUE(controller->save()) << "same key, other modifiers";
    tree.boxes.clear();
    const std::string before = settle();
    w().editZoomOut->setModifiers({});
    w().checkAntiLag->setChecked(!w().checkAntiLag->isChecked());
    EXPECT_FALSE(controller->save());
    ASSERT_EQ(tree.boxes.size(), 1u);
    EXPECT_EQ(tree.boxes[0].text, "Hotkeys is duplicate");
    store->saveAll();
    EXPECT_EQ(filesOnDisk(), before);
}

TEST_F(SettingsCommanderTest, GameFrameRateGuard)
{
    store->getGameCaptureSettings()->setGameFpsLimit(40);
    open(settings::LevelCustom);
    w().checkFPS->setChecked(true);
    w().editControlGameFps->setText("");
    EXPECT_FALSE(controller->save());
    ASSERT_EQ(tree.boxes.size(), 1u);
    EXPECT_EQ(tree.boxes[0].text, "Control game fps value should not\nhas empty value");
    w().checkFPS->setChecked(false);
    EXPECT_TRUE(controller->save());
    EXPECT_EQ(w().editControlGameFps->text(), "40");
    EXPECT_EQ(reread()->getGameCaptureSettings()->getGameFpsLimit(), 40);
}

TEST_F(SettingsCommanderTest, CancelPutsBackWhatTheWindowWroteAtOnce)
{
    sources = {{"Camera A", "/dev/video0", "WEB CAM"}, {"Camera B", "/dev/video1", "WEB CAM"}};
    store->getGlobalSettings()->setCaptureDevice("/dev/video0");
    open(settings::LevelHigh);
    const std::string before = settle();

    w().comboAudioChannels->setCurrentIndex(1); // mono, written at once
    controller->oncomboAudioChannelsActivated(1);
    w().comboIconPosition->setCurrentIndex(5);
    controller->oncomboIconPositionActivated(5);
    w().checkAudioMaster->setChecked(!w().checkAudioMaster->isChecked());
    controller->oncheckAudioMasterPressed();
    w().comboVideoSource->setCurrentIndex(1);
    controller->oncomboVideoSourceActivated(1);
    folderAnswers = {QString::fromStdString(folder.path()) + "sub"};
    std::filesystem::create_directory(folder.file("sub"));
    controller->onbtnChooseRecordingLocationClicked();
    ASSERT_EQ(store->getCurrentGeneralSettings()->getAudioNumChannels(), 1);
    ASSERT_EQ(store->getGlobalSettings()->getCaptureDevice(), "/dev/video1");
    w().editOutputX->setText("320");

    tree.ids.clear();
    w().btnCancel->click();
    EXPECT_EQ(count(ShowWindowsCmd::kId), 1);
    EXPECT_EQ(count(SelectedDeviceChangedCmd::kId), 1); // the source went back
    ASSERT_EQ(posted.size(), 1u);
    auto* close = dynamic_cast<ShowAudioMixerCmd*>(posted[0]);
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->show);
    EXPECT_FALSE(close->keep);
    store->saveAll();
    EXPECT_EQ(filesOnDisk(), before);
}

TEST_F(SettingsCommanderTest, SizeFieldsClampAndFollowTheRatio)
{
    open(settings::LevelCustom);
    w().checkLockRatio->setChecked(false);
    w().editOutputX->setText("0");
    controller->oneditOutputXEdited();
    EXPECT_EQ(w().editOutputX->text(), "64");
    EXPECT_TRUE(w().editOutputX->hasSelectedText());
    w().editOutputX->setText("2000");
    controller->oneditOutputXEdited();
    EXPECT_EQ(w().editOutputX->text(), "1600");

    w().editOutputX->setText("1000");
    w().editOutputY->setText("500");
    controller->oneditOutputYEdited();
    EXPECT_EQ(w().comboAspectRatio->currentText(), "Custom (2.00:1)");

    w().editOutputX->setText("1280");
    w().editOutputY->setText("720");
    controller->oneditOutputYEdited();
    ASSERT_EQ(w().comboAspectRatio->currentText(), "16:9");
    w().checkLockRatio->setChecked(true);
    w().editOutputY->setText("1000");
    controller->oneditOutputYEdited();
    EXPECT_EQ(w().editOutputX->text(), "1600");
    EXPECT_EQ(w().editOutputY->text(), "900");
    w().editOutputX->setText("400");
    controller->oneditOutputXEdited();
    EXPECT_EQ(w().editOutputY->text(), "226");

    w().comboAspectRatio->setCurrentIndex(0);
    controller->oncomboAspectRatioActivated(0);
    EXPECT_EQ(w().editOutputY->text(), "300");
}

// A person clears the width and types a new one: the cleared field shows the smallest width,
// selected, and the typing replaces it.
TEST_F(SettingsCommanderTest, ClearingTheWidthAndTypingReplacesTheSmallestWidth)
{
    open(settings::LevelCustom);
    w().checkLockRatio->setChecked(false);
    w().show();
    w().selectTab(SettingsWindow::TabVideo);
    w().editOutputX->setFocus();
    QTest::keyClick(w().editOutputX, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w().editOutputX, Qt::Key_Backspace);
    EXPECT_EQ(w().editOutputX->text(), "64");
    EXPECT_EQ(w().editOutputX->selectedText(), "64");
    QTest::keyClicks(w().editOutputX, "1024");
    EXPECT_EQ(w().editOutputX->text(), "1024");
    w().hide();
}

TEST_F(SettingsCommanderTest, FrameRateAndAudioFields)
{
    store->getGeneralSettings(settings::LevelCustom)->setAudioBitrate(40);
    open(settings::LevelCustom);
    const struct {
        const char* typed;
        const char* shown;
        bool selected;
    } rates[] = {{"", "2", true}, {"1", "2", true}, {"75", "60", true}, {"29.97", "29.97", false}, {"30.00", "30", false}};
    for (const auto& r : rates) {
        w().editVideoTargetFrameRate->setEditText(r.typed);
        controller->oneditVideoTargetFrameRateEdited();
        EXPECT_EQ(w().editVideoTargetFrameRate->currentText(), r.shown) << r.typed;
        EXPECT_EQ(w().editVideoTargetFrameRate->lineEdit()->hasSelectedText(), r.selected) << r.typed;
    }

    w().comboSamplingRate->setCurrentIndex(w().comboSamplingRate->findData(22050));
    w().comboAudioChannels->setCurrentIndex(1);
    controller->oncomboSamplingRateActivated(0);
    QStringList listed;
    for (int i = 0; i < w().comboAudioTargetBitrate->count(); ++i)
        listed << w().comboAudioTargetBitrate->itemText(i);
    EXPECT_EQ(listed, (QStringList{"12", "16", "24", "32", "40", "48"}));
    EXPECT_EQ(w().comboAudioTargetBitrate->currentText(), "40");
    w().comboSamplingRate->setCurrentIndex(w().comboSamplingRate->findData(44100));
    w().comboAudioChannels->setCurrentIndex(0);
    controller->oncomboAudioChannelsActivated(0);
    EXPECT_EQ(w().comboAudioTargetBitrate->currentText(), "64"); // 40 is not offered at 44100 Hz stereo
}

TEST_F(SettingsCommanderTest, VideoSourceSelectionIsStoredOnceAndFollowsDevices)
{
    sources = {{"Camera A", "/dev/video0", "WEB CAM"}, {"Card", "card0", "Capture card", true, true}};
    store->getGlobalSettings()->setCaptureDevice("card0");
    open(settings::LevelCustom);
    EXPECT_EQ(w().comboVideoSource->currentText(), "2. Card");
    EXPECT_TRUE(w().btnVideoInputs->isEnabled());
    EXPECT_FALSE(w().btnVideoSettings->isEnabled());
    EXPECT_TRUE(w().comboDeinterlacing->isEnabled());

    const int noCamera = w().comboVideoSource->count() - 1;
    EXPECT_EQ(w().comboVideoSource->itemText(noCamera), "No Camera");
    controller->oncomboVideoSourceActivated(noCamera);
    controller->oncomboVideoSourceActivated(noCamera);
    EXPECT_EQ(store->getGlobalSettings()->getCaptureDevice(), "none");
    EXPECT_EQ(count(SelectedDeviceChangedCmd::kId), 1);
    EXPECT_FALSE(w().btnVideoCropping->isEnabled());

    // A device that arrives while the window is shown becomes the selection.
    w().show();
    sources.push_back({"New camera", "/dev/video2", "HD CAM"});
    DeviceStateEventCmd arrived(std::string("/dev/video2"), DeviceState::Arrived);
    controller->execCommand(&arrived);
    EXPECT_EQ(w().comboVideoSource->currentText(), "3. New camera");
    EXPECT_EQ(store->getGlobalSettings()->getCaptureDevice(), "/dev/video2");
    ASSERT_EQ(tree.boxes.size(), 1u); // a DV camera in HD mode is warned about
    EXPECT_EQ(tree.boxes[0].text, "Strevix does not support\nHD mode for DV cameras.\nPlease change your DV camera to SD.");
    // It leaves: the first device is taken.
    sources.pop_back();
    DeviceStateEventCmd left(std::string("/dev/video2"), DeviceState::Removed);
    controller->execCommand(&left);
    EXPECT_EQ(w().comboVideoSource->currentIndex(), 0);
    w().hide();
}

TEST_F(SettingsCommanderTest, RecordingFolderIsCheckedWithAFileOfItsOwn)
{
    open(settings::LevelCustom);
    const std::string stored = store->getGlobalSettings()->getVideoSaveFolder();
    // A folder no file can be made in (even for root), then a cancel.
    folderAnswers = {"/proc"};
    controller->onbtnChooseRecordingLocationClicked();
    EXPECT_EQ(noAccessWarnings, 1);
    EXPECT_EQ(store->getGlobalSettings()->getVideoSaveFolder(), stored);

    // A folder that holds the user's own test_file.tmp: it stays as it was.
    std::filesystem::create_directory(folder.file("videos"));
    writeFile(folder.file("videos/test_file.tmp"), "the user's own");
    folderAnswers = {QString::fromStdString(folder.file("videos"))};
    controller->onbtnChooseRecordingLocationClicked();
    EXPECT_EQ(store->getGlobalSettings()->getVideoSaveFolder(), folder.file("videos"));
    EXPECT_EQ(readFile(folder.file("videos/test_file.tmp")), "the user's own");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("videos"))) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(SettingsCommanderTest, MixerButtonStartsTheAudioTestOnlyWhenIdle)
{
    open(settings::LevelCustom);
    state = BroadcastState::OnAir;
    controller->onbtnAudioMixerSpawnerClicked();
    EXPECT_TRUE(tree.ids.empty());
    EXPECT_TRUE(posted.empty());

    state = BroadcastState::Idle;
    controller->onbtnAudioMixerSpawnerClicked();
    EXPECT_EQ(state, BroadcastState::AudioTest);
    ASSERT_EQ(tree.ids, (std::vector<int>{AudioGrabberStartForSettingCmd::kId}));
    ASSERT_EQ(posted.size(), 1u);
    auto* show = dynamic_cast<ShowAudioMixerCmd*>(posted[0]);
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->show);
    EXPECT_TRUE(show->forSettings);
    EXPECT_EQ(show->anchor, controller->window());
}

TEST_F(SettingsCommanderTest, ConfigureChannelOpensTheEncodedAddress)
{
    store->getGlobalSettings()->setRtmpQuorvanChannel("my show&x=1");
    open(settings::LevelCustom);
    controller->onbtnConfigureClicked();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://secure.zelmora.com/myaccount/configurechannel?name=my%20show%26x%3D1");
}

TEST_F(SettingsCommanderTest, ClearCacheEmptiesTheBrowsersCache)
{
    open(settings::LevelCustom);
    w().btnClearCache->click();
    EXPECT_EQ(cacheClears, 1);
}

} // namespace
