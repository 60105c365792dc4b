#include "tools/rtmp/NginxPeer.h"
#include "publish/rtmp/RtmpProtoHttp.h"
#include "tests/core/support/LogCapture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A one-thread HTTP server on a loopback port: answers each request with the next canned reply
// body (or never answers once they run out, when silent), and keeps the request lines.
class CannedHttp {
public:
    // closeEach: the connection is closed after every reply, with or without saying so.
    enum class Close { Never, Silently, Announced };

    CannedHttp(std::vector<std::string> replies, bool silentAfter = false, Close closeEach = Close::Never)
        : m_replies(std::move(replies)), m_silent(silentAfter), m_close(closeEach)
    {
        m_fd = rtmptest::listenOnLoopback(m_port, 8);
        m_thread = std::thread([this] { serve(); });
    }
    ~CannedHttp()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::string> requests() const { return m_requests; }
    std::vector<std::string> bodies() const { return m_bodies; }
    int connections() const { return m_connections.load(); }

private:
    void serve()
    {
        size_t next = 0;
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            ++m_connections;
            for (;;) {
                std::string head;
                char ch;
                while (head.find("\r\n\r\n") == std::string::npos && ::recv(c, &ch, 1, 0) == 1)
                    head += ch;
                if (head.empty())
                    break;
                m_requests.push_back(head.substr(0, head.find("\r\n")));
                size_t length = 0;
                const size_t at = head.find("Content-Length: ");
                if (at != std::string::npos)
                    length = std::stoul(head.substr(at + 16));
                std::string body(length, '\0');
                size_t got = 0;
                while (got < length) {
                    const ssize_t r = ::recv(c, body.data() + got, length - got, 0);
                    if (r <= 0)
                        break;
                    got += static_cast<size_t>(r);
                }
                m_bodies.push_back(body);
                if (next >= m_replies.size() && m_silent) {
                    while (!m_stop && ::recv(c, &ch, 1, 0) == 1) {
                    }
                    break;
                }
                const std::string reply = next < m_replies.size() ? m_replies[next++] : std::string("\x01", 1);
                const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/x-fcs\r\nContent-Length: " +
                                             std::to_string(reply.size()) + "\r\n" +
                                             (m_close == Close::Announced ? "Connection: close\r\n" : "") + "\r\n" +
                                             reply;
                ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
                if (m_close != Close::Never)
                    break;
            }
            ::close(c);
        }
    }

    std::vector<std::string> m_replies;
    bool m_silent;
    Close m_close;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_bodies;
};

// Accepts one connection on fd and reads the open request off it (its head and its one-byte
// body); the connection, or -1.
int acceptOpenRequest(int fd)
{
    const int c = ::accept(fd, nullptr, nullptr);
    if (c < 0)
        return -1;
    char ch;
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(c, &ch, 1, 0) == 1)
        head += ch;
    ::recv(c, &ch, 1, 0);
    return c;
}

std::string inputOf(RtmpProtoHttp& p)
{
    return std::string(reinterpret_cast<const char*>(p.input().data() + p.input().position()),
                       static_cast<size_t>(p.input().remaining()));
}

TEST(RtmpProtoHttp, OpenTakesTheConnectionIdAndLaterRequestsUseIt)
{
    CannedHttp server({"abc123\n", std::string("\x01\x41\x42", 3), std::string("\x03\x41", 2)});
    RtmpProtoHttp p;
    p.setup(server.host(), 80, 2000, 65536);
    uint8_t address[4];
    ASSERT_TRUE(p.connect(address));
    EXPECT_EQ(p.connectionId(), "abc123");
    EXPECT_EQ(p.input().length(), 0);
    p.output().clear();
    p.output().writeByte(0x55);
    ASSERT_TRUE(p.Send(true));
    EXPECT_EQ(inputOf(p), "AB"); // the interval byte 01 is dropped
    ASSERT_TRUE(p.receive()); // the send reply brought data: no request
    p.input().clear();
    ASSERT_TRUE(p.receive()); // an idle poll
    EXPECT_EQ(inputOf(p), std::string("\x03\x41", 2)); // any other first byte stays
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], "POST /open/1/ HTTP/1.1");
    EXPECT_EQ(requests[1], "POST /send/abc123/0/ HTTP/1.1");
    EXPECT_EQ(requests[2], "POST /idle/abc123/0/ HTTP/1.1");
    EXPECT_EQ(server.bodies()[1], "\x55");
    EXPECT_EQ(server.bodies()[2], std::string("\0", 1));
    EXPECT_EQ(p.socket(), -1);
}

TEST(RtmpProtoHttp, RefusedConnectionFailsTheLink)
{
    int port;
    {
        CannedHttp gone({});
        port = std::stoi(gone.host().substr(10));
    }
    RtmpProtoHttp p;
    p.setup("127.0.0.1:" + std::to_string(port), 80, 2000, 65536);
    uint8_t address[4];
    EXPECT_FALSE(p.connect(address));
    EXPECT_TRUE(p.failed());
    EXPECT_EQ(p.transportFailure().kind, RtmpRefusalKind::TunnelUnreachable);
}

// A server that answers the open with another status than 200: the link fails, and the status
// is the reason the user is told.
TEST(RtmpProtoHttp, AnotherStatusThan200FailsTheLinkWithTheStatusAsItsReason)
{
    uint16_t port = 0;
    const int fd = rtmptest::listenOnLoopback(port, 1);
    ASSERT_GE(fd, 0);
    std::thread server([fd] {
        const int c = acceptOpenRequest(fd);
        if (c < 0)
            return;
        const std::string response = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
        ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
        ::close(c);
    });
    RtmpProtoHttp p;
    p.setup("127.0.0.1:" + std::to_string(port), 80, 5000, 65536);
    uint8_t address[4];
    EXPECT_FALSE(p.connect(address));
    EXPECT_TRUE(p.failed());
    EXPECT_EQ(p.transportFailure().kind, RtmpRefusalKind::TunnelStatus);
    EXPECT_EQ(p.transportFailure().code, "404");
    server.join();
    ::close(fd);
}

TEST(RtmpProtoHttp, ServerThatNeverAnswersTimesOutAndFailsTheLink)
{
    CannedHttp server({"id\n"}, true);
    RtmpProtoHttp p;
    p.setup(server.host(), 80, 100, 65536);
    uint8_t address[4];
    ASSERT_TRUE(p.connect(address));
    p.output().clear();
    p.output().writeByte(1);
    EXPECT_FALSE(p.Send(true));
    EXPECT_TRUE(p.failed());
    EXPECT_EQ(p.used(), 0);
    EXPECT_FALSE(p.receive());
    EXPECT_EQ(p.transportFailure().kind, RtmpRefusalKind::TunnelNoReply);
    EXPECT_EQ(p.transportFailure().code, "1"); // seconds, rounded up
}

// A server whose reply announces a gigabyte and sends it without pause: the transport stops
// it at its input bound while it arrives (its own log line says so), not at the time-out.
TEST(RtmpProtoHttp, EndlessReplyFailsTheLinkAtItsBound)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    std::atomic<long long> sent{0};
    constexpr long long kReplyLength = 64LL << 30;
    std::thread server([&] {
        const int c = acceptOpenRequest(fd);
        if (c < 0)
            return;
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kReplyLength) + "\r\n\r\n";
        ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
        const std::string block(1 << 20, 'x');
        while (sent < kReplyLength) {
            const ssize_t n = ::send(c, block.data(), block.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(c);
    });
    RtmpProtoHttp p;
    p.setup("127.0.0.1:" + std::to_string(ntohs(a.sin_port)), 80, 20000, 65536);
    uint8_t address[4];
    LogCapture log;
    EXPECT_FALSE(p.connect(address));
    EXPECT_TRUE(p.failed());
    const std::string bound = "passed " + std::to_string(RtmpProto::kMaxInputCapacity) + " bytes, link failed";
    bool boundLogged = false;
    for (const std::string& line : log.lines())
        boundLogged = boundLogged || line.find(bound) != std::string::npos;
    EXPECT_TRUE(boundLogged);
    EXPECT_LE(p.input().capacity(), RtmpProto::kMaxInputCapacity);
    EXPECT_EQ(p.transportFailure().kind, RtmpRefusalKind::TunnelTooLarge);
    EXPECT_EQ(p.transportFailure().code, "32");
    server.join();
    ::close(fd);
    // The link was closed by us, long before the reply's end: Qt's own thread may read far ahead
    // of the bounded reader on a slow machine (a gigabyte was seen under a loaded sanitizer run),
    // so the reply is long enough that only our close can end it.
    EXPECT_LT(sent.load(), kReplyLength);
}

// The reply reader, fed whole and then one byte at a time: what ends a reply, and what it
// refuses.
struct ReplyCase {
    const char* name;
    std::string reply;
    bool closed; // the server closes the connection after the bytes
    RtmptReplyReader::State state;
    std::string body;
    bool keepAlive;
    bool tooLarge;
};

class ReplyReader : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyReader, ReadsOrRefusesWholeAndBytewise)
{
    const ReplyCase& c = GetParam();
    for (const int step : {static_cast<int>(c.reply.size()), 1}) {
        RtmptReplyReader r(16);
        const auto* data = reinterpret_cast<const uint8_t*>(c.reply.data());
        const int n = static_cast<int>(c.reply.size());
        int at = 0;
        while (at < n && r.state() == RtmptReplyReader::State::More) {
            int used = 0;
            r.feed(data + at, std::min(step, n - at), used);
            at += used;
        }
        if (c.closed)
            r.finish();
        EXPECT_EQ(r.state(), c.state) << "step " << step << ": " << r.error();
        if (c.state == RtmptReplyReader::State::Done) {
            EXPECT_EQ(std::string(r.body().begin(), r.body().end()), c.body) << step;
            EXPECT_EQ(r.keepAlive(), c.keepAlive) << step;
        }
        EXPECT_EQ(r.tooLarge(), c.tooLarge) << step;
    }
}

using S = RtmptReplyReader::State;
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyReader,
    ::testing::Values(
        ReplyCase{"Length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", false, S::Done, "abc", true, false},
        ReplyCase{"LengthWithBareLf", "HTTP/1.1 200 OK\ncontent-length:  2 \n\nab", false, S::Done, "ab", true, false},
        ReplyCase{"BytesPastTheEndAreNotTheReply", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxyz", false, S::Done,
                  "x", true, false},
        ReplyCase{"Chunked",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
                  false, S::Done, "abcde", true, false},
        ReplyCase{"ToTheClose", "HTTP/1.0 200 OK\r\n\r\nabcd", true, S::Done, "abcd", false, false},
        ReplyCase{"ConnectionClose", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\na", false,
                  S::Done, "a", false, false},
        ReplyCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", false, S::Done, "", true, false},
        ReplyCase{"OtherStatusIsReadToo", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, S::Done, "",
                  true, false},
        ReplyCase{"ClosedInsideTheBody", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", true, S::Bad, "", true,
                  false},
        ReplyCase{"ClosedInsideTheHead", "HTTP/1.1 200 OK\r\nContent-Len", true, S::Bad, "", true, false},
        ReplyCase{"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n", false, S::Bad, "", true, false},
        ReplyCase{"BadLength", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, S::Bad, "", true, false},
        ReplyCase{"TwoLengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false, S::Bad, "",
                  true, false},
        ReplyCase{"BadChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, S::Bad, "",
                  true, false},
        ReplyCase{"ChunkLongerThanItsSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", false,
                  S::Bad, "", true, false},
        ReplyCase{"UnknownCoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, S::Bad, "", true,
                  false},
        ReplyCase{"InterimReply", "HTTP/1.1 100 Continue\r\n\r\n", false, S::Bad, "", true, false},
        // The bound (16 bytes here) holds whatever the reply announces, or announces nothing.
        ReplyCase{"AnnouncedPastTheBound", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n", false, S::Bad, "", true,
                  true},
        ReplyCase{"ChunksPastTheBound",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n9\r\n", false, S::Bad, "",
                  true, true},
        ReplyCase{"ToTheClosePastTheBound", "HTTP/1.1 200 OK\r\n\r\n0123456789abcdefg", false, S::Bad, "", true,
                  true},
        ReplyCase{"EndlessHeadLine", "HTTP/1.1 200 OK\r\nX: " + std::string(9000, 'x'), false, S::Bad, "", true,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that keeps its connection open between replies gets every request on it; one that
// closes after each reply gets a fresh connection for the next request, whether it said so or
// the kept connection is found closed when the next request goes out.
struct KeepCase {
    const char* name;
    CannedHttp::Close close;
    int connections;
};

class ConnectionReuse : public ::testing::TestWithParam<KeepCase> {};

TEST_P(ConnectionReuse, FollowsWhatTheServerDoes)
{
    CannedHttp server({"id\n", std::string("\x01", 1), std::string("\x01", 1)}, false, GetParam().close);
    RtmpProtoHttp p;
    p.setup(server.host(), 80, 2000, 65536);
    uint8_t address[4];
    ASSERT_TRUE(p.connect(address));
    ASSERT_TRUE(p.receive());
    ASSERT_TRUE(p.receive());
    EXPECT_FALSE(p.failed());
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.connections(), GetParam().connections);
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionReuse,
                         ::testing::Values(KeepCase{"Kept", CannedHttp::Close::Never, 1},
                                           KeepCase{"ClosedSilently", CannedHttp::Close::Silently, 3},
                                           KeepCase{"ClosedAndSaidSo", CannedHttp::Close::Announced, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtmpProtoHttp, ForcedResetLeavesOtherDescriptorsAlone)
{
    RtmpProtoHttp p;
    p.forceReset();
    EXPECT_TRUE(p.failed());
    EXPECT_NE(fcntl(0, F_GETFD), -1); // stdin is not ours to close
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // requests wait on Qt event loops
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
