#pragma once

#include "publish/rtmp/RtmpProto.h"

#include "os/HostPort.h"

#include <atomic>
#include <shared_mutex>

// RTMP on a TCP socket. Every blocking call is bounded by the transport's time-out; sends use
// MSG_NOSIGNAL. A link whose server acknowledges none of the bytes waiting for it for the
// time-out is broken, however much the kernel's buffers could still take. forceReset (from
// another thread) shuts the socket down, which makes a blocked send or receive return, and then
// closes it once no call of the owner is using it.
class RtmpProtoTcp : public RtmpProto {
public:
    RtmpProtoTcp() = default;
    ~RtmpProtoTcp() override;

    bool flush() override;
    bool setup(const std::string& host, uint32_t port, int timeoutMs, int sendSize) override;
    // The host text may end in ":port", which then replaces the given port; an IPv6 literal is
    // written in brackets. Every address the host resolves to is tried in turn; the server's
    // address is given back only for IPv4 (zeros for IPv6).
    bool connect(uint8_t address[4]) override;
    int socket() const override { return m_fd.load(); }
    bool receive(int waitMs = -1) override;
    bool hasInput() override;
    void forceReset() override;
    double peerSilentMs() const override;
    int64_t bytesUnconfirmed() const override;

    // The raw socket steps, for the transports that speak through this one: writes all n
    // bytes (false: link failed, with a log line); reads what arrives within waitMs into the
    // room given: the byte count, 0 for nothing, -1 when the link closed or broke (failed).
    bool writeAll(const uint8_t* data, int n);
    int readSome(uint8_t* into, int room, int waitMs);

private:
    // How often a blocked send looks at the server's acknowledgements (ms).
    static constexpr int kPeerCheckMs = 200;
    // The system's send queue asked for (bytes).
    static constexpr int kSendQueueBytes = 128 * 1024;

    void closeSocket();
    // Opens the socket (kept as m_fd) and connects it to the address; false when it cannot.
    bool openTo(const os::SocketAddress& server);
    // Follows what the server's side acknowledged (the bytes the kernel took minus those still
    // in its send queue). False, with a log line and the link failed, when bytes have waited
    // for the time-out without the server acknowledging any.
    bool peerKeepsUp(int fd);

    // Bytes the kernel took, the part of them the server acknowledged, and when that last grew
    // or nothing was waiting (transport clock); whether bytes waited at the last look. Written
    // by the owner's calls; peerSilentMs, from any thread, looks at the queue itself and notes
    // progress too, so that a writer that sends nothing for a while is not taken for a silent
    // server.
    std::atomic<int64_t> m_taken{0};
    mutable std::atomic<int64_t> m_peerAcked{0};
    mutable std::atomic<double> m_peerProgressMs{0.0};
    std::atomic<bool> m_peerWaiting{false};

    std::atomic<int> m_fd{-1};
    // Shared by the owner's socket calls, exclusive to close the socket.
    mutable std::shared_mutex m_ioLock;
};
