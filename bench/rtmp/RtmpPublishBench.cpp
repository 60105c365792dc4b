// Publishing cost of the RTMP client against nginx on loopback.
//  - CPU time per MB published, unpaced, next to ffmpeg publishing the same file unpaced
//    (`ffmpeg -i same.flv -c copy -f flv rtmp://...`) in the same run. ffmpeg's process also
//    starts, reads and demuxes the file, which ours does not (its tags are in memory): that share
//    is measured with the same command writing to the null muxer and taken off, and the ratio is
//    ours against what remains (FLV muxing, RTMP chunking and the socket writes).
//  - Latency from the hand-in of a message (RtmpSendObject) to the socket write that carries it,
//    p50 and p99, unbuffered (every message written at once) and with the stage's defaults
//    (512 KiB send buffer, flush every 500 ms, messages handed in at the media's pace).
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProtoTcp.h"
#include "publish/rtmp/RtmpStream.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/NginxPeer.h"
#include "bench/support/CpuTime.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <thread>

using namespace rtmptest;

namespace {

std::string g_dir;
std::vector<FlvTag> g_tags;
std::unique_ptr<NginxPeer> g_nginx;
int64_t g_mediaBytes = 0;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A TCP transport that notes when each byte range reaches the socket.
class TimedTcp : public RtmpProtoTcp {
public:
    struct Pending {
        int64_t end; // stream offset after the message
        double handedIn;
    };
    std::deque<Pending> pending;
    std::vector<double> latencies;
    int64_t handedBytes = 0;

    void handIn(int bytes)
    {
        handedBytes += bytes;
        pending.push_back({handedBytes, nowMs()});
    }

    bool flush() override
    {
        const int64_t reaches = bytesFlushed() + used();
        const bool ok = RtmpProtoTcp::flush();
        const double t = nowMs();
        while (!pending.empty() && pending.front().end <= reaches) {
            latencies.push_back(t - pending.front().handedIn);
            pending.pop_front();
        }
        return ok;
    }
};

std::unique_ptr<RtmpStream> connectStream(std::unique_ptr<RtmpProto> proto, const std::string& name, int sendSize)
{
    const std::string host = "127.0.0.1:" + std::to_string(g_nginx->port());
    proto->setup(host, 1935, 5000, sendSize);
    auto s = std::make_unique<RtmpStream>();
    s->setProto(std::move(proto));
    s->init(3, 4096);
    RtmpConnectParams connect;
    connect.app = "live";
    connect.flashVersion = "FMS/3,5,4,1003";
    connect.swfUrl = "Strevix";
    connect.tcUrl = "rtmp://" + host + "/live";
    if (!s->connectTransport() || !s->Open() || !s->Handshake() || !s->RtmpConnect(connect) ||
        !s->RtmpCreateStream(2) || !s->Publish(name))
        return nullptr;
    return s;
}

// Publishes every media tag; paced: at the media's own pace with the stage's 500 ms flushes.
bool publishAll(RtmpStream& s, TimedTcp* timed, bool paced)
{
    RtmpPacketObjectVideo video;
    video.chunkStreamId = 6;
    RtmpPacketObjectAudio audio;
    audio.chunkStreamId = 5;
    video.allocateBody(100000);
    audio.allocateBody(100000);
    const double begin = nowMs();
    double lastFlush = begin;
    for (const FlvTag& t : g_tags) {
        if (!t.isVideo() && !t.isAudio())
            continue;
        RtmpPacketObjectRaw& m = t.isVideo() ? static_cast<RtmpPacketObjectRaw&>(video) : audio;
        if (m.bodyCapacity() < static_cast<int>(t.body.size()))
            m.allocateBody(static_cast<int>(t.body.size()));
        std::copy(t.body.begin(), t.body.end(), m.body());
        m.length = static_cast<int>(t.body.size());
        m.absoluteTime = t.time;
        m.streamId = static_cast<uint32_t>(s.getStreamId());
        if (paced) {
            const double due = begin + t.time;
            while (nowMs() < due)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (nowMs() - lastFlush > 500.0) {
                s.flushOutput();
                lastFlush = nowMs();
            }
        }
        const int before = timed ? static_cast<int>(timed->bytesFlushed() + timed->used()) : 0;
        if (!s.RtmpSendObject(m))
            return false;
        if (timed) {
            // The bytes this message added, whether still gathered or already written.
            const int after = static_cast<int>(timed->bytesFlushed() + timed->used());
            timed->handIn(after - before);
        }
    }
    return s.flushOutput();
}

void BM_PublishCpuPerMB(benchmark::State& state)
{
    int n = 0;
    double cpu = 0;
    for (auto _ : state) {
        auto s = connectStream(std::make_unique<RtmpProtoTcp>(), "bench" + std::to_string(n++), 524288);
        if (!s) {
            state.SkipWithError("connection to nginx failed");
            return;
        }
        const double c0 = benchcpu::processSeconds();
        if (!publishAll(*s, nullptr, false)) {
            state.SkipWithError("publishing failed");
            return;
        }
        cpu += benchcpu::processSeconds() - c0;
        s->RtmpCloseStream();
        s->RtmpDeleteStream();
    }
    const double mb = static_cast<double>(g_mediaBytes) * state.iterations() / (1024.0 * 1024.0);
    state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / mb;
    state.SetBytesProcessed(g_mediaBytes * state.iterations());
}
BENCHMARK(BM_PublishCpuPerMB)->Unit(benchmark::kMillisecond)->Iterations(20);

void latencyCase(benchmark::State& state, int sendSize, bool paced)
{
    std::vector<double> all;
    int n = 0;
    for (auto _ : state) {
        auto proto = std::make_unique<TimedTcp>();
        TimedTcp* timed = proto.get();
        auto s = connectStream(std::move(proto), "latency" + std::to_string(n++), sendSize);
        if (!s) {
            state.SkipWithError("connection to nginx failed");
            return;
        }
        timed->latencies.clear();
        timed->pending.clear();
        timed->handedBytes = timed->bytesFlushed() + timed->used();
        if (!publishAll(*s, timed, paced)) {
            state.SkipWithError("publishing failed");
            return;
        }
        all.insert(all.end(), timed->latencies.begin(), timed->latencies.end());
        s->RtmpCloseStream();
        s->RtmpDeleteStream();
    }
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
        state.counters["p50_ms"] = all[all.size() / 2];
        state.counters["p99_ms"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
}

void BM_HandInToWriteUnbuffered(benchmark::State& state) { latencyCase(state, 0, false); }
BENCHMARK(BM_HandInToWriteUnbuffered)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HandInToWriteStageDefaults(benchmark::State& state) { latencyCase(state, 524288, true); }
BENCHMARK(BM_HandInToWriteStageDefaults)->Unit(benchmark::kMillisecond)->Iterations(1);

// ffmpeg copying the same file, unpaced, to an output; its CPU seconds (user + system).
double ffmpegCpuSeconds(const std::vector<std::string>& output)
{
    std::vector<std::string> args{"ffmpeg", "-v", "error", "-nostdin", "-i", g_dir + "/bench.flv", "-c", "copy"};
    args.insert(args.end(), output.begin(), output.end());
    return benchcpu::childSeconds(spawn(args));
}

// The least of a few runs: the process's fixed costs vary more than its work.
template <class Run> double leastOf(int runs, Run run)
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        const double t = run();
        if (t < 0)
            return -1;
        best = best < 0 ? t : std::min(best, t);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    g_dir = makeTempDir("strevix-rtmp-bench");
    // Ten seconds at about 8 Mbit/s: noise keeps the encoder at its rate, so the bytes sent, not
    // the fixed costs of a connection, make up most of the work.
    if (rtmptest::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "testsrc2=size=1280x720:rate=30,noise=alls=30:allf=t", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100", "-t", "10", "-c:v", "libx264", "-preset", "ultrafast",
                       "-b:v", "8M", "-maxrate", "8M", "-bufsize", "8M", "-bf", "0", "-g", "30", "-pix_fmt", "yuv420p",
                       "-c:a", "aac", "-ac", "2", "-b:a", "128k", "-f", "flv", g_dir + "/bench.flv"}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the fixture\n");
        return 1;
    }
    g_tags = readFlv(g_dir + "/bench.flv");
    for (const FlvTag& t : g_tags)
        if (t.isVideo() || t.isAudio())
            g_mediaBytes += static_cast<int64_t>(t.body.size());
    g_nginx = std::make_unique<NginxPeer>(STREVIX_SOURCE_DIR);
    if (!g_nginx->ready()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The same work by ffmpeg, and ours again for the ratio, each the least of five runs.
    int n = 0;
    const double theirs = leastOf(5, [&] {
        return ffmpegCpuSeconds({"-f", "flv", g_nginx->url("live/ffmpeg" + std::to_string(n++))});
    });
    const double theirsFixed = leastOf(5, [] { return ffmpegCpuSeconds({"-f", "null", "-"}); });
    // Ours from the connection on, as ffmpeg's publishing share includes its connection.
    const double ours = leastOf(5, [&] {
        const double c0 = benchcpu::processSeconds();
        auto s = connectStream(std::make_unique<RtmpProtoTcp>(), "ratio" + std::to_string(n++), 524288);
        if (!s || !publishAll(*s, nullptr, false))
            return -1.0;
        const double used = benchcpu::processSeconds() - c0;
        s->RtmpCloseStream();
        s->RtmpDeleteStream();
        return used;
    });
    const double mb = g_mediaBytes / (1024.0 * 1024.0);
    const double theirsPublishing = theirs - theirsFixed;
    std::printf("anchor: ffmpeg -i bench.flv -c copy -f flv rtmp://127.0.0.1 (unpaced, connection included), less "
                "the same command to -f null (start-up, reading, demuxing); ours from the connection on\n");
    if (theirs > 0 && theirsFixed >= 0 && ours > 0 && theirsPublishing > 0)
        std::printf("CPU per MB published (%.1f MB): ours %.3f ms, ffmpeg %.3f ms whole process, %.3f ms of it "
                    "start-up and reading, %.3f ms publishing; ratio ours/ffmpeg publishing %.2f (whole process %.2f)\n",
                    mb, ours * 1000.0 / mb, theirs * 1000.0 / mb, theirsFixed * 1000.0 / mb,
                    theirsPublishing * 1000.0 / mb, ours / theirsPublishing, ours / theirs);
    else
        std::printf("CPU per MB: comparison not available (ours %.3f s, ffmpeg %.3f s, its fixed part %.3f s)\n",
                    ours, theirs, theirsFixed);
    g_nginx.reset();
    removeTree(g_dir);
    benchmark::Shutdown();
    return 0;
}
