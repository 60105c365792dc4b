#pragma once
// Pieces of the end-to-end runs of the live graph: a sound card scripted on the grabber's ticks,
// an RTMP writer aimed at the test's nginx peer, and a root that pumps posted commands on the
// test thread.
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "pipeline/PipelineStages.h"
#include "publish/rtmp/RTMPWriterCommander.h"
#include "tests/pipeline/PipelineSettings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2etest {

class ScriptedSound : public CommandTarget {
public:
    explicit ScriptedSound(CommandTarget* parent) : CommandTarget(parent, "ScriptedSound", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void ReceiveCommandPacket(CommandPacket* p, int) override
    {
        if (p->kind != CommandPacket::Tick) {
            CommandTarget::ReceiveCommandPacket(p, 1);
            return;
        }
        if (m_start < 0)
            m_start = p->timeStamp;
        const int64_t due = static_cast<int64_t>((p->timeStamp - m_start + 40.0) * 44.1);
        const int frames = static_cast<int>(due - m_written);
        delete p;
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

// The root of the test tree: forwards commands to its children and pumps posted commands on
// the test thread.
class Root : public CommandTarget {
public:
    Root() : CommandTarget(nullptr, "Root", false)
    {
        CommandTarget::setPoster([this](Command* c) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_posted.emplace_back(c);
        });
    }
    ~Root() override { CommandTarget::setPoster(nullptr); }
    void ReceivePacket(Packet* p, int) override { delete p; }
    // Keeps the size of every picture the preview shows (on the preview's thread).
    void execCommand(Command* c) override
    {
        if (c->id() == PreviewCmd::kId) {
            auto* p = static_cast<PreviewCmd*>(c);
            std::lock_guard<std::mutex> lock(m_mutex);
            previews.push_back({p->width, p->height, p->bitsPerPixel, p->previewNumber});
        }
        CommandTarget::execCommand(c);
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
            std::deque<std::unique_ptr<Command>> batch;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                batch.swap(m_posted);
            }
            for (auto& c : batch) {
                seen.push_back(c->id());
                if (c->id() == BroadcastErrorNotifyCmd::kId)
                    errors.push_back(static_cast<BroadcastErrorNotifyCmd*>(c.get())->code);
                execCommand(c.get());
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
    std::deque<std::unique_ptr<Command>> m_posted;
};

} // namespace e2etest
