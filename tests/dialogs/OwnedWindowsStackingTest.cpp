// The studio's windows that belong to another window (boxes, dialogs, the update notice, the
// mixer, the colour window, the advice of a show), opened by their own controllers on a real
// X server with a window manager (openbox) or without one as the program is built: each names
// the window it was opened from as its owner (WM_TRANSIENT_FOR) and is over that window again
// after the owner is raised and activated, as a click on the owner does. The screenshots stay
// in <build>/screenshots.
#include "capture/CaptureManager.h"
#include "core/Commands.h"
#include "core/settings/Sections.h"
#include "dialogs/about/AboutDialogCommander.h"
#include "dialogs/about/AboutWindow.h"
#include "dialogs/devices/CamPropertiesWindow.h"
#include "dialogs/devices/ColorCorrectionWindow.h"
#include "dialogs/devices/ColorCorrectionWindowCommander.h"
#include "dialogs/devices/CroppingBoxCommander.h"
#include "dialogs/devices/CroppingWinBox.h"
#include "dialogs/devices/DeviceConfigWndCommander.h"
#include "dialogs/mixer/AudioMixerCommander.h"
#include "dialogs/mixer/AudioMixerWindow.h"
#include "dialogs/saverecording/SaveRecordingWindow.h"
#include "dialogs/saverecording/SaveRecordingWindowCommander.h"
#include "dialogs/update/UpdateBoxCommander.h"
#include "dialogs/update/UpdateWin.h"
#include "os/Clock.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "tests/capture/dshow/CaptureTestSupport.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/pipeline/PipelineSettings.h"
#include "ui/kit/MessageBoxWindows.h"
#include "ui/kit/SuggestionPopup.h"
#include "ui/kit/WebView.h"
#include "ui/kit/WindowStacking.h"
#include "ui/shell/MessageBoxCommander.h"
#include "ui/shell/SuggestionCommanders.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/core/support/StackingCheck.h"

#if STREVIX_SCREENSHOT_WM
#define OwnedWindowsStackingTest OwnedWindowsStackingUnderOpenboxTest
#else
#define OwnedWindowsStackingTest OwnedWindowsStackingWithoutManagerTest
#endif

namespace {

using IsWindow = std::function<bool(QWidget*)>;

template <class W>
IsWindow isA()
{
    return [](QWidget* w) { return dynamic_cast<W*>(w) != nullptr; };
}

QWidget* shownWindow(const IsWindow& is)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && is(w))
            return w;
    return nullptr;
}

// The studio as far as these windows ask it: a root that names the owner as the main window and
// reports it visible, the settings, and the test-pattern camera.
class OwnedWindowsStackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stacking::serverAsBuilt());
        WebView::useNullViews(true);
        root.answer<GetMainWindowCmd>([this](GetMainWindowCmd& c) { c.mainWindow = &owner; });
        root.answer<GetVisibleWindowsCmd>([](GetVisibleWindowsCmd& c) { c.windows = HubWindow::Main; });
        s.global().setCaptureDevice(DeviceRegistry::testCameraPath());
        owner.setWindowTitle("owner");
        owner.setAutoFillBackground(true);
        QPalette palette = owner.palette();
        palette.setColor(QPalette::Window, QColor(40, 90, 160));
        owner.setPalette(palette);
        owner.setGeometry(60, 60, 900, 640);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 10000));
    }

    // Checks the window that `is` picks once `open` has shown it (from a modal loop or not),
    // then closes it.
    void checkOwned(const std::string& name, const IsWindow& is, const std::function<void()>& open)
    {
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QWidget* w = nullptr;
            const bool shown = QTest::qWaitFor([&] { return (w = shownWindow(is)) != nullptr; }, 10000);
            EXPECT_TRUE(shown) << name << " was not shown";
            if (shown) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(w, 10000)) << name;
                EXPECT_EQ(stacking::transientOwner(w), owner.winId()) << name << " names another owner";
                // What a click on the owner does to it.
                owner.raise();
                owner.activateWindow();
                EXPECT_TRUE(QTest::qWaitFor([&] { return stacking::stackedAbove({w}, &owner); }, 10000))
                    << name << " is under its owner: " << stacking::text({{"owner", &owner}, {"window", w}});
                captureAndCompare(*screenshotServer(), std::string("owned_") + stacking::variant() + "_" + name,
                                  1024, 768, "");
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->reject();
                else
                    w->hide();
            }
            checked = true;
        });
        open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return checked; }, 30000)) << name;
    }

    CaptureEnvironmentGuard env;
    PipelineSettings s;
    CommandRootFake root;
    QWidget owner;
};

TEST_F(OwnedWindowsStackingTest, TheUpdateNoticeBelongsToTheMainWindow)
{
    UpdateBoxCommander::Seams seams;
    seams.commandRoot = &root;
    UpdateBoxCommander box(nullptr, "UpdateBoxCommander", seams);
    checkOwned("update_notice", isA<UpdateWin>(), [&] {
        UpdateBoxCmd update;
        box.execCommand(&update);
    });
}

TEST_F(OwnedWindowsStackingTest, TheColourWindowBelongsToTheWindowItWasOpenedFromElseToTheMainWindow)
{
    ColorCorrectionWindowCommander::Seams seams;
    seams.global = [this] { return &s.global(); };
    seams.execute = [this](Command& c) { root.execCommand(&c); };
    seams.broadcastState = [] { return BroadcastState::OnAir; };
    ColorCorrectionWindowCommander colour(nullptr, "ColorCorrectionWindowCommander", seams);
    colour.initialize();
    checkOwned("colour_from_bar", isA<ColorCorrectionWindow>(), [&] {
        ShowColorCorrectionCmd show(&owner);
        colour.execCommand(&show);
    });
    // As a show goes on air, with nothing to say where it was opened from.
    s.global().setShowColorCorrectionWindow(true);
    checkOwned("colour_on_air", isA<ColorCorrectionWindow>(), [&] {
        StartBroadcastFinishedCmd onAir;
        colour.execCommand(&onAir);
    });
}

TEST_F(OwnedWindowsStackingTest, TheCroppingBoxAndTheCameraPropertiesBelongToThePreferences)
{
    const auto manager = std::make_shared<CaptureManager>();
    CroppingBoxCommander::Seams crop;
    crop.captureManager = manager;
    crop.global = [this] { return &s.global(); };
    crop.broadcastState = [] { return BroadcastState::Idle; };
    CroppingBoxCommander box(nullptr, "CroppingBoxCommander", crop);
    checkOwned("cropping_box", isA<CroppingWinBox>(), [&] {
        CroppingBoxCmd open(&owner, 4, 3);
        box.execCommand(&open);
    });

    DeviceConfigWndCommander::Seams device;
    device.captureManager = manager;
    device.global = [this] { return &s.global(); };
    device.broadcastState = [] { return BroadcastState::Idle; };
    device.selectedDevice = [] {
        CaptureDeviceInfo info;
        info.deviceId = DeviceRegistry::testCameraPath();
        return info;
    };
    DeviceConfigWndCommander config(nullptr, "DeviceConfigWndCommander", device);
    config.initialize();
    checkOwned("camera_properties", isA<CamPropertiesWindow>(), [&] {
        ShowDeviceConfigCmd open(&owner);
        config.execCommand(&open);
    });
}

TEST_F(OwnedWindowsStackingTest, TheMixerBelongsToTheWindowThatOpenedIt)
{
    AudioMixerCommander::Seams seams;
    seams.execute = [](Command&) {};
    seams.post = [](Command* c) { delete c; };
    seams.settings = [this] { return &s.root; };
    seams.warn = [](const QString&, const QString&) {};
    AudioMixerCommander mixer(nullptr, "AudioMixerCommander", seams);
    checkOwned("mixer", isA<AudioMixerWindow>(), [&] {
        ShowAudioMixerCmd open(true, false, true, &owner);
        mixer.execCommand(&open);
    });
}

TEST_F(OwnedWindowsStackingTest, TheAboutBoxAndTheSaveRecordingWindowBelongToTheirOpeners)
{
    AboutDialogCommander::Seams about;
    about.commandRoot = &root;
    AboutDialogCommander box(nullptr, "AboutDialogCommander", about);
    box.initialize();
    checkOwned("about", isA<AboutWindow>(), [&] {
        AboutCmd open(&owner);
        box.execCommand(&open);
    });

    SaveRecordingWindowCommander save(nullptr, "SaveRecordingWindowCommander", SaveRecordingWindowCommander::Seams{&root});
    checkOwned("save_recording", isA<SaveRecordingDialog>(), [&] {
        SaveRecordingWindowCmd open(&owner);
        save.execCommand(&open);
    });
}

// A box left up during a show, then STOP: the save-recording question comes up over the box and
// stays over it when the panel comes back under both.
TEST_F(OwnedWindowsStackingTest, TheSaveRecordingQuestionStaysOverABoxLeftUp)
{
    MessageBoxCommander boxes(&root, "MessageBoxCommander");
    SaveRecordingWindowCommander save(nullptr, "SaveRecordingWindowCommander", SaveRecordingWindowCommander::Seams{&root});
    bool checked = false;
    QTimer::singleShot(0, [&] {
        MessageWindow* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = static_cast<MessageWindow*>(shownWindow(isA<MessageWindow>()))); }, 10000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 10000));
        QTimer::singleShot(0, [&, box] {
            QWidget* question = nullptr;
            const bool shown = QTest::qWaitFor([&] { return (question = shownWindow(isA<SaveRecordingDialog>())); }, 10000);
            EXPECT_TRUE(shown) << "no save-recording question";
            if (shown) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(question, 10000));
                owner.hide();
                owner.show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner, 10000));
                EXPECT_TRUE(QTest::qWaitFor([&] { return stacking::stackedAbove({box, question}, &owner); }, 10000))
                    << "the panel went over: " << stacking::text({{"owner", &owner}, {"box", box}, {"question", question}});
                EXPECT_TRUE(QTest::qWaitFor([&] { return stacking::stackedAbove({question}, box); }, 10000))
                    << "the box went over the question: " << stacking::text({{"box", box}, {"question", question}});
                captureAndCompare(*screenshotServer(), std::string("owned_") + stacking::variant() + "_box_then_save",
                                  1024, 768, "");
                static_cast<QDialog*>(question)->reject();
            }
            checked = true;
        });
        SaveRecordingWindowCmd open(&owner);
        save.execCommand(&open);
        box->reject();
    });
    MessageBoxCmd tell;
    tell.title = "Recording";
    tell.text = "The recording stopped; the broadcast goes on.";
    boxes.execCommand(&tell);
    EXPECT_TRUE(checked);
}

// A box told as the show ends, then the panel shown again and raised (as the end of a show and a
// click on its tray icon do), and a window of the program that comes up later: the box stays over
// each. A window of its own (owned by the box) stays over the box.
TEST_F(OwnedWindowsStackingTest, ABoxStaysOverTheWindowsShownAndRaisedAfterIt)
{
    MessageBoxCommander boxes(&root, "MessageBoxCommander");
    owner.hide();
    bool checked = false;
    QTimer::singleShot(0, [&] {
        MessageWindow* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = static_cast<MessageWindow*>(shownWindow(isA<MessageWindow>()))); }, 10000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 10000));
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return stacking::stackedAbove({box}, &owner); }, 10000))
            << "the panel shown after the box covers it: " << stacking::text({{"owner", &owner}, {"box", box}});
        captureAndCompare(*screenshotServer(), std::string("owned_") + stacking::variant() + "_box_over_panel", 1024,
                          768, "");
        // Raised again long after the box was shown.
        for (int round = 0; round < 2; ++round) {
            owner.raise();
            owner.activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([&] { return stacking::stackedAbove({box}, &owner); }, 10000))
                << "the raised panel covers the box: " << stacking::text({{"owner", &owner}, {"box", box}});
        }
        QWidget later;
        later.setWindowTitle("later");
        later.setGeometry(200, 200, 500, 400);
        later.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&later, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return stacking::stackedAbove({box}, &later); }, 10000))
            << "a later window covers the box: " << stacking::text({{"later", &later}, {"box", box}});
        later.hide();
        QWidget ownWindow;
        ownWindow.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        ownWindow.setGeometry(220, 220, 200, 100);
        keepAboveOwner(&ownWindow, box);
        ownWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&ownWindow, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return stacking::stackedAbove({&ownWindow}, box); }, 10000))
            << "the box went over its own window: " << stacking::text({{"own", &ownWindow}, {"box", box}});
        ownWindow.hide();
        box->reject();
        checked = true;
    });
    MessageBoxCmd tell;
    tell.title = "Zelmora Strevix";
    tell.text = "Error connecting to server";
    boxes.execCommand(&tell);
    EXPECT_TRUE(checked);
}

TEST_F(OwnedWindowsStackingTest, AMessageBoxBelongsToTheWindowThePersonWorksIn)
{
    MessageBoxCommander boxes(&root, "MessageBoxCommander");
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &owner; }, 10000));
    checkOwned("message_box", isA<MessageWindow>(), [&] {
        MessageBoxCmd ask;
        ask.title = "Question";
        ask.text = "A question over the window it came from";
        boxes.execCommand(&ask);
    });
}

TEST_F(OwnedWindowsStackingTest, TheAdviceOfAShowBelongsToTheMainWindow)
{
    Clock clock;
    clock.reset(0.0); // stopped: it reads the time the test sets
    MemorySuggestionCommander memory(&root, "MemorySuggestionCommander");
    memory.setClock(&clock);
    memory.initialize();
    StartBroadcastCmd start;
    memory.execCommand(&start);
    clock.setTime(MemorySuggestionCommander::kRearmMs + 1.0);
    checkOwned("memory_warning", isA<SuggestionWindow>(), [&] {
        MemorySuggestionCmd low;
        memory.execCommand(&low);
    });
}

} // namespace
