#pragma once
// A health monitor between a recording sink and a fake clock, processor load and memory, with
// a root that answers its bitrate request.
#include "pipeline/MeasureCommander.h"
#include "pipeline/ScreenSaverKeepAlive.h"

#include "os/SystemHelpers.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tests/pipeline/PipelineTestSupport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace measure_test {

constexpr double kClockBase = 100000.0;

// The root the monitor executes its queries through: answers the bitrate request and keeps
// the preview texts and source rate changes.
// Keeps what the monitor asked of the screen saver, in order: 'b'egin, 'k'eep away, 'e'nd.
class RecordingScreenSaver : public ScreenSaverKeepAlive {
public:
    void begin() override { calls += 'b'; }
    void keepAway() override { calls += 'k'; }
    void end() override { calls += 'e'; }
    std::string calls;
};

// Answers the writer's bitrate and keeps the debug texts and the frame rates the stage asks for
// (on the stage's thread).
class AnsweringRoot : public CommandRootFake {
public:
    AnsweringRoot() : CommandRootFake("GlobalCommander", Routing::None)
    {
        answer<RequestRtmpBitrateCmd>([this](RequestRtmpBitrateCmd& query) {
            std::lock_guard<std::mutex> lock(mutex);
            query.bitrate = bitrate;
            query.peerSilent = peerSilent;
            query.confirmedMediaTime = confirmedMediaTime;
            query.audioVideoApartMs = audioVideoApartMs;
        });
        answer<DisplayTextCmd>([this](DisplayTextCmd& text) {
            std::lock_guard<std::mutex> lock(mutex);
            texts.emplace_back(text.text.toStdString(), text.line);
        });
        answer<ChangeSourceFpsCmd>([this](ChangeSourceFpsCmd& change) {
            std::lock_guard<std::mutex> lock(mutex);
            rates.push_back(change.newFps);
        });
    }
    std::mutex mutex;
    double bitrate = 0.0;
    bool peerSilent = false;
    double confirmedMediaTime = -1.0; // what the ingest confirmed (-1: no writer tells)
    double audioVideoApartMs = -1.0;  // how close the writer's sound and pictures came
    std::vector<std::pair<std::string, int>> texts;
    std::vector<double> rates;
};

struct Status {
    BroadcastStatus code;
    int repeat;
    double at; // clock - kClockBase
    bool operator==(const Status&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Status& s)
{
    return out << "(" << static_cast<int>(s.code) << "," << s.repeat << " at " << s.at << ")";
}

// A monitor between a recording sink and a fake clock, load and memory.
struct Monitor {
    Monitor()
    {
        PipelineEnvironment env = pipelineEnvironment();
        env.root = &root;
        setPipelineEnvironment(env);
        posted.handler = [this](Command& c) {
            std::lock_guard<std::mutex> lock(mutex);
            if (c.id() == BroadcastStatusMessageCmd::kId) {
                auto& b = static_cast<BroadcastStatusMessageCmd&>(c);
                statuses.push_back({b.code, b.counter, clock - kClockBase});
            } else if (c.id() == ConnectionLostReconnectCmd::kId) {
                reconnects.push_back(clock - kClockBase);
            }
        };
    }
    // Makes the monitor; settings changed before this apply at its start.
    void make()
    {
        MeasureCommander::Sources sources;
        sources.now = [this] { return clock.load(); };
        sources.processorTimes = [this](ProcessorTimes& t) {
            // Every reading advances the times by 100 ticks of which loadPercent were busy.
            cpu.user += loadPercent;
            cpu.idle += 100.0 - loadPercent;
            cpu.kernel += 100.0 - loadPercent;
            t = cpu;
            return true;
        };
        sources.memory = [this](os::MemoryInfo& info) {
            info.processPrivateKb = usedKb;
            info.totalVirtualKb = totalKb;
        };
        sources.screenSaver = screenSaver;
        sources.soundSilenceMs = [this] { return soundSilenceMs.load(); };
        sources.pictureStaleMs = [this] { return pictureStaleMs.load(); };
        sources.cameraFrameIntervalMs = [this] { return cameraFrameIntervalMs.load(); };
        measure = std::make_unique<MeasureCommander>(nullptr, "MeasureCommander", sources);
        measure->connect(&out, 0, 0);
        measure->connect(&out, 1, 1);
    }
    void start()
    {
        if (!measure)
            make();
        measure->deliverCommandPacket(marker(CommandPacket::Start), 0);
    }
    void stop() { measure->deliverCommandPacket(marker(CommandPacket::Stop), 0); }
    // An encoded picture at media time t; the clock follows the media time.
    void video(double t, int tag = 1, int profile = Packet::defaultProfileIndex)
    {
        clock = kClockBase + t;
        VideoFrame* f = videoFrame(t);
        f->tag = tag;
        f->profileIndex = profile;
        measure->ReceivePacket(f, 0);
    }
    void audio(double t, int length = 100)
    {
        clock = kClockBase + t;
        measure->ReceivePacket(audioFrame(t, length), 1);
    }
    // Second s of a broadcast of n pictures per second: its last picture, at (s + 1) s, closes
    // the window and carries tag 0, so the output report follows the evaluation.
    void second(int s, int n, int profile = Packet::defaultProfileIndex)
    {
        for (int j = 1; j <= n; ++j)
            video(s * 1000.0 + j * 1000.0 / n, j == n ? 0 : 1, profile);
    }
    template <class C>
    void exec(C command)
    {
        measure->execCommand(&command);
    }
    int totalFrames()
    {
        GetTotalFramesCmd query;
        measure->execCommand(&query);
        return query.totalFrames;
    }
    // The frame rates (x 1000) reported right after each window.
    std::vector<int> reportedRates()
    {
        std::vector<int> rates;
        for (OutPutInfoCmd* o : posted.of<OutPutInfoCmd>())
            rates.push_back(o->frameRateMilli);
        return rates;
    }

    PipelineSettings s;
    AnsweringRoot root;
    PostedCommands posted;
    RecordingSink out;
    std::atomic<double> clock{kClockBase};
    double loadPercent = 10.0;
    std::atomic<double> soundSilenceMs{0.0}; // the mixers' figure the monitor reads
    std::atomic<double> pictureStaleMs{0.0}; // the picture sources' figure
    std::atomic<double> cameraFrameIntervalMs{0.0}; // the camera sources' figure
    ProcessorTimes cpu;
    std::uint32_t usedKb = 100000;
    std::uint32_t totalKb = 1000000;
    std::mutex mutex; // guards the two lists below, which the posting threads fill
    std::vector<Status> statuses;
    std::vector<double> reconnects;
    std::shared_ptr<RecordingScreenSaver> screenSaver = std::make_shared<RecordingScreenSaver>();
    std::unique_ptr<MeasureCommander> measure;
};

} // namespace measure_test
