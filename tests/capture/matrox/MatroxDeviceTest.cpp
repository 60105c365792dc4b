// The device layer: the 4 s rescan with a stepped timer, boards found and lost once each way,
// names and ids, inputs, standards and audio sources, selections reaching the engine, and the
// time-stamp converter.
#include "capture/matrox/CaptureDeviceManager.h"
#include "capture/matrox/MatroxCaptureDevice.h"
#include "tests/capture/matrox/MatroxTestSupport.h"

#include <algorithm>
#include <map>
#include <thread>

using namespace mmedia;

namespace {

class SteppedTimer : public IRescanTimer {
public:
    void schedule(void (*job)(void*), void* argument, win32::DueTime due) override
    {
        m_job = job;
        m_argument = argument;
        m_due = due;
        ++scheduled;
    }
    void cancelAll() override { m_job = nullptr; }
    // Runs the pending job when its due time has come at `now`.
    bool runDue(win32::DueTime now)
    {
        if (!m_job || now < m_due)
            return false;
        auto job = std::exchange(m_job, nullptr);
        job(m_argument);
        return true;
    }
    win32::DueTime due() const { return m_due; }
    int scheduled = 0;

private:
    void (*m_job)(void*) = nullptr;
    void* m_argument = nullptr;
    win32::DueTime m_due = 0;
};

struct Events : CCaptureDeviceManager::IObserver {
    void OnDeviceArrived(ICaptureDevice* d) override
    {
        std::string id;
        d->GetId(id);
        log.push_back("+" + id);
        std::string name;
        d->GetName(name);
        names[id] = name;
    }
    void OnDeviceRemoved(ICaptureDevice* d) override
    {
        std::string id;
        d->GetId(id);
        log.push_back("-" + id);
    }
    std::vector<std::string> log;
    std::map<std::string, std::string> names;
};

class DeviceManagerTest : public MatroxSimTest {
protected:
    std::unique_ptr<CCaptureDeviceManager> make()
    {
        DeviceManagerSeams seams;
        seams.now = [this] { return now; };
        seams.timer = &timer;
        return std::make_unique<CCaptureDeviceManager>(&events, seams);
    }
    void advance(win32::DueTime by)
    {
        now += by;
        timer.runDue(now);
    }
    win32::DueTime now = 1000;
    SteppedTimer timer;
    Events events;
};

// A device on a board of the given plan, as the manager builds it.
struct DeviceFixture {
    explicit DeviceFixture(const mvsim::BoardSpec& plan)
    {
        board = mvsim::addBoard(plan);
        auto factory = matrox::CreateEngineFactory();
        engine = matrox::CreateEngine(factory.get(), plan.profileKind, plan.profileValue, {28, 720, 486, 8, 1, 5, 2});
        device = matrox::Ref<ICaptureDevice>::adopt(new CMatroxCaptureDevice(engine.get(), "Matrox X", "matrox://x"));
    }
    int board;
    matrox::Ref<IMvFlexEngine> engine;
    matrox::Ref<ICaptureDevice> device;
};

std::vector<std::string> inputsOf(ICaptureDevice* d)
{
    std::vector<std::string> v;
    d->GetInputs(v);
    return v;
}
std::vector<std::string> sourcesOf(ICaptureDevice* d)
{
    std::vector<std::string> v;
    d->GetAudioSources(v);
    return v;
}

} // namespace

TEST_F(DeviceManagerTest, WithoutTheEngineNothingIsReportedAndTheRescanGoesOn)
{
    mvsim::setInstalled(false);
    auto manager = make();
    EXPECT_TRUE(events.log.empty());
    EXPECT_EQ(timer.due(), now + CCaptureDeviceManager::kRescanInterval);
    advance(CCaptureDeviceManager::kRescanInterval);
    EXPECT_EQ(timer.scheduled, 2);
    EXPECT_TRUE(events.log.empty());
}

TEST_F(DeviceManagerTest, ABoardIsFoundAtTheNextRescanAndLostOnceEachWay)
{
    auto manager = make();
    EXPECT_TRUE(events.log.empty());
    mvsim::BoardSpec plan;
    plan.profileName = "MXO2 Board";
    plan.hardwareInfo = "SN-77";
    const int board = mvsim::addBoard(plan);
    advance(CCaptureDeviceManager::kRescanInterval - 1); // not yet due
    EXPECT_TRUE(events.log.empty());
    advance(1);
    ASSERT_EQ(events.log, std::vector<std::string>{"+matrox://MXO2 Board/SN-77"});
    EXPECT_EQ(events.names["matrox://MXO2 Board/SN-77"], "Matrox MXO2");
    advance(CCaptureDeviceManager::kRescanInterval); // seen again: no report
    EXPECT_EQ(events.log.size(), 1u);
    EXPECT_EQ(manager->deviceCountForTests(), 1u);
    mvsim::removeBoard(board);
    advance(CCaptureDeviceManager::kRescanInterval);
    advance(CCaptureDeviceManager::kRescanInterval);
    EXPECT_EQ(events.log, (std::vector<std::string>{"+matrox://MXO2 Board/SN-77", "-matrox://MXO2 Board/SN-77"}));
    EXPECT_EQ(manager->deviceCountForTests(), 0u);
}

TEST_F(DeviceManagerTest, NamesIdsAndSkippedProfileKinds)
{
    mvsim::BoardSpec unnamed;
    unnamed.boardCode = 63; // no product name
    unnamed.profileName = "Studio Rig";
    unnamed.hardwareInfo = "A1";
    mvsim::addBoard(unnamed);
    mvsim::BoardSpec output;
    output.profileKind = 7; // not a capture profile
    output.profileValue = 2;
    mvsim::addBoard(output);
    auto manager = make();
    ASSERT_EQ(events.log, std::vector<std::string>{"+matrox://Studio Rig/A1"});
    EXPECT_EQ(events.names["matrox://Studio Rig/A1"], "Matrox Studio Rig");
}

TEST_F(DeviceManagerTest, AFailingPassIsSwallowedAndTheNextFindsTheBoard)
{
    mvsim::addBoard(mvsim::BoardSpec{});
    mvsim::failOn("IMvIODeviceControl::GetIOInfo", static_cast<HRESULT>(0x89998002u), 1);
    auto manager = make();
    EXPECT_TRUE(events.log.empty());
    advance(CCaptureDeviceManager::kRescanInterval);
    EXPECT_EQ(events.log.size(), 1u);
}

TEST_F(MatroxSimTest, InputsAreNamedByKindAndNumberedWhenSeveral)
{
    struct Case {
        std::uint32_t channels;
        std::map<std::uint32_t, std::uint32_t> kinds;
        std::vector<std::string> expected;
    } cases[] = {
        {0x1, {{0x1, 0x8 | 0x40}}, {"SDI", "HDMI"}},
        {0x3, {{0x1, 0x8}, {0x2, 0x8 | 0x1}}, {"SDI #0", "SDI #1", "Composite"}},
        {0x5, {{0x1, 0x2 | 0x4}, {0x4, 0x20}}, {"DVI", "Component", "S-Video"}},
    };
    for (const auto& c : cases) {
        mvsim::reset();
        mvsim::BoardSpec plan;
        plan.videoChannels = c.channels;
        plan.videoKinds = c.kinds;
        DeviceFixture f(plan);
        EXPECT_EQ(inputsOf(f.device.get()), c.expected);
    }
}

TEST_F(MatroxSimTest, AudioSourcesAreNamedByKindAndNumberedWithoutABlank)
{
    mvsim::BoardSpec plan;
    plan.audioChannels = 0x3;
    plan.audioSources = {{0x1, 0x1 | 0x200}, {0x2, 0x200 | 0x40000}};
    plan.aesAudioMask = 0x3;
    DeviceFixture f(plan);
    EXPECT_EQ(sourcesOf(f.device.get()), (std::vector<std::string>{"Analog", "HDMI", "AES/EBU#0", "AES/EBU#1"}));
    // Channel counts from the IO's masks: AES/EBU = 2 × population of word 26.
    f.device->SetAudioSource(2);
    AudioFormat af;
    f.device->GetAudioFormat(af);
    EXPECT_EQ(af.formatCode, 4u * 256 + 4);
    EXPECT_EQ(af.rate, 48000u);
    f.device->SetAudioSource(0);
    f.device->GetAudioFormat(af);
    EXPECT_EQ(af.formatCode, 2u * 256 + 4); // analog mask 0x3: two channels
}

TEST_F(MatroxSimTest, StandardGroupsAreOfferedWhenTheGenlockTakesTheirTestRow)
{
    mvsim::BoardSpec plan;
    plan.refusedResolutions = {{1280, 5}}; // 720p 29.97, the test row of 720p 23.98–29.97
    DeviceFixture f(plan);
    std::vector<std::pair<std::string, std::string>> standards;
    f.device->GetStandards(standards);
    std::vector<std::string> names;
    for (auto& s : standards)
        names.push_back(s.first);
    ASSERT_GE(names.size(), 9u);
    EXPECT_EQ(names[5], "PALp");
    EXPECT_EQ(names[6], "720p 50fps"); // the 720p 50/59.94/60 group stays
    EXPECT_EQ(std::count(names.begin(), names.end(), "720p 25fps"), 0);
    EXPECT_EQ(standards[0].second, "YUV 4:2:2 8-bit");
}

TEST_F(MatroxSimTest, SelectionsAreCheckedAndKeptPerInput)
{
    mvsim::BoardSpec plan;
    DeviceFixture f(plan);
    ICaptureDevice* d = f.device.get();
    std::vector<std::pair<std::string, std::string>> standards;
    d->GetStandards(standards);
    d->SetStandard(12);
    try {
        d->SetStandard(int(standards.size()));
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Media Standard index out of range");
    }
    EXPECT_EQ(d->GetStandard(), 12);
    EXPECT_THROW(d->SetInput(2), std::out_of_range);
    EXPECT_THROW(d->SetAudioSource(int(sourcesOf(d).size())), std::out_of_range);
    d->SetAudioSource(0);
    d->SetInput(1); // the HDMI input keeps its own selections
    EXPECT_EQ(d->GetStandard(), 0);
    EXPECT_EQ(d->GetAudioSource(), -1);
    d->SetInput(0);
    EXPECT_EQ(d->GetStandard(), 12);
    EXPECT_EQ(d->GetAudioSource(), 0);
    d->SetAudioSource(-1);
    AudioFormat af;
    d->GetAudioFormat(af);
    EXPECT_EQ(af.formatCode, 0u);
    VideoFormat vf;
    d->GetVideoFormat(vf);
    EXPECT_EQ(vf.width, 1920u);
    EXPECT_EQ(vf.fieldOrder, 1u);
    EXPECT_EQ(vf.pixelFormat, 0x10550001u);
    EXPECT_EQ(vf.timeScale, 25000u);
    EXPECT_EQ(vf.aspect, 0x00100009u);
}

namespace {
struct Sink : IVideoObserver, IAudioObserver {
    void OnVideoFrame(std::uint64_t stamp, const VideoBuffer*) override
    {
        std::lock_guard<std::mutex> l(m);
        video.push_back(stamp);
        cv.notify_all();
    }
    void OnAudioSamples(std::uint64_t position, const void*, std::uint32_t count) override
    {
        std::lock_guard<std::mutex> l(m);
        audio.emplace_back(position, count);
        cv.notify_all();
    }
    void OnCaptureFailed() override {}
    void OnCaptureEnd() override
    {
        std::lock_guard<std::mutex> l(m);
        ++ends;
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::uint64_t> video;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> audio;
    int ends = 0;
};
} // namespace

TEST_F(MatroxSimTest, StartCaptureRoutesTheSelectionAndStampsOnOneTimeBase)
{
    mvsim::setManualClock(true);
    mvsim::BoardSpec plan;
    DeviceFixture f(plan);
    const int board = f.board;
    ICaptureDevice* d = f.device.get();
    d->SetInput(1);    // HDMI
    d->SetStandard(4); // NTSCp, 29.97
    d->SetAudioSource(0);
    Sink sink;
    d->StartCapture(&sink, &sink);
    auto state = mvsim::boardState(board);
    EXPECT_EQ(state.videoSource[0x1], 0x40u);
    EXPECT_EQ(state.audioSource[0x1], 0x1FEu & plan.audioSources.at(0x1));
    EXPECT_EQ(state.captureResolution.frameRate, 5u);
    for (int i = 0; i < 5; ++i) {
        for (int w = 0; w < 10000; ++w) {
            const auto s = mvsim::boardState(board);
            if (s.queuedSurfaces > 0 && s.queuedAudio > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mvsim::tick();
        ASSERT_TRUE(eventually(sink.m, sink.cv, [&] {
            return sink.video.size() > std::size_t(i) && sink.audio.size() > std::size_t(i);
        }));
    }
    d->StopCapture();
    EXPECT_EQ(sink.ends, 2);
    ASSERT_EQ(sink.video.size(), 5u);
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sink.video[i], 1001u * i);
        EXPECT_EQ(sink.audio[i].first, position) << i; // each buffer starts where the last ended
        position += sink.audio[i].second;
    }
    d->StopCapture(); // idle: nothing happens
}

TEST_F(MatroxSimTest, AFailedAudioStartStopsTheVideoAgain)
{
    mvsim::setManualClock(true);
    DeviceFixture f(mvsim::BoardSpec{});
    f.device->SetAudioSource(0);
    mvsim::failOn("IMvInputOutputIndependent::GetAudioCaptureControl", static_cast<HRESULT>(0x89998002u), 1);
    Sink sink;
    EXPECT_THROW(f.device->StartCapture(&sink, &sink), matrox::CHresultException);
    EXPECT_EQ(sink.ends, 1); // the video pipeline ended
    EXPECT_EQ(mvsim::boardState(f.board).queuedSurfaces, 0u);
}

TEST(MatroxStampConverter, StampsAreWholeFramesOnTheVideoTimeScale)
{
    CStampConverter c(5); // 29.97: units of 1/30000 s, 1001 a frame
    EXPECT_EQ(c.convert(5000000), 0u);
    EXPECT_EQ(c.convert(5000000 + 333667 + 900), 1001u);     // jitter rounds to the frame
    EXPECT_EQ(c.convert(5000000 + 2 * 333667 - 1200), 2002u);
    EXPECT_EQ(c.convert(5000000), 0u); // earlier than the last: computed back, not stored
    EXPECT_EQ(c.convert(5000000 + 3 * 333667), 3003u);
    CStampConverter pal(3); // 25: units of 1/25000 s
    EXPECT_EQ(pal.convert(0), 0u);
    EXPECT_EQ(pal.convert(400000), 1000u);
    EXPECT_EQ(pal.audioMultiplier() * 1000u / pal.audioDivisor(), 1920u); // samples a frame
}
