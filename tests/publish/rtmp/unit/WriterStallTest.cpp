// The writer with its real TCP transport against two broken ingests of our own on a loopback
// port: one that stops reading once the stream is published, and one that accepts and never
// answers. The transport's time-out is a setting; here it is one second.
#include "tools/rtmp/NginxPeer.h"
#include "publish/rtmp/RTMPWriterCommander.h"

#include "tests/core/support/LogCapture.h"
#include "tests/publish/rtmp/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Its first connection publishes like an ingest and then reads nothing more; every later one
// is accepted and never answered.
class StallingIngest {
public:
    StallingIngest()
    {
        m_fd = rtmptest::listenOnLoopback(m_port, 8);
        m_thread = std::thread([this] { serve(); });
    }
    ~StallingIngest()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
        for (int c : m_peers)
            ::close(c);
    }

    uint16_t port() const { return m_port; }
    int connections() const { return m_connections.load(); }
    bool published() const { return m_published.load(); }

private:
    bool readExactly(int c, uint8_t* into, size_t n)
    {
        size_t got = 0;
        while (got < n && !m_stop) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t r = ::recv(c, into + got, n - got, 0);
            if (r <= 0)
                return false;
            got += static_cast<size_t>(r);
        }
        return got == n;
    }

    void sendAll(int c, const Bytes& b) { ::send(c, b.data(), b.size(), MSG_NOSIGNAL); }

    static Bytes answer(const char* name, double id, const char* code, double number)
    {
        auto m = command(name[0] == 'o' ? 5 : 3, name, id);
        m->values.append(std::make_unique<FlashFieldNull>());
        if (code) {
            auto o = std::make_unique<FlashFieldArrayNamedField>();
            o->addString("level", "status");
            o->addString("code", code);
            m->values.append(std::move(o));
        } else {
            m->values.append(std::make_unique<FlashFieldNumber>(number));
        }
        ServerWriter w;
        return w.encode(*m);
    }

    void publishThenStall(int c)
    {
        uint8_t c0c1[1537];
        if (!readExactly(c, c0c1, sizeof c0c1))
            return;
        Bytes reply(1 + 1536, 0);
        reply[0] = 3;
        reply.insert(reply.end(), c0c1 + 1, c0c1 + 1537);
        sendAll(c, reply);
        uint8_t c2[1536];
        if (!readExactly(c, c2, sizeof c2))
            return;
        ServerReader reader;
        uint8_t buffer[4096];
        while (!m_stop && !m_published) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t r = ::recv(c, buffer, sizeof buffer, 0);
            if (r <= 0)
                return;
            reader.feed(Bytes(buffer, buffer + r));
            for (auto& m : reader.messages()) {
                if (m->kind != RtmpPacketObject::KindCommand)
                    continue;
                auto* command = static_cast<RtmpPacketObjectObjects*>(m.get());
                const std::string* name = flashText(command->values.at(0));
                double id = 0;
                flashNumber(command->values.at(1), id);
                if (name && *name == "connect")
                    sendAll(c, answer("_result", id, "NetConnection.Connect.Success", 0));
                else if (name && *name == "createStream")
                    sendAll(c, answer("_result", id, nullptr, 1.0));
                else if (name && *name == "publish") {
                    m_published = true; // from here on nothing is read
                    sendAll(c, answer("onStatus", 0, "NetStream.Publish.Start", 0));
                }
            }
        }
    }

    void serve()
    {
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            m_peers.push_back(c);
            if (++m_connections == 1)
                publishThenStall(c);
        }
    }

    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_published{false};
    std::atomic<int> m_connections{0};
    std::vector<int> m_peers;
    std::thread m_thread;
};

// The stall is noticed one time-out after the server stopped taking the stream (not once the
// network's buffers are full); each repair, stuck on the silent server until the watchdog
// resets it, is a failed repair that is reported so that the next one is asked for; the
// second one in a row stops the broadcast with code 1.
TEST(WriterOnLoopback, StalledIngestIsNoticedRepairedAndGivenUp)
{
    LogCapture capture;
    PostedCommands posted;
    TestSettings settings;
    settings.global().setTcpTimeOut(1000);
    settings.global().setRtmpIgnore80(true);
    settings.global().setRtmpIgnoreHttp(true);
    TestRoot root;
    CaptureSink sink;
    StallingIngest ingest;
    TestWriter writer(&root, "RTMPWriterCommander", &settings.root);
    writer.connect(&sink, 0, 0);
    writer.connect(&sink, 1, 1);
    SetProfileLevelTypeCmd level(3);
    writer.execCommand(&level);
    writer.ingest = "rtmp://127.0.0.1:" + std::to_string(ingest.port()) + "/live";
    CommandPacket marker;
    marker.kind = CommandPacket::Start;
    writer.OnStartCommandPacket(&marker);
    ASSERT_TRUE(writer.isConnected());
    ASSERT_TRUE(ingest.published());

    // Key frames of 20 KB, 25 a second: about 500 KB/s into a server that reads nothing.
    double time = 0.0;
    int64_t sentAfterStall = 0;
    const auto frame = [&] {
        writer.ReceivePacket(h264Frame(time, true, 20000).release(), 0);
        time += 40.0;
        writer.clock += 40.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    while (posted.of<NotifyConnectionLostCmd>().empty() && sentAfterStall < 64 * 1024 * 1024) {
        frame();
        sentAfterStall += 20000;
    }
    ASSERT_EQ(posted.of<NotifyConnectionLostCmd>().size(), 1u);
    // One time-out at this rate is about 500 KB; the network's buffers hold megabytes.
    EXPECT_LT(sentAfterStall, 3 * 1024 * 1024) << "the stall was noticed after " << sentAfterStall << " bytes";
    EXPECT_TRUE(writer.isLinkLost());

    // The watchdog of the writer's thread: resets the stage once an attempt hangs on the
    // silent server.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        int seen = 1; // the publishing connection
        while (!done) {
            if (ingest.connections() > seen) {
                seen = ingest.connections();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ForceResetCommanderOnStuckCmd reset;
                writer.execCommand(&reset);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (int repair = 1; repair <= RTMPWriterCommander::kRepairLimit; ++repair) {
        ConnectionLostReconnectCmd reconnect; // the health monitor, 10 s after each report
        writer.execCommand(&reconnect);
        ASSERT_TRUE(writer.isReconnectRequested()) << repair;
        frame(); // the repair runs on this packet and hangs until the watchdog's reset
        EXPECT_FALSE(writer.isConnected()) << repair;
        EXPECT_EQ(ingest.connections(), 1 + repair);
        if (repair < RTMPWriterCommander::kRepairLimit) {
            EXPECT_EQ(posted.of<NotifyConnectionLostCmd>().size(), 1u + repair);
            EXPECT_TRUE(posted.of<BroadcastErrorNotifyCmd>().empty());
        }
    }
    done = true;
    watchdog.join();
    auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::ServerConnection);
    const auto lines = capture.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RTMPWriterCommander: Connection Aborted"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "RTMPWriterCommander: " + std::to_string(RTMPWriterCommander::kRepairLimit) +
                            " repairs in place failed, the broadcast stops"),
              lines.end());
    writer.OnStopCommandPacket();
}

} // namespace
