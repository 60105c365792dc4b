#pragma once

// The RTMP writer under test: its environment seams replaced (transports, addresses, clock,
// pause, hardware address), a root that answers the stream-name request and records what it
// executes, a sink for the packets the writer passes on, and a poster that keeps posted commands.
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Keyring.h"
#include "publish/rtmp/RTMPWriterCommander.h"
#include "publish/rtmp/RtmpProtoTcp.h"
#include "publish/rtmp/RtmpSettingsRoot.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/core/support/CollectingSink.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/core/support/CountingKeyring.h"
#include "tests/publish/rtmp/RtmpTestSupport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The writer's root: it names the stream of each new attempt and keeps the levels asked for.
class TestRoot : public CommandRootFake {
public:
    TestRoot() : CommandRootFake("TestRoot", Routing::None)
    {
        answer<RequestStreamNameCmd>([this](RequestStreamNameCmd& r) {
            r.streamName = streamNameForAttempts + std::to_string(r.streamNumber);
            requestedLevels.push_back(r.level);
        });
    }
    std::vector<int> requestedLevels;
    std::string streamNameForAttempts = "next name/";
};

class CaptureSink : public CollectingSink {
public:
    CaptureSink() : CollectingSink(nullptr, "CaptureSink") {}
};

// A small RTMP server behind a FakeProto: answers the handshake and the commands, keeps the
// media messages it receives.
class ScriptedServer {
public:
    void operator()(FakeProto& p, const Bytes& sent)
    {
        Bytes data = sent;
        if (!m_handshook) {
            if (sent.size() == 1537) {
                answerHandshake(p, sent);
                m_handshook = true;
            }
            return;
        }
        if (!m_c2Skipped) {
            data.erase(data.begin(), data.begin() + std::min<size_t>(1536, data.size()));
            m_c2Skipped = true;
        }
        m_reader.feed(data);
        for (auto& m : m_reader.messages()) {
            if (m->kind == RtmpPacketObject::KindCommand) {
                auto* c = static_cast<RtmpPacketObjectObjects*>(m.get());
                const std::string name = flashText(c->values.at(0)) ? *flashText(c->values.at(0)) : "";
                double tid = 0;
                flashNumber(c->values.at(1), tid);
                commands.push_back(name);
                if (name == "connect" && !connectError.empty())
                    p.serve(serverReply("_error", 1, connectError.c_str()));
                else if (name == "connect")
                    p.serve(serverReply("_result", 1, "NetConnection.Connect.Success"));
                else if (name == "createStream" && createStreamAnswersText)
                    p.serve(textReply("_result", tid, "1"));
                else if (name == "createStream")
                    p.serve(serverReply("_result", tid, nullptr, 1.0));
                else if (name == "publish") {
                    publishedNames.push_back(flashText(c->values.at(3)) ? *flashText(c->values.at(3)) : "");
                    p.serve(serverReply("onStatus", 0, publishCode.c_str()));
                } else if (name == "closeStream")
                    p.serve(serverReply("onStatus", 0, "NetStream.Unpublish.Success"));
            } else if (m->kind == RtmpPacketObject::KindAudio || m->kind == RtmpPacketObject::KindVideo) {
                media.push_back(std::move(m));
            } else if (m->kind == RtmpPacketObject::KindNotify) {
                commands.push_back("@setDataFrame");
            }
        }
    }

    std::vector<RtmpPacketObjectRaw*> mediaOfKind(int kind)
    {
        std::vector<RtmpPacketObjectRaw*> out;
        for (auto& m : media)
            if (m->kind == kind)
                out.push_back(static_cast<RtmpPacketObjectRaw*>(m.get()));
        return out;
    }

    std::string publishCode = "NetStream.Publish.Start";
    std::string connectError;             // set: connect is answered "_error" with this code
    bool createStreamAnswersText = false; // createStream's stream id comes as a string
    std::vector<std::string> commands;
    std::vector<std::string> publishedNames;
    std::vector<std::unique_ptr<RtmpPacketObject>> media;

private:
    static Bytes textReply(const char* name, double id, const char* text)
    {
        auto m = command(3, name, id);
        m->values.append(std::make_unique<FlashFieldNull>());
        m->values.append(std::make_unique<FlashFieldString>(text));
        ServerWriter w;
        return w.encode(*m);
    }

    bool m_handshook = false;
    bool m_c2Skipped = false;
    ServerReader m_reader;
};

// One connection attempt as the writer made it.
struct Attempt {
    RTMPWriterCommander::Transport transport;
    uint32_t port;
    std::string host;
};

class TestWriter : public RTMPWriterCommander {
public:
    using RTMPWriterCommander::RTMPWriterCommander;

    // The transport of each attempt; the default makes the real one.
    std::function<std::unique_ptr<RtmpProto>(Transport transport)> transports;
    std::string ingest = "rtmp://127.0.0.1/live";
    std::string render = "rtmp://127.0.0.1/render";
    std::string mac = "00-11-22-33-44-55";
    double clock = 100000.0;
    std::vector<double> pauses;
    uint32_t fallback = RTMPWriterCommander::kFallbackPort;

protected:
    std::unique_ptr<RtmpProto> makeTransport(Transport transport) override
    {
        return transports ? transports(transport) : RTMPWriterCommander::makeTransport(transport);
    }
    std::string ingestUrl(bool) override { return ingest; }
    std::string renderUrl() override { return render; }
    double nowMs() const override { return clock; }
    uint32_t fallbackPort() const override { return fallback; }
    void pause(double ms) override
    {
        pauses.push_back(ms);
        clock += ms;
    }
    std::string routeMacAddress(const std::string&) override { return mac; }
};

// A settings root in a private folder with an in-memory keyring; the account password is handed
// to the writers as the root does at a start.
class TestSettings {
public:
    TestSettings() : keyring(std::make_shared<CountingKeyring>()), root(folder.path(), keyring)
    {
        root.loadAll();
        root.setCurrentLevel(3);
        auto g = root.getGlobalSettings();
        g->setUserName("user");
        g->setPassword("pa/ss word");
        setRtmpSecrets({g->getPassword(), g->getProdU(), g->getProdP()});
        g->setTcpTimeOut(2000);
        g->setRtmpQuorvanChannel("channel");
        root.getH264Settings(3)->setVideoBitrate(1000);
        root.getGeneralSettings(3)->setAudioBitrate(200);
    }
    ~TestSettings() { setRtmpSecrets({}); }
    settings::GlobalSettings& global() { return *root.getGlobalSettings(); }

    TempFolder folder;
    std::shared_ptr<CountingKeyring> keyring;
    settings::QuorvanSettings root;
};

inline std::unique_ptr<VideoFrame> h264Frame(double time, bool key, int size = 300)
{
    auto f = std::make_unique<VideoFrame>(size, 0);
    f->pixelFormat = PixelH264VSOFTS;
    f->keyFrame = key ? 1 : 0;
    f->timeStamp = time;
    for (int i = 0; i < size; ++i)
        f->data[i] = static_cast<uint8_t>(i);
    return f;
}

inline std::unique_ptr<AudioFrame> aacFrame(double time, int size = 100)
{
    auto f = std::make_unique<AudioFrame>(size, 0);
    f->codec = AudioFrame::Aac;
    f->sampleRate = 44100;
    f->channels = 2;
    f->timeStamp = time;
    return f;
}
