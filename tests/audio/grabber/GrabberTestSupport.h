#pragma once

// Fixtures of the grabber tests: a stand-in for the GUI thread that answers the grabber's
// start/stop hand-shake from a thread of the test (the tests end their chains in a
// SharedCollectingSink, since the hand-shake sends from that thread).
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/AudioGrabberCommander.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "tests/core/support/SharedCollectingSink.h"

// Posted commands: the GUI thread's part is played by a thread of the test when asked to.
class Gui {
public:
    explicit Gui(AudioGrabberCommander* grabber, bool answer) : m_grabber(grabber), m_answer(answer)
    {
        CommandTarget::setPoster([this](Command* c) { onPost(c); });
    }
    ~Gui()
    {
        CommandTarget::setPoster(nullptr);
        for (auto& t : m_threads)
            t.join();
    }
    int count(int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_ids.begin(), m_ids.end(), id));
    }
    // The posted end-of-broadcast notices, handed over to be run by the test.
    std::vector<std::unique_ptr<Command>> takeKept()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_kept);
    }
    BroadcastError lastError()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_error;
    }

private:
    void onPost(Command* c)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ids.push_back(c->id());
            if (c->id() == BroadcastErrorNotifyCmd::kId)
                m_error = static_cast<BroadcastErrorNotifyCmd*>(c)->code;
        }
        if (c->id() == StopBroadcastFinishedCmd::kId) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_kept.emplace_back(c);
            return;
        }
        const bool handshake = c->id() == StartAudioPacketInMainThreadCmd::kId || c->id() == StopAudioPacketInMainThreadCmd::kId;
        if (handshake && m_answer) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_threads.emplace_back([this, c] {
                m_grabber->execCommand(c);
                delete c;
            });
            return;
        }
        delete c;
    }
    AudioGrabberCommander* m_grabber;
    bool m_answer;
    std::mutex m_mutex;
    std::vector<int> m_ids;
    std::vector<std::thread> m_threads;
    std::vector<std::unique_ptr<Command>> m_kept;
    BroadcastError m_error = BroadcastError::None;
};
