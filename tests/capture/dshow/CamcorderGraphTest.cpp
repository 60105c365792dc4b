#include "capture/CGrabBitmap.h"

#include "CamcorderMedia.h"
#include "CaptureTestSupport.h"
#include "capture/DShowDevices.h"
#include "capture/DShowMediaType.h"
#include "core/AudioFrame.h"
#include "core/PixelFormat.h"
#include "core/VideoFrame.h"
#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/NullRenderer.h"
#include "platform/dshow/SampleGrabber.h"
#include "platform/dshow/camcorders/CamcorderSources.h"
#include "platform/dshow/camcorders/Mpeg2Filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>

namespace {

constexpr const char* kDvPath = "\\\\?\\avc#dv_camcorder#1";
constexpr const char* kHdvPath = "\\\\?\\avc#hdv_camera#1";

// The recordings are made once for the whole suite.
struct Recordings {
    camtest::Folder folder;
    std::string ntscDv, palDv, ts;
    bool ok = false;
    Recordings()
    {
        ntscDv = folder.path + "ntsc.dv";
        palDv = folder.path + "pal.dv";
        ts = folder.path + "hdv.ts";
        const std::string audio = "-c:a pcm_s16le -ar 48000 -ac 2 -f dv ";
        ok = !folder.path.empty() &&
             camtest::ffmpeg(camtest::sources(720, 480, "30000/1001", 1) + "-c:v dvvideo -pix_fmt yuv411p " + audio + ntscDv) &&
             camtest::ffmpeg(camtest::sources(720, 576, "25", 1) + "-c:v dvvideo -pix_fmt yuv420p " + audio + palDv) &&
             camtest::ffmpeg(camtest::sources(640, 360, "25", 1) +
                             "-c:v mpeg2video -q:v 2 -g 12 -bf 0 -c:a mp2 -b:a 256k -ar 48000 -ac 2 -f mpegts " + ts) &&
             camtest::ffmpeg("-i " + ntscDv + " -f rawvideo -pix_fmt bgr24 " + folder.path + "ntsc.rgb") &&
             camtest::ffmpeg("-i " + ntscDv + " -f s16le -ac 2 -ar 48000 " + folder.path + "ntsc.pcm") &&
             camtest::ffmpeg("-i " + ts + " -f rawvideo -pix_fmt bgr24 " + folder.path + "hdv.rgb") &&
             camtest::ffmpeg("-i " + ts + " -vn -f s16le -ac 2 -ar 48000 " + folder.path + "hdv.pcm");
    }
    std::string file(const char* name) const { return folder.path + name; }
};
const Recordings& recordings()
{
    static Recordings r;
    return r;
}

std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

CaptureDeviceInfo device(const char* path, const char* type)
{
    CaptureDeviceInfo d;
    d.name = "camcorder";
    d.deviceId = path;
    d.typeText = type;
    return d;
}

class Camcorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(recordings().ok) << "ffmpeg could not make the recordings";
        dshow::clearFaults();
        grab.SetVideoTarget(&video, 0);
        grab.SetAudioTarget(&audio, 1);
        grab.SetAudioBranchEnabled(true);
        grab.EnableAudio();
    }
    void TearDown() override
    {
        grab.StopGrabbing();
        dshow::clearFaults();
    }
    std::vector<VideoFrame*> videoFrames()
    {
        std::vector<VideoFrame*> out;
        for (Packet* p : video.packets)
            if (auto* f = dynamic_cast<VideoFrame*>(p); f && !f->placeholder)
                out.push_back(f);
        return out;
    }
    // The first `samples` samples of sound that came without a break: a packet that does not
    // follow on from the one before (the camcorder lost the frames between, its thread held up
    // by a busy machine) starts the stretch again.
    std::vector<std::int16_t> sound(int& channels, std::size_t samples)
    {
        std::vector<std::int16_t> out;
        double nextMs = -1.0;
        for (Packet* p : audio.packets)
            if (auto* f = dynamic_cast<AudioFrame*>(p)) {
                if (out.size() >= samples)
                    break;
                channels = f->channels;
                EXPECT_EQ(f->sampleFormat, 2);
                if (nextMs >= 0 && std::abs(double(f->deviceTime) - nextMs) > 2.0)
                    out.clear();
                const auto* s = reinterpret_cast<const std::int16_t*>(f->data);
                out.insert(out.end(), s, s + f->length / 2);
                nextMs = f->sampleRate > 0 ? double(f->deviceTime) + 1000.0 * f->sampleCount / f->sampleRate : -1.0;
            }
        if (out.size() > samples)
            out.resize(samples);
        return out;
    }
    // Each picture matches a frame of the decoded recording, in the recording's order. With
    // `frameMs`, the source runs on its own clock and may lose frames (and loop past the end
    // of the recording while a busy machine holds it up): each picture is then the frame its
    // time says, counted on from the first one.
    void expectPicturesMatch(const std::vector<std::uint8_t>& reference, int width, int height, std::size_t count,
                             double frameMs = 0.0)
    {
        std::lock_guard<std::mutex> lock(video.mutex);
        const auto frames = videoFrames();
        ASSERT_GE(frames.size(), count);
        const long tapeFrames = long(reference.size() / (std::size_t(width) * std::size_t(height) * 3));
        int first = -1, last = -1;
        for (std::size_t i = 0; i < count; ++i) {
            const VideoFrame* f = frames[i];
            ASSERT_EQ(f->width, width);
            ASSERT_EQ(f->height, height);
            ASSERT_EQ(f->pixelFormat, PixelRGB24);
            int index = -1;
            const double p = camtest::bestPsnr(f->data, f->stride, reference, width, height, &index);
            EXPECT_GT(p, 30.0) << "picture " << i;
            if (i == 0)
                first = index;
            if (frameMs > 0.0) {
                const long onTape = (first + std::lround((f->timeStamp - frames[0]->timeStamp) / frameMs)) % tapeFrames;
                EXPECT_EQ(index, onTape) << "picture " << i << " is not the frame of its time";
            } else {
                EXPECT_GT(index, last) << "picture " << i << " is out of order";
            }
            last = index;
        }
    }
    // 50 ms of stereo sound is found in the decoded recording, closely.
    void expectSoundMatches(const char* reference)
    {
        std::lock_guard<std::mutex> lock(audio.mutex);
        int channels = 0;
        const std::vector<std::int16_t> got = sound(channels, 4800);
        EXPECT_EQ(channels, 2);
        ASSERT_EQ(got.size(), 4800u) << "no 50 ms of sound without a break";
        EXPECT_GT(camtest::bestAudioMatch(got, samplesOf(camtest::readFile(recordings().file(reference))), 2), 30.0);
    }
    CaptureEnvironmentGuard env;
    RecordingTarget video, audio;
    CGrabBitmap grab;
};

TEST_F(Camcorder, InterleavedDvGivesPicturesAndSoundOfTheRecording)
{
    DeviceRegistry::instance().plug(dvCamcorderEntry(kDvPath, "DV camcorder", recordings().ntscDv));
    ASSERT_EQ(grab.StartGrabbingWithPreview(device(kDvPath, capture_type::DvCam), &MediaType().get()), S_OK);
    const auto& g = *grab.context().pGraph;
    for (const char* name : {"splitter", "DV decoder", "NullRender", "Sound Sample Grabber", "Sample Grabber"})
        EXPECT_TRUE(g.FindFilterByName(name)) << name;
    EXPECT_TRUE(grab.HasCardAudio());
    ASSERT_TRUE(video.waitPackets(8, 10000));
    ASSERT_TRUE(audio.waitPackets(8, 10000));
    grab.StopGrabbing();
    expectPicturesMatch(camtest::readFile(recordings().file("ntsc.rgb")), 720, 480, 6, 1001.0 / 30.0);
    expectSoundMatches("ntsc.pcm");
}

struct DvResolutionCase {
    const char* label;
    bool pal;
    int resolution;
    int width, height;
};
class DvResolution : public Camcorder, public ::testing::WithParamInterface<DvResolutionCase> {};

// A DV video pin alone gets the decoder and no sound; the decoder's size follows the stored
// resolution.
TEST_P(DvResolution, VideoOnlyCamcorderDeliversTheChosenSize)
{
    const DvResolutionCase& c = GetParam();
    DeviceRegistry::instance().plug(dvCamcorderEntry(kDvPath, "DV camcorder",
                                                     c.pal ? recordings().palDv : recordings().ntscDv,
                                                     DvCamcorderFilter::Output::VideoOnly));
    grab.setDvResolution(c.resolution);
    ASSERT_EQ(grab.StartGrabbingWithPreview(device(kDvPath, capture_type::DvCam), &MediaType().get()), S_OK);
    EXPECT_TRUE(grab.context().pGraph->FindFilterByName("DV decoder"));
    EXPECT_FALSE(grab.context().pGraph->FindFilterByName("splitter"));
    EXPECT_FALSE(grab.HasCardAudio());
    ASSERT_TRUE(video.waitPackets(2, 10000));
    grab.StopGrabbing();
    std::lock_guard<std::mutex> lock(video.mutex);
    const auto frames = videoFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0]->width, c.width);
    EXPECT_EQ(frames[0]->height, c.height);
    EXPECT_EQ(frames[0]->pixelFormat, PixelRGB24);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DvResolution,
                         ::testing::Values(DvResolutionCase{"NtscFull", false, DVRESOLUTION_FULL, 720, 480},
                                           DvResolutionCase{"NtscHalf", false, DVRESOLUTION_HALF, 360, 240},
                                           DvResolutionCase{"NtscQuarter", false, DVRESOLUTION_QUARTER, 180, 120},
                                           DvResolutionCase{"NtscDc", false, DVRESOLUTION_DC, 88, 60},
                                           DvResolutionCase{"PalQuarter", true, DVRESOLUTION_QUARTER, 180, 144}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Camcorder, DvStepFailureFailsTheStartCleanly)
{
    DeviceRegistry::instance().plug(dvCamcorderEntry(kDvPath, "DV camcorder", recordings().ntscDv));
    constexpr HRESULT kInjected = static_cast<HRESULT>(0x80070005u);
    for (const char* step : {"CoCreateInstance:DVVideoCodec", "CoCreateInstance:DVSplitter",
                             "FilterGraph::AddFilter:Sound Sample Grabber", "SampleGrabber::SetCallback"}) {
        dshow::injectFault(step, kInjected);
        EXPECT_EQ(grab.StartGrabbingWithPreview(device(kDvPath, capture_type::DvCam), &MediaType().get()), kInjected)
            << step;
        EXPECT_FALSE(grab.isRunning()) << step;
        dshow::clearFaults();
    }
}

// Holds the streaming thread up for `holdMs` at frame number `holdAt`, as a loaded machine
// does, and keeps each frame with its stream time and the moment it arrived.
class HoldingCallback : public ISampleGrabberCB {
public:
    using Clock = std::chrono::steady_clock;
    HoldingCallback(std::size_t holdAt, int holdMs) : m_holdAt(holdAt), m_holdMs(holdMs) {}
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }
    HRESULT BufferCB(double, std::uint8_t*, long) override { return S_OK; }
    HRESULT SampleCB(double, MediaSample* sample) override
    {
        Frame f;
        f.arrived = Clock::now();
        sample->GetTime(&f.time, nullptr);
        std::uint8_t* data = nullptr;
        sample->GetPointer(&data);
        f.bytes.assign(data, data + sample->GetActualDataLength());
        std::size_t count = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            frames.push_back(std::move(f));
            count = frames.size();
        }
        m_cond.notify_all();
        if (count == m_holdAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_holdMs));
        return S_OK;
    }
    bool wait(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(30), [&] { return frames.size() >= n; });
    }
    struct Frame {
        REFERENCE_TIME time = 0;
        Clock::time_point arrived;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Frame> frames;

private:
    std::size_t m_holdAt;
    int m_holdMs;
    std::mutex m_mutex;
    std::condition_variable m_cond;
};

// The camcorder runs on its own clock: the frames whose time passed while its thread was held
// up are lost and counted as dropped, and the next one is the frame on the tape at that moment,
// with its own time.
TEST(DvCamcorderClock, FramesTheThreadWasLateForAreLostAndTheNextCarriesItsOwnTime)
{
    ASSERT_TRUE(recordings().ok) << "ffmpeg could not make the recordings";
    constexpr REFERENCE_TIME kFrameTime = 333667;
    constexpr std::size_t kFrameBytes = 120000;
    constexpr std::size_t kHoldAt = 4;
    constexpr int kHoldMs = 300;
    const std::vector<std::uint8_t> tape = camtest::readFile(recordings().ntscDv);
    const std::size_t tapeFrames = tape.size() / kFrameBytes;
    ASSERT_GT(tapeFrames, 0u);

    auto graph = std::make_shared<FilterGraph>();
    auto camcorder = std::make_shared<DvCamcorderFilter>(recordings().ntscDv, DvCamcorderFilter::Output::Interleaved);
    auto grabber = std::make_shared<SampleGrabber>();
    auto renderer = std::make_shared<NullRenderer>();
    ASSERT_TRUE(camcorder->ok());
    ASSERT_EQ(graph->AddFilter(camcorder, "DV camcorder"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabber, "Sample Grabber"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer, "Null"), S_OK);
    ASSERT_EQ(graph->Connect(getOutPin(camcorder, 0), getInPin(grabber, 0)), S_OK);
    ASSERT_EQ(graph->Connect(getOutPin(grabber, 0), getInPin(renderer, 0)), S_OK);
    HoldingCallback cb(kHoldAt, kHoldMs);
    grabber->SetCallback(&cb, 0);
    const auto before = HoldingCallback::Clock::now();
    ASSERT_EQ(graph->Run(), S_OK);
    const bool got = cb.wait(kHoldAt + 6);
    graph->Stop();
    grabber->SetCallback(nullptr, 0);
    ASSERT_TRUE(got) << "the camcorder stopped sending";

    long dropped = -1;
    ASSERT_EQ(camcorder->GetNumDropped(&dropped), S_OK);
    const auto& frames = cb.frames;
    long gaps = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const REFERENCE_TIME t = frames[i].time;
        ASSERT_EQ(t % kFrameTime, 0) << "a frame's time is its place on the tape";
        const auto sinceStart = std::chrono::duration_cast<std::chrono::microseconds>(frames[i].arrived - before);
        EXPECT_LE(t / 10, sinceStart.count()) << "a frame came before its time";
        const std::size_t onTape = std::size_t(t / kFrameTime) % tapeFrames;
        ASSERT_EQ(frames[i].bytes.size(), kFrameBytes);
        EXPECT_TRUE(std::equal(frames[i].bytes.begin(), frames[i].bytes.end(), tape.begin() + long(onTape * kFrameBytes)))
            << "not the frame on the tape at its time";
        if (i > 0) {
            ASSERT_GT(t, frames[i - 1].time);
            gaps += long((t - frames[i - 1].time) / kFrameTime) - 1;
        }
    }
    // Every frame missing between two sent ones is counted as dropped.
    EXPECT_EQ(dropped, gaps);
    // The frame after the hold carries the time it was sent at, not the one after the last sent.
    const REFERENCE_TIME held = frames[kHoldAt - 1].time, next = frames[kHoldAt].time;
    EXPECT_GE(next - held, REFERENCE_TIME(kHoldMs) * 10000 - kFrameTime);
    EXPECT_GE(dropped, long(REFERENCE_TIME(kHoldMs) * 10000 / kFrameTime) - 1);
}

TEST_F(Camcorder, HdvTransportStreamGivesPicturesAndSoundOfTheRecording)
{
    DeviceRegistry::instance().plug(hdvCameraEntry(kHdvPath, "HDV camera", recordings().ts));
    ASSERT_EQ(grab.StartGrabbingWithPreview(device(kHdvPath, capture_type::HdCam), &MediaType().get()), S_OK);
    const auto& g = *grab.context().pGraph;
    for (const char* name : {"Mpeg2 demux", "PSI Parser", "Elecard Mpeg2 video decoder", "Elecard Mpeg audio decoder",
                             "Sound Sample Grabber", "NullRender"})
        EXPECT_TRUE(g.FindFilterByName(name)) << name;
    // ffmpeg lists MPEG-1 layer II sound at 48 kHz as stream type 3.
    ASSERT_TRUE(grab.context().hdAudioPin);
    EXPECT_EQ(grab.context().hdAudioPin->connectionType().subtype, MEDIASUBTYPE_MPEG1Payload);
    ASSERT_TRUE(video.waitPackets(8, 10000));
    ASSERT_TRUE(audio.waitPackets(8, 10000));
    grab.StopGrabbing();
    expectPicturesMatch(camtest::readFile(recordings().file("hdv.rgb")), 640, 360, 6);
    expectSoundMatches("hdv.pcm");
}

TEST_F(Camcorder, CamcordersAreListedByTheirKindAndABrokenRecordingIsNot)
{
    auto& reg = DeviceRegistry::instance();
    reg.plug(dvCamcorderEntry(kDvPath, "DV camcorder", recordings().ntscDv));
    reg.plug(hdvCameraEntry(kHdvPath, "HDV camera", recordings().ts));
    reg.plug(dvCamcorderEntry("dv-missing", "Gone", recordings().file("missing.dv")));
    CaptureDeviceInfoList list;
    EnumCaptureDevices(list, CLSID_VideoInputDeviceCategory);
    std::map<std::string, std::string> kinds;
    for (const auto& d : list)
        kinds[d.deviceId] = d.typeText;
    EXPECT_EQ(kinds[kDvPath], "DV CAM");
    EXPECT_EQ(kinds[kHdvPath], "HD CAM");
    EXPECT_EQ(kinds.count("dv-missing"), 0u);
}

// A DV pin is told by the FOURCC of its subtype; an MPEG-2 camera by one of its stream subtypes.
TEST(CamcorderPins, DvAndMpeg2StreamSubtypes)
{
    auto offering = [](const GUID& major, const GUID& subtype) {
        CaptureFormat f;
        makeVideoInfoType(f.type.get(), subtype, 720, 480, 24, 333667);
        f.type->majortype = major;
        f.minInterval = f.maxInterval = 333667;
        return std::shared_ptr<Filter>(std::make_shared<TestPatternFilter>(nullptr, std::vector<CaptureFormat>{f}));
    };
    for (const char* fcc : {"dvsd", "DVSD", "dvsl", "dvhd", "dv25", "dv50", "dvh1"}) {
        const GUID dv = fourccGuid(makeFourcc(fcc[0], fcc[1], fcc[2], fcc[3]));
        EXPECT_TRUE(findDvPin(offering(MEDIATYPE_Interleaved, dv), MEDIATYPE_Interleaved)) << fcc;
        EXPECT_TRUE(findDvPin(offering(MEDIATYPE_Video, dv), MEDIATYPE_Video)) << fcc;
        EXPECT_FALSE(findDvPin(offering(MEDIATYPE_Video, dv), MEDIATYPE_Interleaved)) << fcc;
    }
    EXPECT_FALSE(findDvPin(offering(MEDIATYPE_Video, fourccGuid(makeFourcc('d', 'v', 's', 'x'))), MEDIATYPE_Video));
    for (const GUID* s : {&MEDIASUBTYPE_MPEG2_TRANSPORT, &MEDIASUBTYPE_MPEG2_PROGRAM,
                          &MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, &MEDIASUBTYPE_MPEG2_UDCR_TRANSPORT})
        EXPECT_TRUE(findMpeg2StreamPin(offering(MEDIATYPE_Stream, *s)));
    EXPECT_FALSE(findMpeg2StreamPin(offering(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_VIDEO)));
    EXPECT_FALSE(findMpeg2StreamPin(offering(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_TRANSPORT)));
}

// ---- transport streams written by the test ----

void putSection(std::vector<std::uint8_t>& ts, std::uint16_t pid, std::vector<std::uint8_t> section)
{
    const std::uint32_t crc = PsiParser::crc32(section.data(), section.size());
    for (int i = 3; i >= 0; --i)
        section.push_back(std::uint8_t(crc >> (8 * i)));
    std::vector<std::uint8_t> packet(188, 0xFF);
    packet[0] = 0x47;
    packet[1] = std::uint8_t(0x40 | (pid >> 8));
    packet[2] = std::uint8_t(pid);
    packet[3] = 0x10;
    packet[4] = 0; // pointer field
    std::memcpy(&packet[5], section.data(), section.size());
    ts.insert(ts.end(), packet.begin(), packet.end());
}

// A stream that says program 1's map is on PID 0x100 and lists the given streams.
std::vector<std::uint8_t> programStream(const std::vector<std::pair<std::uint8_t, std::uint16_t>>& streams)
{
    std::vector<std::uint8_t> pat = {0x00, 0xB0, 13, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE1, 0x00};
    std::vector<std::uint8_t> pmt = {0x02, 0xB0, 0, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xFF, 0xFF, 0xF0, 0x00};
    for (auto [type, pid] : streams) {
        pmt.insert(pmt.end(), {type, std::uint8_t(0xE0 | (pid >> 8)), std::uint8_t(pid), 0xF0, 0x00});
    }
    pmt[2] = std::uint8_t(pmt.size() - 3 + 4);
    std::vector<std::uint8_t> ts;
    for (int i = 0; i < 50; ++i) {
        putSection(ts, 0x0000, pat);
        putSection(ts, 0x0100, pmt);
    }
    return ts;
}

std::vector<std::uint8_t> nullPackets()
{
    std::vector<std::uint8_t> ts;
    for (int i = 0; i < 500; ++i) {
        std::vector<std::uint8_t> packet(188, 0xFF);
        packet[0] = 0x47;
        packet[1] = 0x1F;
        packet[2] = 0xFF;
        packet[3] = 0x10;
        ts.insert(ts.end(), packet.begin(), packet.end());
    }
    return ts;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A clock that moves on half a second at every reading.
struct SteppingClock {
    std::atomic<int> reads{0};
    double now() { return 500.0 * reads.fetch_add(1); }
};

TEST_F(Camcorder, GarbagePidsInTheProgramMapAreRefused)
{
    const std::string file = recordings().file("garbage.ts");
    ASSERT_TRUE(writeFile(file, programStream({{2, 0x1FFF}, {2, 0x0003}, {2, 0x0100}, {3, 0x0000}})));
    DeviceRegistry::instance().plug(hdvCameraEntry(kHdvPath, "HDV camera", file));
    SteppingClock clock;
    capture_env::setTimeSource([&clock] { return clock.now(); });
    // No stream is usable: no "Video Pin" is made, so the grabber has nothing to connect to.
    const HRESULT hr = grab.StartGrabbingWithPreview(device(kHdvPath, capture_type::HdCam), &MediaType().get());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(grab.isRunning());
    // The program table was read (the start did not run into its deadline).
    EXPECT_LT(clock.reads.load(), 15);
}

TEST_F(Camcorder, StreamWithoutProgramTableFailsAtTheOneDeadline)
{
    const std::string file = recordings().file("null.ts");
    ASSERT_TRUE(writeFile(file, nullPackets()));
    DeviceRegistry::instance().plug(hdvCameraEntry(kHdvPath, "HDV camera", file));
    SteppingClock clock;
    capture_env::setTimeSource([&clock] { return clock.now(); });
    grab.setStartBudgetMs(15000);
    EXPECT_EQ(grab.StartGrabbingWithPreview(device(kHdvPath, capture_type::HdCam), &MediaType().get()), E_FAIL);
    EXPECT_FALSE(grab.isRunning());
    // The start read the clock about budget / step times, not once per ten-second wait.
    EXPECT_GE(clock.reads.load(), 15000 / 500);
    EXPECT_LE(clock.reads.load(), 15000 / 500 + 5);
}

// ---- the program walk, against a parser that answers what a case says ----

constexpr HRESULT kReadFailure = static_cast<HRESULT>(0x80070005u);

struct FakeProgram {
    std::uint16_t number, mapPid;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> streams; // type, PID
};
class FakeParser : public IMpeg2PsiParser {
public:
    std::vector<FakeProgram> programs;
    int count = -2; // -2: the size of programs
    std::string failing;
    HRESULT step(const char* name) { return failing == name ? kReadFailure : S_OK; }
    const FakeProgram* find(std::uint16_t n)
    {
        for (const auto& p : programs)
            if (p.number == n)
                return &p;
        return nullptr;
    }
    HRESULT GetTransportStreamId(std::uint16_t* id) override { return *id = 1, step("tsid"); }
    HRESULT GetPatVersionNumber(std::uint8_t* v) override { return *v = 0, S_OK; }
    HRESULT GetCountOfPrograms(int* c) override { return *c = count == -2 ? int(programs.size()) : count, step("count"); }
    HRESULT GetRecordProgramNumber(unsigned i, std::uint16_t* n) override
    {
        if (i >= programs.size())
            return E_INVALIDARG;
        return *n = programs[i].number, step("number");
    }
    HRESULT GetRecordProgramMapPid(unsigned, std::uint16_t*) override { return E_NOTIMPL; }
    HRESULT FindRecordProgramMapPid(std::uint16_t n, std::uint16_t* pid) override
    {
        const FakeProgram* p = find(n);
        return p ? (*pid = p->mapPid, step("mappid")) : E_INVALIDARG;
    }
    HRESULT GetPmtVersionNumber(std::uint16_t, std::uint8_t*) override { return E_NOTIMPL; }
    HRESULT GetCountOfElementaryStreams(std::uint16_t n, std::uint16_t* c) override
    {
        const FakeProgram* p = find(n);
        return p ? (*c = std::uint16_t(p->streams.size()), step("streams")) : E_INVALIDARG;
    }
    HRESULT GetRecordStreamType(std::uint16_t n, unsigned j, std::uint8_t* t) override
    {
        const FakeProgram* p = find(n);
        return p && j < p->streams.size() ? (*t = p->streams[j].first, step("type")) : E_INVALIDARG;
    }
    HRESULT GetRecordElementaryPid(std::uint16_t n, unsigned j, std::uint16_t* pid) override
    {
        const FakeProgram* p = find(n);
        return p && j < p->streams.size() ? (*pid = p->streams[j].second, step("pid")) : E_INVALIDARG;
    }
};

struct WalkCase {
    const char* label;
    std::vector<FakeProgram> programs;
    int count;
    const char* failing;
    HRESULT result;
    std::uint16_t videoPid;
    std::uint8_t videoType;
    std::uint16_t audioPid;
    std::uint8_t audioType;
};
class ProgramWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ProgramWalk, TakesTheFirstUsableStreamsAndChecksEveryRead)
{
    const WalkCase& c = GetParam();
    FakeParser parser;
    parser.programs = c.programs;
    parser.count = c.count;
    parser.failing = c.failing;
    HdStreams s;
    EXPECT_EQ(readProgramPids(parser, s), c.result);
    if (SUCCEEDED(c.result)) {
        EXPECT_EQ(s.videoPid, c.videoPid);
        EXPECT_EQ(s.videoType, c.videoType);
        EXPECT_EQ(s.audioPid, c.audioPid);
        EXPECT_EQ(s.audioType, c.audioType);
    }
}

const std::vector<FakeProgram> kOneProgram = {{1, 0x100, {{2, 0x101}, {4, 0x102}}}};
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramWalk,
    ::testing::Values(
        WalkCase{"VideoAndAudio", kOneProgram, -2, "", S_OK, 0x101, 2, 0x102, 4},
        WalkCase{"GarbagePidsPassedOver",
                 {{1, 0x100, {{2, 0x1FFF}, {2, 0x0003}, {2, 0x0100}, {3, 0x0000}, {1, 0x0200}, {3, 0x0201}}}},
                 -2, "", S_OK, 0x0200, 1, 0x0201, 3},
        WalkCase{"OnlyGarbageFindsNothing", {{1, 0x100, {{2, 0x1FFF}, {3, 0x000F}}}}, -2, "", S_OK, 0xFFFF, 0, 0xFFFF, 0},
        WalkCase{"FirstInProgramAndStreamOrder",
                 {{1, 0x100, {{6, 0x110}, {3, 0x111}}}, {2, 0x200, {{2, 0x210}, {1, 0x211}, {4, 0x212}}}}, -2, "", S_OK,
                 0x210, 2, 0x111, 3},
        WalkCase{"NegativeProgramCountRefused", kOneProgram, -1, "", E_FAIL, 0, 0, 0, 0},
        WalkCase{"StreamIdReadFails", kOneProgram, -2, "tsid", kReadFailure, 0, 0, 0, 0},
        WalkCase{"CountReadFails", kOneProgram, -2, "count", kReadFailure, 0, 0, 0, 0},
        WalkCase{"NumberReadFails", kOneProgram, -2, "number", kReadFailure, 0, 0, 0, 0},
        WalkCase{"StreamCountReadFails", kOneProgram, -2, "streams", kReadFailure, 0, 0, 0, 0},
        WalkCase{"MapPidReadFails", kOneProgram, -2, "mappid", kReadFailure, 0, 0, 0, 0},
        WalkCase{"PidReadFails", kOneProgram, -2, "pid", kReadFailure, 0, 0, 0, 0},
        WalkCase{"TypeReadFails", kOneProgram, -2, "type", kReadFailure, 0, 0, 0, 0},
        WalkCase{"CountBeyondTheListFails", kOneProgram, 3, "", E_INVALIDARG, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
