#pragma once

#include "publish/rtmp/RtmpProto.h"

#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

// RTMPT: RTMP tunnelled in HTTP POST requests (/open/1/, /send/ID/0/, /idle/ID/0/), each waited
// for on a local event loop of the owning thread, at most the transport's time-out. Any failed
// request fails the link, and so does a reply that would take the input past kMaxInputCapacity
// (checked while it arrives).
class RtmpProtoHttp : public RtmpProto {
public:
    enum RequestKind { Open, SendData, Idle };

    RtmpProtoHttp();
    ~RtmpProtoHttp() override;

    bool flush() override;
    bool connect(uint8_t address[4]) override;
    bool receive(int waitMs = -1) override;
    void forceReset() override;

    const std::string& connectionId() const { return m_connectionId; }
    // The path of a request: "/open/1/", "/send/ID/0/" or "/idle/ID/0/".
    std::string requestPath(RequestKind kind) const;

    // The reply readers. The connection id is the open reply's text up to its first NUL, CR or
    // LF. A reply body adds its bytes to the input after its first byte when that is the
    // server's polling interval 01; false (nothing added) when the input would pass
    // kMaxInputCapacity. added: whether any byte was added.
    static std::string connectionIdOf(const uint8_t* data, int n);
    static bool appendReply(RtmpBuffer& input, const uint8_t* data, int n, bool& added);

private:
    // Bytes Qt holds for a reply before the owner reads them.
    static constexpr int64_t kReplyReadChunk = 256 * 1024;

    bool request(RequestKind kind);

    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Lives on the owning thread; forceReset reaches the pending request through it.
    std::unique_ptr<QObject> m_context;
    QNetworkReply* m_reply = nullptr;
    int m_requestNumber = 1;
    std::string m_connectionId;
    bool m_replyData = false;
};
