#include "os/HostPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

struct HostPortCase {
    const char* text;
    bool ok;
    const char* host; // when ok
    uint32_t port;    // when ok; 1935 is the port given
};

TEST(HostPort, SplitsEveryFormAUserWrites)
{
    const HostPortCase cases[] = {
        {"[::1]:19350", true, "::1", 19350},
        {"[::1]", true, "::1", 1935},
        {"[2001:db8::7]:80", true, "2001:db8::7", 80},
        {"[fe80::1%lo]:1", true, "fe80::1%lo", 1},
        {"::1", true, "::1", 1935}, // a bare IPv6 literal carries no port
        {"2001:db8::7", true, "2001:db8::7", 1935},
        {"127.0.0.1", true, "127.0.0.1", 1935},
        {"127.0.0.1:65535", true, "127.0.0.1", 65535},
        {"ingest.example", true, "ingest.example", 1935},
        {"ingest.example:1936", true, "ingest.example", 1936},
        {"", false, "", 0},
        {"[]:80", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]80", false, "", 0},
        {"[::1]:", false, "", 0},
        {"[::1]:0", false, "", 0},
        {"[::1]:65536", false, "", 0},
        {"[::1]:8x", false, "", 0},
        {"::1]:80", false, "", 0},
        {"h:0", false, "", 0},
        {"h:99999", false, "", 0},
        {"h:x1", false, "", 0},
        {"h:", false, "", 0},
        {":80", false, "", 0},
        {"h]:80", false, "", 0},
    };
    for (const HostPortCase& c : cases) {
        std::string host = "untouched";
        uint32_t port = 1935;
        EXPECT_EQ(os::splitHostPort(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_EQ(host, "untouched") << c.text;
            EXPECT_EQ(port, 1935u) << c.text;
        }
    }
}

TEST(HostPort, JoinsWithBracketsForIpv6AndSplitsBack)
{
    EXPECT_EQ(os::joinHostPort("::1", 80), "[::1]:80");
    EXPECT_EQ(os::joinHostPort("127.0.0.1", 80), "127.0.0.1:80");
    EXPECT_EQ(os::urlHost("2001:db8::7"), "[2001:db8::7]");
    EXPECT_EQ(os::urlHost("ingest.example"), "ingest.example");
    for (const char* host : {"::1", "127.0.0.1", "ingest.example"}) {
        std::string back;
        uint32_t port = 0;
        ASSERT_TRUE(os::splitHostPort(os::joinHostPort(host, 4321), back, port)) << host;
        EXPECT_EQ(back, host);
        EXPECT_EQ(port, 4321u);
    }
}

TEST(HostPort, ResolvesBothFamiliesAndRefusesWhatIsNoHost)
{
    const std::vector<os::SocketAddress> six = os::resolveHost("::1", 1935, SOCK_STREAM);
    ASSERT_EQ(six.size(), 1u);
    EXPECT_EQ(six[0].family(), AF_INET6);
    EXPECT_EQ(six[0].text(), "::1");
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in6*>(&six[0].address)->sin6_port), 1935);
    const std::vector<os::SocketAddress> four = os::resolveHost("127.0.0.1", 80, SOCK_DGRAM);
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].family(), AF_INET);
    EXPECT_EQ(four[0].text(), "127.0.0.1");
    EXPECT_TRUE(os::resolveHost("", 80, SOCK_STREAM).empty());
    EXPECT_TRUE(os::resolveHost("[::1]", 80, SOCK_STREAM).empty()); // brackets belong to the URL, not the host
    EXPECT_TRUE(os::resolveHost("no-such-host.invalid", 80, SOCK_STREAM).empty());
}

} // namespace
