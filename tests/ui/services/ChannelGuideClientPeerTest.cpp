// The channel guide client against the local service: the bytes of its requests, how it judges
// the replies, the order in which it tries its servers, and https with a certificate check.
#include "ui/services/ChannelGuideClient.h"

#include "tools/service/LocalService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using servicetest::LocalService;
using servicetest::ServiceOptions;

namespace {

constexpr const char* kNamespace = "http://authservice.zelmora.com";
// Loopback addresses where nothing of the service listens: the service binds 127.0.0.1 only.
constexpr const char* kRefusingHost = "127.0.0.2";
constexpr const char* kSilentHost = "127.0.0.3";
// Where a second service of the same port runs when a test needs one.
constexpr const char* kSecondHost = "127.0.0.4";

ChannelGuideConfig configFor(const LocalService& service, std::vector<std::string> servers)
{
    ChannelGuideConfig config;
    config.servers = std::move(servers);
    config.port = service.port();
    config.namespaceUri = kNamespace;
    config.timeoutMs = 600;
    return config;
}

// A listener on a loopback address that takes connections and never says a word.
class SilentListener {
public:
    SilentListener(const char* address, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address, &a.sin_addr);
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 16) == 0;
    }
    ~SilentListener() { ::close(m_fd); }
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// A second service on another loopback address and the same port: the list's second server.
std::unique_ptr<LocalService> serviceBeside(const LocalService& first)
{
    ServiceOptions options;
    options.address = kSecondHost;
    options.port = first.port();
    return std::make_unique<LocalService>(STREVIX_SOURCE_DIR, options);
}

class ChannelGuidePeer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.ready()) << "the local service did not start"; }

    LocalService service{STREVIX_SOURCE_DIR};
};

} // namespace

TEST_F(ChannelGuidePeer, GoldenRequestBytes)
{
    ChannelGuideClient client(configFor(service, {"127.0.0.1"}));
    ASSERT_EQ(client.connect(), GuideError::None);
    EXPECT_EQ(client.authenticateUser("a&b<c>", "p'\"x"), AuthAnswer::Refused);

    const auto posts = service.requestsTo(LocalService::kSoapPath);
    ASSERT_EQ(posts.size(), 1u);
    const std::string body = "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'"
                             " xmlns:SOAP-ENC='http://schemas.xmlsoap.org/soap/encoding/'"
                             " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'"
                             " xmlns:xsd='http://www.w3.org/2001/XMLSchema'>\r\n"
                             "<SOAP-ENV:Body>\r\n"
                             "<m:authenticateUser xmlns:m='http://authservice.zelmora.com'>\r\n"
                             "<username>a&amp;b&lt;c&gt;</username>\r\n"
                             "<password>p&apos;&quot;x</password>\r\n"
                             "</m:authenticateUser>\r\n"
                             "</SOAP-ENV:Body>\r\n"
                             "</SOAP-ENV:Envelope>\r\n";
    const servicetest::ServiceRequest& r = posts[0];
    EXPECT_EQ(r.body(), body);
    EXPECT_EQ(r.raw.rfind("POST /axis2/services/authservice.authserviceHttpSoap11Endpoint HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(r.header("Content-Type"), "text/xml");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(r.header("SOAPAction"), "\"urn:authenticateUser\"");
    EXPECT_EQ(r.header("Referer"), "127.0.0.1/axis2/services/authservice.authserviceHttpSoap11Endpoint");
    EXPECT_EQ(r.header("User-Agent"), ChannelGuideClient::kUserAgent);
    EXPECT_EQ(r.header("Accept"), "*/*");
    EXPECT_EQ(r.header("Expect"), "");
    // Every line of the head ends in CR LF.
    const std::string head = r.raw.substr(0, r.raw.find("\r\n\r\n") + 2);
    for (size_t at = head.find('\n'); at != std::string::npos; at = head.find('\n', at + 1))
        EXPECT_EQ(head[at - 1], '\r') << "bare line feed at " << at;
}

TEST_F(ChannelGuidePeer, DemoAccountAndItsChannels)
{
    ChannelGuideClient client(configFor(service, {"127.0.0.1"}));
    ASSERT_EQ(client.connect(), GuideError::None);
    EXPECT_EQ(client.authenticateUser(LocalService::kDemoUser, "wrong"), AuthAnswer::Refused);
    EXPECT_EQ(client.authenticateUser(LocalService::kDemoUser, LocalService::kDemoPassword), AuthAnswer::Accepted);
    client.close();
    ASSERT_EQ(client.connect(), GuideError::None);
    bool failed = true;
    const ChannelInfoList list = client.listChannels(LocalService::kDemoUser, LocalService::kDemoPassword, failed);
    EXPECT_FALSE(failed);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, 101); // not the user id that stands before it
    EXPECT_EQ(list[0].shortName, "demo");
    EXPECT_TRUE(list[0].isOwner);
    EXPECT_FALSE(list[0].isPro);
    EXPECT_EQ(list[1].shortName, "demo-pro");
    EXPECT_EQ(list[1].fullName, "Demo Pro & Friends");
    EXPECT_TRUE(list[1].isPro);
    EXPECT_EQ(list[2].shortName, "friends-live");
    EXPECT_FALSE(list[2].isOwner);
    EXPECT_EQ(list[2].role, "editor");
    const auto posts = service.requestsTo(LocalService::kSoapPath);
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[2].header("SOAPAction"), "\"urn:listChannels\"");
}

struct ModeCase {
    const char* mode;
    AuthAnswer auth;
    bool listFailed;
    size_t channels;
};

class ChannelGuideReplyModes : public ChannelGuidePeer, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ChannelGuideReplyModes, JudgesTheReply)
{
    service.setMode(GetParam().mode);
    ChannelGuideClient client(configFor(service, {"127.0.0.1"}));
    ASSERT_EQ(client.connect(), GuideError::None);
    EXPECT_EQ(client.authenticateUser(LocalService::kDemoUser, LocalService::kDemoPassword), GetParam().auth);
    bool failed = false;
    const ChannelInfoList list = client.listChannels(LocalService::kDemoUser, LocalService::kDemoPassword, failed);
    EXPECT_EQ(failed, GetParam().listFailed);
    EXPECT_EQ(list.size(), GetParam().channels);
    EXPECT_EQ(client.currentServer(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChannelGuideReplyModes,
                         ::testing::Values(ModeCase{"normal", AuthAnswer::Accepted, false, 3},
                                           ModeCase{"prefixed", AuthAnswer::Accepted, false, 3},
                                           ModeCase{"fault", AuthAnswer::Failed, true, 0},
                                           ModeCase{"garbage", AuthAnswer::Failed, true, 0},
                                           ModeCase{"noreturn", AuthAnswer::Failed, true, 0},
                                           ModeCase{"empty", AuthAnswer::Accepted, false, 0},
                                           ModeCase{"silent", AuthAnswer::Failed, true, 0}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(ChannelGuidePeer, SlowReplyWithinTheTimeOutIsRead)
{
    service.setMode("slow", "normal", 300);
    ChannelGuideClient client(configFor(service, {"127.0.0.1"}));
    ASSERT_EQ(client.connect(), GuideError::None);
    EXPECT_EQ(client.authenticateUser(LocalService::kDemoUser, LocalService::kDemoPassword), AuthAnswer::Accepted);
}

TEST_F(ChannelGuidePeer, MovesPastARefusingServerAndStaysOnTheNext)
{
    ChannelGuideClient client(configFor(service, {kRefusingHost, "127.0.0.1"}));
    EXPECT_EQ(client.connect(), GuideError::None);
    EXPECT_EQ(client.currentServer(), 1u);
    EXPECT_EQ(client.authenticateUser(LocalService::kDemoUser, LocalService::kDemoPassword), AuthAnswer::Accepted);
    client.close();
    EXPECT_EQ(client.connect(), GuideError::None);
    EXPECT_EQ(client.currentServer(), 1u);
    const auto posts = service.requestsTo(LocalService::kSoapPath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("Referer"), "127.0.0.1/axis2/services/authservice.authserviceHttpSoap11Endpoint");
}

TEST_F(ChannelGuidePeer, NoServerAnsweringResetsToTheFirst)
{
    SilentListener silent(kSilentHost, service.port());
    ASSERT_TRUE(silent.ok());
    ChannelGuideClient client(configFor(service, {kRefusingHost, kSilentHost}));
    EXPECT_EQ(client.connect(), GuideError::NoServer);
    EXPECT_EQ(client.currentServer(), 0u);
    // The next connect begins with the first server again; with the order turned round the
    // silent server is passed over and the refusing one ends the list.
    ChannelGuideClient turned(configFor(service, {kSilentHost, kRefusingHost, "127.0.0.1"}));
    EXPECT_EQ(turned.connect(), GuideError::None);
    EXPECT_EQ(turned.currentServer(), 2u);
}

TEST_F(ChannelGuidePeer, FailureToSendIsRepeatedOnTheNextServerAndEndsAtTheLast)
{
    const auto secondService = serviceBeside(service);
    LocalService& second = *secondService;
    ASSERT_TRUE(second.ready());
    ChannelGuideClient client(configFor(service, {"127.0.0.1", kSecondHost}));
    ASSERT_EQ(client.connect(), GuideError::None);
    EXPECT_EQ(client.currentServer(), 0u);
    service.stop();
    EXPECT_EQ(client.authenticateUser(LocalService::kDemoUser, LocalService::kDemoPassword), AuthAnswer::Accepted);
    EXPECT_EQ(client.currentServer(), 1u);
    const auto posts = second.requestsTo(LocalService::kSoapPath);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("Referer"), std::string(kSecondHost) + ChannelGuideClient::kRequestPath);
    // Standing on the last server, a failure to send ends the call and goes back to the first.
    second.stop();
    EXPECT_EQ(client.authenticateUser(LocalService::kDemoUser, LocalService::kDemoPassword), AuthAnswer::Failed);
    EXPECT_EQ(client.currentServer(), 0u);
}

TEST_F(ChannelGuidePeer, ListingNeverMovesToAnotherServer)
{
    const auto secondService = serviceBeside(service);
    LocalService& second = *secondService;
    ASSERT_TRUE(second.ready());
    ChannelGuideClient client(configFor(service, {"127.0.0.1", kSecondHost}));
    ASSERT_EQ(client.connect(), GuideError::None);
    service.stop();
    bool failed = false;
    EXPECT_TRUE(client.listChannels(LocalService::kDemoUser, LocalService::kDemoPassword, failed).empty());
    EXPECT_TRUE(failed);
    EXPECT_EQ(client.currentServer(), 0u);
    EXPECT_TRUE(second.requestsTo(LocalService::kSoapPath).empty());
}

namespace {

// A self-signed certificate for 127.0.0.1, made for the test.
struct TestCertificate {
    std::string dir = rtmptest::makeTempDir("strevix-cert");
    std::string cert = dir + "/cert.pem";
    std::string key = dir + "/key.pem";
    bool made = rtmptest::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                               cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1"},
                              dir + "/openssl.out", dir + "/openssl.err")
        == 0;
    ~TestCertificate() { rtmptest::removeTree(dir); }
};

} // namespace

TEST(ChannelGuideHttps, VerifiesTheServersCertificate)
{
    TestCertificate certificate;
    ASSERT_TRUE(certificate.made);
    ServiceOptions options;
    options.tlsCert = certificate.cert;
    options.tlsKey = certificate.key;
    LocalService service(STREVIX_SOURCE_DIR, options);
    ASSERT_TRUE(service.ready());

    ChannelGuideConfig config = configFor(service, {"127.0.0.1"});
    config.scheme = "https";
    {
        // Checked against the system's authorities, the self-signed certificate is refused and
        // nothing is posted.
        ChannelGuideClient client(config);
        EXPECT_EQ(client.connect(), GuideError::NoServer);
        EXPECT_EQ(client.authenticateUser(LocalService::kDemoUser, LocalService::kDemoPassword), AuthAnswer::Failed);
        EXPECT_TRUE(service.requestsTo(LocalService::kSoapPath).empty());
    }
    config.caFile = certificate.cert;
    ChannelGuideClient trusting(config);
    ASSERT_EQ(trusting.connect(), GuideError::None);
    EXPECT_EQ(trusting.authenticateUser(LocalService::kDemoUser, LocalService::kDemoPassword), AuthAnswer::Accepted);
    EXPECT_EQ(service.requestsTo(LocalService::kSoapPath).size(), 1u);
}

// abort() from another thread ends an exchange that would otherwise wait for its long time-out
// (a silent reply, a silent server's probe) within a second or so, and later calls fail at once.
TEST_F(ChannelGuidePeer, AbortEndsAHangingExchangeAtOnce)
{
    SilentListener silent(kSilentHost, service.port());
    ASSERT_TRUE(silent.ok());
    service.setMode("silent");
    struct Hang {
        const char* name;
        std::vector<std::string> servers;
        bool probeOnly; // the probe of connect() hangs, not the request
    };
    for (const Hang& hang : {Hang{"silent reply", {"127.0.0.1"}, false}, Hang{"silent server", {kSilentHost}, true}}) {
        SCOPED_TRACE(hang.name);
        ChannelGuideConfig config = configFor(service, hang.servers);
        config.timeoutMs = 20000;
        ChannelGuideClient client(config);
        std::thread stopper([&client] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            client.abort();
        });
        const auto start = std::chrono::steady_clock::now();
        if (hang.probeOnly) {
            EXPECT_EQ(client.connect(), GuideError::Aborted);
        } else {
            ASSERT_EQ(client.connect(), GuideError::None);
            EXPECT_EQ(client.authenticateUser(LocalService::kDemoUser, LocalService::kDemoPassword), AuthAnswer::Failed);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        stopper.join();
        EXPECT_LT(took, std::chrono::seconds(5)) << "the exchange waited for its time-out";

        const auto again = std::chrono::steady_clock::now();
        bool failed = false;
        EXPECT_TRUE(client.listChannels(LocalService::kDemoUser, LocalService::kDemoPassword, failed).empty());
        EXPECT_TRUE(failed);
        EXPECT_EQ(client.connect(), GuideError::Aborted);
        EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
    }
}
