#include "capture/CGrabBitmap.h"

#include "CaptureTestSupport.h"
#include "core/VideoFrame.h"
#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/TestPattern.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

CaptureDeviceInfo testCamera()
{
    CaptureDeviceInfo d;
    d.name = "Strevix Test Camera";
    d.deviceId = DeviceRegistry::testCameraPath();
    d.typeText = capture_type::WebCam;
    return d;
}

MediaType wantedFormat(const GUID& subtype, int w, int h)
{
    MediaType mt;
    makeVideoInfoType(mt.get(), subtype, w, h, 16, 333333);
    return mt;
}

class CaptureGraph : public ::testing::Test {
protected:
    void SetUp() override { dshow::clearFaults(); }
    void TearDown() override
    {
        grab.StopGrabbing();
        dshow::clearFaults();
    }
    CaptureEnvironmentGuard env;
    RecordingTarget target;
    CGrabBitmap grab;
};

struct DeviceKind {
    const char* label;
    GUID subtype;
    const char* decoderName; // null: none
    GUID grabbed;            // what the grabber takes
    int pixelFormat;
    int stride;
};
class GraphPerKind : public CaptureGraph, public ::testing::WithParamInterface<DeviceKind> {};

TEST_P(GraphPerKind, BuildsTheRightChainAndDeliversFrames)
{
    const DeviceKind& k = GetParam();
    grab.SetVideoTarget(&target, 0);
    MediaType wanted = wantedFormat(k.subtype, 640, 480);
    ASSERT_EQ(grab.StartGrabbingWithPreview(testCamera(), &wanted.get()), S_OK);
    const auto& ctx = grab.context();
    ASSERT_TRUE(ctx.pGraph);
    EXPECT_EQ(ctx.pGraph->FindFilterByName("MJPG Decompressor") != nullptr,
              k.decoderName && std::strcmp(k.decoderName, "MJPG Decompressor") == 0);
    EXPECT_EQ(ctx.pGraph->FindFilterByName("AVI Decompressor") != nullptr,
              k.decoderName && std::strcmp(k.decoderName, "AVI Decompressor") == 0);
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(ctx.pVideoGrabber->GetConnectedMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, k.grabbed);
    FreeMediaType(connected);
    ASSERT_TRUE(target.waitPackets(2, 5000));
    grab.StopGrabbing();
    std::lock_guard<std::mutex> lock(target.mutex);
    auto* frame = dynamic_cast<VideoFrame*>(target.packets[0]);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelFormat, k.pixelFormat);
    EXPECT_EQ(frame->stride, k.stride);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_EQ(frame->sourceKind, VideoFrame::SourceCaptureDevice);
    // The test camera's first picture, read from its luma (every other byte of YUY2).
    if (k.pixelFormat == 9 || k.pixelFormat == 5) {
        EXPECT_EQ(TestPattern::readCounter(frame->data, 640, 480, frame->stride, k.pixelFormat == 9 ? 2 : 1), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GraphPerKind,
                         ::testing::Values(DeviceKind{"Yuy2Webcam", MEDIASUBTYPE_YUY2, nullptr, MEDIASUBTYPE_YUY2, 9, 1280},
                                           DeviceKind{"MjpgWebcam", MEDIASUBTYPE_MJPG, "MJPG Decompressor",
                                                      MEDIASUBTYPE_I420, 5, 640},
                                           DeviceKind{"Nv12Webcam", MEDIASUBTYPE_NV12, "AVI Decompressor",
                                                      MEDIASUBTYPE_RGB24, 1, 1920}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CaptureGraph, NullMajorTypeTakesTheDevicesCurrentFormat)
{
    AM_MEDIA_TYPE wanted{};
    ASSERT_EQ(grab.StartGrabbingWithPreview(testCamera(), &wanted), S_OK);
    EXPECT_EQ(wanted.subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(bitmapHeaderOf(wanted)->biWidth, 640);
    FreeMediaType(wanted);
}

struct StepFault {
    const char* step;
    HRESULT injected;
    HRESULT returned;
};
class GraphStepFaults : public CaptureGraph, public ::testing::WithParamInterface<StepFault> {};

TEST_P(GraphStepFaults, FailingStepReturnsItsErrorAndResetsTheContext)
{
    const StepFault& f = GetParam();
    dshow::injectFault(f.step, f.injected);
    MediaType wanted = wantedFormat(std::strstr(f.step, "MjpegDec") || std::strstr(f.step, "MJPG") ? MEDIASUBTYPE_MJPG
                                                                                                   : MEDIASUBTYPE_YUY2,
                                    640, 480);
    EXPECT_EQ(grab.StartGrabbingWithPreview(testCamera(), &wanted.get()), f.returned);
    EXPECT_FALSE(grab.context().pGraph);
    EXPECT_FALSE(grab.context().pSource);
    EXPECT_FALSE(grab.context().pVideoGrabber);
    EXPECT_FALSE(grab.isRunning());
}

constexpr HRESULT kInjected = static_cast<HRESULT>(0x80070005u);
INSTANTIATE_TEST_SUITE_P(
    Steps, GraphStepFaults,
    ::testing::Values(StepFault{"CoCreateInstance:SampleGrabber", kInjected, E_FAIL},
                      StepFault{"SystemDeviceEnum::CreateClassEnumerator", kInjected, E_FAIL},
                      StepFault{"Moniker::BindToObject", kInjected, E_FAIL},
                      StepFault{"CoCreateInstance:CaptureGraphBuilder2", kInjected, E_FAIL},
                      StepFault{"CoCreateInstance:FilterGraph", kInjected, E_FAIL},
                      StepFault{"CaptureGraphBuilder::SetFiltergraph", kInjected, kInjected},
                      StepFault{"FilterGraph::AddFilter:Source", kInjected, kInjected},
                      StepFault{"FilterGraph::AddFilter:Sample Grabber", kInjected, kInjected},
                      StepFault{"SampleGrabber::SetMediaType", kInjected, kInjected},
                      StepFault{"StreamConfig::SetFormat", kInjected, kInjected},
                      StepFault{"CoCreateInstance:MjpegDec", kInjected, kInjected},
                      StepFault{"FilterGraph::AddFilter:MJPG Decompressor", kInjected, kInjected},
                      StepFault{"FilterGraph::Connect", kInjected, kInjected},
                      StepFault{"CoCreateInstance:NullRenderer", kInjected, kInjected},
                      StepFault{"FilterGraph::AddFilter:Video NullRender", kInjected, kInjected},
                      StepFault{"SampleGrabber::SetBufferSamples", kInjected, kInjected},
                      StepFault{"SampleGrabber::SetOneShot", kInjected, kInjected},
                      StepFault{"SampleGrabber::SetCallback", kInjected, kInjected},
                      StepFault{"SampleGrabber::GetConnectedMediaType", kInjected, kInjected},
                      StepFault{"QueryInterface:IMediaEventEx", kInjected, kInjected},
                      StepFault{"MediaControl::Run", kInjected, kInjected}),
    [](const auto& info) {
        std::string n = info.param.step;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST_F(CaptureGraph, StopTwiceLogsTheSecondTimeAndKeepsWorking)
{
    MediaType wanted = wantedFormat(MEDIASUBTYPE_YUY2, 320, 240);
    ASSERT_EQ(grab.StartGrabbingWithPreview(testCamera(), &wanted.get()), S_OK);
    grab.StopGrabbing();
    EXPECT_FALSE(grab.isRunning());
    grab.StopGrabbing();
    ASSERT_EQ(grab.StartGrabbingWithPreview(testCamera(), &wanted.get()), S_OK);
}

struct StrideCase {
    const char* label;
    GUID subtype;
    int width, height;
    int pixelFormat, stride;
    bool bottomUp;
};
class StrideTable : public ::testing::TestWithParam<StrideCase> {};

TEST_P(StrideTable, FormatGivesPixelFormatStrideAndOrientation)
{
    const StrideCase& c = GetParam();
    VideoCallback cb;
    cb.SetFormat(c.width, c.height, 0, c.subtype);
    EXPECT_EQ(cb.pixelFormat(), c.pixelFormat);
    EXPECT_EQ(cb.stride(), c.stride);
    EXPECT_EQ(cb.bottomUp(), c.bottomUp);
    EXPECT_EQ(cb.height(), c.height < 0 ? -c.height : c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StrideTable,
    ::testing::Values(StrideCase{"Rgb24BottomUp", MEDIASUBTYPE_RGB24, 640, 480, 1, 1920, true},
                      StrideCase{"Rgb24Padded", MEDIASUBTYPE_RGB24, 642, -480, 1, 1928, false},
                      StrideCase{"Rgb32", MEDIASUBTYPE_RGB32, 640, 480, 2, 2560, true},
                      StrideCase{"V210_720p", MEDIASUBTYPE_v210, 1280, 720, 10, 3456, false},
                      StrideCase{"V210_1080p", MEDIASUBTYPE_v210_alt, 1920, 1080, 10, 5120, false},
                      StrideCase{"I420", MEDIASUBTYPE_I420, 640, 480, 5, 640, false},
                      StrideCase{"Yuy2", MEDIASUBTYPE_YUY2, 640, 480, 9, 1280, false},
                      StrideCase{"YuyvAsYuy2", MEDIASUBTYPE_YUYV, 640, 480, 9, 1280, false},
                      StrideCase{"Uyvy", MEDIASUBTYPE_UYVY, 640, 480, 6, 1280, false},
                      StrideCase{"Hdyc", MEDIASUBTYPE_HDYC, 640, 480, 8, 1280, false},
                      StrideCase{"Unknown", MEDIASUBTYPE_NV12, 640, 480, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.label); });

class SampleChecks : public CaptureGraph {
protected:
    HRESULT deliver(VideoCallback& cb, std::size_t length)
    {
        MediaSample sample;
        sample.reserve(length + 1);
        sample.SetActualDataLength(long(length));
        return cb.SampleCB(0.1, &sample);
    }
};

TEST_F(SampleChecks, ShortSampleIsRefusedAndReachesNoHandler)
{
    VideoCallback cb;
    cb.Start();
    cb.SetTarget(&target, 0);
    cb.SetFormat(640, 480, 0, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(deliver(cb, 1280 * 480 - 1), E_POINTER);
    EXPECT_EQ(deliver(cb, 1280 * 480), S_OK);
    EXPECT_EQ(target.packets.size(), 1u);
    cb.Stop();
}

TEST_F(SampleChecks, I420NeedsAllThreePlanesAndCopiesOneFrame)
{
    VideoCallback cb;
    cb.Start();
    cb.SetTarget(&target, 3);
    cb.SetFormat(64, 48, 0, MEDIASUBTYPE_I420);
    EXPECT_EQ(deliver(cb, 64 * 48), E_POINTER);
    EXPECT_EQ(deliver(cb, 64 * 48 * 3 / 2 - 1), E_POINTER);
    EXPECT_EQ(deliver(cb, 64 * 48 * 3 / 2 + 100), S_OK);
    ASSERT_EQ(target.packets.size(), 1u);
    auto* f = dynamic_cast<VideoFrame*>(target.packets[0]);
    EXPECT_EQ(f->length, 64 * 48 * 3 / 2);
    EXPECT_EQ(f->sourceId, 3);
    cb.Stop();
}

TEST_F(SampleChecks, NoTargetAndDroppedFramesAreRefused)
{
    VideoCallback cb;
    cb.Start();
    cb.SetFormat(64, 48, 0, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(deliver(cb, 64 * 2 * 48), E_OUTOFMEMORY);
    cb.SetTarget(&target, 0);
    cb.setFramesToDrop(2);
    EXPECT_EQ(deliver(cb, 64 * 2 * 48), E_FAIL);
    EXPECT_EQ(deliver(cb, 64 * 2 * 48), E_FAIL);
    EXPECT_EQ(deliver(cb, 64 * 2 * 48), S_OK);
    cb.Stop();
}

TEST(TimeJump, CorrectionReplacesTheOffsetInsteadOfSumming)
{
    VideoCallback cb;
    cb.setTimeJumpCorrection(true);
    const double in[] = {0.000, 0.040, 100.000, 100.040, 300.000};
    const double out[] = {0.000, 0.040, 0.080, 0.120, 100.080};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(cb.correctTime(in[i]), out[i], 1e-9) << i;
    VideoCallback first;
    first.setTimeJumpCorrection(true);
    EXPECT_NEAR(first.correctTime(20.0), 0.0, 1e-9);
}

TEST(SampleGrabberCallback, QueryInterfaceAnswersOnlyItsInterfaces)
{
    VideoCallback cb;
    void* out = nullptr;
    EXPECT_EQ(cb.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
    EXPECT_EQ(out, &cb);
    EXPECT_EQ(cb.QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(cb.QueryInterface(MEDIATYPE_Video, &out), E_NOINTERFACE);
    EXPECT_EQ(cb.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(cb.BufferCB(0, nullptr, 0), E_NOTIMPL);
}

} // namespace
