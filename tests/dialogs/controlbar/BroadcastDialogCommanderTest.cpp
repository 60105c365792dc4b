// The control bar's controller, offscreen, driven by commands as the tree drives it: a fake root
// answers the questions the controller asks and records the commands it sends.
#include "BarRoot.h"
#include "FakeScreens.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/settings/Sections.h"
#include "dialogs/controlbar/BroadcastDialogCommander.h"
#include "dialogs/controlbar/BroadcastWindow.h"
#include "dialogs/preview/PreviewWindow.h"
#include "platform/regmsg/RegisteredMessages.h"
#include "ui/hotkeys/HotKeyControllerWin.h"
#include "ui/kit/Button.h"
#include "ui/kit/Label.h"
#include "ui/shell/UICommander.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdlib.h>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kCtrl = 0x04000000;

settings::HotKeyEntry row(std::uint32_t modifiers, int key)
{
    settings::HotKeyEntry e;
    e.modifiers = modifiers;
    e.key = key;
    return e;
}

class ControlBar : public testing::Test {
protected:
    ControlBar()
    {
        HotKeyControllerWin::Seams library;
        library.installHook = [](unsigned long, int) { return 1; };
        library.setAllShortCuts = [this](const ShortCutRecord* r) {
            std::memcpy(records.data(), r, sizeof(ShortCutRecord) * kShortCutCount);
            ++tables;
            return 1;
        };
        library.enableShortCut = [](int, int) { return 1; };
        hotKeys = std::make_unique<HotKeyControllerWin>(library);
        char folder[] = "/tmp/controlbar_test_XXXXXX";
        if (::mkdtemp(folder))
            m_folder = folder;
        global->init(m_folder + "/strevix_global.xml", "global");
        global->load();
        general->init(m_folder + "/general.xml", "general");
        general->load();
        root.hotKeys = hotKeys.get();
        main.setGeometry(100, 100, 400, 300);
        root.mainWindow = &main;
        global->setDisplayPrewievResult(true);
        global->setDisplayPrewievInWinResult(false);
        general->setWidgetWidth(640);
        general->setWidgetHeight(480);
    }

    ~ControlBar() override
    {
        controller.reset();
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    BroadcastDialogCommander::Seams seams()
    {
        BroadcastDialogCommander::Seams s;
        s.commandRoot = &root;
        s.global = [this] { return global; };
        s.general = [this] { return general; };
        s.saveAll = [this] { ++saves; return true; };
        s.cameraMode = [this] { return cameraMode; };
        s.postCommand = [this](Command* c) { posted.emplace_back(c); };
        s.now = [this] { return clock; };
        s.startTimer = false;
        s.previewShownChanged = [this](bool shown) { previewShownTold.push_back(shown); };
        return s;
    }
    BroadcastDialogCommander& make()
    {
        controller = std::make_unique<BroadcastDialogCommander>(nullptr, "ControlBarDialogCommander", seams());
        root.bar = controller.get();
        controller->initialize();
        return *controller;
    }
    void start()
    {
        StartBroadcastCmd start;
        controller->execCommand(&start);
    }
    void stop()
    {
        StopBroadcastCmd stop;
        controller->execCommand(&stop);
    }
    void hotKey(int slot, bool pressed = true)
    {
        long result = 0;
        hotKeys->winEvent({hotKeys->windowId(), regmsg::MsgUserHookKey, std::uintptr_t(slot), pressed ? 1 : 0},
                          &result);
    }
    bool pressed(Button* b) const { return b->isDown() && b->isChecked() && b->isEnabled(); }
    int postedCount(int id) const
    {
        int n = 0;
        for (const auto& c : posted)
            n += c->id() == id;
        return n;
    }

    fake_screens::Scope screens {true};
    BarRoot root;
    QWidget main;
    std::unique_ptr<HotKeyControllerWin> hotKeys;
    std::array<ShortCutRecord, kShortCutCount> records {};
    int tables = 0;
    std::shared_ptr<settings::SettingsBase> global = std::make_shared<settings::GlobalSettings>();
    std::shared_ptr<settings::SettingsBase> general = std::make_shared<settings::GeneralSettings>();
    bool cameraMode = true;
    int saves = 0;
    double clock = 1000;
    std::vector<std::unique_ptr<Command>> posted;
    std::vector<bool> previewShownTold;
    std::unique_ptr<BroadcastDialogCommander> controller;
    std::string m_folder;
};

} // namespace

TEST_F(ControlBar, InitializeMakesTheWindowsAndRegistersWithTheTestStageWithoutAnnouncingTheArea)
{
    BroadcastDialogCommander& c = make();
    ASSERT_NE(c.bar(), nullptr);
    ASSERT_NE(c.ownPreview(), nullptr);
    EXPECT_EQ(c.firstWindow(HubWindow::ControlBar), c.bar());
    EXPECT_EQ(c.windows(HubWindow::CaptureFrame).size(), 14u);
    EXPECT_EQ(c.frame().areaRect(), QRect(0, 0, 3200, 1080));
    EXPECT_EQ(root.count(ShowInitializingProgressCmd::kId), 1);
    EXPECT_EQ(root.count(TestCmd::kId), 1);
    EXPECT_TRUE(root.areas.empty());
    EXPECT_EQ(c.kind(), CommanderKind::BroadcastDialog);
}

TEST_F(ControlBar, TheStatusPictureFollowsCodeAndCounter)
{
    BroadcastDialogCommander& c = make();
    global->setSavetofile(false);
    start();
    auto shown = [&] { return c.bar()->statusImage()->image(); };
    EXPECT_EQ(shown(), c.perfectImage());
    using B = BroadcastStatus;
    struct Case {
        B code;
        int counter;
        int index;
    };
    for (const Case& k : {Case {B::Bandwidth, 4, 1},
                          Case {B::Processor, 5, 2},
                          Case {B::Processor, -1, 0}, // 4294967295 mod 3
                          Case {B::Connection, 2, 0},  // not recording: mod 2
                          Case {B::Connection, 3, 1}}) {
        BroadcastStatusMessageCmd status(k.code, k.counter);
        c.execCommand(&status);
        EXPECT_EQ(shown(), c.statusList(k.code)[std::size_t(k.index)]) << static_cast<int>(k.code) << " " << k.counter;
    }
    BroadcastStatusMessageCmd other(static_cast<B>(7), 0); // no status has the number
    c.execCommand(&other);
    EXPECT_EQ(shown(), c.statusList(B::Connection)[1]); // unchanged

    global->setSavetofile(true);
    start();
    BroadcastStatusMessageCmd recording(BroadcastStatus::Connection, 2);
    c.execCommand(&recording);
    EXPECT_EQ(shown(), c.statusList(BroadcastStatus::Connection)[2]);
    BroadcastStatusMessageCmd perfect(BroadcastStatus::Perfect, 9);
    c.execCommand(&perfect);
    EXPECT_EQ(shown(), c.perfectImage());
    // The pictures differ from each other: the text is drawn into them.
    EXPECT_NE(c.statusList(BroadcastStatus::Connection)[0], c.statusList(BroadcastStatus::Connection)[2]);
    EXPECT_EQ(c.perfectImage().height(), 13);
}

// The log says what the bar tells the user, once per change of its text.
TEST_F(ControlBar, EachNewStatusTextIsLoggedOnce)
{
    BroadcastDialogCommander& c = make();
    global->setSavetofile(false);
    start();
    LogCapture capture;
    using B = BroadcastStatus;
    for (const auto& [code, counter] : {std::pair{B::Connection, 0}, {B::Connection, 2}, {B::Connection, 1},
                                        {B::Connection, 3}, {B::Perfect, 0}, {B::Perfect, 0}}) {
        BroadcastStatusMessageCmd status(code, counter);
        c.execCommand(&status);
    }
    std::vector<std::string> told;
    for (const std::string& line : capture.infoTexts())
        if (line.rfind("BroadcastDialogCommander: the status shows", 0) == 0)
            told.push_back(line);
    const std::vector<std::string> expected = {
        "BroadcastDialogCommander: the status shows \"LOST INTERNET CONNECTION\"",
        "BroadcastDialogCommander: the status shows \"ATTEMPTING TO RECONNECT\"",
        "BroadcastDialogCommander: the status shows \"PERFECT STREAMING\"",
    };
    EXPECT_EQ(told, expected);
}

// The log says what the frames-per-second read-out shows when it moves by a whole frame, and
// again from the next show's first figure.
TEST_F(ControlBar, TheFrameRateReadOutIsLoggedWhenItMovesByAWholeFrame)
{
    BroadcastDialogCommander& c = make();
    global->setSavetofile(false);
    start();
    LogCapture capture;
    const auto show = [&](int milli) {
        OutPutInfoCmd info(milli, 0, 0, 0);
        c.execCommand(&info);
    };
    for (int milli : {0, 29970, 30010, 30490, 29600, 15000, 99000, 98000, 30000})
        show(milli);
    start();
    show(30000);
    std::vector<std::string> told;
    for (const std::string& line : capture.infoTexts())
        if (line.rfind("BroadcastDialogCommander: the frames-per-second read-out", 0) == 0)
            told.push_back(line.substr(line.rfind(' ') + 1));
    const std::vector<std::string> expected = {"0.00", "29.97", "15.00", "??", "30.00", "30.00"};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(c.bar()->extraLabel()->text(), "30.00");
}

TEST_F(ControlBar, ReadOutsTakeOnlyTheFieldsThatAreNotNegative)
{
    BroadcastDialogCommander& c = make();
    start();
    ControlBarSetInfoCmd none;
    c.execCommand(&none);
    EXPECT_EQ(c.bar()->timeLabel()->text(), "00:00:00");
    EXPECT_EQ(c.bar()->extraLabel()->text(), "0");
    ControlBarSetInfoCmd some(-1.0, 2500, 1, 2, -1, 37);
    c.execCommand(&some);
    EXPECT_EQ(c.bar()->timeLabel()->text(), "00:00:00"); // seconds negative: the time stays
    EXPECT_EQ(c.bar()->bitrateLabel()->text(), "2500");
    EXPECT_EQ(c.bar()->cpuLabel()->text(), "37");
    EXPECT_EQ(c.bar()->extraLabel()->text(), "0");
    ControlBarSetInfoCmd all(15.0, 0, 0, 1, 5, 0);
    c.execCommand(&all);
    EXPECT_EQ(c.bar()->timeLabel()->text(), "00:01:05");
    EXPECT_EQ(c.bar()->extraLabel()->text(), "0") << "the grabber's loop rate is not the rate on air";
    // The frames per second shown are those the measure stage counts going out: a camera that
    // paces the grabber at 15 passes a second still sends 30 pictures a second to the viewers.
    OutPutInfoCmd onAir(29970, 900, 1000000, 30000);
    c.execCommand(&onAir);
    EXPECT_EQ(c.bar()->extraLabel()->text(), "29.97");
    c.execCommand(&all);
    EXPECT_EQ(c.bar()->extraLabel()->text(), "29.97");
}

TEST_F(ControlBar, OnlyFullColourFramesForTheBarsTargetReachTheVisiblePreview)
{
    BroadcastDialogCommander& c = make();
    start();
    c.bar()->show(); // the preview's buffer takes its size when shown
    PreviewWindow* small = c.bar()->preview();
    ASSERT_EQ(small->frameWidth(), 112);
    ASSERT_EQ(small->frameHeight(), 84);
    std::vector<std::uint32_t> frame(std::size_t(112) * 84, 0xFF20C040u);
    auto send = [&](int bits, int target) {
        PreviewCmd preview(reinterpret_cast<const unsigned char*>(frame.data()), 112, 84, bits, target, false);
        c.execCommand(&preview);
    };
    send(12, 2);
    send(32, 1);
    EXPECT_NE(small->bufferImage().pixel(50, 40), 0xFF20C040u);
    send(32, 2);
    EXPECT_EQ(small->bufferImage().pixel(50, 40), 0xFF20C040u);
    EXPECT_NE(c.ownPreview()->bufferImage().pixel(0, 0), 0xFF20C040u);
}

TEST_F(ControlBar, ClickingAPreviewSwapsItWithTheOtherAndLeavesTheSettings)
{
    BroadcastDialogCommander& c = make();
    start();
    ASSERT_TRUE(c.previewInBar());
    c.onPreviewClicked();
    EXPECT_TRUE(c.previewInWindow());
    EXPECT_FALSE(c.previewInBar());
    EXPECT_TRUE(c.bar()->preview()->isHidden());
    EXPECT_EQ(c.bar()->stopButton()->pos(), QPoint(226, 9));
    c.onPreviewClicked();
    EXPECT_TRUE(c.previewInBar());
    EXPECT_TRUE(c.ownPreview()->isHidden());
    EXPECT_EQ(c.bar()->stopButton()->pos(), QPoint(338, 9));
    EXPECT_TRUE(global->getDisplayPrewievResult());
    EXPECT_FALSE(global->getDisplayPrewievInWinResult());
}

// The pipeline is told whether a preview view is on screen at the start and at every swap.
TEST_F(ControlBar, ThePreviewsVisibilityIsToldAtTheStartAndAtEverySwap)
{
    BroadcastDialogCommander& c = make();
    start();
    c.onPreviewClicked();
    EXPECT_EQ(previewShownTold, (std::vector<bool>{true, true}));
    stop();
    global->setDisplayPrewievResult(false);
    previewShownTold.clear();
    start();
    EXPECT_EQ(previewShownTold, (std::vector<bool>{false}));
}

TEST_F(ControlBar, TheBarDocksAtTheBottomOfTheMainWindowsScreenAndFollowsIt)
{
    BroadcastDialogCommander& c = make();
    main.setGeometry(2100, 100, 400, 300); // on the second screen
    start();
    EXPECT_EQ(c.bar()->geometry(), QRect(1920, 1024 - 96, 1280, 96));
    main.setGeometry(100, 100, 400, 300);
    c.onTimerTick();
    EXPECT_EQ(c.bar()->geometry(), QRect(0, 1040 - 96, 1920, 96)); // above the task bar
    EXPECT_TRUE(c.bar()->mixerButton()->isVisibleTo(c.bar()));
}

TEST_F(ControlBar, TheCaptureAreaIsChosenAtStartSentAndStored)
{
    struct Case {
        const char* what;
        bool twoScreens, secondMonitor;
        QRect stored, expected;
    };
    const Case cases[] = {
        {"nothing stored, one screen", false, false, QRect(0, 0, 0, 0), QRect(0, 0, 1920, 1080)},
        {"no width", false, false, QRect(10, 10, 0, 300), QRect(0, 0, 1920, 1080)},
        {"stored", true, false, QRect(200, 100, 640, 480), QRect(200, 100, 640, 480)},
        {"partly outside", true, false, QRect(1700, -50, 640, 480), QRect(1920, 0, 640, 480)}, // onto the screen it overlaps most
        {"second monitor", true, true, QRect(200, 100, 640, 480), QRect(1920, 0, 1280, 1024)},
        {"second monitor, one screen", false, true, QRect(200, 100, 640, 480), QRect(0, 0, 1920, 1080)},
    };
    for (const Case& k : cases) {
        fake_screens::g_two = k.twoScreens;
        root.areas.clear();
        global->setStartCapture2ndMon(k.secondMonitor);
        global->setCaptureleft(k.stored.left());
        global->setCapturetop(k.stored.top());
        global->setCapturewidth(k.stored.width());
        global->setCaptureheight(k.stored.height());
        BroadcastDialogCommander& c = make();
        start();
        EXPECT_EQ(c.frame().areaRect(), k.expected) << k.what;
        ASSERT_FALSE(root.areas.empty()) << k.what;
        EXPECT_EQ(root.areas.back(), k.expected) << k.what;
        EXPECT_EQ(QRect(global->getCaptureleft(), global->getCapturetop(), global->getCapturewidth(),
                        global->getCaptureheight()),
                  k.expected)
            << k.what;
    }
}

TEST_F(ControlBar, ASourceButtonStoresItsModeAndTheEchoShowsItPressed)
{
    BroadcastDialogCommander& c = make();
    start();
    c.bar()->cameraButton()->click();
    EXPECT_EQ(global->getEffectMode(), 2);
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(root.modes, std::vector<BroadcastingMode> {BroadcastingMode::Camera});
    EXPECT_TRUE(pressed(c.bar()->cameraButton()));
    for (Button* b : {static_cast<Button*>(c.bar()->screenButton()), static_cast<Button*>(c.bar()->mix2dButton()),
                      static_cast<Button*>(c.bar()->mix3dButton())})
        EXPECT_FALSE(b->isDown() || b->isChecked());
    BroadcastingModeCmd three(static_cast<BroadcastingMode>(3));
    c.execCommand(&three);
    EXPECT_TRUE(pressed(c.bar()->cameraButton())); // no mode has the number 3
    c.bar()->mix3dButton()->click();
    EXPECT_EQ(global->getEffectMode(), 4);
    EXPECT_EQ(root.modes.back(), BroadcastingMode::Mix3d);
    EXPECT_TRUE(pressed(c.bar()->mix3dButton()));
}

// The frame marks the desktop for the broadcaster: while the camera alone is on air the hub's
// window set leaves it off the screen, and a source that takes in the desktop again (from the
// bar or the tree) brings it back; once the set leaves it out, no source shows it.
TEST_F(ControlBar, TheCaptureFrameIsOnTheScreenOnlyWhileTheDesktopIsInTheSource)
{
    BroadcastDialogCommander* c = nullptr;
    UICommander::Seams ui;
    ui.broadcastDialog = [this, &c](CommandTarget* hub, const char* name) {
        return c = new BroadcastDialogCommander(hub, name, seams());
    };
    UICommander hub(nullptr, "UICommander", ui);
    ASSERT_NE(c, nullptr);
    root.bar = c;
    c->initialize();
    const std::vector<QWidget*> marks = c->windows(HubWindow::CaptureFrame);
    ASSERT_EQ(marks.size(), std::size_t(CaptureAreaFrame::kHandleKinds));
    auto marksShown = [&] { return std::count_if(marks.begin(), marks.end(), [](QWidget* w) { return w->isVisible(); }); };
    auto tell = [&](BroadcastingMode mode) {
        BroadcastingModeCmd told(mode);
        hub.execCommand(&told);
    };
    auto showSet = [&](HubWindows set) {
        ShowWindowsCmd show(set);
        hub.execCommand(&show);
    };
    const long all = CaptureAreaFrame::kHandleKinds;
    StartBroadcastCmd start;
    hub.execCommand(&start);
    tell(BroadcastingMode::Camera);
    showSet(HubWindow::ControlBar | HubWindow::CaptureFrame);
    EXPECT_TRUE(c->bar()->isVisible());
    EXPECT_EQ(marksShown(), 0);
    EXPECT_FALSE(c->isWindowVisible(HubWindow::CaptureFrame));
    c->bar()->screenButton()->click();
    EXPECT_EQ(marksShown(), all);
    for (const auto& [mode, shown] : {std::pair{BroadcastingMode::Camera, 0L}, std::pair{BroadcastingMode::Mix2d, all},
                                      std::pair{BroadcastingMode::Camera, 0L}, std::pair{BroadcastingMode::Mix3d, all},
                                      std::pair{static_cast<BroadcastingMode>(3), all}, std::pair{BroadcastingMode::Screen, all}}) {
        tell(mode);
        EXPECT_EQ(marksShown(), shown) << "after mode " << static_cast<int>(mode);
    }
    c->bar()->cameraButton()->click();
    EXPECT_EQ(marksShown(), 0);
    // Shown with the desktop as the source, then left out of the set.
    tell(BroadcastingMode::Screen);
    showSet(HubWindow::ControlBar | HubWindow::CaptureFrame);
    EXPECT_EQ(marksShown(), all);
    StopBroadcastCmd stop;
    hub.execCommand(&stop);
    showSet(HubWindow::Main);
    EXPECT_EQ(marksShown(), 0);
    tell(BroadcastingMode::Mix2d);
    EXPECT_EQ(marksShown(), 0);
    root.bar = nullptr;
}

TEST_F(ControlBar, HotKeysClickTheButtonsWhileOnAirAndAreClearedAtTheStop)
{
    BroadcastDialogCommander& c = make();
    start();
    start(); // a second start leaves one set of handlers
    EXPECT_EQ(tables, 2);
    c.bar()->mix3dButton()->click();
    hotKey(8); // SH_DESKTOP
    EXPECT_EQ(root.modes.back(), BroadcastingMode::Screen);
    EXPECT_TRUE(pressed(c.bar()->screenButton()));
    EXPECT_FALSE(c.bar()->mix3dButton()->isChecked());
    hotKey(11); // SH_WEBCAM_ONLY
    EXPECT_EQ(root.modes.back(), BroadcastingMode::Camera);
    hotKey(1); // SH_STOP
    EXPECT_EQ(root.count(StopBroadcastRequestCmd::kId), 1);
    // The zoom key shows ZOOM IN held down until it is let go.
    hotKey(2, true);
    EXPECT_TRUE(c.bar()->zoomInButton()->isDown());
    EXPECT_TRUE(c.frame().zoomingIn());
    hotKey(2, false);
    EXPECT_FALSE(c.bar()->zoomInButton()->isDown());
    EXPECT_FALSE(c.frame().zoomingIn());
    // The green brackets twice: hidden then shown again, the area unchanged.
    const QRect area = c.frame().areaRect();
    c.frame().showHandles();
    hotKey(13);
    EXPECT_FALSE(c.frame().handlesVisible());
    hotKey(13);
    EXPECT_TRUE(c.frame().handlesVisible());
    EXPECT_EQ(c.frame().areaRect(), area);

    stop();
    const std::size_t modes = root.modes.size();
    hotKey(8);
    hotKey(1);
    EXPECT_EQ(root.modes.size(), modes);
    EXPECT_EQ(root.count(StopBroadcastRequestCmd::kId), 1);
    // The debug-information key stays installed.
    hotKey(15);
    EXPECT_TRUE(global->getDisplayDebugInfo());
    EXPECT_EQ(postedCount(DisplayDebugInfoCmd::kId), 1);
}

TEST_F(ControlBar, OutsideCameraModeOnlyTheScreenKeyOfTheSourceKeysWorks)
{
    cameraMode = false;
    BroadcastDialogCommander& c = make();
    start();
    EXPECT_TRUE(c.bar()->cameraButton()->isHidden());
    hotKey(11);
    hotKey(9);
    hotKey(10);
    EXPECT_TRUE(root.modes.empty());
    hotKey(8);
    EXPECT_EQ(root.modes, std::vector<BroadcastingMode> {BroadcastingMode::Screen});
}

TEST_F(ControlBar, TheFixedDebugKeysGoIntoRows14And15AndToggle)
{
    make();
    start();
    EXPECT_EQ(records[14].key, 0x44u);
    EXPECT_EQ(records[14].modifiers, ShortCutAlt | ShortCutCtrl | ShortCutShift);
    EXPECT_EQ(records[15].key, 0x49u);
    EXPECT_EQ(records[16].key, 0u); // the main panel's row stays empty in the bar's table
    hotKey(14);
    EXPECT_TRUE(global->getDisplayDebugStats());
    hotKey(14);
    EXPECT_FALSE(global->getDisplayDebugStats());
    ASSERT_EQ(postedCount(DisplayDebugStatsCmd::kId), 2);
    EXPECT_TRUE(static_cast<DisplayDebugStatsCmd*>(posted[0].get())->show);
    EXPECT_FALSE(static_cast<DisplayDebugStatsCmd*>(posted[1].get())->show);
}

// The WCAG contrast ratio of two colours (1 to 21).
double contrast(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double f = v / 255.0;
            return f <= 0.03928 ? f / 12.92 : std::pow((f + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// With hot keys as a user sets them (Shift+Ctrl and an F key on every row), each button's key is
// drawn whole under its caption (no letter lost at the button's edges), apart from its
// neighbours' and readable on its face (STOP's red too). The label's pixels are where the
// button drawn with its label differs from it drawn without; the bar is kept as
// controlbar_hot_key_labels.png.
TEST_F(ControlBar, TheHotKeyLabelsAreDrawnWholeApartAndReadable)
{
    constexpr std::uint32_t kShiftCtrl = 0x02000000 | kCtrl;
    std::vector<settings::HotKeyEntry> rows(settings::kHotKeyRows);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = row(kShiftCtrl, 0x79 + int(i % 3)); // F10, F11, F12
    global->saveHotKeys(rows);
    BroadcastDialogCommander& c = make();
    start();
    BroadcastWindow& bar = *c.bar();
    const QString shots = QStringLiteral(STREVIX_BINARY_DIR "/screenshots");
    QDir().mkpath(shots);
    bar.grab().save(shots + "/controlbar_hot_key_labels.png");
    const std::pair<const char*, Button*> buttons[] = {
        {"CAMERA", bar.cameraButton()},    {"SCREEN", bar.screenButton()},   {"2D MIX", bar.mix2dButton()},
        {"3D MIX", bar.mix3dButton()},     {"ZOOM OUT", bar.zoomOutButton()}, {"ZOOM IN", bar.zoomInButton()},
        {"MINIMIZE", bar.minimizeButton()}, {"STOP", bar.stopButton()},
    };
    std::vector<std::pair<const char*, QRect>> boxes;
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        const QString label = button->label();
        ASSERT_FALSE(label.isEmpty());
        const QImage with = button->grab().toImage();
        button->setLabel(QString());
        const QImage without = button->grab().toImage();
        button->setLabel(label);
        QRect box;
        double best = 1.0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    box |= QRect(x, y, 1, 1);
                    best = std::max(best, contrast(with.pixel(x, y), without.pixel(x, y)));
                }
        ASSERT_FALSE(box.isEmpty()) << "no label drawn";
        EXPECT_GT(box.left(), 0) << label.toStdString() << " is cut at the left edge";
        EXPECT_LT(box.right(), with.width() - 1) << label.toStdString() << " is cut at the right edge";
        EXPECT_GE(best, 4.5) << label.toStdString() << " is not readable on its face";
        boxes.emplace_back(name, box.translated(button->pos()));
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].second.adjusted(-1, 0, 1, 0).intersects(boxes[j].second))
                << boxes[i].first << " and " << boxes[j].first << " run into each other";
}

TEST_F(ControlBar, HotKeyLabelsAndTheirFont)
{
    EXPECT_EQ(BroadcastDialogCommander::hotKeyLabel(row(kCtrl, 0x74)), "(CTRL+F5)");
    EXPECT_EQ(BroadcastDialogCommander::hotKeyLabel(row(kCtrl, -1)), "");
    // The largest size in which each label fits its button, 10 to 5.
    const auto fits = [](const QString& text, int width, int size) {
        return QFontMetrics(BroadcastDialogCommander::labelFont(size)).horizontalAdvance(text) <= width - 4;
    };
    const QString shortLabel = "(CTRL+F5)", longLabel = "(SHIFT+CTRL+ALT+PGUP)";
    EXPECT_EQ(BroadcastDialogCommander::labelPixelSize({}), 10);
    EXPECT_EQ(BroadcastDialogCommander::labelPixelSize({{shortLabel, 200}}), 10);
    const int size = BroadcastDialogCommander::labelPixelSize({{shortLabel, 200}, {longLabel, 70}});
    EXPECT_LT(size, 10);
    EXPECT_TRUE(fits(longLabel, 70, size) || size == 5);
    EXPECT_FALSE(fits(longLabel, 70, size + 1));
    EXPECT_EQ(BroadcastDialogCommander::labelPixelSize({{longLabel, 10}}), 5) << "none fits: the smallest";

    // "(SHIFT+CTRL+ALT+PGUP)" on STOP alone, then on ZOOM IN too: one size for every label, in
    // which both fit.
    std::vector<settings::HotKeyEntry> rows(settings::kHotKeyRows, row(0, -1));
    rows[1] = row(0x0E000000, 0x21);
    global->saveHotKeys(rows);
    BroadcastDialogCommander& c = make();
    start();
    Button* stopButton = c.bar()->stopButton();
    Button* zoomIn = c.bar()->zoomInButton();
    EXPECT_EQ(stopButton->label(), longLabel);
    EXPECT_EQ(zoomIn->label(), "");
    const int alone = stopButton->labelFont().pixelSize();
    EXPECT_TRUE(fits(longLabel, stopButton->width(), alone)) << "STOP is wide enough for it";
    rows[2] = rows[1];
    global->saveHotKeys(rows);
    start();
    EXPECT_EQ(zoomIn->labelFont().pixelSize(), stopButton->labelFont().pixelSize());
    EXPECT_LE(zoomIn->labelFont().pixelSize(), alone);
    const int together = zoomIn->labelFont().pixelSize();
    EXPECT_TRUE(fits(longLabel, zoomIn->width(), together) || together == 5);
}

// A fresh user's settings hold no hot keys: every row loads without a key (0) and no button may
// show a label for it (they showed "(UNKNOWN)").
TEST_F(ControlBar, ButtonsOfRowsWithoutAKeyHaveNoLabel)
{
    EXPECT_EQ(BroadcastDialogCommander::hotKeyLabel(row(0, 0)), "");
    BroadcastDialogCommander& c = make();
    start();
    BroadcastWindow& bar = *c.bar();
    const std::pair<const char*, Button*> buttons[] = {
        {"STOP", bar.stopButton()},       {"CAMERA", bar.cameraButton()},   {"2D MIX", bar.mix2dButton()},
        {"3D MIX", bar.mix3dButton()},    {"SCREEN", bar.screenButton()},   {"ZOOM IN", bar.zoomInButton()},
        {"ZOOM OUT", bar.zoomOutButton()}, {"MINIMIZE", bar.minimizeButton()},
    };
    for (const auto& [name, button] : buttons)
        EXPECT_EQ(button->label(), "") << name;
}

TEST_F(ControlBar, ZoomSendsAnAreaForEveryStepUntilReleased)
{
    BroadcastDialogCommander& c = make();
    start();
    c.bar()->zoomInButton()->setDown(true);
    c.onZoomInPressed();
    const std::size_t before = root.areas.size();
    for (int i = 0; i < 3; ++i) {
        clock += 33;
        c.onTimerTick();
    }
    EXPECT_EQ(root.areas.size(), before + 3);
    EXPECT_LT(root.areas.back().width(), 1920);
    c.onZoomInReleased();
    clock += 33;
    c.onTimerTick();
    EXPECT_EQ(root.areas.size(), before + 3);
}

TEST_F(ControlBar, MinimizeWaitsForTheStartAndTheMenuOnlyAsksWhenTheBarIsAway)
{
    BroadcastDialogCommander& c = make();
    MinimizeButtonPressedCmd minimize;
    c.execCommand(&minimize);
    EXPECT_FALSE(c.bar()->isMinimized());
    c.bar()->show();
    MinimizeAllWindowsCmd menu;
    c.execCommand(&menu);
    EXPECT_EQ(root.count(GetVisibleWindowsCmd::kId), 0);
    c.bar()->hide();
    c.execCommand(&menu);
    EXPECT_EQ(root.count(GetVisibleWindowsCmd::kId), 1);
}
