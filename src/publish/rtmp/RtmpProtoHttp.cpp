#include "publish/rtmp/RtmpProtoHttp.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "os/HostPort.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text)
{
    size_t a = 0;
    size_t b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t'))
        ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t'))
        --b;
    return text.substr(a, b - a);
}

// A whole decimal or hexadecimal number of at most 15 digits (no sign, no junk); -1 otherwise.
int64_t numberOf(const std::string& text, int base)
{
    if (text.empty() || text.size() > 15)
        return -1;
    for (char c : text)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return -1;
    return std::strtoll(text.c_str(), nullptr, base);
}

} // namespace

RtmptReplyReader::State RtmptReplyReader::fail(const std::string& why)
{
    m_error = why;
    m_state = State::Bad;
    return m_state;
}

RtmptReplyReader::State RtmptReplyReader::addBody(const uint8_t* data, int n)
{
    if (static_cast<int64_t>(m_body.size()) + n > m_maxBody) {
        m_tooLarge = true;
        return fail("the reply passed its bound");
    }
    m_body.insert(m_body.end(), data, data + n);
    return m_state;
}

RtmptReplyReader::State RtmptReplyReader::header(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return fail("a header line without a name");
    const std::string name = lower(trimmed(text.substr(0, colon)));
    const std::string value = trimmed(text.substr(colon + 1));
    if (name == "content-length") {
        const int64_t n = numberOf(value, 10);
        if (n < 0 || (m_length >= 0 && n != m_length))
            return fail("a bad Content-Length");
        m_length = n;
    } else if (name == "transfer-encoding") {
        const std::string v = lower(value);
        if (v == "chunked")
            m_chunked = true;
        else if (v != "identity")
            return fail("a transfer coding other than chunked");
    } else if (name == "connection") {
        const std::string v = lower(value);
        if (v.find("close") != std::string::npos)
            m_keepAlive = false;
        else if (v.find("keep-alive") != std::string::npos)
            m_keepAlive = true;
    }
    return m_state;
}

RtmptReplyReader::State RtmptReplyReader::line(const std::string& text)
{
    switch (m_step) {
    case Step::StatusLine: {
        // "HTTP/1.x NNN reason"
        if (text.size() < 12 || text.compare(0, 7, "HTTP/1.") != 0 || text[8] != ' ')
            return fail("no HTTP status line");
        m_http10 = text[7] == '0';
        m_keepAlive = !m_http10;
        const int64_t status = numberOf(text.substr(9, 3), 10);
        if (status < 100 || (text.size() > 12 && text[12] != ' '))
            return fail("a bad status code");
        m_status = static_cast<int>(status);
        m_step = Step::Header;
        return m_state;
    }
    case Step::Header:
        if (!text.empty())
            return header(text);
        if (m_status < 200 || m_status == 204 || m_status == 304) {
            if (m_status < 200)
                return fail("an interim reply");
            m_step = Step::End;
            m_state = State::Done;
            return m_state;
        }
        if (m_chunked) {
            m_step = Step::ChunkSize;
        } else if (m_length >= 0) {
            if (m_length > m_maxBody) {
                m_tooLarge = true;
                return fail("the reply passed its bound");
            }
            m_left = m_length;
            m_step = m_left > 0 ? Step::Body : Step::End;
            if (m_step == Step::End)
                m_state = State::Done;
        } else {
            m_keepAlive = false;
            m_step = Step::ToClose;
        }
        return m_state;
    case Step::ChunkSize: {
        const std::string size = trimmed(text.substr(0, text.find(';')));
        const int64_t n = numberOf(size, 16);
        if (n < 0)
            return fail("a bad chunk size");
        if (n == 0) {
            m_step = Step::Trailer;
            return m_state;
        }
        if (static_cast<int64_t>(m_body.size()) + n > m_maxBody) {
            m_tooLarge = true;
            return fail("the reply passed its bound");
        }
        m_left = n;
        m_step = Step::ChunkData;
        return m_state;
    }
    case Step::ChunkEnd:
        if (!text.empty())
            return fail("a chunk longer than its size");
        m_step = Step::ChunkSize;
        return m_state;
    case Step::Trailer:
        if (text.empty()) {
            m_step = Step::End;
            m_state = State::Done;
        }
        return m_state;
    default:
        return fail("a line where none belongs");
    }
}

RtmptReplyReader::State RtmptReplyReader::feed(const uint8_t* data, int n, int& used)
{
    used = 0;
    while (used < n && m_state == State::More) {
        m_started = true;
        switch (m_step) {
        case Step::Body:
        case Step::ChunkData: {
            const int m = static_cast<int>(std::min<int64_t>(m_left, n - used));
            if (addBody(data + used, m) == State::Bad)
                return m_state;
            used += m;
            m_left -= m;
            if (m_left == 0) {
                if (m_step == Step::ChunkData) {
                    m_step = Step::ChunkEnd;
                } else {
                    m_step = Step::End;
                    m_state = State::Done;
                }
            }
            break;
        }
        case Step::ToClose: {
            if (addBody(data + used, n - used) == State::Bad)
                return m_state;
            used = n;
            break;
        }
        default: {
            // A line: up to LF, a CR before it dropped.
            const uint8_t c = data[used++];
            if (++m_headBytes > kMaxHead)
                return fail("the reply's head is too long");
            if (c != '\n') {
                if (static_cast<int>(m_line.size()) >= kMaxLine)
                    return fail("a line too long");
                m_line.push_back(static_cast<char>(c));
                break;
            }
            if (!m_line.empty() && m_line.back() == '\r')
                m_line.pop_back();
            const std::string text = std::move(m_line);
            m_line.clear();
            // Chunk lines count as head bytes only while the head lasts.
            if (m_step == Step::ChunkSize || m_step == Step::ChunkEnd)
                m_headBytes = 0;
            line(text);
            break;
        }
        }
    }
    return m_state;
}

RtmptReplyReader::State RtmptReplyReader::finish()
{
    if (m_state != State::More)
        return m_state;
    if (m_step == Step::ToClose) {
        m_step = Step::End;
        m_state = State::Done;
        return m_state;
    }
    return fail(m_started ? "the server closed the connection inside its reply"
                          : "the server closed the connection without a reply");
}

RtmpProtoHttp::~RtmpProtoHttp() = default;

std::string RtmpProtoHttp::authority() const
{
    std::string host;
    uint32_t port = m_port ? m_port : 80;
    if (!os::splitHostPort(m_host, host, port))
        host = m_host;
    return os::joinHostPort(host, port);
}

std::string RtmpProtoHttp::requestPath(RequestKind kind) const
{
    std::string path = "/";
    switch (kind) {
    case Open: path += "open/"; break;
    case SendData: path += "send/" + m_connectionId + "/"; break;
    case Idle: path += "idle/" + m_connectionId + "/"; break;
    }
    path += std::to_string(m_requestNumber) + "/";
    return path;
}

bool RtmpProtoHttp::openLink()
{
    m_link.setup(authority(), 80, m_timeoutMs, 0);
    uint8_t address[4];
    m_linkOpen = m_link.connect(address);
    return m_linkOpen;
}

bool RtmpProtoHttp::exchange(RequestKind kind, const std::string& head, RtmptReplyReader& reply, bool& retry)
{
    retry = false;
    const bool reused = m_linkOpen;
    if (!m_linkOpen && !openLink()) {
        logf1("RtmpProtoHttp: cannot reach http://%s", authority());
        noteTransportFailure(RtmpRefusalKind::TunnelUnreachable, "");
        return false;
    }
    const double deadline = nowMs() + m_timeoutMs;
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), m_send.get(), m_send.get() + std::max(m_used, 0));
    if (!m_link.writeAll(out.data(), static_cast<int>(out.size()))) {
        m_linkOpen = false;
        retry = reused && !failed();
        return false;
    }
    std::vector<uint8_t> chunk(kReadChunk);
    for (;;) {
        const double left = deadline - nowMs();
        if (left <= 0.0) {
            logf2("RtmpProtoHttp: %s got no reply within %d ms", requestPath(kind), m_timeoutMs);
            noteTransportFailure(RtmpRefusalKind::TunnelNoReply, std::to_string((m_timeoutMs + 999) / 1000));
            return false;
        }
        // Never more than the reply may still bring: nothing is read ahead of the bound.
        const int n = m_link.readSome(chunk.data(), kReadChunk, static_cast<int>(left) + 1);
        if (n < 0 || failed()) {
            m_linkOpen = false;
            if (failed())
                return false;
            if (reply.finish() == RtmptReplyReader::State::Done)
                return true;
            retry = reused && !reply.started();
            if (!retry) {
                logf2("RtmpProtoHttp: %s failed (%s)", requestPath(kind), reply.error());
                noteTransportFailure(RtmpRefusalKind::TunnelUnreadable, reply.error());
            }
            return false;
        }
        int used = 0;
        const RtmptReplyReader::State state = reply.feed(chunk.data(), n, used);
        if (state == RtmptReplyReader::State::Bad) {
            if (reply.tooLarge()) {
                logf2("RtmpProtoHttp: reply to %s passed %d bytes, link failed", requestPath(kind),
                      kMaxInputCapacity);
                noteTransportFailure(RtmpRefusalKind::TunnelTooLarge, std::to_string(kMaxInputCapacity >> 20));
            } else {
                logf2("RtmpProtoHttp: %s failed (%s)", requestPath(kind), reply.error());
                noteTransportFailure(RtmpRefusalKind::TunnelUnreadable, reply.error());
            }
            return false;
        }
        if (state == RtmptReplyReader::State::Done) {
            // Bytes past the reply's end belong to no request: the connection is not reused.
            if (!reply.keepAlive() || used < n)
                m_linkOpen = false;
            return true;
        }
    }
}

bool RtmpProtoHttp::request(RequestKind kind)
{
    if (failed())
        return false;
    std::string head = "POST " + requestPath(kind) + " HTTP/1.1\r\n";
    head += "Host: " + authority() + "\r\n";
    head += "User-Agent: Shockwave Flash\r\n";
    head += "Accept: */*\r\n";
    head += "Content-Type: application/x-fcs\r\n";
    head += "Content-Length: " + std::to_string(std::max(m_used, 0)) + "\r\n";
    head += "Cache-Control: no-cache\r\n";
    head += "Connection: Keep-Alive\r\n\r\n";

    // The reply may not grow the input past its bound: a server that sends without end fails
    // the link instead of filling memory. One more byte: the interval byte is dropped below.
    const int64_t room = static_cast<int64_t>(kMaxInputCapacity) - m_input.length() + 1;
    bool ok = false;
    bool retry = true;
    std::unique_ptr<RtmptReplyReader> reply;
    for (int tries = 0; tries < 2 && retry && !ok && !failed(); ++tries) {
        // A kept connection that the server closed meanwhile: once more on a fresh one.
        reply = std::make_unique<RtmptReplyReader>(room);
        ok = exchange(kind, head, *reply, retry);
    }
    if (ok && reply->status() != 200) {
        logf2("RtmpProtoHttp: %s failed (status %d)", requestPath(kind), reply->status());
        noteTransportFailure(RtmpRefusalKind::TunnelStatus, std::to_string(reply->status()));
        ok = false;
    }
    if (!ok) {
        if (m_linkOpen)
            m_link.forceReset();
        m_linkOpen = false;
        setFailed();
        return false;
    }
    bool added = false;
    const std::vector<uint8_t>& body = reply->body();
    if (!appendReply(m_input, body.data(), static_cast<int>(body.size()), added)) {
        logf2("RtmpProtoHttp: reply to %s passed %d bytes, link failed", requestPath(kind), kMaxInputCapacity);
        noteTransportFailure(RtmpRefusalKind::TunnelTooLarge, std::to_string(kMaxInputCapacity >> 20));
        setFailed();
        return false;
    }
    m_replyData = m_replyData || added;
    return true;
}

bool RtmpProtoHttp::appendReply(RtmpBuffer& input, const uint8_t* data, int n, bool& added)
{
    added = false;
    const int skip = (n > 0 && data[0] == 0x01) ? 1 : 0;
    const int m = n - skip;
    if (m <= 0)
        return true;
    if (m > kMaxInputCapacity - input.length())
        return false;
    if (input.length() + m > input.capacity())
        input.grow(m);
    std::memcpy(input.data() + input.length(), data + skip, static_cast<size_t>(m));
    input.setLength(input.length() + m);
    added = true;
    return true;
}

std::string RtmpProtoHttp::connectionIdOf(const uint8_t* data, int n)
{
    int end = 0;
    while (end < n && data[end] != 0 && data[end] != '\n' && data[end] != '\r')
        ++end;
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(end));
}

bool RtmpProtoHttp::connect(uint8_t address[4])
{
    std::memset(address, 0, 4);
    m_requestNumber = 1;
    m_connectionId.clear();
    m_output.clear();
    m_output.writeByte(0);
    if (!appendOutput()) {
        setFailed();
        return false;
    }
    m_input.clear();
    const bool ok = request(Open);
    m_used = 0;
    if (!ok)
        return false;
    m_connectionId = connectionIdOf(m_input.data(), m_input.length());
    m_input.clear();
    m_replyData = false;
    m_requestNumber = 0;
    if (m_connectionId.empty()) {
        log("RtmpProtoHttp: open reply carries no connection id");
        noteTransportFailure(RtmpRefusalKind::TunnelUnreadable, "no connection id");
        setFailed();
        return false;
    }
    return true;
}

bool RtmpProtoHttp::flush()
{
    if (failed() || !m_send || m_used <= 0)
        return false;
    recordFlush();
    return request(SendData);
}

bool RtmpProtoHttp::receive(int)
{
    if (!RtmpProto::receive())
        return false;
    if (m_replyData) {
        m_replyData = false;
        return true;
    }
    m_output.clear();
    m_input.compact();
    m_output.writeByte(0);
    if (!appendOutput())
        return false;
    const bool ok = request(Idle);
    m_used = 0;
    return ok;
}

void RtmpProtoHttp::forceReset()
{
    setFailed();
    // The link's own reset is callable from any thread: a blocked read or write returns.
    m_link.forceReset();
}
