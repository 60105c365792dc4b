#pragma once
// The client of the service's channel guide, a SOAP 1.1 web service: authenticateUser (are this
// user name and password valid?) and listChannels (which channels may the user broadcast to?).
// It keeps one connection to the current server of a short list (the API, then the load
// balancer in front of it) and moves on to the next server when one does not answer. Calls
// are synchronous, so the login controller makes them on a thread of its own, never on the
// GUI thread; each network step is bounded by the time-out, and abort() (from any thread) ends
// the exchange under way within about a second.
//
// Failures are GuideError values (connect, reconnect, open, probe) and the AuthAnswer of
// authenticateUser; listChannels sets its failed flag. Nothing raises, nothing is shown to the
// user here, and nothing of a request is logged (the password least of all).
#include "ui/services/ChannelInfo.h"

#include <atomic>
#include <string>
#include <vector>

namespace settings {
class SettingsBase;
}

struct ChannelGuideConfig {
    std::vector<std::string> servers; // host names, tried in this order
    int port = 80;
    std::string scheme = "http";      // "http" or "https" (the server's certificate is verified)
    std::string namespaceUri;         // bound to the prefix m of the request bodies
    std::string caFile;               // certificate authorities for https; empty: the system's
    int timeoutMs = 10000;            // per step: connecting, sending, receiving

    // The installation's values from the global settings.
    static ChannelGuideConfig fromSettings(settings::SettingsBase& global);
};

enum class GuideError : int {
    None = 0,
    NoServer = 67,  // no server of the list could be opened and answered
    OpenFailed,     // the connection object could not be made
    Unreachable,    // the name did not resolve or the connection was refused
    TimedOut,       // a step ran past the time-out
    Tls,            // the https handshake failed or the certificate was not trusted
    Transport,      // any other failure of the exchange
    Aborted,        // abort() was called
};

// How authenticateUser ended. Only Refused means the service judged the pair and said no.
enum class AuthAnswer {
    Accepted,
    Refused,
    Failed, // no answer from any server, a status other than 200, or a reply without <return>
};

class ChannelGuideClient {
public:
    static constexpr const char* kRequestPath = "/axis2/services/authservice.authserviceHttpSoap11Endpoint";
    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)";

    explicit ChannelGuideClient(ChannelGuideConfig config);
    ~ChannelGuideClient();
    ChannelGuideClient(const ChannelGuideClient&) = delete;
    ChannelGuideClient& operator=(const ChannelGuideClient&) = delete;

    // The connection to the current server, through the system's proxy settings or directly.
    GuideError open(bool useSystemProxy);
    // None when the current server answers at all.
    GuideError probe();
    // One attempt on the current server, then on each later one; NoServer when none answered
    // (the current server is then the first again).
    GuideError connect();
    // Moves to the next server and opens it; NoServer (back at the first) past the end.
    GuideError reconnect();
    void close();
    // Takes other servers or settings: the connection is closed and the first server is current.
    void setConfig(ChannelGuideConfig config);

    // Sent on the current server; a failure to send moves on to the later servers.
    AuthAnswer authenticateUser(const std::string& userName, const std::string& password);
    // Sent once on the current server. failed unless a 200 reply with a return element came;
    // the list is empty when failed.
    ChannelInfoList listChannels(const std::string& userName, const std::string& password, bool& failed);

    // Any thread: the exchange under way fails within about a second, and every later call
    // fails at once (Aborted, AuthAnswer::Failed, a failed list). For the end of the program.
    void abort() { m_aborted.store(true); }
    // Any thread: the same for a request the user gave up, until resume() (called once the
    // request's thread has ended) lets the next one through.
    void cancel() { m_cancelled.store(true); }
    void resume() { m_cancelled.store(false); }
    bool aborted() const { return m_aborted.load() || m_cancelled.load(); }

    // The request body of an operation, with both texts escaped.
    std::string requestBody(const char* operation, const std::string& userName, const std::string& password) const;

    size_t currentServer() const { return m_current; }
    const ChannelGuideConfig& config() const { return m_config; }

private:
    struct Exchange;
    bool attempt();
    Exchange send(const char* operation, const std::string& userName, const std::string& password);
    std::string baseUrl() const;

    ChannelGuideConfig m_config;
    size_t m_current = 0;
    void* m_connection = nullptr; // the CURL easy handle of the current server
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_cancelled{false};
};
