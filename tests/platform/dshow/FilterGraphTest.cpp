#include "platform/dshow/CaptureGraphBuilder.h"
#include "platform/dshow/CaptureTimes.h"
#include "platform/dshow/CoCreate.h"
#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/LibavVideoDecoder.h"
#include "platform/dshow/MjpegDecoder.h"
#include "platform/dshow/NullRenderer.h"
#include "platform/dshow/SampleGrabber.h"
#include "platform/dshow/TestPattern.h"
#include "platform/dshow/TestPatternFilter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <thread>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Records the frame counter read from each sample's bar code.
class CounterCallback : public SampleCallback {
public:
    CounterCallback(int width, int height, int bytesPerPixel, bool bottomUp)
        : m_width(width), m_height(height), m_bpp(bytesPerPixel), m_bottomUp(bottomUp)
    {
    }
    HRESULT SampleCB(double time, MediaSample* sample) override
    {
        std::uint8_t* data = nullptr;
        sample->GetPointer(&data);
        int stride = m_width * m_bpp;
        if (m_bpp == 3)
            stride = (stride + 3) & ~3;
        const std::uint8_t* base = data;
        int step = m_bpp;
        if (m_bottomUp) {
            base = data + std::size_t(stride) * (m_height - 1);
            stride = -stride;
        }
        const std::int64_t n = TestPattern::readCounter(base + (m_bpp == 3 ? 1 : 0), m_width, m_height, stride, step);
        std::lock_guard<std::mutex> lock(m_mutex);
        counters.push_back(n);
        times.push_back(time);
        received.push_back(std::chrono::steady_clock::now().time_since_epoch().count());
        lengths.push_back(sample->GetActualDataLength());
        m_cond.notify_all();
        return S_OK;
    }
    bool wait(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(5), [&] { return counters.size() >= n; });
    }
    std::vector<std::int64_t> counters;
    std::vector<double> times;
    std::vector<long> lengths;
    std::vector<std::int64_t> received; // the steady clock's nanoseconds

private:
    int m_width, m_height, m_bpp;
    bool m_bottomUp;
    std::mutex m_mutex;
    std::condition_variable m_cond;
};

struct Chain {
    std::shared_ptr<FilterGraph> graph = std::make_shared<FilterGraph>();
    std::shared_ptr<TestPatternFilter> source = std::make_shared<TestPatternFilter>();
    std::shared_ptr<SampleGrabber> grabber = std::make_shared<SampleGrabber>();
    std::shared_ptr<NullRenderer> renderer = std::make_shared<NullRenderer>();
    std::shared_ptr<Filter> decoder;
    Chain()
    {
        graph->AddFilter(source, "Source");
        graph->AddFilter(grabber, "Sample Grabber");
        graph->AddFilter(renderer, "Null");
    }
};

MediaType format(const GUID& subtype, int w, int h, REFERENCE_TIME t)
{
    MediaType mt;
    makeVideoInfoType(mt.get(), subtype, w, h, 16, t);
    return mt;
}

struct PathCase {
    const char* label;
    GUID sourceSubtype;
    GUID decoder; // GUID_NULL: none
    GUID grabbed;        // the grabber's partial type (GUID_NULL: any)
    GUID connected;      // the type the connection takes
    int bytesPerPixel;   // of the luma samples the counter is read from (1: planar)
    bool bottomUp;
    long length;
};
class DecodePaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(DecodePaths, FramesArriveInOrderWithTheirCounter)
{
    const PathCase& c = GetParam();
    Chain chain;
    ASSERT_EQ(chain.source->SetFormat(&format(c.sourceSubtype, 640, 480, 333333).get()), S_OK);
    Pin* from = getOutPin(chain.source, 0);
    if (c.decoder != GUID_NULL) {
        ASSERT_EQ(CoCreateInstance(c.decoder, chain.decoder), S_OK);
        ASSERT_EQ(chain.graph->AddFilter(chain.decoder, "Decoder"), S_OK);
        ASSERT_EQ(chain.graph->Connect(from, getInPin(chain.decoder, 0)), S_OK);
        from = getOutPin(chain.decoder, 0);
    }
    AM_MEDIA_TYPE partial{};
    partial.majortype = MEDIATYPE_Video;
    partial.subtype = c.grabbed;
    ASSERT_EQ(chain.grabber->SetMediaType(&partial), S_OK);
    ASSERT_EQ(chain.graph->Connect(from, getInPin(chain.grabber, 0)), S_OK);
    EXPECT_EQ(getInPin(chain.grabber, 0)->connectionType().subtype, c.connected);
    ASSERT_EQ(chain.graph->Connect(getOutPin(chain.grabber, 0), getInPin(chain.renderer, 0)), S_OK);
    CounterCallback cb(640, 480, c.bytesPerPixel, c.bottomUp);
    chain.grabber->SetCallback(&cb, 0);
    ASSERT_EQ(chain.graph->Run(), S_OK);
    const bool got = cb.wait(3);
    chain.graph->Stop();
    ASSERT_TRUE(got);
    EXPECT_EQ(cb.counters[0], 0);
    EXPECT_EQ(cb.counters[1], 1);
    EXPECT_EQ(cb.counters[2], 2);
    EXPECT_NEAR(cb.times[1] - cb.times[0], 1.0 / 30, 1e-6);
    EXPECT_GE(chain.renderer->samplesReceived(), 3);
    EXPECT_EQ(cb.lengths[0], c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DecodePaths,
    ::testing::Values(
        PathCase{"Yuy2Direct", MEDIASUBTYPE_YUY2, GUID_NULL, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YUY2, 2, false, 640 * 2 * 480},
        PathCase{"MjpegDecoder", MEDIASUBTYPE_MJPG, CLSID_MjpegDec, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24, 3, true,
                 640 * 3 * 480},
        PathCase{"MjpegDecoderAnyType", MEDIASUBTYPE_MJPG, CLSID_MjpegDec, GUID_NULL, MEDIASUBTYPE_I420, 1, false,
                 640 * 480 * 3 / 2},
        PathCase{"MjpegDecoderYuy2", MEDIASUBTYPE_MJPG, CLSID_MjpegDec, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_YUY2, 2, false,
                 640 * 2 * 480},
        PathCase{"Nv12AviDecompressor", MEDIASUBTYPE_NV12, CLSID_AVIDec, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24, 3, true,
                 640 * 3 * 480}),
    [](const auto& info) { return std::string(info.param.label); });

// With the times asked for, each picture the camera sends is in its table under the number its bar
// code carries, taken before it arrived; a camera opened again counts from 0 again, and its own
// picture 0 is the one found for a picture 0 that arrives then.
TEST(TestPatternCamera, KeepsWhenEachPictureWasTaken)
{
    const std::string path = testing::TempDir() + "camera-times-" + std::to_string(::getpid());
    std::remove(path.c_str());
    ::setenv("STREVIX_CAMERA_TIMES", path.c_str(), 1);
    CounterCallback first(640, 480, 2, false), second(640, 480, 2, false);
    for (CounterCallback* cb : {&first, &second}) {
        Chain chain;
        ASSERT_EQ(chain.source->SetFormat(&format(MEDIASUBTYPE_YUY2, 640, 480, 333333).get()), S_OK);
        ASSERT_EQ(chain.graph->Connect(getOutPin(chain.source, 0), getInPin(chain.grabber, 0)), S_OK);
        ASSERT_EQ(chain.graph->Connect(getOutPin(chain.grabber, 0), getInPin(chain.renderer, 0)), S_OK);
        chain.grabber->SetCallback(cb, 0);
        ASSERT_EQ(chain.graph->Run(), S_OK);
        const bool got = cb->wait(3);
        chain.graph->Stop();
        ASSERT_TRUE(got);
    }
    ::unsetenv("STREVIX_CAMERA_TIMES");
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    std::remove(path.c_str());
    const CaptureTimeTable table = CaptureTimeTable::parse(text.str());
    EXPECT_EQ(table.malformed(), 0);
    EXPECT_GE(table.size(), first.counters.size() + second.counters.size());
    for (const CounterCallback* cb : {&first, &second})
        for (std::size_t i = 0; i < cb->counters.size(); ++i) {
            ASSERT_GE(cb->counters[i], 0);
            const std::optional<std::int64_t> taken = table.takenAt(std::uint32_t(cb->counters[i]), cb->received[i]);
            ASSERT_TRUE(taken) << "picture " << cb->counters[i];
            EXPECT_LE(*taken, cb->received[i]);
        }
    EXPECT_GT(*table.takenAt(0, second.received[0]), first.received.back())
        << "the second opening's picture 0, not the first's";
}

// Keeps the bytes of the first sample.
class FirstSample : public SampleCallback {
public:
    HRESULT SampleCB(double, MediaSample* sample) override
    {
        std::uint8_t* data = nullptr;
        sample->GetPointer(&data);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (bytes.empty())
            bytes.assign(data, data + sample->GetActualDataLength());
        m_cond.notify_all();
        return S_OK;
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(5), [&] { return !bytes.empty(); });
    }
    std::vector<std::uint8_t> bytes;

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
};

// The camera sending MJPEG through the decoder to the grabber.
::testing::AssertionResult connectThroughMjpegDecoder(Chain& chain, int w, int h)
{
    if (chain.source->SetFormat(&format(MEDIASUBTYPE_MJPG, w, h, 333333).get()) != S_OK ||
        CoCreateInstance(CLSID_MjpegDec, chain.decoder) != S_OK || chain.graph->AddFilter(chain.decoder, "Decoder") != S_OK)
        return ::testing::AssertionFailure() << "no MJPEG camera or decoder";
    if (chain.graph->Connect(getOutPin(chain.source, 0), getInPin(chain.decoder, 0)) != S_OK ||
        chain.graph->Connect(getOutPin(chain.decoder, 0), getInPin(chain.grabber, 0)) != S_OK ||
        chain.graph->Connect(getOutPin(chain.grabber, 0), getInPin(chain.renderer, 0)) != S_OK)
        return ::testing::AssertionFailure() << "the chain does not connect";
    return ::testing::AssertionSuccess();
}

// The camera's JPEG pictures carry the pattern's samples as full-range values; the decoder's
// I420 holds them in video range, each plane in its place (U before V).
TEST(MjpegDecoder, I420OutputHoldsThePictureInVideoRange)
{
    constexpr int w = 640, h = 480;
    Chain chain;
    ASSERT_TRUE(connectThroughMjpegDecoder(chain, w, h));
    FirstSample cb;
    chain.grabber->SetCallback(&cb, 0);
    ASSERT_EQ(chain.graph->Run(), S_OK);
    const bool got = cb.wait();
    chain.graph->Stop();
    ASSERT_TRUE(got);
    ASSERT_EQ(cb.bytes.size(), std::size_t(w * h * 3 / 2));
    TestPattern pattern;
    pattern.render(0, w, h);
    const std::uint8_t* u = cb.bytes.data() + w * h;
    const std::uint8_t* v = u + (w / 2) * (h / 2);
    // Points inside the bars (away from their edges, where JPEG blurs), across the width.
    for (int x = w / 16; x < w; x += w / 8) {
        const int y = h / 2, i = y * w + x, c = (y / 2) * (w / 2) + x / 2;
        EXPECT_NEAR(cb.bytes[std::size_t(i)], 16 + pattern.y()[i] * 219 / 255, 4) << "x " << x;
        EXPECT_NEAR(u[c], 128 + (pattern.u()[c] - 128) * 224 / 255, 4) << "x " << x;
        EXPECT_NEAR(v[c], 128 + (pattern.v()[c] - 128) * 224 / 255, 4) << "x " << x;
    }
}

// The scaler that turns the decoded JPEG into I420 is built once for the stream, not for each
// picture (it was rebuilt for every one, warning each time on stderr).
std::atomic<int> g_scalerWarnings{0};
void countScalerWarnings(void*, int level, const char* format, va_list)
{
    if (level <= AV_LOG_WARNING && format && std::strstr(format, "deprecated pixel format"))
        ++g_scalerWarnings;
}

TEST(MjpegDecoder, BuildsItsScalerOnceForAStream)
{
    constexpr int w = 640, h = 480;
    Chain chain;
    ASSERT_TRUE(connectThroughMjpegDecoder(chain, w, h));
    auto* decoder = dynamic_cast<LibavVideoDecoder*>(chain.decoder.get());
    ASSERT_NE(decoder, nullptr);
    g_scalerWarnings = 0;
    av_log_set_callback(countScalerWarnings);
    ASSERT_EQ(chain.graph->Run(), S_OK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (decoder->framesDecoded() < 6 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    chain.graph->Stop();
    av_log_set_callback(av_log_default_callback);
    ASSERT_GE(decoder->framesDecoded(), 6);
    EXPECT_LE(g_scalerWarnings.load(), 1);
}

TEST(FilterGraph, GrabberRefusesTypesOutsideItsPartialType)
{
    Chain chain;
    chain.source->SetFormat(&format(MEDIASUBTYPE_MJPG, 640, 480, 333333).get());
    AM_MEDIA_TYPE partial{};
    partial.majortype = MEDIATYPE_Video;
    partial.subtype = MEDIASUBTYPE_RGB24;
    chain.grabber->SetMediaType(&partial);
    EXPECT_EQ(chain.graph->Connect(getOutPin(chain.source, 0), getInPin(chain.grabber, 0)), VFW_E_CANNOT_CONNECT);
    EXPECT_FALSE(getOutPin(chain.source, 0)->isConnected());
}

TEST(StreamConfig, CapabilitiesAndFormatChecks)
{
    TestPatternFilter source;
    int count = 0, size = 0;
    ASSERT_EQ(source.GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(size, 128);
    EXPECT_EQ(count, int(TestPatternFilter::defaultFormats().size()));
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ASSERT_EQ(source.GetStreamCaps(0, &mt, reinterpret_cast<std::uint8_t*>(&caps)), S_OK);
    EXPECT_EQ(mt->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(caps.MinFrameInterval, 333333);
    EXPECT_EQ(caps.MaxFrameInterval, 10000000);
    DeleteMediaType(mt);
    EXPECT_EQ(source.GetStreamCaps(count, &mt, reinterpret_cast<std::uint8_t*>(&caps)), S_FALSE);
    EXPECT_EQ(source.SetFormat(&format(MEDIASUBTYPE_YUY2, 641, 480, 333333).get()), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(source.SetFormat(&format(MEDIASUBTYPE_MJPG, 640, 480, 666666).get()), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(source.SetFormat(&format(MEDIASUBTYPE_YUY2, 320, 240, 666666).get()), S_OK);
    ASSERT_EQ(source.GetFormat(&mt), S_OK);
    EXPECT_EQ(frameTimeOf(*mt), 666666);
    DeleteMediaType(mt);
}

TEST(FaultInjection, StepFailsOnceThenWorks)
{
    dshow::injectFault("FilterGraph::Connect", E_OUTOFMEMORY);
    Chain chain;
    EXPECT_EQ(chain.graph->Connect(getOutPin(chain.source, 0), getInPin(chain.grabber, 0)), E_OUTOFMEMORY);
    EXPECT_EQ(chain.graph->Connect(getOutPin(chain.source, 0), getInPin(chain.grabber, 0)), S_OK);
    dshow::clearFaults();
}

TEST(FilterGraph, DuplicateNamesAndStoppedOnlyReconnect)
{
    Chain chain;
    EXPECT_EQ(chain.graph->AddFilter(std::make_shared<NullRenderer>(), "Null"), VFW_E_DUPLICATE_NAME);
    ASSERT_EQ(chain.graph->Connect(getOutPin(chain.source, 0), getInPin(chain.grabber, 0)), S_OK);
    MediaType other = format(MEDIASUBTYPE_YUY2, 320, 240, 333333);
    ASSERT_EQ(chain.source->SetFormat(&other.get()), S_OK);
    EXPECT_EQ(chain.graph->ReconnectEx(getInPin(chain.grabber, 0), &other.get()), S_OK);
    EXPECT_EQ(bitmapHeaderOf(getInPin(chain.grabber, 0)->connectionType())->biWidth, 320);
}

} // namespace
