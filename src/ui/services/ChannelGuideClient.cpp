#include "ui/services/ChannelGuideClient.h"

#include "core/settings/SettingsBase.h"
#include "platform/lazy/CurlSetUp.h"
#include "ui/services/ChannelGuideReplies.h"

#include <curl/curl.h>

namespace {

// A reply larger than this is no channel guide's answer: the exchange is cut off.
constexpr size_t kMaxReplyBytes = 4u << 20;
constexpr long kStatusOk = 200;

CURL* handle(void* connection)
{
    return static_cast<CURL*>(connection);
}

size_t appendReply(char* data, size_t size, size_t count, void* userdata)
{
    auto* reply = static_cast<std::string*>(userdata);
    const size_t bytes = size * count;
    if (reply->size() + bytes > kMaxReplyBytes)
        return 0;
    reply->append(data, bytes);
    return bytes;
}

// libcurl calls it at least about once a second, also while nothing arrives: a non-zero
// answer ends the exchange.
int abortCheck(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const ChannelGuideClient*>(client)->aborted() ? 1 : 0;
}

GuideError errorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return GuideError::None;
    case CURLE_ABORTED_BY_CALLBACK: return GuideError::Aborted;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return GuideError::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: return GuideError::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return GuideError::Tls;
    default: return GuideError::Transport;
    }
}

} // namespace

ChannelGuideConfig ChannelGuideConfig::fromSettings(settings::SettingsBase& global)
{
    ChannelGuideConfig config;
    config.servers = {global.getChannelGuideServer(), global.getChannelGuideBalancer()};
    config.port = global.getChannelGuidePort();
    config.scheme = global.getChannelGuideScheme();
    config.namespaceUri = global.getChannelGuideNamespace();
    config.caFile = global.getServiceCaFile();
    return config;
}

// One request and what came back of it.
struct ChannelGuideClient::Exchange {
    CURLcode result = CURLE_FAILED_INIT;
    bool sent = false;  // the whole request went out before anything failed
    long status = 0;    // 0: no status line arrived
    std::string reply;
};

// libcurl is loaded with the first open(), not here: the client is made at start-up.
ChannelGuideClient::ChannelGuideClient(ChannelGuideConfig config) : m_config(std::move(config)) {}

ChannelGuideClient::~ChannelGuideClient()
{
    close();
}

std::string ChannelGuideClient::baseUrl() const
{
    const std::string& host = m_config.servers.empty() ? std::string() : m_config.servers[m_current];
    return m_config.scheme + "://" + host + ":" + std::to_string(m_config.port);
}

GuideError ChannelGuideClient::open(bool useSystemProxy)
{
    close();
    if (aborted())
        return GuideError::Aborted;
    curlGlobalInitOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return GuideError::OpenFailed;
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abortCheck);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_config.timeoutMs));
    // Connecting, sending and receiving each have the time-out.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_config.timeoutMs) * 3);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_config.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_config.caFile.c_str());
    if (!useSystemProxy)
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendReply);
    m_connection = curl;
    return GuideError::None;
}

GuideError ChannelGuideClient::probe()
{
    if (!m_connection)
        return GuideError::OpenFailed;
    CURL* curl = handle(m_connection);
    std::string ignored;
    const std::string url = baseUrl() + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_REFERER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ignored);
    return errorOf(curl_easy_perform(curl));
}

void ChannelGuideClient::close()
{
    if (m_connection)
        curl_easy_cleanup(handle(m_connection));
    m_connection = nullptr;
}

void ChannelGuideClient::setConfig(ChannelGuideConfig config)
{
    close();
    m_config = std::move(config);
    m_current = 0;
}

bool ChannelGuideClient::attempt()
{
    if (open(true) == GuideError::None && probe() == GuideError::None)
        return true;
    return !aborted() && open(false) == GuideError::None && probe() == GuideError::None;
}

GuideError ChannelGuideClient::connect()
{
    if (attempt())
        return GuideError::None;
    return reconnect();
}

GuideError ChannelGuideClient::reconnect()
{
    if (aborted()) {
        close();
        return GuideError::Aborted;
    }
    for (;;) {
        ++m_current;
        if (m_current >= m_config.servers.size()) {
            m_current = 0;
            close();
            return GuideError::NoServer;
        }
        close();
        if (attempt())
            return GuideError::None;
    }
}

std::string ChannelGuideClient::requestBody(const char* operation, const std::string& userName,
                                            const std::string& password) const
{
    std::string body;
    body += "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'"
            " xmlns:SOAP-ENC='http://schemas.xmlsoap.org/soap/encoding/'"
            " xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'"
            " xmlns:xsd='http://www.w3.org/2001/XMLSchema'>\r\n";
    body += "<SOAP-ENV:Body>\r\n";
    body += std::string("<m:") + operation + " xmlns:m='" + channel_guide::xmlEscape(m_config.namespaceUri) + "'>\r\n";
    body += "<username>" + channel_guide::xmlEscape(userName) + "</username>\r\n";
    body += "<password>" + channel_guide::xmlEscape(password) + "</password>\r\n";
    body += std::string("</m:") + operation + ">\r\n";
    body += "</SOAP-ENV:Body>\r\n";
    body += "</SOAP-ENV:Envelope>\r\n";
    return body;
}

ChannelGuideClient::Exchange ChannelGuideClient::send(const char* operation, const std::string& userName,
                                                      const std::string& password)
{
    Exchange exchange;
    if (!m_connection)
        return exchange;
    CURL* curl = handle(m_connection);
    const std::string body = requestBody(operation, userName, password);
    const std::string url = baseUrl() + kRequestPath;
    const std::string referer = (m_config.servers.empty() ? std::string() : m_config.servers[m_current]) + kRequestPath;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: */*");
    headers = curl_slist_append(headers, "Content-Type: text/xml");
    headers = curl_slist_append(headers, ("Content-Length: " + std::to_string(body.size())).c_str());
    headers = curl_slist_append(headers, (std::string("SOAPAction: \"urn:") + operation + "\"").c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_REFERER, referer.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange.reply);
    exchange.result = curl_easy_perform(curl);
    long requestBytes = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    exchange.sent = exchange.result == CURLE_OK || requestBytes > 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.status);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(headers);
    return exchange;
}

AuthAnswer ChannelGuideClient::authenticateUser(const std::string& userName, const std::string& password)
{
    for (;;) {
        const Exchange exchange = send("authenticateUser", userName, password);
        // A request that did not go out is sent again on the next server; one that went out
        // and then timed out is judged by what came back.
        const bool timedOutAfterSending = exchange.result == CURLE_OPERATION_TIMEDOUT && exchange.sent;
        if (exchange.result != CURLE_OK && !timedOutAfterSending) {
            if (reconnect() == GuideError::None)
                continue;
            return AuthAnswer::Failed;
        }
        if (exchange.status != kStatusOk)
            return AuthAnswer::Failed;
        const std::optional<std::string> flag = channel_guide::returnText(exchange.reply);
        if (!flag)
            return AuthAnswer::Failed;
        return *flag == "true" ? AuthAnswer::Accepted : AuthAnswer::Refused;
    }
}

ChannelInfoList ChannelGuideClient::listChannels(const std::string& userName, const std::string& password,
                                                 bool& failed)
{
    failed = true;
    const Exchange exchange = send("listChannels", userName, password);
    if (exchange.status != kStatusOk || !channel_guide::returnText(exchange.reply))
        return {};
    ChannelInfoList list = channel_guide::parseChannelList(exchange.reply);
    failed = false;
    channel_guide::logChannelList(list);
    return list;
}
