#pragma once

#include "publish/rtmp/RtmpBuffer.h"
#include "publish/rtmp/RtmpRefusal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// A transport of one RTMP connection: the input and output buffers, a send buffer that gathers
// serialised messages into few large writes, the byte counters and the bandwidth measurement.
// Used by one thread only, except forceReset.
//
// Error form of the transport: every step answers bool (true on success); a broken link also
// sets failed(), after which the stream skips every further operation with a log line.
class RtmpProto {
public:
    static constexpr int kBufferCapacity = 16536;
    // The input buffer never grows past this; a peer that floods it fails the link.
    static constexpr int kMaxInputCapacity = 32 * 1024 * 1024;

    RtmpProto();
    virtual ~RtmpProto();
    RtmpProto(const RtmpProto&) = delete;
    RtmpProto& operator=(const RtmpProto&) = delete;

    // Hands the send buffer to the network; the base part records the flush.
    virtual bool flush();
    virtual bool setup(const std::string& host, uint32_t port, int timeoutMs, int sendSize);
    // Opens the connection; on success the server's IPv4 address (network order) in address.
    virtual bool connect(uint8_t address[4]);
    // The socket descriptor, or -1 when the transport has none.
    virtual int socket() const { return -1; }
    void resetBuffers(int which);
    bool Send(bool force);
    // Sends what waits, then reads what arrives within min(time-out, waitMs) (waitMs < 0: the
    // time-out). False when the link is broken.
    virtual bool receive(int waitMs = -1);
    virtual bool hasInput() { return false; }
    // Callable from any thread: breaks the link so that a blocked write or read returns.
    virtual void forceReset();
    // Callable from any thread: how long bytes sent have waited for the server without it
    // acknowledging any of them (ms); 0 while it keeps up, or where the transport cannot tell.
    virtual double peerSilentMs() const { return 0.0; }
    // Callable from any thread: of the bytes flushed, those the server's side has not confirmed
    // receiving yet (they wait in the system's send queue); 0 where the transport cannot tell.
    virtual int64_t bytesUnconfirmed() const { return 0; }
    // Whether a flush costs a round trip to the server (a request that waits for its reply): the
    // publishing stage then gathers pictures up to its flush interval, where otherwise each coded
    // picture leaves as soon as it is written.
    virtual bool flushWaitsForServer() const { return false; }

    bool writeRaw(const uint8_t* bytes, int n);
    bool writeRaw(uint8_t byte) { return writeRaw(&byte, 1); }
    bool flushPending();
    bool appendOutput();

    void setMeasureInterval(double ms) { m_measureInterval = ms; }
    void measureBandwidth(double& average, double& interval);

    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    void setFailed() { m_failed.store(true, std::memory_order_release); }
    RtmpBuffer& input() { return m_input; }
    RtmpBuffer& output() { return m_output; }
    const std::string& host() const { return m_host; }
    uint32_t port() const { return m_port; }
    int timeoutMs() const { return m_timeoutMs; }
    bool buffered() const { return m_buffered; }
    int used() const { return m_used; }
    int sendCapacity() const { return m_sendCapacity; }
    const uint8_t* sendBuffer() const { return m_send.get(); }
    int64_t bytesFlushed() const { return m_bytesFlushed; }
    // Why the transport itself failed, where it can tell the user (kind None: it cannot, or it
    // has not failed). The first cause is kept.
    const RtmpRefusal& transportFailure() const { return m_transportFailure; }

    // The clock of every wait on this connection (ms); tests replace it.
    virtual double nowMs() const;

protected:
    // Records a flush of the used bytes.
    void recordFlush();
    void setSendBufferSize(int size);
    void setUsed(int n) { m_used = n; }
    // Makes room for at least 128 more input bytes; false (link failed) past kMaxInputCapacity.
    bool growInput();
    void noteTransportFailure(RtmpRefusalKind kind, std::string code);

    RtmpBuffer m_input;
    RtmpBuffer m_output;
    double m_averageRate = 0.0;
    double m_intervalRate = 0.0;
    std::string m_host;
    uint32_t m_port = 0;
    int m_timeoutMs = 2000;
    std::atomic<bool> m_failed{false};
    bool m_buffered = true;
    std::unique_ptr<uint8_t[]> m_send;
    int m_used = 0;
    int m_sendCapacity = 65536;
    double m_lastFlushTime = 0.0;
    int64_t m_bytesFlushed = 0;
    double m_measureInterval = 2000.0;
    double m_lastMeasureTime = 0.0;
    int64_t m_bytesAtLastMeasure = 0;
    RtmpRefusal m_transportFailure;
};
