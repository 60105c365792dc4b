#include "dialogs/devices/DeviceConfigWndCommander.h"

#include "capture/CaptureManager.h"
#include "core/Commands.h"
#include "core/VideoFrame.h"
#include "dialogs/common/DialogCodes.h"
#include "dialogs/devices/CamPropertiesWindow.h"
#include "dialogs/devices/DeviceConfInputItemWidget.h"
#include "dialogs/devices/DeviceConfigWnd.h"
#include "dialogs/preview/PreviewWindow.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "tests/capture/dshow/CaptureTestSupport.h"
#include "tests/dialogs/devices/DeviceTestSupport.h"
#include "tests/pipeline/PipelineSettings.h"
#include "ui/kit/Button.h"
#include "ui/kit/UvMeter.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct PreviewCase {
    int w, h;
    QRect expected;
};

class FitPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(FitPreview, WholePictureInsideTheFrame)
{
    const QRect r = DeviceConfigWnd::previewRect(GetParam().w, GetParam().h);
    EXPECT_EQ(r, GetParam().expected) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_TRUE(QRect(255, 72, 84, 64).contains(r));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitPreview,
                         ::testing::Values(PreviewCase{1920, 1080, {255, 81, 84, 47}}, PreviewCase{720, 576, {257, 72, 80, 64}},
                                           PreviewCase{480, 640, {273, 72, 48, 64}}, PreviewCase{640, 640, {255, 72, 84, 64}},
                                           PreviewCase{84, 64, {255, 72, 84, 64}}, PreviewCase{0, 0, {255, 72, 84, 64}}));

class CardWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_shared<CaptureManager>();
        manager->cardDevices().add(card);
        ASSERT_TRUE(manager->SelectDevice("card-test"));
    }
    CaptureEnvironmentGuard env;
    std::shared_ptr<RecordingCard> card = std::make_shared<RecordingCard>();
    std::shared_ptr<CaptureManager> manager;
};

TEST_F(CardWindow, RowsFromTheConfigurator)
{
    card->videoInputs = {{1, "SDI 1", VideoSdi}, {2, "HDMI 1", VideoHdmi}, {3, "SDI 2", VideoSdi},
                         {4, "SDI 3", VideoSdi}, {5, "SDI 4", VideoSdi}};
    card->activeVideo = 2;
    DeviceConfigWnd w;
    EXPECT_EQ(w.sizeHint(), QSize(720, 624));
    w.setCaptureDevice(manager);
    EXPECT_EQ(w.title(), "Test Card Configuration");
    ASSERT_EQ(w.videoRows().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(w.videoRows()[i]->pos(), QPoint(0, int(i) * 81));
        EXPECT_EQ(w.videoRows()[i]->isSelected(), i == 1);
    }
    EXPECT_EQ(w.videoContents()->height(), 405) << "five rows make the column scroll";
    EXPECT_EQ(w.videoName(), "HDMI 1");
    EXPECT_EQ(w.videoRows()[1]->mediaTypeCombo()->currentText(), "1280x720 50i");
    ASSERT_EQ(w.audioRows().size(), 2u);
    EXPECT_EQ(w.audioName(), "Embedded");
    EXPECT_TRUE(w.audioRows()[0]->isSelected());

    card->videoInputs.resize(4);
    w.setCaptureDevice(manager);
    EXPECT_EQ(w.videoRows().size(), 4u) << "nothing of the previous rows stays";
    EXPECT_EQ(w.videoContents()->height(), 366);
    card->activeVideo = -1;
    card->activeAudio = 99;
    w.setCaptureDevice(manager);
    EXPECT_TRUE(w.videoRows().empty());
    EXPECT_EQ(w.audioName(), "***");
}

TEST_F(CardWindow, ChoosingInputsAppliesThemToTheDevice)
{
    DeviceConfigWnd w;
    w.setCaptureDevice(manager);
    card->calls.clear();
    DeviceConfInputItemWidget* hdmi = w.videoRows()[1];
    QTest::mousePress(hdmi, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(card->calls, (std::vector<std::string>{"video 2", "type 1280x720 50i"}));
    EXPECT_FALSE(w.videoRows()[0]->isSelected());
    EXPECT_EQ(w.videoName(), "HDMI 1");
    EXPECT_TRUE(card->started) << "capture restarted with the chosen type";

    card->acceptVideo = false;
    QTest::mousePress(w.videoRows()[0], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(w.videoRows()[0]->isSelected());
    EXPECT_TRUE(w.videoName().isEmpty());
    EXPECT_FALSE(card->started);

    DeviceConfInputItemWidget* embedded = w.audioRows()[0];
    embedded->leftCombo()->setCurrentIndex(2);
    embedded->comboLeftChanged(2);
    int left = 0, right = 0;
    manager->GetAudioChannelPair(left, right);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 2);
    QTest::mousePress(w.audioRows()[1], Qt::LeftButton, {}, QPoint(20, 20));
    manager->GetAudioChannelPair(left, right);
    EXPECT_EQ(left, 0) << "an analog input has no channel choice";
    EXPECT_EQ(right, 0);
    EXPECT_FALSE(embedded->isSelected());
    EXPECT_EQ(w.audioName(), "Analog");
}

TEST_F(CardWindow, RecorderCardListsRowsDisabled)
{
    card->name = "H.264 Pro Recorder";
    DeviceConfigWnd w;
    w.setCaptureDevice(manager);
    for (auto* row : w.videoRows())
        EXPECT_FALSE(row->isEnabled());
    for (auto* row : w.audioRows())
        EXPECT_FALSE(row->isEnabled());
}

VideoFrame* frame(int format, int w, int h, int bytesPerPixel)
{
    auto* f = new VideoFrame(w * h * bytesPerPixel, 0);
    f->pixelFormat = format;
    f->width = w;
    f->height = h;
    f->stride = w * bytesPerPixel;
    std::memset(f->data, 100, std::size_t(f->length));
    return f;
}

class Controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_shared<CaptureManager>();
        manager->cardDevices().add(card);
    }
    void make(std::function<void(DeviceConfigDialogMode)> shown, bool isCard = true, double broadcastFps = 0.0)
    {
        DeviceConfigWndCommander::Seams seams;
        if (broadcastFps > 0.0)
            seams.broadcastFormat = [broadcastFps](int& width, int& height, double& fps) {
                width = 640;
                height = 480;
                fps = broadcastFps;
            };
        seams.captureManager = manager;
        seams.global = [this] { return &s.global(); };
        seams.broadcastState = [this] { return state; };
        seams.now = [this] { return clock; };
        seams.selectedDevice = [isCard] {
            CaptureDeviceInfo info;
            info.deviceId = isCard ? "card-test" : DeviceRegistry::testCameraPath();
            info.cardFlag = isCard;
            return info;
        };
        seams.onShown = std::move(shown);
        seams.frameShown = [this](int w, int h, int bits) { shownFrames.push_back({w, h, bits}); };
        controller = std::make_unique<DeviceConfigWndCommander>(nullptr, "DeviceConfigWndCommander", seams);
        controller->initialize();
    }
    bool show()
    {
        ShowDeviceConfigCmd cmd;
        controller->execCommand(&cmd);
        return cmd.changed;
    }
    CaptureEnvironmentGuard env;
    PipelineSettings s;
    std::shared_ptr<RecordingCard> card = std::make_shared<RecordingCard>();
    std::shared_ptr<CaptureManager> manager;
    std::unique_ptr<DeviceConfigWndCommander> controller;
    BroadcastState state = BroadcastState::Idle;
    double clock = 1000.0;
    struct Shown {
        int w, h, bits;
    };
    std::vector<Shown> shownFrames;
};

TEST_F(Controller, FinishStoresTheConfigurationAndPairCancelStoresNothing)
{
    s.global().setSdiAudioChannels("card-test", 1, 2);
    make([this](DeviceConfigDialogMode mode) {
        EXPECT_EQ(mode, CardDialogOpen);
        DeviceConfInputItemWidget* embedded = controller->window()->audioRows()[0];
        EXPECT_EQ(embedded->leftCombo()->currentText(), "1");
        embedded->rightCombo()->setCurrentIndex(6);
        embedded->comboRightChanged(6);
        EXPECT_FALSE(show()) << "a second opening while one is open changes nothing";
        controller->window()->finishButton()->click();
    });
    card->config = "<card input='1'/>";
    EXPECT_TRUE(show());
    EXPECT_EQ(controller->mode(), NoDeviceDialog);
    EXPECT_EQ(s.global().getCameraConfig("card-test"), "<card input='1'/>");
    int left = 0, right = 0;
    s.global().getSdiAudioChannels("card-test", left, right);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 7);
    EXPECT_FALSE(controller->previewOn());

    controller.reset();
    make([this](DeviceConfigDialogMode) { controller->window()->cancelButton()->click(); });
    card->config = "<card input='2'/>";
    EXPECT_FALSE(show());
    EXPECT_EQ(s.global().getCameraConfig("card-test"), "<card input='1'/>");
    EXPECT_EQ(card->loaded, "<card input='1'/>") << "the stored text was loaded into the device";
}

TEST_F(Controller, ChangedVideoSourceClosesTheDialogWithoutStoring)
{
    make([this](DeviceConfigDialogMode) {
        SelectedDeviceChangedCmd changed;
        controller->execCommand(&changed);
    });
    EXPECT_FALSE(show());
    EXPECT_EQ(s.global().getCameraConfig("card-test"), "");
    QuitCmd quit;
    controller->execCommand(&quit); // nothing open: nothing happens
}

TEST_F(Controller, MetersTakeSourceZeroOnlyWhileTheCardDialogIsOpen)
{
    make(nullptr);
    AudioMixerUvMeterValueCmd early(0, -1.0, -1.0, -1.0, -1.0, 2);
    controller->execCommand(&early);
    EXPECT_EQ(controller->window()->leftMeter()->levelExtent(), 0) << "no dialog open: untouched";
    controller.reset();
    int leftWhileOpen = 0, rightWhileOpen = 0;
    make([&](DeviceConfigDialogMode) {
        AudioMixerUvMeterValueCmd master(65536, -1.0, -1.0, -5.0, -6.0, 2);
        controller->execCommand(&master);
        EXPECT_EQ(controller->window()->leftMeter()->levelExtent(), 0) << "the mixed output is not the card";
        AudioMixerUvMeterValueCmd card(0, -1.0, -60.0, -5.0, -6.0, 2);
        controller->execCommand(&card);
        leftWhileOpen = controller->window()->leftMeter()->levelExtent();
        rightWhileOpen = controller->window()->rightMeter()->levelExtent();
        controller->window()->closeButton()->click();
    });
    show();
    EXPECT_GT(leftWhileOpen, rightWhileOpen) << "left from the first peak, right from the second";
}

TEST_F(Controller, PreviewDrawsOneFrameIn40MsAndConvertsOnlyWhatIsNotRgb)
{
    make([this](DeviceConfigDialogMode) {
        clock += 40.0;
        controller->AddPacket(frame(PixelRGB32, 64, 48, 4));
        EXPECT_TRUE(shownFrames.empty()) << "40 ms after the last: not drawn";
        clock += 0.1;
        controller->AddPacket(frame(PixelUYVY, 1280, 720, 2));
        clock += 40.1;
        controller->AddPacket(frame(PixelRGB24, 1280, 720, 3));
        clock += 40.1;
        controller->AddPacket(frame(PixelV210 + 100, 64, 48, 4)); // no conversion for it: dropped
        controller->AddPacket(nullptr);
        controller->window()->cancelButton()->click();
    });
    show();
    ASSERT_EQ(shownFrames.size(), 2u);
    EXPECT_EQ(shownFrames[0].w, 640) << "UYVY at least twice the preview: half size";
    EXPECT_EQ(shownFrames[0].h, 360);
    EXPECT_EQ(shownFrames[0].bits, 32);
    EXPECT_EQ(shownFrames[1].w, 1280);
    EXPECT_EQ(shownFrames[1].bits, 24);
    shownFrames.clear();
    clock += 100;
    controller->AddPacket(frame(PixelRGB32, 64, 48, 4));
    EXPECT_TRUE(shownFrames.empty()) << "closed: nothing reaches the window";
}

TEST_F(Controller, CameraPropertiesSaveStoresTheDeviceConfiguration)
{
    make([this](DeviceConfigDialogMode mode) {
        EXPECT_EQ(mode, CameraPropertiesOpen);
        CamPropertiesWindow* w = controller->propertiesWindow();
        EXPECT_GT(w->colorSpaceCombo()->count(), 0);
        w->saveButton()->click();
    }, false);
    EXPECT_TRUE(show());
    const std::string saved = s.global().getCameraConfig(DeviceRegistry::testCameraPath());
    EXPECT_FALSE(saved.empty());
    EXPECT_EQ(saved, manager->SaveDeviceConfig());

    controller.reset();
    make([this](DeviceConfigDialogMode) { controller->propertiesWindow()->cancelButton()->click(); }, false);
    s.global().setCameraConfig(DeviceRegistry::testCameraPath(), "kept");
    EXPECT_FALSE(show());
    EXPECT_EQ(s.global().getCameraConfig(DeviceRegistry::testCameraPath()), "kept");
}

// Nothing saved: the test camera (5 to 30 frames a second in steps of 5) opens at the quality's
// rate, and where it has none the window says what it gives.
TEST_F(Controller, CameraPropertiesOpenAtTheQualityRate)
{
    struct Case {
        double wanted;
        double opened;
        bool noteShown;
    };
    for (const Case& c : {Case{30, 30, false}, Case{15, 15, false}, Case{60, 30, true}}) {
        SCOPED_TRACE(c.wanted);
        double opened = 0.0;
        bool noteShown = false;
        QString note;
        controller.reset();
        make([&](DeviceConfigDialogMode) {
            CamPropertiesWindow* w = controller->propertiesWindow();
            if (MediaTypePtr t = w->selectedMediaType())
                opened = frameRateOf(*t);
            noteShown = !w->rateNote()->isHidden();
            note = w->rateNote()->text();
            w->cancelButton()->click();
        }, false, c.wanted);
        EXPECT_FALSE(show());
        EXPECT_NEAR(opened, c.opened, 0.01);
        EXPECT_EQ(noteShown, c.noteShown) << note.toStdString();
        if (c.noteShown) {
            EXPECT_TRUE(note.contains("30 fps")) << note.toStdString();
        }
    }
}

TEST_F(Controller, NothingOpensWhileOnAirOrForAnUnknownDevice)
{
    bool opened = false;
    make([&](DeviceConfigDialogMode) {
        opened = true;
        controller->window()->closeButton()->click();
    });
    state = BroadcastState::OnAir;
    EXPECT_FALSE(show());
    EXPECT_FALSE(opened);
    state = BroadcastState::Idle;
    manager = std::make_shared<CaptureManager>(); // the card is not there
    controller.reset();
    make([&](DeviceConfigDialogMode) { opened = true; });
    EXPECT_FALSE(show());
    EXPECT_FALSE(opened);
}

} // namespace
