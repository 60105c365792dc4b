// A DeckLink board as the studio's camera source: pictures on the ticks, the "Lost Signal"
// placeholder once the board is pulled out while capturing, and pictures again when it is
// plugged back in.
#include "pipeline/CameraCommander.h"

#include "capture/CaptureEnvironment.h"
#include "capture/CaptureManager.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "platform/decklink/DeckLinkSimulator.h"
#include "tests/core/support/CollectingSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class Root : public CommandTarget {
public:
    Root() : CommandTarget(nullptr, "Root", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void execCommand(Command* c) override { executed.push_back(c->id()); }
    std::vector<int> executed;
};

const char kId[] = "DeckLinkSDK://DeckLink Studio Sim [0]";

class DeckLinkCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        decklink_sim::reset();
        decklink_sim::setManualClock(true);
        decklink_sim::BoardSpec spec;
        spec.modelName = "DeckLink Studio Sim";
        board = decklink_sim::plugBoard(spec);
        CommandTarget::setPoster([this](Command* command) {
            std::lock_guard<std::mutex> lock(postMutex);
            posted.push_back(command);
        });
        capture_env::setCommandRoot(&root);
        capture_env::setTimeSource([this] { return clock; });
        manager = std::make_shared<CaptureManager>();
        settings->captureDeviceId = kId;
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
        CommandTarget::setPoster(nullptr);
        capture_env::setCommandRoot(nullptr);
        capture_env::setTimeSource(nullptr);
        std::lock_guard<std::mutex> lock(postMutex);
        for (Command* c : posted)
            delete c;
        posted.clear();
        decklink_sim::reset();
    }
    // The GUI thread: runs the posted commands on the camera.
    void runPosted()
    {
        std::deque<Command*> now;
        {
            std::lock_guard<std::mutex> lock(postMutex);
            now.swap(posted);
        }
        for (Command* c : now) {
            if (auto* e = dynamic_cast<BroadcastErrorNotifyCmd*>(c))
                errors.push_back(e->code);
            else
                camera->execCommand(c);
            delete c;
        }
    }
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
    void tick()
    {
        clock += 33;
        auto* t = new CommandPacket();
        t->kind = CommandPacket::Tick;
        camera->ReceiveCommandPacket(t, 7);
        runPosted();
    }

    std::shared_ptr<decklink_sim::Board> board;
    std::shared_ptr<CameraSettings> settings = std::make_shared<CameraSettings>();
    std::shared_ptr<CaptureManager> manager;
    std::unique_ptr<CameraCommander> camera;
    CollectingSink sink;
    Root root;
    double clock = 1000.0;
    std::mutex postMutex;
    std::deque<Command*> posted;
    std::vector<BroadcastError> errors;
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
    EXPECT_EQ(root.executed.back(), SetFrameGrabberSync::kId);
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
