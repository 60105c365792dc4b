#include "dialogs/devices/CroppingBoxCommander.h"
#include "dialogs/devices/CroppingWinBox.h"

#include "capture/CaptureManager.h"
#include "core/Commands.h"
#include "core/VideoFrame.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "tests/capture/dshow/CaptureTestSupport.h"
#include "tests/pipeline/PipelineSettings.h"
#include "ui/kit/Button.h"
#include "ui/kit/Edit.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

VideoFrame* rgb24Frame(int w, int h, const std::function<void(int x, int y, std::uint8_t* bgr)>& paint)
{
    const int stride = w * 3;
    auto* f = new VideoFrame(stride * h, 0);
    f->pixelFormat = PixelRGB24;
    f->width = w;
    f->height = h;
    f->stride = stride;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            paint(x, y, f->data + y * stride + x * 3);
    return f;
}

VideoFrame* uyvyFrame(int w, int h)
{
    auto* f = new VideoFrame(w * 2 * h, 0);
    f->pixelFormat = PixelUYVY;
    f->width = w;
    f->height = h;
    f->stride = w * 2;
    std::memset(f->data, 128, std::size_t(f->length));
    return f;
}

class CropBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_shared<CaptureManager>();
        s.global().setCaptureDevice(DeviceRegistry::testCameraPath());
    }
    std::unique_ptr<CroppingBoxCommander> make(std::function<void(CroppingWinBox&)> shown,
                                               BroadcastState state = BroadcastState::Idle, bool fakeClock = false)
    {
        CroppingBoxCommander::Seams seams;
        seams.captureManager = manager;
        seams.global = [this] { return &s.global(); };
        seams.broadcastState = [state] { return state; };
        if (fakeClock)
            seams.now = [this] { return clock; };
        seams.onShown = std::move(shown);
        seams.broadcastFormat = broadcastFormat;
        return std::make_unique<CroppingBoxCommander>(nullptr, "CroppingBoxCommander", std::move(seams));
    }
    void open(CroppingBoxCommander& box, int num = 4, int den = 3)
    {
        CroppingBoxCmd cmd(nullptr, num, den);
        box.execCommand(&cmd);
    }
    CropValues stored()
    {
        auto& g = s.global();
        return {g.getCroppingTop(), g.getCroppingRight(), g.getCroppingLeft(), g.getCroppingBottom()};
    }
    // Waits for a camera picture to reach the window.
    static bool waitForPicture(CroppingWinBox& w)
    {
        return QTest::qWaitFor([&] { return w.model().horizontalScale() > 0; }, 10000);
    }

    CaptureEnvironmentGuard env;
    PipelineSettings s;
    std::shared_ptr<CaptureManager> manager;
    double clock = 1000.0;
    CroppingBoxCommander* current = nullptr;
    std::function<void(int&, int&, double&)> broadcastFormat;
};

TEST_F(CropBox, SaveStoresTheCropOfTheLiveCameraCancelLeavesIt)
{
    s.global().setCroppingTop(2);
    CropValues seen;
    auto box = make([&](CroppingWinBox& w) {
        ASSERT_TRUE(waitForPicture(w));
        w.setCropValues(0, 0, 0, 0);
        QTest::keyPress(&w, Qt::Key_Shift); // any shape while Shift is held
        w.edit(CropLeft)->setText("16");
        w.arrow(CropTop, true)->click();
        w.arrow(CropTop, true)->click();
        seen = w.model().cropValues();
        QTest::keyRelease(&w, Qt::Key_Shift);
        EXPECT_FALSE(w.model().freeAspect());
        EXPECT_EQ(w.edit(CropTop)->text(), QString::number(seen.top));
        w.saveButton()->click();
    });
    open(*box);
    EXPECT_EQ(box->window(), nullptr) << "the window is gone after the modal loop";
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_EQ(seen.left, 16);
    EXPECT_EQ(seen.top, 2);
    EXPECT_EQ(stored(), seen);

    auto cancelled = make([&](CroppingWinBox& w) {
        w.edit(CropLeft)->setText("40");
        w.cancelButton()->click();
    });
    open(*cancelled);
    EXPECT_EQ(stored(), seen);
    auto closed = make([&](CroppingWinBox& w) {
        w.edit(CropLeft)->setText("40");
        w.closeButton()->click();
    });
    open(*closed);
    EXPECT_EQ(stored(), seen);
}

TEST_F(CropBox, ChosenDeviceChangingClosesWithoutSavingAndASecondCommandIsIgnored)
{
    bool closedByChange = false;
    CroppingWinBox* first = nullptr;
    auto box = make([&](CroppingWinBox& w) {
        first = &w;
        ASSERT_TRUE(waitForPicture(w));
        CroppingBoxCmd again(nullptr, 16, 9);
        current->execCommand(&again); // returns at once: no second window
        EXPECT_EQ(current->window(), first);
        w.edit(CropLeft)->setText("40");
        SelectedDeviceChangedCmd changed;
        current->execCommand(&changed);
        closedByChange = w.closed();
    });
    current = box.get();
    open(*box);
    EXPECT_TRUE(closedByChange);
    EXPECT_EQ(stored(), CropValues{});
    QuitCmd quit;
    box->execCommand(&quit); // no window: nothing happens
}

TEST_F(CropBox, RefusedWhileOnAir)
{
    bool shown = false;
    auto box = make([&](CroppingWinBox& w) {
        shown = true;
        w.closeButton()->click();
    }, BroadcastState::OnAir);
    open(*box);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(manager->IsRunning());
}

TEST_F(CropBox, FramesKeepTheCommandsAspectAndDeviceUnitsAndAreThrottled)
{
    auto box = make([&](CroppingWinBox& w) {
        CroppingBoxCommander* c = current;
        // The live camera may draw too: its callback is taken away first.
        manager->SetVideoCallbackTarget(nullptr, -1);
        clock += 50.0;
        c->AddPacket(uyvyFrame(1280, 720));
        EXPECT_EQ(w.model().frameWidth(), 0) << "50 ms after the last one: not drawn";
        clock += 0.1;
        c->AddPacket(uyvyFrame(1280, 720));
        const CropModel m = w.model();
        EXPECT_EQ(m.frameWidth(), 1280) << "the converted picture is half size; the crop is not";
        EXPECT_EQ(m.frameHeight(), 720);
        EXPECT_EQ(m.pictureRect(), QRect(45, 128, 480, 270));
        EXPECT_EQ(m.aspectNumerator(), 4) << "the command's ratio stays";
        EXPECT_EQ(m.aspectDenominator(), 3);
        c->AddPacket(nullptr);
        w.cancelButton()->click();
    }, BroadcastState::Idle, true);
    current = box.get();
    open(*box, 4, 3);
}

TEST_F(CropBox, TwentyFourBitRowsOfAnyWidthDrawUnsheared)
{
    QImage drawn;
    auto box = make([&](CroppingWinBox& w) {
        manager->SetVideoCallbackTarget(nullptr, -1);
        clock += 60.0;
        // 202 pixels: 606 bytes a row, not a multiple of 4. Left half red, right half blue.
        current->AddPacket(rgb24Frame(202, 360, [](int x, int, std::uint8_t* bgr) {
            bgr[0] = x < 101 ? 0 : 255;
            bgr[1] = 0;
            bgr[2] = x < 101 ? 255 : 0;
        }));
        ASSERT_EQ(w.model().pictureRect(), QRect(184, 83, 202, 360));
        drawn = w.grab().toImage();
        w.cancelButton()->click();
    }, BroadcastState::Idle, true);
    current = box.get();
    open(*box);
    ASSERT_FALSE(drawn.isNull());
    for (int y : {90, 250, 430}) {
        EXPECT_EQ(QColor(drawn.pixel(184 + 20, y)), QColor(255, 0, 0)) << y;
        EXPECT_EQ(QColor(drawn.pixel(184 + 180, y)), QColor(0, 0, 255)) << y;
    }
}

// A stereoscopic picture is shown as the broadcast will crop it: one red/cyan anaglyph of half
// the width (two views side by side) or half the height (one above the other), with the crop in
// that picture's pixels. The first view is white and the second black, so the shown colour tells
// which view was taken as the left one (the left view drives red).
TEST_F(CropBox, StereoPicturesAreShownAsTheAnaglyphTheBroadcastCrops)
{
    struct Case {
        int layout, width, height;
        int shownWidth, shownHeight;
        QColor colour;
    };
    const Case cases[] = {
        {1, 404, 360, 202, 360, QColor(255, 0, 0)},   // side by side, left first
        {3, 404, 360, 202, 360, QColor(0, 255, 255)}, // side by side, right first
        {2, 202, 720, 202, 360, QColor(255, 0, 0)},   // left on top
        {4, 202, 720, 202, 360, QColor(0, 255, 255)}, // left at the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        QImage drawn;
        CropModel model;
        auto box = make([&](CroppingWinBox& w) {
            manager->SetVideoCallbackTarget(nullptr, -1);
            clock += 60.0;
            const bool sideBySide = c.layout == 1 || c.layout == 3;
            VideoFrame* f = rgb24Frame(c.width, c.height, [&](int x, int y, std::uint8_t* bgr) {
                const bool first = sideBySide ? x < c.width / 2 : y < c.height / 2;
                std::memset(bgr, first ? 255 : 0, 3);
            });
            f->layout3D = c.layout;
            current->AddPacket(f);
            model = w.model();
            drawn = w.grab().toImage();
            w.cancelButton()->click();
        }, BroadcastState::Idle, true);
        current = box.get();
        open(*box);
        EXPECT_EQ(model.frameWidth(), c.shownWidth);
        EXPECT_EQ(model.frameHeight(), c.shownHeight);
        EXPECT_EQ(model.pictureRect(), QRect(184, 83, 202, 360));
        ASSERT_FALSE(drawn.isNull());
        for (const QPoint& p : {QPoint(184 + 20, 100), QPoint(184 + 180, 420)})
            EXPECT_EQ(QColor(drawn.pixel(p)), c.colour) << p.x() << "," << p.y();
    }
}

// The crop is kept in the units of the camera's frames: a camera without a stored configuration
// is opened in the format the broadcast will ask of it, not in the device's own default.
TEST_F(CropBox, WithoutAStoredConfigurationTheCameraRunsInTheBroadcastsFormat)
{
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{1280, 720}, Case{640, 480}}) {
        broadcastFormat = [c](int& w, int& h, double& fps) {
            w = c.width;
            h = c.height;
            fps = 30.0;
        };
        QSize shown;
        auto box = make([&](CroppingWinBox& w) {
            ASSERT_TRUE(waitForPicture(w));
            shown = QSize(w.model().frameWidth(), w.model().frameHeight());
            w.cancelButton()->click();
        });
        open(*box);
        EXPECT_EQ(shown, QSize(c.width, c.height));
    }
}

// An arrow clicked with a modifier held moves its own edge by one pixel and no other, also when
// the modifier's key event went to another window (the box without the keyboard focus): the
// modifier comes with the click.
TEST_F(CropBox, AnArrowClickedWithAModifierHeldMovesOnlyItsEdge)
{
    struct Case {
        CropEdge edge;
        bool up;
        Qt::KeyboardModifier modifier;
    };
    const Case cases[] = {{CropLeft, true, Qt::ShiftModifier},    {CropLeft, false, Qt::ControlModifier},
                          {CropRight, true, Qt::AltModifier},     {CropRight, false, Qt::ShiftModifier},
                          {CropTop, true, Qt::ControlModifier},   {CropTop, false, Qt::AltModifier},
                          {CropBottom, true, Qt::ShiftModifier},  {CropBottom, false, Qt::ControlModifier}};
    const char* const names[] = {"top", "right", "left", "bottom"};
    for (const Case& c : cases) {
        auto& g = s.global();
        g.setCroppingTop(40);
        g.setCroppingRight(40);
        g.setCroppingLeft(40);
        g.setCroppingBottom(40);
        const std::string name = std::string(names[c.edge]) + (c.up ? " +" : " -");
        auto box = make([&](CroppingWinBox& w) {
            ASSERT_TRUE(waitForPicture(w)) << name;
            const CropValues before = w.model().cropValues();
            ASSERT_EQ(before, (CropValues{40, 40, 40, 40})) << name;
            QTest::mouseClick(w.arrow(c.edge, c.up), Qt::LeftButton, c.modifier);
            CropValues expected = before;
            int* edges[] = {&expected.top, &expected.right, &expected.left, &expected.bottom};
            *edges[c.edge] += c.up ? 1 : -1;
            EXPECT_EQ(w.model().cropValues(), expected)
                << name << ": " << w.model().cropValues().top << " " << w.model().cropValues().right << " "
                << w.model().cropValues().left << " " << w.model().cropValues().bottom;
            w.cancelButton()->click();
        });
        open(*box);
    }
}

TEST_F(CropBox, HeldArrowRepeatsFromTheEleventhTick)
{
    auto box = make([&](CroppingWinBox& w) {
        manager->SetVideoCallbackTarget(nullptr, -1);
        clock += 60.0;
        current->AddPacket(rgb24Frame(480, 360, [](int, int, std::uint8_t* bgr) { bgr[0] = bgr[1] = bgr[2] = 90; }));
        QTest::keyPress(&w, Qt::Key_Control); // no aspect correction between the steps
        current->runAction(CropRepeatFirst + 2); // right up, pressed
        auto* timer = const_cast<CropBtnTimer*>(current->repeatTimer());
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->stepCode(), CropRightUp);
        for (int i = 0; i < 10; ++i)
            timer->tick();
        EXPECT_EQ(w.model().cropValues().right, 0);
        timer->tick();
        timer->tick();
        EXPECT_EQ(w.model().cropValues().right, 2);
        current->runAction(CropRepeatStop);
        EXPECT_EQ(current->repeatTimer(), nullptr);
        w.cancelButton()->click();
    }, BroadcastState::Idle, true);
    current = box.get();
    open(*box);
}

} // namespace
