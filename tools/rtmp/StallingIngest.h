#pragma once
// An ingest of the test's own on a loopback port that breaks as a hostile or dying server does:
// its first connection does the handshake, connect, createStream and publish like an ingest
// and then reads nothing more (Breaks::Reading), or asks for acknowledgements, sends them for a
// while and then no more while it goes on reading everything (Breaks::Acknowledging); every
// later connection is accepted and never answered.
#include "publish/rtmp/FlashField.h"
#include "tests/publish/rtmp/RtmpTestSupport.h"
#include "tools/rtmp/NginxPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace rtmptest {

class StallingIngest {
public:
    enum class Breaks { Reading, Acknowledging };
    // The acknowledgement window asked for, and the bytes received (the handshake's included)
    // up to which acknowledgements are sent, in the Acknowledging form.
    static constexpr uint32_t kWindow = 100000;
    static constexpr int64_t kAcknowledgedUpTo = 1000000;

    explicit StallingIngest(Breaks breaks = Breaks::Reading) : m_breaks(breaks)
    {
        m_fd = listenOnLoopback(m_port, 8);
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
    // Bytes the first connection received, and the last acknowledgement's sequence number.
    int64_t received() const { return m_received.load(); }
    int64_t acknowledged() const { return m_acknowledged.load(); }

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
            m_received += r;
        }
        return got == n;
    }

    // What arrives within 100 ms (counted as received): the byte count, 0 for nothing, -1 when
    // the link closed.
    ssize_t readSome(int c, uint8_t* into, size_t room)
    {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            return 0;
        const ssize_t r = ::recv(c, into, room, 0);
        if (r <= 0)
            return -1;
        m_received += r;
        return r;
    }

    void sendAll(int c, const Bytes& b) { ::send(c, b.data(), b.size(), MSG_NOSIGNAL); }

    void publishThenBreak(int c)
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
            const ssize_t r = readSome(c, buffer, sizeof buffer);
            if (r < 0)
                return;
            if (r == 0)
                continue;
            reader.feed(Bytes(buffer, buffer + r));
            for (auto& m : reader.messages()) {
                if (m->kind != RtmpPacketObject::KindCommand)
                    continue;
                auto* command = static_cast<RtmpPacketObjectObjects*>(m.get());
                const std::string* name = flashText(command->values.at(0));
                double id = 0;
                flashNumber(command->values.at(1), id);
                if (name && *name == "connect") {
                    if (m_breaks == Breaks::Acknowledging)
                        sendAll(c, windowSize());
                    sendAll(c, serverReply("_result", id, "NetConnection.Connect.Success", 0));
                } else if (name && *name == "createStream")
                    sendAll(c, serverReply("_result", id, nullptr, 1.0));
                else if (name && *name == "publish") {
                    m_published = true; // from here on nothing is read, or nothing acknowledged
                    sendAll(c, serverReply("onStatus", 0, "NetStream.Publish.Start", 0));
                }
            }
        }
        if (m_breaks == Breaks::Acknowledging)
            readOn(c);
    }

    // Reads everything that comes; acknowledges each window up to kAcknowledgedUpTo.
    void readOn(int c)
    {
        uint8_t buffer[65536];
        while (!m_stop) {
            const ssize_t r = readSome(c, buffer, sizeof buffer);
            if (r < 0)
                return;
            const int64_t total = m_received.load();
            if (r > 0 && total <= kAcknowledgedUpTo && total - m_acknowledged >= kWindow) {
                RtmpPacketObjectAcknowledgement ack;
                ack.chunkStreamId = 2;
                ack.sequenceNumber = static_cast<uint32_t>(total);
                ServerWriter w;
                sendAll(c, w.encode(ack));
                m_acknowledged = total;
            }
        }
    }

    static Bytes windowSize()
    {
        RtmpPacketObjectAcknowledgementWindowSize m;
        m.chunkStreamId = 2;
        m.windowSize = kWindow;
        ServerWriter w;
        return w.encode(m);
    }

    void serve()
    {
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            m_peers.push_back(c);
            if (++m_connections == 1)
                publishThenBreak(c);
        }
    }

    Breaks m_breaks;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<int64_t> m_received{0};
    std::atomic<int64_t> m_acknowledged{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_published{false};
    std::atomic<int> m_connections{0};
    std::vector<int> m_peers;
    std::thread m_thread;
};

} // namespace rtmptest
