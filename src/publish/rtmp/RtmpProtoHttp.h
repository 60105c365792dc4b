#pragma once

#include "publish/rtmp/RtmpProto.h"
#include "publish/rtmp/RtmpProtoTcp.h"

#include <cstdint>
#include <string>
#include <vector>

// One HTTP/1.1 reply read as it arrives: the status line, the headers (Content-Length, the
// chunked transfer coding, "Connection: close"), then the body, kept up to a bound. Error form:
// feed and finish answer a State; Bad comes with error() saying why, and tooLarge() when the
// body passed its bound.
class RtmptReplyReader {
public:
    enum class State { More, Done, Bad };
    // Longest status or header line, and all the header lines together.
    static constexpr int kMaxLine = 8192;
    static constexpr int kMaxHead = 65536;

    explicit RtmptReplyReader(int64_t maxBody) : m_maxBody(maxBody) {}

    // Takes the next bytes of the reply; used: how many belong to it (the rest, after Done, is
    // not part of this reply).
    State feed(const uint8_t* data, int n, int& used);
    // The server closed the connection: a body that runs to the close ends here.
    State finish();

    State state() const { return m_state; }
    int status() const { return m_status; }
    bool keepAlive() const { return m_keepAlive; }
    bool tooLarge() const { return m_tooLarge; }
    bool started() const { return m_started; }
    const std::string& error() const { return m_error; }
    const std::vector<uint8_t>& body() const { return m_body; }

private:
    enum class Step { StatusLine, Header, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, ToClose, End };

    State fail(const std::string& why);
    State line(const std::string& text);
    State header(const std::string& text);
    State addBody(const uint8_t* data, int n);

    int64_t m_maxBody;
    State m_state = State::More;
    Step m_step = Step::StatusLine;
    std::string m_line;
    int m_headBytes = 0;
    int m_status = 0;
    bool m_http10 = false;
    bool m_keepAlive = true;
    bool m_chunked = false;
    bool m_started = false;
    int64_t m_length = -1; // Content-Length; -1: none given
    int64_t m_left = 0;    // body or chunk bytes still to come
    bool m_tooLarge = false;
    std::string m_error;
    std::vector<uint8_t> m_body;
};

// RTMPT: RTMP tunnelled in HTTP POST requests (/open/1/, /send/ID/0/, /idle/ID/0/) on a socket
// of our own, kept open between requests while the server allows. Each request with its reply
// takes at most the transport's time-out; any failed request fails the link, and so does a
// reply that would take the input past kMaxInputCapacity (checked while it arrives, so nothing
// reads ahead of the bound).
class RtmpProtoHttp : public RtmpProto {
public:
    enum RequestKind { Open, SendData, Idle };

    RtmpProtoHttp() = default;
    ~RtmpProtoHttp() override;

    bool flush() override;
    bool connect(uint8_t address[4]) override;
    bool receive(int waitMs = -1) override;
    void forceReset() override;
    bool flushWaitsForServer() const override { return true; }

    const std::string& connectionId() const { return m_connectionId; }
    // The path of a request: "/open/1/", "/send/ID/0/" or "/idle/ID/0/".
    std::string requestPath(RequestKind kind) const;
    // "host:port" of the server: the host text's own port when it names one, else the given
    // port (80 when none).
    std::string authority() const;

    // The reply readers. The connection id is the open reply's text up to its first NUL, CR or
    // LF. A reply body adds its bytes to the input after its first byte when that is the
    // server's polling interval 01; false (nothing added) when the input would pass
    // kMaxInputCapacity. added: whether any byte was added.
    static std::string connectionIdOf(const uint8_t* data, int n);
    static bool appendReply(RtmpBuffer& input, const uint8_t* data, int n, bool& added);

private:
    // Bytes read from the socket at a time.
    static constexpr int kReadChunk = 64 * 1024;

    bool request(RequestKind kind);
    // One try of a request on the open connection (opened first when there is none). retry:
    // the connection was found closed before any byte of the reply came, so a fresh one may
    // try again.
    bool exchange(RequestKind kind, const std::string& head, RtmptReplyReader& reply, bool& retry);
    bool openLink();

    RtmpProtoTcp m_link;
    bool m_linkOpen = false;
    int m_requestNumber = 1;
    std::string m_connectionId;
    bool m_replyData = false;
};
