// Capture from a recorder box: decoded pictures and sound through the callback handlers, a box
// unplugged while capturing, every start step failing, and a Stop that a hung box cannot hold.
#include "tests/capture/h264pro/H264ProTestSupport.h"

#include "core/PixelFormat.h"
#include "core/SampleFormat.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace h264pro;

namespace {

double lumaPsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class H264ProCapture : public BoxFixture {
protected:
    void open(BoxOptions options = {}, BlackMagicH264Device::Seams deviceSeams = {})
    {
        box = plug(std::move(options));
        auto s = seams();
        if (deviceSeams.sleepMs)
            s.device.sleepMs = deviceSeams.sleepMs;
        s.device.makeVideoDecoder = deviceSeams.makeVideoDecoder;
        s.device.makeAudioDecoder = deviceSeams.makeAudioDecoder;
        enumerator = std::make_unique<BlackMagicH264DeviceEnumerator>(s);
        device = deviceOf(*enumerator);
        ASSERT_TRUE(device);
        attach(*device, sink);
    }
    void TearDown() override
    {
        device.reset();
        enumerator.reset();
        BoxFixture::TearDown();
    }
    FrameSink sink;
    std::shared_ptr<SimulatedBox> box;
    std::unique_ptr<BlackMagicH264DeviceEnumerator> enumerator;
    std::shared_ptr<BlackMagicH264Device> device;
};

TEST_F(H264ProCapture, PicturesAndSoundArriveDecodedWithTheirShapeAndTimes)
{
    BoxOptions options;
    options.inputMode = fourcc("24ps"); // over HDMI: no audio correction, sound and pictures start together
    open(options);
    LogCapture log;
    ASSERT_TRUE(device->Start());
    EXPECT_TRUE(device->IsStarted());
    EXPECT_TRUE(logged(log, "BlackMagicH264Device: frame rate (1000/24000), audio correction 0.00ms"));
    ASSERT_TRUE(sink.waitPictures(12));
    ASSERT_TRUE(sink.waitSounds(8));
    device->Stop();
    EXPECT_FALSE(device->IsStarted());

    std::lock_guard<std::mutex> lock(sink.mutex);
    const double frameMs = 1000.0 / 24.0;
    EXPECT_NEAR(sink.sounds[0].timeStamp, sink.pictures[0].timeStamp, 0.01);
    for (std::size_t i = 0; i < sink.pictures.size(); ++i) {
        const SeenPicture& p = sink.pictures[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.height, 180);
        EXPECT_EQ(p.stride, 320);
        EXPECT_EQ(p.pixelFormat, PixelYUV12);
        EXPECT_EQ(p.length, 320 * 180 * 3 / 2);
        if (i > 0) {
            EXPECT_NEAR(p.timeStamp - sink.pictures[i - 1].timeStamp, frameMs, 0.01);
        }
    }
    std::vector<std::uint8_t> source;
    BoxEncoder::drawPicture(0, 320, 180, source);
    source.resize(320 * 180);
    EXPECT_GT(lumaPsnr(sink.pictures[0].luma, source), 28.0);

    for (std::size_t i = 0; i < sink.sounds.size(); ++i) {
        const SeenSound& s = sink.sounds[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(s.channels, 2);
        EXPECT_EQ(s.sampleRate, 48000);
        EXPECT_EQ(s.sampleFormat, SampleS16Le);
        EXPECT_EQ(s.length, 1024 * 2 * 2);
        if (i > 0) {
            EXPECT_NEAR(s.timeStamp - sink.sounds[i - 1].timeStamp, 1024.0 / 48.0, 0.01);
        }
    }
}

TEST_F(H264ProCapture, AConnectorChangeIsAnnouncedAndCaptureGoesOn)
{
    open();
    LogCapture log;
    ASSERT_TRUE(device->Start());
    EXPECT_TRUE(logged(log, "BlackMagicH264Device: frame rate (1000/60000), audio correction -38.00ms"));
    ASSERT_TRUE(sink.waitPictures(2));
    box->setConnection(1);
    EXPECT_TRUE(events.waitEvent({device->GetDeviceId(), DeviceState::ModeChanged}));
    const std::size_t seen = sink.pictureCount();
    EXPECT_TRUE(sink.waitPictures(seen + 3));
    EXPECT_TRUE(device->IsStarted());
    device->Stop();
}

TEST_F(H264ProCapture, StopDrainsAndLeavesTheBoxIdleWithNoMorePictures)
{
    BoxOptions options;
    options.inputMode = fourcc("24ps"); // no audio correction over HDMI
    open(options);
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(sink.waitPictures(3));
    device->Stop();
    EXPECT_FALSE(box->isCapturing());
    BoxBus::instance().flush();
    EXPECT_TRUE(device->isIdle());
    const std::size_t after = sink.pictureCount();
    // The device starts again from a clean state.
    ASSERT_TRUE(device->Start());
    EXPECT_TRUE(sink.waitPictures(after + 3));
    device->Stop();
}

TEST_F(H264ProCapture, ABoxUnpluggedWhileCapturingIsReportedAndComesBackWithItsId)
{
    open();
    const std::string id = device->GetDeviceId();
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(sink.waitPictures(3));
    events.take();

    unplug(box);
    EXPECT_EQ(events.take(), (std::vector<std::pair<std::string, DeviceState>>{{id, DeviceState::Removed}}));
    EXPECT_FALSE(deviceOf(*enumerator));
    EXPECT_FALSE(box->isCapturing());
    device->Stop(); // the removed box released the idle wait
    EXPECT_FALSE(device->IsStarted());
    EXPECT_FALSE(device->Start()); // no box behind it any more
    device.reset();

    BoxBus::instance().plugIn(box);
    BoxBus::instance().flush();
    EXPECT_EQ(events.take(), (std::vector<std::pair<std::string, DeviceState>>{{id, DeviceState::Arrived}}));
    auto again = deviceOf(*enumerator);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetDeviceId(), id);
    FrameSink second;
    attach(*again, second);
    ASSERT_TRUE(again->Start());
    EXPECT_TRUE(second.waitPictures(3));
    again->Stop();
}

struct FailingVideoDecoder : H264vSoftsDecoder {
    explicit FailingVideoDecoder(std::atomic<int>& failures) : m_failures(failures) {}
    bool Initialize() override { return m_failures-- > 0 ? false : H264vSoftsDecoder::Initialize(); }
    std::atomic<int>& m_failures;
};
struct FailingAudioDecoder : AacVsoftDecoder {
    explicit FailingAudioDecoder(std::atomic<int>& failures) : m_failures(failures) {}
    bool Initialize() override { return m_failures-- > 0 ? false : AacVsoftDecoder::Initialize(); }
    std::atomic<int>& m_failures;
};

TEST_F(H264ProCapture, EachFailingStartStepFailsTheStartAndTheNextStartWorks)
{
    std::atomic<int> videoFailures{0}, audioFailures{0};
    BlackMagicH264Device::Seams s;
    s.makeVideoDecoder = [&] { return std::make_unique<FailingVideoDecoder>(videoFailures); };
    s.makeAudioDecoder = [&] { return std::make_unique<FailingAudioDecoder>(audioFailures); };
    open({}, s);
    struct Case {
        const char* step; // null: a decoder
        std::atomic<int>* decoder;
        const char* line;
    };
    const Case cases[] = {
        {step::kGetDetectedMode, nullptr,
         "BlackMagicH264Device: IBMDStreamingDeviceInput::GetCurrentDetectedVideoInputMode failed"},
        {step::kGetPresetIterator, nullptr, "[DECKLINK_H264] BlackMagicH264Device::Start"},
        {step::kSetEncodingMode, nullptr, "BlackMagicH264Device: IBMDStreamingDeviceInput::SetVideoEncodingMode failed"},
        {nullptr, &videoFailures, "BlackMagicH264Device: H264 VSoft's decoder initialization failed"},
        {nullptr, &audioFailures, "BlackMagicH264Device: AAC VSoft's decoder initialization failed"},
        {step::kSetCallback, nullptr, "BlackMagicH264Device::Start - IBMDStreamingDeviceInput::SetCallback failed"},
        {step::kStartCapture, nullptr, "BlackMagicH264Device::Start - IBMDStreamingDeviceInput::StartCapture failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        if (c.step)
            dshow::injectFault(c.step, E_FAIL);
        else
            *c.decoder = 1;
        EXPECT_FALSE(device->Start());
        EXPECT_FALSE(device->IsStarted());
        EXPECT_FALSE(box->isCapturing());
        EXPECT_TRUE(logged(log, c.line));

        const std::size_t before = sink.pictureCount();
        ASSERT_TRUE(device->Start());
        EXPECT_TRUE(sink.waitPictures(before + 2));
        device->Stop();
    }
}

TEST_F(H264ProCapture, StopIsBoundedWhenTheBoxNeverReportsIdle)
{
    // The test's clock (no real waiting). The device and its enumerator keep the seam until the
    // fixture's tear-down, so the count lives as long as they do.
    auto sleptMs = std::make_shared<std::atomic<int>>(0);
    BlackMagicH264Device::Seams s;
    s.sleepMs = [sleptMs](int ms) { *sleptMs += ms; };
    BoxOptions options;
    open(options, s);
    ASSERT_TRUE(device->Start());
    ASSERT_TRUE(sink.waitPictures(2));
    BoxBus::instance().flush();
    ASSERT_FALSE(device->isIdle());
    box->setHangOnStop(true);

    LogCapture log;
    device->Stop();
    EXPECT_FALSE(device->IsStarted());
    EXPECT_FALSE(box->isCapturing());
    EXPECT_FALSE(device->isIdle());
    EXPECT_LE(sleptMs->load(), (BlackMagicH264Device::kDrainPolls + BlackMagicH264Device::kIdlePolls) *
                                   BlackMagicH264Device::kPollMs);
    EXPECT_GE(sleptMs->load(), BlackMagicH264Device::kIdlePolls * BlackMagicH264Device::kPollMs);
    EXPECT_TRUE(logged(log, "not idle after 3000 ms"));
}

} // namespace
