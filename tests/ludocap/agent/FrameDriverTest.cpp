#include "AgentLogCapture.h"
#include "StudioStandIn.h"
#include "ludocap/core/AgentLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

TEST(PlacementTest, EveryCodeOfThePlacementTable)
{
    // W = 1000, H = 600; A 279×224, B 280×180, C 227×76, D 287×473.
    const struct {
        int code;
        HudPlacement at;
    } cases[] = {
        {0, {{8, 8}, {8, 8}, {8, 8}, {8, 8}}},
        {8, {{8, 8}, {8, 8}, {8, 8}, {8, 8}}},
        {1, {{489, 8}, {361, 8}, {387, 8}, {357, 8}}},
        {2, {{970, 8}, {713, 8}, {765, 8}, {705, 8}}},
        {3, {{970, 280}, {713, 98}, {765, 262}, {705, 64}}},
        {4, {{970, 525}, {713, 171}, {765, 499}, {705, 102}}},
        {5, {{489, 525}, {361, 171}, {387, 499}, {357, 102}}},
        {6, {{8, 525}, {8, 171}, {8, 499}, {8, 102}}},
        {7, {{8, 280}, {8, 98}, {8, 262}, {8, 64}}},
    };
    for (const auto& c : cases) {
        HudPlacement got;
        ASSERT_TRUE(placeForCode(c.code, 1000, 600, got)) << c.code;
        const Point expected[] = {c.at.indicator, c.at.hudPanel, c.at.smallPanel, c.at.chatPanel};
        const Point actual[] = {got.indicator, got.hudPanel, got.smallPanel, got.chatPanel};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(actual[i].x, expected[i].x) << "code " << c.code << " item " << i;
            EXPECT_EQ(actual[i].y, expected[i].y) << "code " << c.code << " item " << i;
        }
    }
    HudPlacement narrow;
    ASSERT_TRUE(placeForCode(2, 200, 100, narrow));
    EXPECT_EQ(narrow.hudPanel.x, -87.0f) << "placements may start left of the frame";
    EXPECT_FALSE(placeForCode(9, 1000, 600, narrow));
}

class FrameDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        studio.enableGameMode();
        ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
        ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, 9));
        studio.messages(20);
    }
    StudioStandIn studio;
    FakeGraphX graphx;
};

TEST_F(FrameDriverTest, WindowsOfEightPixelsDoNotRecordNineDo)
{
    const struct {
        int w, h;
        bool records;
    } cases[] = {{8, 600, false}, {600, 8, false}, {9, 9, true}, {1366, 768, true}};
    for (const auto& c : cases) {
        graphx.clearFrameInfoReady();
        graphx.size = {c.w, c.h};
        if (graphx.isRecording()) {
            sg_Dll->put_RecordStop(true);
            graphx.PresentFrameBegin();
        }
        studio.startCapture();
        graphx.PresentFrameBegin();
        EXPECT_EQ(graphx.isRecording(), c.records) << c.w << "x" << c.h;
        EXPECT_FALSE(sg_Dll->get_RecordStart()) << "a refused start is taken like a successful one";
    }
}

TEST_F(FrameDriverTest, MappingsRoundTheWidthDownAndTheStrideUp)
{
    graphx.size = {1366, 768};
    studio.startCapture();
    graphx.PresentFrameBegin();
    ASSERT_TRUE(graphx.isRecording());
    EXPECT_EQ(graphx.frameBufferA().width, 1364);
    EXPECT_EQ(graphx.frameBufferA().stride, 4092);
    EXPECT_EQ(graphx.frameBufferA().frameBytes(), 3142656u);
    EXPECT_EQ(sg_SharedFrame->m_width, 0) << "named, not filled: no picture yet";
    ludocap::SharedMapping a, b;
    ASSERT_EQ(a.openSealed(::getpid(), sg_SharedFrame->m_nameA, 3142656, true), ludocap::SealedOpen::Opened);
    ASSERT_EQ(b.openSealed(::getpid(), sg_SharedFrame->m_nameB, 3142656, true), ludocap::SealedOpen::Opened);
    EXPECT_TRUE(studio.connect.wait(0)) << "the agent tells that it began recording";
}

TEST_F(FrameDriverTest, ARecordingStartedInTheFirstPacedFrameDoesNotHangTheGame)
{
    g_Proc.clear();
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    FakeGraphX fresh(GRAPHX_OPENGL); // a back end that has not presented yet
    ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, 9));
    sg_Dll->SetFpsControl(true);
    sg_Dll->SetFpsLimit(30);
    studio.startCapture();
    const auto start = std::chrono::steady_clock::now();
    fresh.PresentFrameBegin();
    EXPECT_TRUE(fresh.isRecording());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_TRUE(fresh.pacingTimerArmed());
    // Later frames are held to the period: three frames take at least two periods.
    const auto paced = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        fresh.PresentFrameBegin();
    const auto took = std::chrono::steady_clock::now() - paced;
    EXPECT_GE(took, std::chrono::milliseconds(60));
    EXPECT_LT(took, std::chrono::milliseconds(3 * CKestruneGraphX::kMaxPacingWaitMs + 100));
    registerBackEnd(GRAPHX_OPENGL, &graphx);
}

TEST_F(FrameDriverTest, RequestsWaitWhileTheyCannotBeActedOn)
{
    studio.startCapture();
    graphx.PresentFrameBegin();
    ASSERT_TRUE(graphx.isRecording());
    sg_Dll->put_RecordStart(true);
    graphx.PresentFrameBegin();
    EXPECT_TRUE(sg_Dll->get_RecordStart()) << "a start while recording is left set";
    sg_Dll->put_RecordStart(false);
    sg_Dll->put_Pause(true);
    graphx.PresentFrameBegin();
    EXPECT_TRUE(graphx.isPaused());
    sg_Dll->m_bPause = true;
    sg_Dll->m_bResume = true; // both in one frame
    graphx.PresentFrameBegin();
    EXPECT_FALSE(graphx.isPaused());
    sg_Dll->put_RecordStop(true);
    graphx.PresentFrameBegin();
    EXPECT_FALSE(graphx.isRecording());
    sg_Dll->put_RecordStop(true);
    graphx.PresentFrameBegin();
    EXPECT_TRUE(sg_Dll->get_RecordStop()) << "a stop while not recording is left set";
}

TEST_F(FrameDriverTest, OneDeliveryPerPullIntoTheBufferTheStudioDoesNotRead)
{
    studio.startCapture();
    graphx.PresentFrameBegin();
    ASSERT_TRUE(graphx.isRecording());
    graphx.PresentFrameBegin();
    EXPECT_EQ(graphx.frames, 0) << "nobody asked";
    EXPECT_EQ(sg_SharedFrame->m_bufferIndex, 0);
    studio.sendReady.set();
    graphx.PresentFrameBegin();
    EXPECT_EQ(graphx.frames, 1);
    EXPECT_EQ(sg_SharedFrame->m_bufferIndex, 1) << "mapping A is written while the index is 1";
    EXPECT_TRUE(studio.gameReady.wait(0));
    graphx.PresentFrameBegin();
    EXPECT_EQ(graphx.frames, 1) << "one pull, one copy";
    studio.sendReady.set();
    graphx.PresentFrameBegin();
    EXPECT_EQ(sg_SharedFrame->m_bufferIndex, 0) << "two deliveries leave the index as it was";
    ludocap::SharedMapping a, b;
    ASSERT_EQ(a.openSealed(::getpid(), sg_SharedFrame->m_nameA, 1), ludocap::SealedOpen::Opened);
    ASSERT_EQ(b.openSealed(::getpid(), sg_SharedFrame->m_nameB, 1), ludocap::SealedOpen::Opened);
    EXPECT_EQ(static_cast<uint8_t*>(a.data())[0], 1) << "first delivery went to A";
    EXPECT_EQ(static_cast<uint8_t*>(b.data())[0], 2) << "second delivery went to B";
}

// The studio trusts the block's size for one picture only: each delivery names the geometry of
// the picture in the buffer it hands over, whatever another process wrote into the fields, and
// names none (all zero) while that buffer holds no picture: just made, or its last read failed.
TEST_F(FrameDriverTest, EveryDeliveryNamesThePictureItHandsOver)
{
    graphx.size = {640, 360};
    studio.startCapture();
    graphx.PresentFrameBegin();
    ASSERT_TRUE(graphx.isRecording());
    const int bpp = graphx.frameBufferA().bytesPerPixel * 8;
    const auto deliver = [&](int width, int height, int bits) {
        sg_SharedFrame->m_width = width;
        sg_SharedFrame->m_height = height;
        sg_SharedFrame->m_bpp = bits;
        studio.sendReady.set();
        graphx.PresentFrameBegin();
        return studio.gameReady.wait(0);
    };
    const auto named = [] {
        return std::to_string(sg_SharedFrame->m_width) + "x" + std::to_string(sg_SharedFrame->m_height) + "x" +
               std::to_string(sg_SharedFrame->m_bpp);
    };
    const std::string none = "0x0x0", picture = "640x360x" + std::to_string(bpp);
    ASSERT_TRUE(deliver(640, 360, bpp));
    EXPECT_EQ(named(), none) << "the first buffer handed over was named, not filled";
    const struct {
        int width, height, bpp;
    } hostile[] = {{16384, 16384, bpp}, {333, 360, 24}, {640, 360, 8}, {0, 0, 0}, {-1, 360, bpp}};
    for (const auto& h : hostile) {
        ASSERT_TRUE(deliver(h.width, h.height, h.bpp));
        EXPECT_EQ(named(), picture) << "after " << h.width << "x" << h.height << "x" << h.bpp;
    }
    // A failed read leaves the buffer it was for without a new picture.
    graphx.failReads = true;
    ASSERT_TRUE(deliver(640, 360, bpp));
    EXPECT_EQ(named(), picture) << "handed over: filled by the delivery before";
    ASSERT_TRUE(deliver(640, 360, bpp));
    EXPECT_EQ(named(), none) << "handed over: its read failed";
    graphx.failReads = false;
    ASSERT_TRUE(deliver(640, 360, bpp));
    ASSERT_TRUE(deliver(640, 360, bpp));
    EXPECT_EQ(named(), picture);
    // New buffers of a new size: the delivery that names them hands over none.
    graphx.size = {320, 200};
    g_Proc.frameSize() = graphx.size;
    sg_SharedFrame->m_bSizeChanged = 1;
    ASSERT_TRUE(deliver(640, 360, bpp));
    EXPECT_EQ(sg_SharedFrame->m_bNamesChanged, 1);
    EXPECT_EQ(named(), none);
    ASSERT_TRUE(deliver(640, 360, bpp));
    EXPECT_EQ(named(), "320x200x" + std::to_string(bpp));
}

TEST_F(FrameDriverTest, QuickRecreationsGetNewNamesAndMappingsOfTheNewSize)
{
    studio.startCapture();
    graphx.PresentFrameBegin();
    ASSERT_TRUE(graphx.isRecording());
    ludocap::SharedMapping studioView;
    ASSERT_EQ(studioView.openSealed(::getpid(), sg_SharedFrame->m_nameA, 1), ludocap::SealedOpen::Opened);
    std::string lastName = sg_SharedFrame->m_nameA;
    for (int grow = 1; grow <= 2; ++grow) { // well within a tenth of a second
        graphx.size = {640 + 4 * grow, 480 + grow};
        g_Proc.frameSize() = graphx.size;
        sg_SharedFrame->m_bSizeChanged = 1;
        studio.sendReady.set();
        graphx.PresentFrameBegin();
        EXPECT_NE(std::string(sg_SharedFrame->m_nameA), lastName) << "recreation " << grow;
        EXPECT_EQ(sg_SharedFrame->m_bNamesChanged, 1);
        EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 0);
        lastName = sg_SharedFrame->m_nameA;
        ludocap::SharedMapping fresh;
        EXPECT_EQ(fresh.openSealed(::getpid(), sg_SharedFrame->m_nameA,
                                   static_cast<std::size_t>((640 + 4 * grow) * 3) * (480 + grow), true),
                  ludocap::SealedOpen::Opened);
    }
    EXPECT_EQ(studioView.size(), 640u * 3 * 480) << "the studio's old view is untouched";
}

TEST_F(FrameDriverTest, GameModeOffReleasesTheGameOnce)
{
    graphx.PresentFrameBegin();
    studio.messages(20);
    sg_Dll->SetGameMode(false);
    graphx.PresentFrameBegin();
    graphx.PresentFrameBegin();
    EXPECT_FALSE(g_Proc.isActive());
    const auto got = studio.messages();
    ASSERT_EQ(got.size(), 2u) << "one watchdog stop and one detach notice";
    EXPECT_EQ(got[1].copyDataKind, ludocap::CopyDataDetached);
}

TEST_F(FrameDriverTest, AFrameWithoutFrameInfoDoesNoFirstFrameWork)
{
    sg_Dll->SetLudolinkEnable(true); // the channel name can come
    graphx.windowId = 0;
    for (int frame = 0; frame < 5; ++frame)
        graphx.PresentFrameBegin();
    EXPECT_TRUE(graphx.firstFrame());
    const auto got = studio.messages();
    ASSERT_EQ(got.size(), 2u) << "the channel request and the reason, once for all the frames that cannot be read";
    EXPECT_EQ(got[0].message, ludocap::MsgChannel);
    EXPECT_EQ(got[1].message, ludocap::kCopyDataMessage);
    EXPECT_EQ(got[1].copyDataKind, ludocap::CopyDataCannotCapture);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[1].data), "its frames cannot be read");
    graphx.windowId = 5;
    graphx.PresentFrameBegin();
    EXPECT_FALSE(graphx.firstFrame());
    const auto later = studio.messages();
    ASSERT_EQ(later.size(), 2u) << "both history requests, with no second first-frame channel request";
    EXPECT_EQ(later[0].message, ludocap::MsgChatHistory);
    EXPECT_EQ(later[1].lParam, 1);
}

// With the channel library off no channel name can come: the first frame asks once, and the
// game's frames do not repeat it (at hundreds of frames a second they flooded the studio).
TEST_F(FrameDriverTest, WithoutTheChannelLibraryTheChannelNameIsAskedOnce)
{
    sg_Dll->SetLudolinkEnable(false);
    for (int i = 0; i < 5; ++i)
        graphx.PresentFrameBegin();
    int channelRequests = 0;
    for (const ludocap::WindowMessage& m : studio.messages())
        channelRequests += m.message == ludocap::MsgChannel;
    EXPECT_EQ(channelRequests, 1);
    EXPECT_TRUE(graphx.channel().channelNameWanted());
}

int linesWith(const std::string& text, const std::string& words)
{
    int n = 0;
    for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
        ++n;
    return n;
}

// A back end whose draws answer as told.
class AnsweringGraphX : public FakeGraphX {
public:
    long DrawIndicator(int) override { return indicatorAnswer; }
    long DrawHUD(int) override { return hudAnswer; }
    long indicatorAnswer = 0;
    long hudAnswer = 0;
};

// A draw that fails in every frame (the indicator at position 8 does) writes its warning when
// its answer changes, not once per frame of the game.
TEST(OverlayDrawTest, ADrawFailingFrameAfterFrameIsLoggedWhenItsAnswerChanges)
{
    StudioStandIn studio;
    AnsweringGraphX graphx;
    studio.enableGameMode();
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, 9));
    constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005u));
    constexpr long kOutOfMemory = static_cast<long>(static_cast<int32_t>(0x8007000Eu));
    const struct {
        bool hudVisible;
        long answer;
        int frames;
        const char* line; // the warning written, or null for none
    } steps[] = {
        {false, kFail, 1, "CKestruneGraphX: DrawIndicator FAILED 0x80004005!"},
        {false, kFail, 4, nullptr},
        {false, kOutOfMemory, 1, "CKestruneGraphX: DrawIndicator FAILED 0x8007000e!"},
        {false, 0, 2, nullptr},
        {false, kFail, 1, "CKestruneGraphX: DrawIndicator FAILED 0x80004005!"},
        {true, kFail, 1, "CKestruneGraphX: DrawHUD FAILED 0x80004005!"},
        {true, kFail, 3, nullptr},
        {false, kFail, 2, nullptr}, // the indicator's answer is still the one it gave last
    };
    graphx.PresentFrameBegin(); // the first frame's own work, with both draws answering 0
    AgentLogCapture log;
    for (const auto& step : steps) {
        log.clear();
        for (int i = 0; i < step.frames; ++i) {
            sg_Dll->SetHUDVisible(step.hudVisible);
            graphx.indicatorAnswer = graphx.hudAnswer = step.answer;
            graphx.PresentFrameBegin();
        }
        EXPECT_EQ(linesWith(log.text(), "FAILED"), step.line ? 1 : 0) << log.text();
        if (step.line) {
            EXPECT_EQ(linesWith(log.text(), step.line), 1) << log.text();
        }
    }
    sg_Dll->SetHUDVisible(false);
}

TEST(CpuUsageMeterTest, NothingUntilTwoSamplesASecondApart)
{
    CpuUsageMeter meter;
    meter.Update(1000, 2000, 500, 0);
    meter.Update(1000, 2500, 1000, 999);
    EXPECT_EQ(meter.GetPercent(), 0.0);
    // 1000 ms later: kernel +400 (of it idle +300), user +600 → busy 1000, idle 300 → 70 %.
    meter.Update(1300, 2400, 1100, 1000);
    EXPECT_DOUBLE_EQ(meter.GetPercent(), 70.0);
}

// The meter runs in every frame of the game: the system's times are read on the first frame and
// then at most once a second of the meter's clock, whatever the frame rate; a read that fails
// waits its second too.
TEST(CpuUsageMeterTest, TheTimesAreReadAtMostOnceASecond)
{
    static double clockMs = 0;
    static int reads = 0;
    static bool readable = true;
    clockMs = 0;
    reads = 0;
    readable = true;
    CpuUsageMeter meter(
        [](double& idle, double& kernel, double& user) {
            ++reads;
            // Each second: kernel +400 (of it idle +300), user +600 → 70 % busy.
            idle = 300.0 * reads;
            kernel = 400.0 * reads;
            user = 600.0 * reads;
            return readable;
        },
        [] { return clockMs; });
    const struct {
        double at;
        bool readable;
        int reads;
    } frames[] = {{0, true, 1},       {0.5, true, 1},     {999.9, true, 1}, {1000, true, 2},
                  {1001, true, 2},    {1999, true, 2},    {2500, false, 3}, {3000, true, 3},
                  {3499.9, true, 3}, {3500, true, 4},     {9000, true, 5},  {9000, true, 5}};
    for (const auto& frame : frames) {
        clockMs = frame.at;
        readable = frame.readable;
        meter.Update();
        EXPECT_EQ(reads, frame.reads) << "at " << frame.at << " ms";
    }
    EXPECT_DOUBLE_EQ(meter.GetPercent(), 70.0);
}
} // namespace
