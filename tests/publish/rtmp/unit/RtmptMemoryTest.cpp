// The writer's RTMPT way, as the program takes it (the writer's own transports, the TCP ways
// off), against a server whose reply never ends: the process stays within its bound of the
// reply, with nothing buffered ahead of it. Not built with the sanitizers, whose quarantine
// keeps freed memory in the process.
#include "tools/rtmp/NginxPeer.h"
#include "publish/rtmp/RTMPWriterCommander.h"

#include "tests/core/support/LogCapture.h"
#include "tests/publish/rtmp/WriterTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace {

// The resident size of this process in bytes (VmRSS of /proc/self/status).
int64_t residentBytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// Answers the first request with a reply without a length that never ends (or the chunked
// form of it), sampling the process's resident size while it sends.
class EndlessHttp {
public:
    explicit EndlessHttp(bool chunked) : m_chunked(chunked)
    {
        m_fd = rtmptest::listenOnLoopback(m_port, 4);
        m_thread = std::thread([this] { serve(); });
    }
    ~EndlessHttp()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }

    uint16_t port() const { return m_port; }
    int64_t sent() const { return m_sent.load(); }
    int64_t peakResident() const { return m_peak.load(); }

private:
    void serve()
    {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0)
            return;
        std::string head;
        char ch;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(c, &ch, 1, 0) == 1)
            head += ch;
        const std::string start = m_chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                            : "HTTP/1.0 200 OK\r\nContent-Type: application/x-fcs\r\n\r\n";
        ::send(c, start.data(), start.size(), MSG_NOSIGNAL);
        std::string block(1 << 20, 'x');
        if (m_chunked)
            block = "100000\r\n" + block + "\r\n";
        int blocks = 0;
        // Far past any bound: only the client's close ends it.
        while (!m_stop && m_sent < (int64_t(4) << 30)) {
            const ssize_t n = ::send(c, block.data(), block.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            m_sent += n;
            if (++blocks % 4 == 0)
                m_peak = std::max(m_peak.load(), residentBytes());
        }
        m_peak = std::max(m_peak.load(), residentBytes());
        ::close(c);
    }

    bool m_chunked;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_sent{0};
    std::atomic<int64_t> m_peak{0};
    std::thread m_thread;
};

class RtmptMemory : public ::testing::TestWithParam<bool> {};

TEST_P(RtmptMemory, EndlessReplyKeepsTheProcessWithinItsBound)
{
    LogCapture capture;
    PostedCommands posted;
    TestSettings settings;
    settings.global().setTcpTimeOut(20000);
    settings.global().setRtmpIgnore1935(true);
    settings.global().setRtmpIgnore80(true);
    TestRoot root;
    CaptureSink sink;
    EndlessHttp server(GetParam());
    TestWriter writer(&root, "RTMPWriterCommander", &settings.root);
    writer.connect(&sink, 0, 0);
    writer.connect(&sink, 1, 1);
    writer.ingest = "rtmp://127.0.0.1/live";
    writer.fallback = server.port();
    const int64_t before = residentBytes();
    ASSERT_GT(before, 0);
    CommandPacket marker;
    marker.kind = CommandPacket::Start;
    writer.OnStartCommandPacket(&marker);
    EXPECT_FALSE(writer.isConnected());
    const int64_t after = residentBytes();
    writer.OnStopCommandPacket();
    const auto lines = capture.infoTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("passed " + std::to_string(RtmpProto::kMaxInputCapacity) + " bytes, link failed") !=
               std::string::npos;
    }));
    // The bound ended the reply: it had passed it, and it was cut long before its end.
    EXPECT_GE(server.sent(), RtmpProto::kMaxInputCapacity);
    EXPECT_LT(server.sent(), int64_t(4) << 30);
    const int64_t growth = std::max(server.peakResident(), after) - before;
    EXPECT_LT(growth, 100ll << 20) << "the process grew by " << (growth >> 20) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Table, RtmptMemory, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Chunked" : "ToTheClose"); });

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
