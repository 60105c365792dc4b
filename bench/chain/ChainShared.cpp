#include "bench/chain/ChainShared.h"

#include "core/settings/QuorvanSettings.h"
#include "core/text/TextHelpers.h"
#include "platform/codeckit/v4e.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/NullRenderer.h"
#include "platform/dshow/SampleGrabber.h"
#include "platform/dshow/TestPatternFilter.h"
#include "publish/h264/H264EncoderConfig.h"

#include "bench/support/CpuTime.h"
#include "bench/support/SwsFilter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace chainbench {

std::vector<Profile> profilesOf(settings::QuorvanSettings& root, int level, const std::string& dataFolder)
{
    std::vector<Profile> out;
    std::vector<int> levels = root.getStreamLevels(level);
    // The thread count each encoder stage takes for itself (a single level counts no profiles).
    const int profiles = int(levels.size());
    if (levels.empty())
        levels = {level};
    for (int l : levels) {
        const int threads = encoderThreadCount(getProcessorCount(), false, profiles, root.getH264Settings(l)->getHighProfile(),
                                               root.getGlobalSettings()->getCountEncoderThreads());
        v4e_settings_t record{};
        loadEncoderConfig(record, l, false, dataFolder);
        applyThreadCount(record, threads);
        auto general = root.getGeneralSettings(l);
        out.push_back(Profile{l, general->getWidgetWidth(), general->getWidgetHeight(), int(record.rc.kbps),
                              int(record.rc.max_kbps), int(record.rc.qp_min), int(record.rc.qp_max),
                              general->getKeyFramesEvery(), int(record.profile_idc), int(record.speed.p),
                              int(record.level_idc), threads, v4e_engine_threads(&record),
                              general->getFramesPerSecond()});
    }
    return out;
}

const char* profileName(int idc) { return idc == 66 ? "baseline" : idc == 77 ? "main" : "high"; }

const char* presetName(int speed)
{
    static const char* const names[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                        "medium",    "slow",      "slower",   "veryslow", "placebo"};
    const int index = 9 - speed;
    return names[index < 0 ? 0 : index > 9 ? 9 : index];
}

std::vector<std::string> x264Arguments(const Profile& p, const std::string& stream)
{
    std::vector<std::string> out{"-c" + stream,       "libx264",
                                 "-preset" + stream,  presetName(p.speed),
                                 "-profile" + stream, profileName(p.profileIdc),
                                 "-b" + stream,       std::to_string(p.kbps) + "k",
                                 "-maxrate" + stream, std::to_string(p.maxKbps) + "k",
                                 "-bufsize" + stream, std::to_string(p.maxKbps) + "k",
                                 "-qmin" + stream,    std::to_string(p.qpMin),
                                 "-qmax" + stream,    std::to_string(p.qpMax),
                                 "-g" + stream,       std::to_string(p.keyInterval),
                                 "-sc_threshold" + stream, "0",
                                 "-bf" + stream,      "0",
                                 "-threads" + stream, std::to_string(p.x264Threads)};
    if (p.levelIdc > 0) {
        out.push_back("-level" + stream);
        out.push_back(std::to_string(p.levelIdc));
    }
    return out;
}

std::string scaleGraph(const std::string& inLabel, const std::string& toI420, int width, int height,
                       const std::vector<Profile>& profiles, int sourceFps)
{
    std::string graph = inLabel + (toI420.empty() ? "" : toI420 + ",") + "split=" + std::to_string(profiles.size());
    for (std::size_t i = 0; i < profiles.size(); ++i)
        graph += "[s" + std::to_string(i) + "]";
    graph += ";";
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const Profile& p = profiles[i];
        graph += "[s" + std::to_string(i) + "]";
        const bool slower = sourceFps > 0 && p.fps > 0 && p.fps < sourceFps;
        if (slower)
            graph += "fps=" + std::to_string(p.fps) + (p.width == width && p.height == height ? "" : ",");
        if (p.width == width && p.height == height)
            graph += slower ? "" : "null";
        else
            graph += "scale=" + std::to_string(p.width) + ":" + std::to_string(p.height) +
                     ":flags=" + benchsws::filterFor(width, height, p.width, p.height);
        graph += "[o" + std::to_string(i) + "]" + (i + 1 < profiles.size() ? ";" : "");
    }
    return graph;
}

bool CameraFormat::jpeg() const { return subtype == MEDIASUBTYPE_MJPG; }

MediaType wantedFormat(const CameraFormat& f)
{
    MediaType mt;
    makeVideoInfoType(mt.get(), f.subtype, f.width, f.height, f.jpeg() ? 24 : 16, 333333);
    return mt;
}

namespace {

constexpr int kWindows = 4, kWindowSeconds = 2;

// Keeps the first samples that pass it (the camera's own pictures) and counts all.
class SampleKeeper : public SampleCallback {
public:
    explicit SampleKeeper(std::size_t keep) : m_keep(keep) {}
    HRESULT SampleCB(double, MediaSample* sample) override
    {
        std::uint8_t* data = nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        if (m_kept.size() < m_keep && sample->GetPointer(&data) == S_OK && data)
            m_kept.emplace_back(data, data + sample->GetActualDataLength());
        m_cond.notify_all();
        return S_OK;
    }
    bool waitKept(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_kept.size() >= m_keep; });
    }
    std::vector<Bytes> kept()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_kept;
    }
    long count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::size_t m_keep;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Bytes> m_kept;
    long m_count = 0;
};

} // namespace

double leastCpuPerSecond(const std::function<long()>& pictures, const char* what)
{
    double least = -1;
    for (int w = 0; w < kWindows; ++w) {
        const double cpu0 = benchcpu::processSeconds();
        const long pictures0 = pictures();
        std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
        const double cpu = benchcpu::processSeconds() - cpu0;
        const long n = pictures() - pictures0;
        if (n < long(kWindowSeconds * kCameraRate * 0.9)) {
            std::fprintf(stderr, "%s: %ld pictures in %d s\n", what, n, kWindowSeconds);
            return -1;
        }
        const double perSecond = cpu / double(n) * kCameraRate;
        least = least < 0 ? perSecond : std::min(least, perSecond);
    }
    return least;
}

CameraAlone runCameraAlone(const CameraFormat& format, int keep)
{
    CameraAlone result;
    auto graph = std::make_shared<FilterGraph>();
    auto camera = std::make_shared<TestPatternFilter>();
    auto grabber = std::make_shared<SampleGrabber>();
    auto renderer = std::make_shared<NullRenderer>();
    SampleKeeper keeper{std::size_t(keep)};
    MediaType wanted = wantedFormat(format);
    AM_MEDIA_TYPE partial{};
    partial.majortype = MEDIATYPE_Video;
    partial.subtype = format.subtype;
    if (graph->AddFilter(camera, "Source") != S_OK || graph->AddFilter(grabber, "Sample Grabber") != S_OK ||
        graph->AddFilter(renderer, "Null") != S_OK || camera->SetFormat(&wanted.get()) != S_OK ||
        grabber->SetMediaType(&partial) != S_OK ||
        graph->Connect(getOutPin(camera, 0), getInPin(grabber, 0)) != S_OK ||
        graph->Connect(getOutPin(grabber, 0), getInPin(renderer, 0)) != S_OK ||
        grabber->SetCallback(&keeper, 0) != S_OK || graph->Run() != S_OK) {
        std::fprintf(stderr, "the test camera does not run alone for %s\n", format.name);
        return result;
    }
    const bool kept = keeper.waitKept(20000);
    result.cpuPerSecond = kept ? leastCpuPerSecond([&] { return keeper.count(); }, "the test camera alone") : -1;
    graph->Stop();
    grabber->SetCallback(nullptr, 0);
    result.pictures = keeper.kept();
    return result;
}

} // namespace chainbench
