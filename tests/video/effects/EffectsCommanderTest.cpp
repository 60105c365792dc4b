#include "video/effects/EffectsCommander.h"

#include "os/Clock.h"
#include "os/SystemHelpers.h"
#include "video/effects/GlEffectAnimation.h"

#include "tests/video/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using M = BroadcastingMode;

class EffectsStage : public ::testing::Test {
protected:
    EffectsStage() { clock.reset(0.0); }
    ~EffectsStage() override { os::setModernPlatformApis(true); }

    void make(int width = 64, int height = 36, bool withSettings = true)
    {
        settings = std::make_unique<EffectsSettings>(width, height);
        EffectsCommander::Seams parts;
        if (withSettings)
            parts.settings = [this] { return &settings->root; };
        stage = std::make_unique<EffectsCommander>(&root, "EffectsCommander", std::move(parts));
        stage->setClock(&clock);
        stage->connect(&sink, 0, 0);
    }
    void start() { stage->deliverCommandPacket(startMarker(), 1); }
    void stop() { stage->deliverCommandPacket(stopMarker(), 1); }
    void mode(BroadcastingMode m)
    {
        BroadcastingModeCmd c(m);
        stage->execCommand(&c);
    }
    void send(Packet* p) { stage->ReceivePacket(p, 1); }
    // A start makes no renderer; the first tick of a mix needs one.
    void startAMix()
    {
        start();
        EXPECT_FALSE(stage->hasRenderer());
        EXPECT_EQ(script.renderersAlive, 0);
        mode(M::Mix2d);
        send(syncPacket(0, 0.0));
    }
    std::vector<std::string> initializedSince()
    {
        std::vector<std::string> initialized;
        for (const std::string& call : takeCalls())
            if (call.rfind("initialize", 0) == 0)
                initialized.push_back(call);
        return initialized;
    }
    // The calls of the renderer and scene since the last look.
    std::vector<std::string> takeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(script.calls);
        return calls;
    }
    std::vector<VideoFrame*> composed()
    {
        std::vector<VideoFrame*> out;
        for (const auto& p : sink.packets)
            if (p->type == Packet::Video && static_cast<VideoFrame*>(p.get())->sourceKind == 0)
                out.push_back(static_cast<VideoFrame*>(p.get()));
        return out;
    }

    Clock clock;
    RenderScript script;
    PostedCommands posts;
    SourceCommandRoot root;
    CollectingSink sink;
    std::unique_ptr<EffectsSettings> settings;
    std::unique_ptr<EffectsCommander> stage;
};

// ---- modes and pass-through ---------------------------------------------------------------

TEST_F(EffectsStage, CameraOnlyAtRestPassesCameraPicturesThroughUnchanged)
{
    make();
    start();
    mode(M::Camera);
    EXPECT_EQ(root.executed, (std::vector<std::string>{"start 1"}));

    VideoFrame* device = picture(VideoFrame::SourceCaptureDevice, 0, 10.0);
    VideoFrame* other = picture(4, 0, 11.0);
    send(device);
    send(other);
    ASSERT_EQ(sink.packets.size(), 2u);
    EXPECT_EQ(sink.packets[0].get(), device);
    EXPECT_EQ(sink.packets[1].get(), other);

    // The first tick ends the start's transition: the capture source goes, the camera stays;
    // the tick itself is not composed.
    send(syncPacket(0, 12.0));
    EXPECT_EQ(root.executed, (std::vector<std::string>{"start 1", "stop 2", "start 1"}));
    EXPECT_FALSE(stage->sourcesStarted());
    VideoFrame* later = picture(VideoFrame::SourceCaptureDevice, 0, 13.0);
    send(later);
    ASSERT_EQ(sink.packets.size(), 3u);
    EXPECT_EQ(sink.packets[2].get(), later);
}

TEST_F(EffectsStage, CaptureOnlyPassesCapturePicturesAndCamerasWait)
{
    make();
    start();
    mode(M::Screen);
    EXPECT_EQ(root.executed, (std::vector<std::string>{"start 2"}));

    VideoFrame* desktop = picture(VideoFrame::SourceDesktop, 31, 10.0);
    VideoFrame* game = picture(VideoFrame::SourceGame, 31, 11.0);
    send(desktop);
    send(game);
    send(picture(VideoFrame::SourceCaptureDevice, 0, 12.0));
    send(picture(VideoFrame::SourceCaptureDevice, 1, 12.0));
    send(picture(VideoFrame::SourceCaptureDevice, 7, 12.0)); // no camera surface of its own
    send(picture(0, 0, 12.0));                              // no source at all: dropped

    ASSERT_EQ(sink.packets.size(), 2u);
    EXPECT_EQ(sink.packets[0].get(), desktop);
    EXPECT_EQ(sink.packets[1].get(), game);
    EXPECT_EQ(stage->queueSize(0), 1u);
    EXPECT_EQ(stage->queueSize(1), 1u);
    EXPECT_EQ(stage->queueSize(2), 1u);
    EXPECT_EQ(stage->queueSize(3), 0u);
}

struct FirstModeCase {
    M mode;
    const char* command;
    bool sourcesStarted;
};
class FirstMode : public EffectsStage, public ::testing::WithParamInterface<FirstModeCase> {};

TEST_P(FirstMode, StartsTheSourcesItShows)
{
    const FirstModeCase& c = GetParam();
    make();
    start();
    mode(c.mode);
    EXPECT_EQ(root.executed, (std::vector<std::string>{c.command}));
    EXPECT_EQ(stage->sourcesStarted(), c.sourcesStarted);
    EXPECT_EQ(stage->mode(), c.mode);
    // A second pick before any packet only waits for the next tick.
    mode(c.mode == M::Mix2d ? M::Mix3d : M::Mix2d);
    EXPECT_EQ(root.executed.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, FirstMode,
                         ::testing::Values(FirstModeCase{M::Screen, "start 2", false}, FirstModeCase{M::Camera, "start 1", false},
                                           FirstModeCase{M::Mix2d, "start 3", true}, FirstModeCase{M::Mix3d, "start 3", true},
                                           // A number without a mode (and a layout) starts both, as a mix does.
                                           FirstModeCase{static_cast<M>(3), "start 3", true}));

TEST_F(EffectsStage, ModeThatOvertakesTheStartMarkerIsAppliedAtTheStart)
{
    make();
    mode(M::Camera);
    EXPECT_TRUE(root.executed.empty());
    start();
    EXPECT_EQ(root.executed, (std::vector<std::string>{"start 1"}));
    VideoFrame* device = picture(VideoFrame::SourceCaptureDevice, 0, 10.0);
    send(device);
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0].get(), device);
}

TEST_F(EffectsStage, ChangeToTwoDuringABroadcastStartsBothSourcesAndComposes)
{
    InstalledRenderers installed(script, {3});
    make();
    start();
    mode(M::Screen);
    send(syncPacket(0, 0.0));
    EXPECT_EQ(root.executed, (std::vector<std::string>{"start 2", "start 2", "stop 1"}));

    mode(M::Mix2d);
    EXPECT_EQ(root.executed.size(), 3u); // the change waits for the next tick
    send(syncPacket(1, 33.0));
    EXPECT_EQ(root.executed.back(), "start 3");
    EXPECT_TRUE(stage->sourcesStarted());
    ASSERT_NE(stage->animation(), nullptr);
    EXPECT_LT(stage->animation()->progress(), 1.0f);

    // Each queue's first picture is used even though it is newer than the tick.
    send(picture(VideoFrame::SourceDesktop, 31, 40.0, 1));
    send(picture(VideoFrame::SourceCaptureDevice, 0, 41.0, 2));
    takeCalls();
    send(syncPacket(2, 66.0));
    const std::vector<std::string> calls = takeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "frame 0 1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "frame 1 2"), calls.end());

    const auto out = composed();
    ASSERT_EQ(out.size(), 1u);
    const VideoFrame& f = *out[0];
    EXPECT_EQ(f.tag, 1);
    EXPECT_DOUBLE_EQ(f.timeStamp, 33.0);
    EXPECT_EQ(f.pixelFormat, PixelRGB32);
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(f.height, 36);
    EXPECT_EQ(f.stride, 64 * 4);
    EXPECT_EQ(f.length, 64 * 36 * 4);
    EXPECT_EQ(f.bottomUp, 1);
    EXPECT_EQ(f.aspect, VideoFrame::Aspect16x9);
    EXPECT_EQ(f.data[0], 0x5a); // read back from the renderer
}

struct ModeChangeCase {
    M from, to;
    int cameraStart;   // camera preset the move starts from
    int cameraTarget;  // camera preset it ends on
    int captureTarget; // capture preset it ends on
};
class ModeChange : public EffectsStage, public ::testing::WithParamInterface<ModeChangeCase> {};

TEST_P(ModeChange, MovesTheSurfacesBetweenTheLayoutsOfBothModes)
{
    const ModeChangeCase& c = GetParam();
    make();
    start();
    mode(c.from);
    send(syncPacket(0, 0.0));
    mode(c.to);
    send(syncPacket(1, 0.0)); // no time passes: the move has not begun
    ASSERT_NE(stage->animation(), nullptr);
    const GlEffectAnimation& a = *stage->animation();
    EXPECT_EQ(a.mode(), c.to);
    EXPECT_EQ(a.progress(), 0.0f);

    GlEffectAnimation expected;
    expected.setCameraPreset(c.cameraStart, false);
    expected.setCameraPreset(c.cameraTarget, true);
    expected.setCapturePreset(c.captureTarget, true);
    EXPECT_EQ(a.currentState(1), expected.currentState(1));
    EXPECT_EQ(a.targetState(1), expected.targetState(1));
    EXPECT_EQ(a.targetState(0), expected.targetState(0));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ModeChange,
                         ::testing::Values(
                             // from capture only the camera flies in from below into the 2D mix
                             ModeChangeCase{M::Screen, M::Mix2d, 2, 3, 0}, ModeChangeCase{M::Screen, M::Mix3d, 0, 1, 1},
                             ModeChangeCase{M::Screen, M::Camera, 0, 4, 2},
                             // back to capture only from the 2D mix the camera leaves downwards
                             ModeChangeCase{M::Mix2d, M::Screen, 3, 2, 0}, ModeChangeCase{M::Camera, M::Screen, 4, 0, 0},
                             ModeChangeCase{M::Mix3d, M::Mix2d, 1, 3, 0}, ModeChangeCase{M::Mix2d, M::Mix3d, 3, 1, 1}));

// A camera's 4:2:0 picture is drawn in the mix as its RGB32 form: converted straight into the
// surface's picture where the scene offers it (true), else handed over whole.
class PlanarPicture : public EffectsStage, public ::testing::WithParamInterface<bool> {};

TEST_P(PlanarPicture, ReachesItsSurfaceAsRgb)
{
    const bool inPlace = GetParam();
    script.mapFrames = inPlace;
    InstalledRenderers installed(script, {3});
    make();
    start();
    mode(M::Mix2d);
    send(syncPacket(0, 0.0));
    auto* camera = new VideoFrame(VideoFrame::i420Bytes(4, 2), 0);
    camera->timeStamp = 41.0;
    camera->sourceKind = VideoFrame::SourceCaptureDevice;
    camera->width = 4;
    camera->height = 2;
    camera->stride = 4;
    camera->pixelFormat = PixelYUV12;
    std::fill(camera->data, camera->data + 8, uint8_t{235}); // white
    std::fill(camera->data + 8, camera->data + camera->length, uint8_t{128});
    send(picture(VideoFrame::SourceDesktop, 31, 40.0, 1));
    send(camera);
    takeCalls();
    send(syncPacket(1, 66.0));
    const std::vector<std::string> calls = takeCalls();
    const std::vector<std::string> upload = inPlace ? std::vector<std::string>{"map frame 1 4x2", "commit frame 1 255"}
                                                    : std::vector<std::string>{"frame 1 255"};
    EXPECT_NE(std::search(calls.begin(), calls.end(), upload.begin(), upload.end()), calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "frame 1 255"), inPlace ? 0 : 1);
    EXPECT_EQ(composed().size(), 1u);
    // The whole picture written in place: white at each of its 8 pixels.
    if (inPlace) {
        ASSERT_EQ(script.mapped.size(), 4u * 2 * 4);
        for (std::size_t pixel = 0; pixel < 8; ++pixel)
            EXPECT_EQ(std::vector<uint8_t>(script.mapped.begin() + pixel * 4, script.mapped.begin() + pixel * 4 + 3),
                      std::vector<uint8_t>(3, 255)) << "pixel " << pixel;
    }
}

INSTANTIATE_TEST_SUITE_P(Upload, PlanarPicture, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WrittenInPlace" : "HandedOver"; });

TEST_F(EffectsStage, TickUsesTheNewestPictureTakenStrictlyBeforeIt)
{
    InstalledRenderers installed(script, {3});
    make();
    start();
    mode(M::Mix2d);
    send(picture(VideoFrame::SourceDesktop, 31, 0.0, 1));
    send(picture(VideoFrame::SourceCaptureDevice, 0, 0.0, 2));
    send(syncPacket(0, 5.0));
    ASSERT_EQ(composed().size(), 1u);

    send(picture(VideoFrame::SourceDesktop, 31, 10.0, 3));
    send(picture(VideoFrame::SourceCaptureDevice, 0, 10.0, 4));
    send(picture(VideoFrame::SourceDesktop, 31, 20.0, 5));
    send(picture(VideoFrame::SourceCaptureDevice, 0, 20.0, 6));
    takeCalls();
    // Pictures exactly as old as the tick are not used: the scene is drawn as it was.
    send(syncPacket(1, 10.0));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"begin", "draw", "end", "get buffer"}));
    EXPECT_EQ(stage->queueSize(0), 2u);

    // The pictures of 10 ms are passed over for those of 20 ms.
    send(syncPacket(2, 25.0));
    EXPECT_EQ(takeCalls(),
              (std::vector<std::string>{"frame 0 5", "frame 1 6", "begin", "draw", "end", "get buffer"}));
    EXPECT_EQ(stage->queueSize(0), 0u);
    EXPECT_EQ(stage->queueSize(1), 0u);
    const auto out = composed();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2]->tag, 2);
}

TEST_F(EffectsStage, FirstComposedFrameIsGuardedByItsCrashFlagOnDisk)
{
    InstalledRenderers installed(script, {3});
    make();
    start();
    mode(M::Mix2d);
    std::vector<bool> flagDuringDraw;
    script.onBeginScene = [&] {
        flagDuringDraw.push_back(settings->global().getOpenglCrashFail());
        flagDuringDraw.push_back(settings->saved()->getOpenglCrashFail());
    };
    for (int tick = 0; tick < 2; ++tick) {
        send(picture(VideoFrame::SourceDesktop, 31, tick * 10.0));
        send(picture(VideoFrame::SourceCaptureDevice, 0, tick * 10.0));
        send(syncPacket(tick, tick * 10.0 + 5.0));
    }
    // Set and saved around the first frame only.
    EXPECT_EQ(flagDuringDraw, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(settings->saved()->getOpenglCrashFail());
}

TEST_F(EffectsStage, ReadBackWithoutPictureCostsThatFrameOnly)
{
    InstalledRenderers installed(script, {3});
    script.getBufferResult = false;
    make();
    start();
    mode(M::Mix2d);
    send(picture(VideoFrame::SourceDesktop, 31, 0.0));
    send(picture(VideoFrame::SourceCaptureDevice, 0, 0.0));
    send(syncPacket(0, 5.0));
    EXPECT_TRUE(composed().empty());
    script.getBufferResult = true;
    send(picture(VideoFrame::SourceDesktop, 31, 10.0));
    send(picture(VideoFrame::SourceCaptureDevice, 0, 10.0));
    send(syncPacket(1, 15.0));
    ASSERT_EQ(composed().size(), 1u);
    EXPECT_EQ(composed()[0]->tag, 1);
}

// An asynchronous read-back delivers the picture composed at the tick before: the frame
// carries that tick's time and tag, not the current one's.
TEST_F(EffectsStage, LateReadBackIsStampedWithThePicturesOwnTick)
{
    InstalledRenderers installed(script, {3});
    script.lagging = true;
    script.getBufferResult = false; // the ring holds no picture yet
    make();
    start();
    mode(M::Mix2d);
    send(picture(VideoFrame::SourceDesktop, 31, 0.0));
    send(picture(VideoFrame::SourceCaptureDevice, 0, 0.0));
    send(syncPacket(0, 5.0));
    EXPECT_TRUE(composed().empty());
    script.getBufferResult = true;
    for (int tick = 1; tick <= 2; ++tick) {
        send(picture(VideoFrame::SourceDesktop, 31, tick * 10.0));
        send(picture(VideoFrame::SourceCaptureDevice, 0, tick * 10.0));
        send(syncPacket(tick, tick * 10.0 + 5.0));
    }
    const auto out = composed();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->tag, 0);
    EXPECT_DOUBLE_EQ(out[0]->timeStamp, 5.0);
    EXPECT_EQ(out[1]->tag, 1);
    EXPECT_DOUBLE_EQ(out[1]->timeStamp, 15.0);
}

TEST_F(EffectsStage, QueueSizeIsReportedEverySeventhTick)
{
    make();
    start();
    mode(M::Mix2d);
    for (int i = 0; i < 3; ++i)
        send(picture(VideoFrame::SourceDesktop, 31, i)); // no camera picture: nothing composed
    std::vector<int> reportedAt;
    std::vector<int> sizes;
    for (int tick = 0; tick <= 15; ++tick) {
        const std::size_t before = posts.of<NotifyEffectQueueSizeCmd>().size();
        send(syncPacket(tick, 100.0 + tick));
        const auto reports = posts.of<NotifyEffectQueueSizeCmd>();
        if (reports.size() > before) {
            reportedAt.push_back(tick);
            sizes.push_back(reports.back()->camera);
        }
    }
    EXPECT_EQ(reportedAt, (std::vector<int>{0, 7, 14}));
    EXPECT_EQ(sizes, (std::vector<int>{3, 3, 3}));
}

TEST_F(EffectsStage, TrimmedQueuesAreReportedAndLoggedAtAGrowingInterval)
{
    make(1280, 720); // 28 frames per queue
    start();
    ASSERT_EQ(stage->queueLimit(), 28);
    mode(M::Mix2d);
    auto fill = [&](int n, double time) {
        for (int i = 0; i < n; ++i)
            send(picture(VideoFrame::SourceCaptureDevice, 0, time)); // no capture picture: nothing composed
    };
    fill(40, 1.0);
    clock.setTime(500.0);
    send(syncPacket(1, 2.0));
    const int first = stage->droppedTotal();
    EXPECT_GT(first, 0);
    EXPECT_EQ(static_cast<std::size_t>(40 - first), stage->queueSize(1));
    EXPECT_DOUBLE_EQ(stage->dropLogInterval(), 1000.0); // too soon for a line
    auto drops = posts.of<NotifyEffectFrameDropCmd>();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops.back()->camera, first);

    fill(20, 3.0);
    clock.setTime(1600.0);
    const std::size_t before = stage->queueSize(1);
    send(syncPacket(2, 4.0));
    const int second = stage->droppedTotal() - first;
    EXPECT_EQ(before - static_cast<std::size_t>(second), stage->queueSize(1));
    EXPECT_DOUBLE_EQ(stage->dropLogInterval(), 3000.0);
    drops = posts.of<NotifyEffectFrameDropCmd>();
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops.back()->camera, first + second); // the running total
}

TEST_F(EffectsStage, TicksWaitingForASilentSourceStayBounded)
{
    make(640, 480); // 85 frames per queue
    start();
    mode(M::Mix2d);
    send(picture(VideoFrame::SourceDesktop, 31, 0.0)); // the camera never sends
    for (int tick = 0; tick < 400; ++tick)
        send(syncPacket(tick, 10.0 + tick));
    EXPECT_LE(stage->tickQueueSize(), 91u);
    EXPECT_EQ(stage->droppedTotal(), 0); // ticks are not pictures
    EXPECT_TRUE(posts.of<NotifyEffectFrameDropCmd>().empty());
}

TEST_F(EffectsStage, PacketsOutsideABroadcastAreDeleted)
{
    struct Watched : Packet {
        explicit Watched(bool& gone) : Packet(1, 0, "Watched", Packet::Video), gone(gone) {}
        ~Watched() override { gone = true; }
        bool& gone;
    };
    make();
    bool before = false;
    send(new Watched(before));
    EXPECT_TRUE(before);
    start();
    mode(M::Camera);
    stop();
    bool after = false;
    send(new Watched(after));
    EXPECT_TRUE(after);
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_EQ(stage->requestedMode(), EffectsCommander::kNoMode);
}

TEST_F(EffectsStage, MarkersLeaveOnTheOutputOfThePictures)
{
    make();
    start();
    stop();
    EXPECT_EQ(sink.markers, (std::vector<int>{CommandPacket::Start, CommandPacket::Stop}));
}

TEST_F(EffectsStage, StartAndStopPostTheirProgressTexts)
{
    make();
    start();
    stop();
    const auto starting = posts.of<ShowStartingProgressCmd>();
    const auto stopping = posts.of<ShowStoppingProgressCmd>();
    ASSERT_EQ(starting.size(), 1u);
    ASSERT_EQ(stopping.size(), 1u);
    EXPECT_EQ(starting[0]->text.toStdString(), "Starting 3D Effect");
    EXPECT_EQ(stopping[0]->text.toStdString(), "Stopping 3D Effect");
}

TEST_F(EffectsStage, CommandedSizeTakesEffectAtTheNextStart)
{
    make(64, 36, false);
    ApplyVideoSettingsCmd apply;
    apply.width = 640;
    apply.height = 480;
    stage->execCommand(&apply);
    start();
    EXPECT_EQ(stage->queueLimit(), 85);
    apply.width = 1920;
    apply.height = 1080;
    stage->execCommand(&apply);
    EXPECT_EQ(stage->queueLimit(), 85); // the running broadcast keeps its size
    stop();
    start();
    EXPECT_EQ(stage->queueLimit(), 12);
}

// ---- renderer choice ----------------------------------------------------------------------

struct CandidateCase {
    int preferred;
    bool dx10Crash, glCrash, windows6;
    std::vector<int> expected;
};
class Candidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(Candidates, FollowThePreferenceAndLeaveCrashedBackEndsOut)
{
    const CandidateCase& c = GetParam();
    EXPECT_EQ(EffectsCommander::rendererCandidates(c.preferred, c.dx10Crash, c.glCrash, c.windows6), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Candidates,
    ::testing::Values(CandidateCase{4, false, false, true, {4, 3, 2, 1}}, CandidateCase{2, false, false, true, {2, 4, 3, 1}},
                      CandidateCase{1, false, false, true, {1, 4, 3, 2}}, CandidateCase{4, true, false, true, {0, 3, 2, 1}},
                      CandidateCase{4, false, false, false, {0, 3, 2, 1}}, CandidateCase{3, false, true, true, {0, 4, 2, 1}},
                      CandidateCase{3, false, false, false, {3, 2, 1}}, CandidateCase{7, false, false, true, {0, 4, 3, 2, 1}}));

struct ChoiceCase {
    const char* name;
    int preferred;
    bool dx10Crash;
    bool windows6;
    std::set<int> failing, throwing;
    int maxTexture;
    std::vector<std::string> initialized;
    int writtenCode;
    bool renderer;
};
class RendererChoice : public EffectsStage, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(RendererChoice, TakesTheFirstBackEndThatStarts)
{
    const ChoiceCase& c = GetParam();
    InstalledRenderers installed(script, {1, 2, 3, 4});
    script.failing = c.failing;
    script.throwing = c.throwing;
    script.maxTexture = c.maxTexture;
    os::setModernPlatformApis(c.windows6);
    make();
    settings->global().setEffectRenderMothod(c.preferred);
    settings->global().setDirectx10RenderCrashFail(c.dx10Crash);
    startAMix();

    EXPECT_EQ(initializedSince(), c.initialized);
    EXPECT_EQ(stage->hasRenderer(), c.renderer);
    EXPECT_EQ(static_cast<int>(settings->global().getEffectRenderMothod()), c.writtenCode);
    EXPECT_EQ(script.renderersAlive, c.renderer ? 1 : 0);
    // The guards are down again on disk; a flag left by a crash stays.
    EXPECT_EQ(static_cast<bool>(settings->saved()->getDirectx10RenderCrashFail()), c.dx10Crash);
    EXPECT_FALSE(settings->saved()->getOpenglCrashFail());
    // One choice per need: a failed one is not tried again at the next tick.
    send(syncPacket(1, 33.0));
    EXPECT_TRUE(initializedSince().empty());
    stop();
    EXPECT_EQ(script.renderersAlive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RendererChoice,
    ::testing::Values(
        ChoiceCase{"Preferred", 4, false, true, {}, {}, 8192, {"initialize 4"}, 4, true},
        ChoiceCase{"Dx10Fails", 4, false, true, {4}, {}, 8192, {"initialize 4", "initialize 3"}, 3, true},
        ChoiceCase{"Dx10Throws", 4, false, true, {}, {4}, 8192, {"initialize 4", "initialize 3"}, 3, true},
        ChoiceCase{"Dx10Crashed", 4, true, true, {}, {}, 8192, {"initialize 3"}, 3, true},
        // The renderer order does not read the platform switch: a pick of Direct3D 10 holds.
        ChoiceCase{"WithoutModernSound", 4, false, false, {}, {}, 8192, {"initialize 4"}, 4, true},
        // Direct3D 10 is tried only when it is the pick.
        ChoiceCase{"OpenGlFirst", 3, false, true, {}, {}, 8192, {"initialize 3"}, 3, true},
        ChoiceCase{"OpenGlFails", 3, false, true, {3}, {}, 8192, {"initialize 3", "initialize 2"}, 2, true},
        ChoiceCase{"SoftwareFails", 2, false, true, {2}, {}, 8192, {"initialize 2", "initialize 3"}, 3, true},
        ChoiceCase{"SoftwareFirst", 2, false, true, {}, {}, 8192, {"initialize 2"}, 2, true},
        ChoiceCase{"AllFail", 4, false, true, {1, 2, 3, 4}, {}, 8192,
                   {"initialize 4", "initialize 3", "initialize 2", "initialize 1"}, 4, false},
        // Too small for the output: dropped, and no other back end is tried.
        ChoiceCase{"TooSmall", 4, false, true, {}, {}, 32, {"initialize 4"}, 4, false}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// A user who never picked a renderer gets OpenGL, then the software renderer, never the
// simulated Direct3D 10 that draws on the processor.
TEST_F(EffectsStage, WithoutAPickTheSimulatedDirect3D10IsNeverTried)
{
    InstalledRenderers installed(script, {1, 2, 3, 4});
    script.failing = {3};
    make();
    startAMix();
    EXPECT_EQ(initializedSince(), (std::vector<std::string>{"initialize 3", "initialize 2"}));
    EXPECT_EQ(static_cast<int>(settings->global().getEffectRenderMothod()), 2);
}

struct BackgroundCase {
    const char* name;
    bool loader;
    int width, height;
    std::vector<std::string> uploads;
};
class Background : public EffectsStage, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(Background, ConfiguredPictureIsGivenToTheRenderer)
{
    const BackgroundCase& c = GetParam();
    InstalledRenderers installed(script, {3});
    std::vector<std::string> asked;
    if (c.loader)
        effects_render::installImageLoader([&](const std::string& path, std::vector<uint32_t>& pixels, int& w, int& h) {
            asked.push_back(path);
            w = c.width;
            h = c.height;
            pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xff102030u);
            return true;
        });
    script.maxTexture = 256;
    make();
    settings->global().setEffectBackgroundImagePath("/pictures/studio floor.png");
    startAMix();
    effects_render::installImageLoader(nullptr);
    std::vector<std::string> uploads;
    for (const std::string& call : takeCalls())
        if (call.rfind("texture", 0) == 0 || call.rfind("image", 0) == 0)
            uploads.push_back(call);
    EXPECT_EQ(uploads, c.uploads);
    if (c.loader) {
        EXPECT_EQ(asked, (std::vector<std::string>{"/pictures/studio floor.png"}));
    }
    EXPECT_TRUE(stage->hasRenderer()); // a missing background never costs the renderer
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Background,
    ::testing::Values(BackgroundCase{"Loaded", true, 3, 2, {"texture 3x2x32", "image 48"}},
                      BackgroundCase{"NoLoader", false, 0, 0, {}},
                      BackgroundCase{"LargerThanTextures", true, 257, 2, {}}),
    [](const ::testing::TestParamInfo<BackgroundCase>& info) { return std::string(info.param.name); });

TEST_F(EffectsStage, EndingMidBroadcastShutsTheRendererDown)
{
    InstalledRenderers installed(script, {3});
    make();
    start();
    mode(M::Mix2d);
    send(picture(VideoFrame::SourceDesktop, 31, 0.0));
    send(syncPacket(0, 5.0)); // waits for a camera picture
    ASSERT_EQ(script.renderersAlive, 1);
    takeCalls();
    stage.reset();
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"shutdown"}));
    EXPECT_EQ(script.renderersAlive, 0);
}

// A camera-only show passes its pictures through and makes no renderer; a mix switched on makes
// one at its first tick and airs its pictures in tick order with their times; back at the camera
// alone the renderer goes once the move has ended, and the next mix's first frame is guarded
// again.
TEST_F(EffectsStage, RendererLivesOnlyWhileTheShowDraws)
{
    InstalledRenderers installed(script, {3});
    make();
    start();
    mode(M::Camera);
    int tick = 0;
    auto at = [](int t) { return t * 100.0; };
    // One tick: the cameras' pictures and the capture's taken just before it, then the tick.
    auto step = [&] {
        send(picture(VideoFrame::SourceDesktop, 31, at(tick) - 10.0, 1));
        send(picture(VideoFrame::SourceCaptureDevice, 0, at(tick) - 10.0, 2));
        send(syncPacket(tick, at(tick)));
        ++tick;
    };
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_FALSE(stage->hasRenderer());
    EXPECT_EQ(script.renderersAlive, 0);
    EXPECT_TRUE(initializedSince().empty());
    EXPECT_TRUE(composed().empty());
    const std::size_t passedThrough = sink.packets.size();
    EXPECT_GE(passedThrough, 5u);

    std::vector<std::vector<bool>> guardOnDisk(1);
    script.onBeginScene = [&] { guardOnDisk.back().push_back(settings->saved()->getOpenglCrashFail()); };
    mode(M::Mix2d);
    const int mixFrom = tick;
    step();
    EXPECT_TRUE(stage->hasRenderer());
    EXPECT_EQ(initializedSince(), (std::vector<std::string>{"initialize 3"}));
    // The move takes one second of ticks; then the mix goes on at rest.
    for (int i = 0; i < 15; ++i)
        step();
    EXPECT_EQ(stage->mode(), M::Mix2d);
    EXPECT_GE(stage->animation()->progress(), 1.0f);
    const auto mixed = composed();
    ASSERT_GE(mixed.size(), 14u);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        EXPECT_EQ(mixed[i]->tag, mixFrom + static_cast<int>(i)) << i;
        EXPECT_DOUBLE_EQ(mixed[i]->timeStamp, at(mixFrom + static_cast<int>(i))) << i;
    }
    EXPECT_EQ(script.renderersAlive, 1);

    mode(M::Camera);
    for (int i = 0; i < 15 && stage->hasRenderer(); ++i)
        step();
    EXPECT_FALSE(stage->hasRenderer());
    EXPECT_EQ(script.renderersAlive, 0);
    const std::vector<std::string> calls = takeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "shutdown"), calls.end());
    // The camera's pictures pass through again, nothing is drawn.
    const std::size_t before = sink.packets.size();
    const std::size_t composedBefore = composed().size();
    step();
    step();
    EXPECT_EQ(composed().size(), composedBefore);
    EXPECT_EQ(sink.packets.size(), before + 2);
    EXPECT_TRUE(takeCalls().empty());

    guardOnDisk.emplace_back();
    mode(M::Mix3d);
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_TRUE(stage->hasRenderer());
    EXPECT_EQ(initializedSince(), (std::vector<std::string>{"initialize 3"}));
    ASSERT_GE(guardOnDisk[0].size(), 2u);
    ASSERT_GE(guardOnDisk[1].size(), 2u);
    for (const auto& renderer : guardOnDisk) {
        EXPECT_TRUE(renderer[0]); // each renderer's first frame is drawn under its flag
        EXPECT_FALSE(renderer[1]);
    }
    stop();
    EXPECT_EQ(script.renderersAlive, 0);
}

TEST_F(EffectsStage, WithoutAnyBackEndNothingIsComposedButQueuesDrain)
{
    make();
    start();
    mode(M::Mix2d);
    send(picture(VideoFrame::SourceDesktop, 31, 0.0));
    send(picture(VideoFrame::SourceCaptureDevice, 0, 0.0));
    send(syncPacket(0, 5.0));
    EXPECT_FALSE(stage->hasRenderer());
    EXPECT_EQ(static_cast<int>(settings->global().getEffectRenderMothod()), 3);
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_EQ(stage->queueSize(0), 0u);
    EXPECT_EQ(stage->queueSize(1), 0u);
    EXPECT_EQ(stage->tickQueueSize(), 0u);
}

struct LimitCase {
    int width, height, frames;
};
class QueueLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(QueueLimit, FollowsTheMemoryBudget)
{
    const LimitCase& c = GetParam();
    EXPECT_EQ(EffectsCommander::queueLimitFor(c.width, c.height), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Sizes, QueueLimit,
                         ::testing::Values(LimitCase{1280, 720, 28}, LimitCase{640, 480, 85}, LimitCase{1920, 1080, 12},
                                           LimitCase{320, 240, 150}, LimitCase{7680, 4320, 10}, LimitCase{0, 0, 150}));

} // namespace
