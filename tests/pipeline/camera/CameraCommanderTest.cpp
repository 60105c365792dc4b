#include "pipeline/CameraCommander.h"

#include "capture/CaptureEnvironment.h"
#include "capture/CaptureManager.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/PictureSourceWatch.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/TestPatternFilter.h"
#include "platform/decklink/DeckLinkSimulator.h"
#include "tests/core/support/CollectingSink.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

class Camera : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& reg = DeviceRegistry::instance();
        reg.setSystemDevicesEnabled(false);
        reg.unplugAll();
        control->stalled = stalled;
        DeviceEntry e;
        e.category = CLSID_VideoInputDeviceCategory;
        e.friendlyName = "Fixture Camera";
        e.devicePath = "cam-fixture";
        auto c = control;
        e.create = [c] { return std::make_shared<TestPatternFilter>(c); };
        reg.plug(e);
        capture_env::setCommandRoot(&root);
        manager = std::make_shared<CaptureManager>();
        settings->captureDeviceId = "cam-fixture";
        settings->sourceTimeOutMs = 5000;
        settings->queueLimit = 100;
        CameraCommander::Seams parts;
        parts.captureManager = manager;
        parts.settings = settings;
        parts.cameraMode = [] { return true; };
        parts.now = [this] { return clock; };
        parts.commandRoot = &root;
        camera = std::make_unique<CameraCommander>(nullptr, "CameraCommander", parts);
        camera->connect(&sink, 1, 0);
        camera->initialize();
    }
    void TearDown() override
    {
        runPosted();
        if (camera->cameraState() != 0) {
            StopCameraPacketInMainThreadCmd stop;
            camera->execCommand(&stop);
        }
        camera.reset();
        manager.reset();
        capture_env::setCommandRoot(nullptr);
        DeviceRegistry::instance().unplugAll();
        DeviceRegistry::instance().plugTestCamera();
    }
    // The GUI thread: runs the posted commands addressed to the camera, keeps the error codes.
    void runPosted()
    {
        for (Command* c : posted.takeNew()) {
            if (auto* e = dynamic_cast<BroadcastErrorNotifyCmd*>(c))
                errors.push_back(e->code);
            else if (auto* n = dynamic_cast<NotifyCameraDropFramesCmd*>(c))
                dropNotices.push_back(n->cameraDrops);
            else
                camera->execCommand(c);
        }
    }
    // Start marker on a frame-grabber thread while this thread serves the GUI.
    void start()
    {
        std::atomic<bool> done{false};
        std::thread grabber([&] {
            CommandPacket marker;
            marker.kind = CommandPacket::Start;
            camera->OnStartCommandPacket(&marker);
            done = true;
        });
        while (!done) {
            runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        grabber.join();
        runPosted();
    }
    void tick(double dropFactor = 0.0, bool desktop = false)
    {
        auto* t = new CommandPacket();
        t->kind = CommandPacket::Tick;
        t->dropFactor = dropFactor;
        t->desktopActive = desktop;
        camera->ReceiveCommandPacket(t, 7);
        runPosted();
    }
    void deliver(int tag, int sourceId = 0)
    {
        auto* f = new VideoFrame(16, tag);
        f->sourceId = sourceId;
        f->pixelFormat = 2;
        f->width = 2;
        f->height = 2;
        f->stride = 8;
        camera->AddPacket(f);
    }

    bool stalled = true;
    std::shared_ptr<TestPatternControl> control = std::make_shared<TestPatternControl>();
    std::shared_ptr<CameraSettings> settings = std::make_shared<CameraSettings>();
    std::shared_ptr<CaptureManager> manager;
    std::unique_ptr<CameraCommander> camera;
    CollectingSink sink;
    CommandRootFake root{"Root", CommandRootFake::Routing::None}; // keeps the ids of what it executes
    PostedCommands posted; // the GUI thread's queue: runPosted serves it
    double clock = 1000.0;
    std::vector<BroadcastError> errors;
    std::vector<int> dropNotices;
};

TEST_F(Camera, StartRunsOnTheGuiThreadAndStartsTheDevice)
{
    start();
    EXPECT_EQ(camera->cameraState(), 2);
    EXPECT_TRUE(manager->IsRunning());
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(camera->records().size(), 1u);
}

TEST_F(Camera, GuiThreadThatDoesNotAnswerGivesErrorTwo)
{
    settings->sourceTimeOutMs = 30;
    camera->initialize();
    CommandPacket marker;
    marker.kind = CommandPacket::Start;
    camera->OnStartCommandPacket(&marker); // nobody serves the GUI thread
    runPosted();                           // the late start still happens
    EXPECT_EQ(errors, std::vector<BroadcastError>{BroadcastError::CameraOpen});
    EXPECT_EQ(camera->cameraState(), 2);
}

// The tree is taken down on the GUI thread: it stops the devices itself, and a camera stop
// waiting there for its answer ends then, instead of holding the frame grabber's worker for
// the whole time-out; a later start or stop does not wait either, and reports no error.
TEST_F(Camera, AWaitForTheGuiThreadEndsWhenTheTreeIsTakenDown)
{
    start();
    settings->sourceTimeOutMs = 30000; // twice the bound below: a wait that is not ended shows
    camera->initialize();
    std::atomic<bool> returned{false};
    std::thread grabber([&] {
        camera->OnStopCommandPacket(); // nobody serves the GUI thread
        returned = true;
    });
    for (int i = 0; i < 10000 && posted.count(StopCameraPacketInMainThreadCmd::kId) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(posted.count(StopCameraPacketInMainThreadCmd::kId), 1);

    EXPECT_TRUE(camera->stopThreads(false));
    EXPECT_EQ(camera->cameraState(), 0) << "the devices are stopped by the teardown itself";
    EXPECT_TRUE(camera->records().empty());
    for (int i = 0; i < 15000 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool ended = returned.load();
    if (!ended)
        runPosted(); // release the worker before failing
    grabber.join();
    EXPECT_TRUE(ended);

    CommandPacket marker;
    marker.kind = CommandPacket::Start;
    camera->OnStartCommandPacket(&marker); // a wait here would time out with an error
    camera->OnStopCommandPacket();
    runPosted();
    EXPECT_TRUE(errors.empty());
}

TEST_F(Camera, NoDeviceMeansTicksPassWithoutPictures)
{
    settings->captureDeviceId = "none";
    start();
    tick();
    EXPECT_EQ(sink.markerCount(CommandPacket::Tick), 1);
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_TRUE(camera->records().empty());
}

TEST_F(Camera, PicturesAreRefusedUntilTheFirstTickThenOnePerTick)
{
    start();
    deliver(0);
    tick();
    EXPECT_TRUE(sink.packets.empty()) << "refused before the first tick";
    deliver(1);
    deliver(2);
    tick();
    tick();
    ASSERT_EQ(sink.packets.size(), 2u);
    EXPECT_EQ(sink.packets[0]->tag, 1);
    EXPECT_EQ(sink.packets[1]->tag, 2);
    EXPECT_EQ(sink.markerCount(CommandPacket::Tick), 3);
}

// An interlaced camera's I420 picture (an MJPEG camera's) is blended plane by plane: each inner
// row of the luma and of both chroma planes takes the mean of its neighbours, the outer rows stay.
TEST_F(Camera, InterlacedI420PictureBlendsEachPlane)
{
    settings->deinterlaceOn = true;
    start();
    tick();
    constexpr int w = 8, h = 6, cw = 4, ch = 3;
    auto* f = new VideoFrame(w * h + 2 * cw * ch, 1);
    f->sourceId = 0;
    f->pixelFormat = PixelYUV12;
    f->width = w;
    f->height = h;
    f->stride = w;
    // Fields apart: even rows dark, odd rows bright, in every plane.
    for (int r = 0; r < h; ++r)
        std::memset(f->data + r * w, r % 2 ? 200 : 40, w);
    for (int r = 0; r < ch; ++r) {
        std::memset(f->data + w * h + r * cw, r % 2 ? 180 : 60, cw);
        std::memset(f->data + w * h + cw * ch + r * cw, r % 2 ? 100 : 20, cw);
    }
    camera->AddPacket(f);
    tick();
    ASSERT_EQ(sink.packets.size(), 1u);
    const VideoFrame* out = sink.of<VideoFrame>().at(0);
    ASSERT_EQ(out->length, w * h + 2 * cw * ch);
    const int luma[h] = {40, 120, 120, 120, 120, 200}, u[ch] = {60, 120, 60}, v[ch] = {20, 60, 20};
    for (int r = 0; r < h; ++r)
        EXPECT_EQ(out->data[r * w + 3], luma[r]) << "luma row " << r;
    for (int r = 0; r < ch; ++r) {
        EXPECT_EQ(out->data[w * h + r * cw + 1], u[r]) << "U row " << r;
        EXPECT_EQ(out->data[w * h + cw * ch + r * cw + 2], v[r]) << "V row " << r;
    }
}

TEST_F(Camera, DropCreditDropsOnTheThirdTick)
{
    start();
    tick();
    for (int i = 0; i < 6; ++i)
        deliver(i);
    tick(0.4);
    tick(0.4);
    EXPECT_EQ(camera->droppedFrames(), 0);
    tick(0.4);
    EXPECT_EQ(camera->droppedFrames(), 1);
    ASSERT_EQ(sink.packets.size(), 3u);
    EXPECT_EQ(sink.packets[2]->tag, 3);
}

TEST_F(Camera, DesktopActiveKeepsOnlyTheNewest)
{
    start();
    tick();
    deliver(0);
    deliver(1);
    deliver(2);
    tick(0.0, true);
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0]->tag, 2);
    EXPECT_EQ(camera->droppedFrames(), 2);
}

TEST_F(Camera, FrameNumberGapsCountMissingFrames)
{
    start();
    tick();
    for (int tag : {5, 6, 9}) {
        deliver(tag);
        tick();
    }
    EXPECT_EQ(camera->missingFrames(), 2);
    EXPECT_EQ(dropNotices, std::vector<int>{2});
}

TEST_F(Camera, UnknownSourceIdIsDroppedAndNegativeLimitActsAsDefault)
{
    settings->queueLimit = -1;
    start();
    EXPECT_EQ(camera->queueLimit(), 100);
    tick();
    deliver(1, 5);
    deliver(2, -1);
    tick();
    EXPECT_TRUE(sink.packets.empty());
}

TEST_F(Camera, QueueLimitZeroKeepsOnlyTheNewest)
{
    settings->queueLimit = 0;
    start();
    tick();
    deliver(1);
    deliver(2);
    deliver(3);
    tick();
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0]->tag, 3);
}

TEST_F(Camera, SilentDeviceIsLostThenPlaceholderThenBack)
{
    start();
    tick();
    clock += 20000; // well past the first 10 s: the limit is 500 ms
    tick();          // LOST detected here
    sink.clear();
    tick();
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.of<VideoFrame>().at(0)->placeholder, 1);
    EXPECT_EQ(sink.of<VideoFrame>().at(0)->width, 320);
    EXPECT_EQ(sink.of<VideoFrame>().at(0)->pixelFormat, 1);
    deliver(7);
    sink.clear();
    tick(); // OK line, still the placeholder in this tick
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.of<VideoFrame>().at(0)->placeholder, 1);
    sink.clear();
    tick();
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0]->tag, 7);
}

// The device's own pictures are what keeps the camera fresh for the health monitor: the
// placeholder sent in a lost camera's place is not one, and a camera that is not asked for
// pictures (not on air, or the show over) is never stale.
TEST_F(Camera, OnlyTheDevicesOwnPicturesKeepItFresh)
{
    start();
    ASSERT_EQ(camera->records().size(), 1u);
    const std::shared_ptr<CameraDeviceRecord> record = camera->records()[0];
    EXPECT_EQ(record->watch->staleMs(clock + 60000), 0.0) << "not asked yet";
    tick();
    deliver(1);
    const double delivered = clock;
    clock += 33;
    tick();
    EXPECT_EQ(record->watch->staleMs(clock), 33.0) << "delivering";
    // Silent for 20 s, asked all along: lost, and the placeholder airs in its place.
    for (int i = 0; i < 100; ++i) {
        clock += 200;
        tick();
    }
    ASSERT_EQ(sink.of<VideoFrame>().back()->placeholder, 1);
    EXPECT_EQ(record->watch->staleMs(clock), clock - delivered) << "the placeholder is no picture of the camera's";
    EXPECT_EQ(PictureSourceWatch::longestStaleOfAllMs(clock), clock - delivered) << "the monitor's view";
    deliver(2);
    EXPECT_EQ(record->watch->staleMs(clock), 0.0) << "back";
    tick();
    tick();
    ASSERT_EQ(sink.packets.back()->tag, 2);
    // Not asked for pictures (the screen airs alone): not stale, however long.
    EXPECT_EQ(record->watch->staleMs(clock + PictureSourceWatch::kUnaskedMs + 1.0), 0.0) << "not asked";
    StopCameraPacketInMainThreadCmd stop;
    camera->execCommand(&stop);
    EXPECT_EQ(record->watch->staleMs(clock), 0.0) << "stopped";
}

TEST_F(Camera, UnplugStopsTheDeviceAndPlugInStartsItAgain)
{
    start();
    ASSERT_TRUE(manager->IsRunning());
    DeviceStateEventCmd gone("cam-fixture", DeviceState::Removed);
    camera->execCommand(&gone);
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_EQ(camera->records()[0]->lostState, 1);
    EXPECT_EQ(root.ids.back(), SetFrameGrabberSync::kId);
    DeviceStateEventCmd other("cam-other", DeviceState::Arrived);
    camera->execCommand(&other);
    EXPECT_FALSE(manager->IsRunning());
    DeviceStateEventCmd back("cam-fixture", DeviceState::Arrived);
    camera->execCommand(&back);
    EXPECT_TRUE(manager->IsRunning());
    EXPECT_EQ(camera->records()[0]->lostState, 0);
}

// The device's interval is read by the health monitor, which answers the frame-count question:
// the camera leaves that question alone.
TEST_F(Camera, TheDeviceIntervalIsReadFromTheCameraNotAnsweredByIt)
{
    start();
    tick();
    EXPECT_DOUBLE_EQ(camera->frameIntervalMs(), 0.0) << "no picture yet";
    deliver(1);
    clock += 33.0;
    deliver(2);
    EXPECT_DOUBLE_EQ(camera->frameIntervalMs(), 33.0);
    EXPECT_DOUBLE_EQ(CameraCommander::longestFrameIntervalOfAllMs(), 33.0);
    GetTotalFramesCmd cmd;
    camera->execCommand(&cmd);
    EXPECT_FALSE(cmd.answered());
    EXPECT_DOUBLE_EQ(cmd.frameIntervalMs, 0.0);
}

// The log holds trace lines for the commands the camera acts on only: the tree's queue-size
// and meter traffic (many a second on air) and the volume and frame-count queries write none.
TEST_F(Camera, OnlyTheCommandsItActsOnAreTraced)
{
    LogCapture capture;
    NotifyProcessorQueueSizeCmd queue;
    camera->execCommand(&queue);
    AudioMixerUvMeterValueCmd meter;
    camera->execCommand(&meter);
    GetTotalFramesCmd frames;
    camera->execCommand(&frames);
    SetCaptureDeviceAudioVolumeCmd volume;
    camera->execCommand(&volume);
    StopSourceCmd stop;
    stop.sources = VideoSource::Camera;
    camera->execCommand(&stop);
    std::vector<std::string> traces;
    for (const std::string& line : capture.infoTexts())
        if (line.rfind("execCommand", 0) == 0)
            traces.push_back(line.substr(0, line.find(" (thread")));
    EXPECT_EQ(traces, (std::vector<std::string>{
                          "execCommand(StopSourceCmd) \"\" to \"CameraCommander\" enter",
                          "execCommand(StopSourceCmd) \"\" to \"CameraCommander\" leave",
                      }));
}

TEST_F(Camera, StopSourceCmdForTheDesktopLeavesTheCameraAlone)
{
    start();
    StopSourceCmd desktop;
    desktop.sources = VideoSource::Desktop;
    camera->execCommand(&desktop);
    EXPECT_FALSE(camera->records()[0]->paused);
    StopSourceCmd cam;
    cam.sources = VideoSource::Camera;
    camera->execCommand(&cam);
    EXPECT_TRUE(camera->records()[0]->paused);
}

TEST_F(Camera, WebcamFpsDropRaisesNothingButAsyncOnlyForCards)
{
    start();
    ChangeSourceFpsCmd fps(30.0, 28.0);
    camera->execCommand(&fps);
    DeviceAsyncDetectNotifyCmd async(3000.0);
    camera->execCommand(&async);
    runPosted();
    EXPECT_TRUE(errors.empty());
}

TEST_F(Camera, SmoothTime)
{
    EXPECT_EQ(camera->smoothTime(1000), 1000);
    EXPECT_EQ(camera->smoothTime(2000), 1050);
}

class LiveCamera : public Camera {
protected:
    LiveCamera() { stalled = false; }
};

TEST_F(LiveCamera, TestPatternFramesReachTheOutPinOnTicks)
{
    start();
    tick(); // opens the gate
    // Wait (bounded) until the device has queued pictures, then tick them out.
    for (int i = 0; i < 500 && sink.packets.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        clock += 10;
        tick();
    }
    ASSERT_GE(sink.packets.size(), 3u);
    VideoFrame* f = sink.of<VideoFrame>().at(0);
    EXPECT_EQ(f->pixelFormat, 9);
    EXPECT_EQ(f->width, 640);
    EXPECT_EQ(f->placeholder, 0);
    StopCameraPacketInMainThreadCmd stop;
    camera->execCommand(&stop);
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_TRUE(camera->records().empty());
}

} // namespace

namespace {

TEST_F(Camera, DeviceQueriesAnswerFromTheConfiguredDevice)
{
    GetSettingDeviceResolutionCmd size;
    camera->execCommand(&size);
    EXPECT_EQ(size.width, 0) << "no format chosen yet";
    manager->SelectDevice("cam-fixture");
    manager->SetRequestedFormat(320, 240, 30);
    camera->execCommand(&size);
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 240);
    GetSettingDeviceFpsCmd fps;
    camera->execCommand(&fps);
    EXPECT_EQ(fps.divisor, 333333) << "30 fps: the variant of that size at the asked rate";
    EXPECT_EQ(fps.dividend, 10000000);
}

} // namespace

#include "audio/AudioGrabberCommander.h"
#include "pipeline/DeviceQueries.h"
#include "pipeline/PipelineEnvironment.h"

namespace {

// A card with one embedded audio input, active when `audioActive`.
class SoundCard : public CaptureDevBase {
public:
    std::string GetName() override { return "Sound Card"; }
    std::vector<CaptureInputInfo> GetVideoInputs() override { return {{1, "SDI", VideoSdi}}; }
    bool ActivateVideoInput(std::int64_t) override { return true; }
    std::int64_t GetActiveVideoInput() override { return 1; }
    std::vector<CaptureInputInfo> GetAudioInputs() override { return {{7, "Embedded", AudioEmbedded}}; }
    bool ActivateAudioInput(std::int64_t) override { return true; }
    std::int64_t GetActiveAudioInput() override { return audioActive ? 7 : -1; }
    void GetVideoInputMediaTypes(std::int64_t, std::vector<MediaTypePtr>& out) override { out.clear(); }
    bool SetMediaType(MediaTypePtr) override { return false; }
    MediaTypePtr GetCurrentMediaType() override { return nullptr; }
    std::string SaveConfig() override { return {}; }
    bool LoadConfig(const char*, int) override { return true; }
    std::string GetDeviceId() override { return "card-sound"; }
    bool Start() override { return true; }
    void Stop() override {}
    bool IsStarted() override { return false; }
    bool audioActive = true;
};

// The camera source as the root that the device queries reach, as in the studio.
class CameraAtRoot : public Camera {
protected:
    void SetUp() override
    {
        Camera::SetUp();
        saved = pipelineEnvironment();
        PipelineEnvironment env = saved;
        env.root = camera.get();
        env.captureManager = manager;
        setPipelineEnvironment(env);
    }
    void TearDown() override
    {
        setPipelineEnvironment(saved);
        Camera::TearDown();
    }
    PipelineEnvironment saved;
};

TEST_F(CameraAtRoot, DescriptorAndSoundOfTheConfiguredDevice)
{
    CaptureDeviceInfo info;
    querySettingDeviceInfo(info);
    EXPECT_EQ(info.name, "Fixture Camera");
    EXPECT_EQ(info.deviceId, "cam-fixture");
    EXPECT_FALSE(info.cardFlag);
    CaptureDeviceInfo again;
    EXPECT_FALSE(querySettingDeviceAudioPresent(again)) << "the test pattern has no sound";
    EXPECT_EQ(again.deviceId, "cam-fixture");
    std::string name, path;
    EXPECT_FALSE(queryCaptureDeviceSound(name, path));
    EXPECT_EQ(path, "cam-fixture") << "the path is given even without sound, to pair the microphone";

    auto card = std::make_shared<SoundCard>();
    manager->cardDevices().add(card);
    settings->captureDeviceId = "card-sound";
    EXPECT_TRUE(queryCaptureDeviceSound(name, path));
    EXPECT_EQ(name, "Sound Card");
    EXPECT_EQ(path, "card-sound");
    card->audioActive = false;
    EXPECT_FALSE(queryCaptureDeviceSound(name, path));

    CaptureDeviceInfoList all;
    enumerateCaptureDevices(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].deviceId, "card-sound");
    EXPECT_EQ(all[1].deviceId, "cam-fixture");
}

TEST_F(CameraAtRoot, TheGrabberListsTheCameraSoundThroughTheQueries)
{
    auto card = std::make_shared<SoundCard>();
    manager->cardDevices().add(card);
    settings->captureDeviceId = "card-sound";
    AudioGrabberCommander grabber(nullptr);
    grabber.setDeviceLister([](std::vector<AudioDeviceEntry>& out) {
        out = {{"Microphone", AudioDeviceEntry::TypeInput, "mic-1", "mic-path"}};
    });
    grabber.setCaptureDeviceQuery(&queryCaptureDeviceSound);
    grabber.loadSourceList();
    ASSERT_EQ(grabber.allDevices().size(), 2u);
    EXPECT_EQ(grabber.allDevices()[1].name, "Sound Card Audio");
    EXPECT_EQ(grabber.allDevices()[1].id, "102");
    EXPECT_EQ(grabber.allDevices()[1].path, "card-sound");

    settings->captureDeviceId = "cam-fixture";
    grabber.loadSourceList();
    EXPECT_EQ(grabber.allDevices().size(), 1u) << "a camera without sound adds no entry";
}

TEST(DeviceQueriesUnanswered, PresetsComeBack)
{
    PipelineEnvironment saved = pipelineEnvironment();
    PipelineEnvironment env = saved;
    env.root = nullptr;
    env.captureManager = nullptr;
    setPipelineEnvironment(env);
    CaptureDeviceInfo info;
    info.name = "stale";
    querySettingDeviceInfo(info);
    EXPECT_TRUE(info.name.empty());
    std::string name = "stale", path = "stale";
    EXPECT_FALSE(queryCaptureDeviceSound(name, path));
    EXPECT_TRUE(path.empty());
    CaptureDeviceInfoList all(3);
    enumerateCaptureDevices(all);
    EXPECT_TRUE(all.empty());
    setPipelineEnvironment(saved);
}

} // namespace

namespace {

// A DeckLink board (simulated, frames on the test's call) as the camera.
class DeckLinkCamera : public Camera {
protected:
    void SetUp() override
    {
        decklink_sim::reset();
        decklink_sim::setManualClock(true);
        decklink_sim::BoardSpec plan;
        plan.modelName = "DeckLink Studio Sim";
        board = decklink_sim::plugBoard(plan);
        Camera::SetUp();
        settings->captureDeviceId = "DeckLinkSDK://DeckLink Studio Sim [0]";
    }
    void TearDown() override
    {
        Camera::TearDown();
        decklink_sim::reset();
    }
    std::shared_ptr<decklink_sim::Board> board;
};

TEST_F(DeckLinkCamera, PulledOutWhileCapturingGivesThePlaceholderThenPicturesAgain)
{
    start();
    ASSERT_TRUE(manager->IsRunning());
    ASSERT_TRUE(board->streaming());
    tick(); // opens the gate
    ASSERT_TRUE(board->deliver(1));
    sink.clear();
    tick();
    ASSERT_EQ(sink.of<VideoFrame>().size(), 1u);
    EXPECT_EQ(sink.of<VideoFrame>()[0]->placeholder, 0);
    EXPECT_EQ(sink.of<VideoFrame>()[0]->width, 720);
    EXPECT_EQ(sink.of<VideoFrame>()[0]->pixelFormat, PixelUYVY);

    decklink_sim::unplug(board);
    runPosted();
    EXPECT_FALSE(manager->IsRunning()) << "the removal notice stops the device";
    EXPECT_EQ(camera->records()[0]->lostState, 1);
    EXPECT_EQ(root.ids.back(), SetFrameGrabberSync::kId);
    sink.clear();
    tick();
    ASSERT_EQ(sink.of<VideoFrame>().size(), 1u);
    EXPECT_EQ(sink.of<VideoFrame>()[0]->placeholder, 1);

    decklink_sim::replug(board);
    runPosted();
    EXPECT_TRUE(manager->IsRunning()) << "the arrival notice starts the board again";
    EXPECT_TRUE(board->streaming());
    EXPECT_EQ(camera->records()[0]->lostState, 0);
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(board->deliver(1));
    sink.clear();
    tick();
    ASSERT_EQ(sink.of<VideoFrame>().size(), 1u);
    EXPECT_EQ(sink.of<VideoFrame>()[0]->placeholder, 0);
}

} // namespace
