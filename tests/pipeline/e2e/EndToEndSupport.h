#pragma once
// Pieces of the end-to-end runs of the live graph: a sound card scripted on the grabber's ticks,
// an RTMP writer aimed at the test's nginx peer, and a root that pumps posted commands on the
// test thread.
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/ThreadWrapperCommander.h"
#include "pipeline/EncoderCommander.h"
#include "pipeline/FrameGrabberCommander.h"
#include "pipeline/MeasureCommander.h"
#include "pipeline/MuxBroadcastCommander.h"
#include "pipeline/PipelineStages.h"
#include "pipeline/ProcessorCommander.h"
#include "pipeline/SinkCommander.h"
#include "pipeline/SourceCommander.h"
#include "publish/h264/CodecEnvironment.h"
#include "publish/rtmp/RTMPWriterCommander.h"
#include "tests/pipeline/PipelineSettings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2etest {

// A source of the frame grabber's ticks: each tick is answered through answer(); the other
// markers pass on out pin 1.
class TickSource : public CommandTarget {
public:
    TickSource(CommandTarget* parent, const char* name) : CommandTarget(parent, name, false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void ReceiveCommandPacket(CommandPacket* p, int) override
    {
        if (p->kind != CommandPacket::Tick) {
            CommandTarget::ReceiveCommandPacket(p, 1);
            return;
        }
        const double time = p->timeStamp;
        delete p;
        answer(time);
    }

protected:
    virtual void answer(double tickTime) = 0;
};

class ScriptedSound : public TickSource {
public:
    explicit ScriptedSound(CommandTarget* parent) : TickSource(parent, "ScriptedSound") {}

protected:
    void answer(double tickTime) override
    {
        if (m_start < 0)
            m_start = tickTime;
        const int64_t due = static_cast<int64_t>((tickTime - m_start + 40.0) * 44.1);
        const int frames = static_cast<int>(due - m_written);
        if (frames <= 0)
            return;
        auto* a = new AudioFrame(frames * 4, m_tag++, pipelineAllocator());
        a->timeStamp = m_start + m_written / 44.1;
        a->channels = 2;
        a->sampleRate = 44100;
        a->sampleFormat = SampleS16Le;
        a->sampleCount = frames;
        a->samplePosition = m_written;
        auto* samples = reinterpret_cast<int16_t*>(a->data);
        for (int i = 0; i < frames; ++i)
            samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(8000 * ((m_written + i) / 50 % 2 ? 1 : -1));
        m_written += frames;
        sendPacket(a, 1);
    }

private:
    double m_start = -1.0;
    int64_t m_written = 0;
    int m_tag = 0;
};

class NginxWriter : public RTMPWriterCommander {
public:
    NginxWriter(CommandTarget* parent, std::string render)
        : RTMPWriterCommander(parent, "RTMPWriterCommander", pipelineSettings()), m_render(std::move(render))
    {
    }

protected:
    std::string ingestUrl(bool) override { return m_render; }
    std::string renderUrl() override { return m_render; }

private:
    std::string m_render;
};

// The root of the test tree: forwards commands to its children, keeps the size of every
// picture the preview shows (on the preview's thread) and pumps posted commands on the test
// thread.
class Root : public CommandRootFake {
public:
    Root() : CommandRootFake("Root")
    {
        answer<PreviewCmd>([this](PreviewCmd& p) {
            std::lock_guard<std::mutex> lock(m_mutex);
            previews.push_back({p.width, p.height, p.bitsPerPixel, p.previewNumber});
        });
    }
    std::vector<std::array<int, 4>> shownPreviews()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return previews;
    }
    // Runs the posted commands for ms milliseconds.
    void pump(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            for (Command* c : m_posted.takeNew()) {
                seen.push_back(c->id());
                if (c->id() == BroadcastErrorNotifyCmd::kId)
                    errors.push_back(static_cast<BroadcastErrorNotifyCmd*>(c)->code);
                execCommand(c);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool saw(int id) const { return std::find(seen.begin(), seen.end(), id) != seen.end(); }
    std::vector<int> seen;
    std::vector<BroadcastError> errors;

private:
    std::vector<std::array<int, 4>> previews;
    std::mutex m_mutex;
    PostedCommands m_posted;
};

// Settings of a broadcast at width × height, 30 frames per second, to the ingest channel.
inline void configureBroadcast(PipelineSettings& s, const char* channel, int width, int height)
{
    auto& g = s.global();
    g.setRtmpQuorvanChannel(channel);
    g.setOutputRenderUse(true);
    g.setTcpTimeOut(3000);
    g.setSavetofile(false);
    g.setUserName("tester");
    s.root.setCurrentLevel(1);
    auto general = s.root.getCurrentGeneralSettings();
    general->setWidgetWidth(width);
    general->setWidgetHeight(height);
    general->setFramesPerSecond(30.0);
    general->setKeyFramesEvery(30);
    general->setAudioSamplesPerSeconds(44100);
    general->setAudioNumChannels(2);
    general->setAudioBitrate(128);
    s.root.getCurrentH264Settings()->setVideoBitrate(800);
    codec_env::setSettingsRoot(&s.root);
    codec_env::setAllocator(&s.allocator);
    ThreadWrapperCommander::setGlobalSettings(&g);
}

// The stages of the live graph under the root, joined pin to pin, with the camera that
// `camera` makes and a scripted sound card; the main writer publishes to `render`.
struct LiveGraph {
    LiveGraph(Root& root, const std::string& render, std::function<CommandTarget*(SourceCommander*)> camera)
        : root(root)
    {
        grabber = new FrameGrabberCommander(&root);
        source = new SourceCommander(&root, "SourceCommander", [camera](SourceCommander* hub) {
            return SourceCommander::Sources{nullptr, camera(hub), new ScriptedSound(hub), nullptr};
        });
        auto* processor = new ProcessorCommander(&root, "ProcessorCommander");
        auto* encoder = new EncoderCommander(&root, "EncoderCommander");
        auto* measure = new MeasureCommander(&root, "MeasureCommander");
        mux = new MuxBroadcastCommander(
            &root, "MuxBroadcastCommander",
            [render](BroadcastCommander* parent, BroadcastCommander::StageRole role) -> CommandTarget* {
                return role == BroadcastCommander::MainWriter ? new NginxWriter(parent, render) : nullptr;
            });
        stages = {measure, encoder, processor, source, grabber, mux};
        for (CommandTarget* stage : stages)
            root.addChild(stage);
        root.connect(grabber, 0, 0);
        grabber->connect(source, 0, 9);
        source->connect(processor, 3, 0);
        source->connect(processor, 4, 0);
        source->connect(processor, 5, 3);
        processor->connect(encoder, 1, 0);
        processor->connect(encoder, 4, 2);
        encoder->connect(measure, 1, 0);
        encoder->connect(measure, 3, 1);
        measure->connect(mux, 0, 0);
        measure->connect(mux, 1, 1);
        root.initialize();
    }
    // Start marker, the sound and broadcasting mode, the camera on; runs `ms` of broadcast.
    void broadcast(int ms)
    {
        StartSourceCmd cameraOn(VideoSource::Camera);
        root.execCommand(&cameraOn);
        auto* start = new CommandPacket();
        start->kind = CommandPacket::Start;
        start->profileIndex = 1;
        root.sendPacket(start, 0);
        root.pump(300);
        // The audio grabber announces its device to the mixer once the broadcast has started.
        EnableAudioDeviceMixerCmd sound;
        sound.sourceId = 0;
        root.execCommand(&sound);
        BroadcastingModeCmd mode(BroadcastingMode::Camera);
        root.execCommand(&mode);
        StartSourceCmd cameraAgain(VideoSource::Camera);
        root.execCommand(&cameraAgain); // the hub's start cleared what came before it
        root.pump(ms);
    }
    // Stop marker; waits until the chain has stopped.
    const MuxProfileSlot& stop()
    {
        auto* marker = new CommandPacket();
        marker->kind = CommandPacket::Stop;
        root.sendPacket(marker, 0);
        const MuxProfileSlot& slot = mux->profileSlots()[0];
        for (int i = 0; i < 300 && (slot.sink->isStarted() || !root.saw(StopBroadcastFinishedCmd::kId)); ++i)
            root.pump(50);
        return slot;
    }
    void destroy()
    {
        root.stopThreads(true);
        for (CommandTarget* stage : stages) {
            root.removeChild(stage);
            delete stage;
        }
        stages.clear();
    }

    Root& root;
    FrameGrabberCommander* grabber = nullptr;
    SourceCommander* source = nullptr;
    MuxBroadcastCommander* mux = nullptr;
    std::vector<CommandTarget*> stages;
};

} // namespace e2etest
