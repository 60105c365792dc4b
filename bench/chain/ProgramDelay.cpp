// The capture-to-ingest delay: how long after the test camera took a picture a viewer of the
// ingest gets it, the real program on air at one profile (the HD level) beside ffmpeg doing the
// same coding. Each side's camera keeps when it took each picture (platform/dshow/CaptureTimes.h):
// the program's own test camera, and for ffmpeg the same test camera run in this process, its
// raw I420 pictures fed to ffmpeg through a pipe as the camera sends them; ffmpeg scales them to
// the profile's size and codes them with libx264 at the profile's settings and thread count, and
// publishes FLV over RTMP to the same nginx. A player (ffmpeg with one decoding thread and no
// input buffering) pulls each side's stream off nginx and decodes it to grey frames on a pipe;
// each frame's number is read off its bar code as it arrives, and its delay is the arrival less
// when the camera took that picture, the median over the window. The player and nginx are the
// same for both sides, so their share is in both figures. Both sides (the camera with each) run on
// the bench's processors; the player does not.
#include "bench/chain/ChainShared.h"
#include "bench/chain/ProgramOnAir.h"

#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "platform/dshow/CaptureTimes.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/NullRenderer.h"
#include "platform/dshow/SampleGrabber.h"
#include "platform/dshow/TestPattern.h"
#include "platform/dshow/TestPatternFilter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace programbench;
using programtest::waitFor;
using chainbench::Profile;

namespace {

namespace fs = std::filesystem;

constexpr int kCameraWidth = 1920, kCameraHeight = 1080;

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Sighting {
    std::int64_t number; // read off the frame's bar code
    std::int64_t at;     // when the frame arrived, steady-clock nanoseconds
};

// A viewer of a stream on the ingest: ffmpeg decodes it to grey frames of the given size on a
// pipe, and each frame's number and arrival are kept while it lives.
class GreyPlayer {
public:
    GreyPlayer(const std::string& url, int width, int height, const std::string& errors)
        : m_width(width), m_height(height)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        testpeer::Streams streams;
        streams.out = fds[1];
        streams.errFile = errors;
        m_pid = testpeer::spawn({"ffmpeg", "-v", "error", "-nostdin", "-fflags", "nobuffer", "-flags", "low_delay",
                                 "-threads", "1", "-rw_timeout", "20000000", "-i", url, "-map", "0:v:0", "-an",
                                 "-fps_mode", "passthrough", "-s",
                                 std::to_string(width) + "x" + std::to_string(height), "-pix_fmt", "gray", "-f",
                                 "rawvideo", "pipe:1"},
                                streams);
        ::close(fds[1]);
        m_fd = fds[0];
        if (m_pid > 0)
            m_reader = std::thread([this] { readFrames(); });
    }
    ~GreyPlayer()
    {
        testpeer::stop(m_pid, SIGTERM);
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    GreyPlayer(const GreyPlayer&) = delete;
    GreyPlayer& operator=(const GreyPlayer&) = delete;

    bool started() const { return m_pid > 0; }
    // The frames that arrived after `since` (steady-clock nanoseconds).
    std::vector<Sighting> seenSince(std::int64_t since)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Sighting> out;
        for (const Sighting& s : m_seen)
            if (s.at > since)
                out.push_back(s);
        return out;
    }

private:
    void readFrames()
    {
        std::vector<std::uint8_t> frame(std::size_t(m_width) * std::size_t(m_height));
        for (;;) {
            std::size_t got = 0;
            while (got < frame.size()) {
                const ssize_t n = ::read(m_fd, frame.data() + got, frame.size() - got);
                if (n > 0)
                    got += std::size_t(n);
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                    return;
            }
            const std::int64_t at = steadyNanoseconds();
            const Sighting seen{TestPattern::readCounter(frame.data(), m_width, m_height, m_width), at};
            std::lock_guard<std::mutex> lock(m_mutex);
            m_seen.push_back(seen);
        }
    }

    const int m_width, m_height;
    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::vector<Sighting> m_seen;
};

// The test camera in this process, its raw I420 pictures written to a pipe (ffmpeg's input) as
// it sends them, each one's time kept in `times`.
class CameraFeed : public SampleCallback {
public:
    CameraFeed(int to, const std::string& times) : m_to(to)
    {
        CaptureFormat format;
        makeVideoInfoType(format.type.get(), MEDIASUBTYPE_I420, kCameraWidth, kCameraHeight, 12, 333333);
        format.minInterval = format.maxInterval = 333333;
        m_camera = std::make_shared<TestPatternFilter>(nullptr, std::vector<CaptureFormat>{format});
        ::setenv("STREVIX_CAMERA_TIMES", times.c_str(), 1);
        MediaType wanted;
        makeVideoInfoType(wanted.get(), MEDIASUBTYPE_I420, kCameraWidth, kCameraHeight, 12, 333333);
        m_running = m_graph->AddFilter(m_camera, "Source") == S_OK &&
                    m_graph->AddFilter(m_grabber, "Sample Grabber") == S_OK &&
                    m_graph->AddFilter(m_renderer, "Null") == S_OK && m_camera->SetFormat(&wanted.get()) == S_OK &&
                    m_graph->Connect(getOutPin(m_camera, 0), getInPin(m_grabber, 0)) == S_OK &&
                    m_graph->Connect(getOutPin(m_grabber, 0), getInPin(m_renderer, 0)) == S_OK &&
                    m_grabber->SetCallback(this, 0) == S_OK && m_graph->Run() == S_OK;
    }
    ~CameraFeed() override
    {
        m_graph->Stop();
        m_grabber->SetCallback(nullptr, 0);
        ::unsetenv("STREVIX_CAMERA_TIMES");
    }
    bool running() const { return m_running; }
    bool broken() const { return m_broken; }

    HRESULT SampleCB(double, MediaSample* sample) override
    {
        std::uint8_t* data = nullptr;
        if (m_broken || sample->GetPointer(&data) != S_OK || !data)
            return S_OK;
        const std::size_t size = std::size_t(sample->GetActualDataLength());
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(m_to, data + done, size - done);
            if (n > 0) {
                done += std::size_t(n);
            } else if (n < 0 && errno != EINTR) {
                m_broken = true; // ffmpeg has gone
                break;
            }
        }
        return S_OK;
    }

private:
    const int m_to;
    std::shared_ptr<FilterGraph> m_graph = std::make_shared<FilterGraph>();
    std::shared_ptr<TestPatternFilter> m_camera;
    std::shared_ptr<SampleGrabber> m_grabber = std::make_shared<SampleGrabber>();
    std::shared_ptr<NullRenderer> m_renderer = std::make_shared<NullRenderer>();
    bool m_running = false;
    std::atomic<bool> m_broken{false};
};

// What a side's viewer saw, against the times its camera kept.
struct Delay {
    double seconds = -1; // the median
    double low = -1, high = -1; // the 10th and 90th percentiles
    std::size_t pictures = 0;
    std::size_t unknown = 0; // frames whose number the camera never took (an unreadable bar code)
};

Delay delayOf(const std::vector<Sighting>& seen, const std::string& timesFile)
{
    const CaptureTimeTable table = CaptureTimeTable::parse(rtmptest::readFile(timesFile));
    Delay out;
    std::vector<double> delays;
    for (const Sighting& s : seen) {
        const std::optional<std::int64_t> taken =
            s.number >= 0 ? table.takenAt(std::uint32_t(s.number), s.at) : std::nullopt;
        if (taken)
            delays.push_back(double(s.at - *taken) / 1e9);
        else
            ++out.unknown;
    }
    out.pictures = delays.size();
    if (delays.empty())
        return out;
    out.seconds = median(delays);
    std::sort(delays.begin(), delays.end());
    out.low = delays[delays.size() / 10];
    out.high = delays[delays.size() * 9 / 10];
    return out;
}

std::string describe(const Delay& d)
{
    if (d.seconds < 0)
        return "no picture of its camera reached the viewer";
    char text[160];
    std::snprintf(text, sizeof text, "%.3f s (10-90 %%: %.3f-%.3f, %zu pictures, %zu unreadable)", d.seconds, d.low,
                  d.high, d.pictures, d.unknown);
    return text;
}

class ProgramDelay : public OnAirProgram {
protected:
    ProgramDelay() : OnAirProgram("delay-bench") {}

    std::string work() const { return folder.toStdString(); }

    // The viewer on `stream` of the ingest over the window after the settling time.
    Delay watch(const std::string& stream, const Profile& p, const std::string& times)
    {
        GreyPlayer player(nginx.url("live") + "/" + stream, p.width, p.height, work() + "/player.err");
        if (!player.started()) {
            ADD_FAILURE() << "the player does not start";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::seconds(g_options.settle));
        const std::int64_t since = steadyNanoseconds();
        std::this_thread::sleep_for(std::chrono::seconds(g_options.seconds));
        const Delay d = delayOf(player.seenSince(since), times);
        const std::string said = rtmptest::readFile(work() + "/player.err");
        if (!said.empty())
            std::printf("  the player said: %s\n", said.substr(0, 600).c_str());
        return d;
    }

    Delay runProgram(int level, const Profile& p)
    {
        const std::string times = work() + "/program.times";
        fs::remove(times);
        programEnvironment = {{"STREVIX_CAMERA_TIMES", QString::fromStdString(times)}};
        if (!goLiveAt(level))
            return {};
        Delay d;
        if (waitFor([&] { return onAir(); }, 60000))
            d = watch("demo", p, times);
        else
            ADD_FAILURE() << "not on air\n" << log().toStdString();
        endProgram();
        return d;
    }

    Delay runAnchor(const Profile& p)
    {
        const std::string times = work() + "/anchor.times";
        fs::remove(times);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                      "-video_size", std::to_string(kCameraWidth) + "x" + std::to_string(kCameraHeight),
                                      "-framerate", "30", "-i", "pipe:0", "-filter_complex",
                                      chainbench::scaleGraph("[0:v]", "", kCameraWidth, kCameraHeight, {p}),
                                      "-map", "[o0]"};
        for (const std::string& a : chainbench::x264Arguments(p))
            argv.push_back(a);
        argv.insert(argv.end(), {"-f", "flv", nginx.url("live") + "/anchor"});
        const std::string errors = work() + "/ffmpeg.err";
        Delay d;
        pid_t pid = -1;
        {
            OnBenchCpus pinned;
            testpeer::Streams streams;
            streams.in = fds[0];
            streams.errFile = errors;
            pid = testpeer::spawn(argv, streams);
        }
        ::close(fds[0]);
        if (pid <= 0) {
            ADD_FAILURE() << "ffmpeg does not start";
        } else {
            std::unique_ptr<CameraFeed> feed;
            {
                OnBenchCpus pinned;
                feed = std::make_unique<CameraFeed>(fds[1], times);
            }
            if (!feed->running())
                ADD_FAILURE() << "the test camera does not run in the bench";
            else
                d = watch("anchor", p, times);
            if (feed->broken())
                std::printf("  ffmpeg stopped reading the camera's pictures\n");
            feed.reset();
        }
        ::close(fds[1]);
        testpeer::stop(pid, SIGINT);
        const std::string said = rtmptest::readFile(errors);
        if (!said.empty())
            std::printf("  ffmpeg said: %s\n", said.substr(0, 600).c_str());
        return d;
    }

    // What the ingest recorded is not looked at here.
    void dropRecordings()
    {
        std::error_code error;
        for (const fs::directory_entry& e : fs::directory_iterator(nginx.dir() + "/rec", error))
            if (e.path().extension() == ".flv")
                fs::remove(e.path(), error);
    }

    // The level's profile as the program codes it, with the encoder files of its data folder.
    Profile profileOf(int level)
    {
        settings::QuorvanSettings levels(data.toStdString());
        levels.reloadAll();
        return chainbench::profilesOf(levels, level, data.toStdString()).front();
    }
};

TEST_F(ProgramDelay, CaptureToIngestAgainstFfmpeg)
{
    if (!g_options.delay)
        GTEST_SKIP() << "not asked for";
    std::signal(SIGPIPE, SIG_IGN);
    const int level = settings::LevelHd;
    std::printf("capture-to-ingest delay at one profile (HD), processors %s; %d pairs, each side watched over %d s "
                "after %d s on air: the test camera's %dx%d pictures, numbered and timed as taken, read back off "
                "grey frames a player decodes from nginx; ffmpeg is fed the same camera's raw I420 pictures "
                "through a pipe and codes them with libx264 at the profile's settings\n",
                g_options.cpuText.c_str(), g_options.pairs, g_options.seconds, g_options.settle, kCameraWidth,
                kCameraHeight);
    std::fflush(stdout);
    Figures ours, theirs;
    std::vector<double> gaps;
    for (int pair = 0; pair < g_options.pairs; ++pair) {
        Delay program, anchor;
        // The profile's settings are known once the program has run, with the encoder files it
        // put in its data folder (the first pair's program goes first); which side goes first
        // alternates after that.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (pair % 2 == 0)) {
                program = runProgram(level, profileOf(level));
            } else {
                const Profile profile = profileOf(level);
                if (pair == 0)
                    std::printf("  profile: %dx%d %d kbps (cap %d) %s %s g%d, x264 %d threads\n", profile.width,
                                profile.height, profile.kbps, profile.maxKbps, chainbench::presetName(profile.speed),
                                chainbench::profileName(profile.profileIdc), profile.keyInterval, profile.x264Threads);
                anchor = runAnchor(profile);
            }
            dropRecordings();
            if (HasFatalFailure())
                return;
        }
        std::printf("  pair %d: program %s; ffmpeg %s\n", pair + 1, describe(program).c_str(),
                    describe(anchor).c_str());
        std::fflush(stdout);
        ours.add(program.seconds);
        theirs.add(anchor.seconds);
        if (program.seconds > 0 && anchor.seconds > 0)
            gaps.push_back(program.seconds - anchor.seconds);
    }
    if (ours.values.empty() || theirs.values.empty()) {
        ADD_FAILURE() << "no delay was measured";
        return;
    }
    std::printf("capture-to-ingest delay: program %.2f s, ffmpeg %.2f s\n", median(ours.values), median(theirs.values));
    std::printf("  program %s s; ffmpeg %s s", ours.text("%.3f").c_str(), theirs.text("%.3f").c_str());
    if (!gaps.empty())
        std::printf("; the program later by %.3f s (median of the pairs' differences)", median(gaps));
    std::printf("\n");
}

} // namespace
