#include "publish/rtmp/RtmpProto.h"

#include "core/DebugLog.h"
#include "os/Time.h"

#include <algorithm>
#include <cstring>

RtmpProto::RtmpProto()
    : m_input(kBufferCapacity), m_output(kBufferCapacity), m_send(new uint8_t[65536])
{
}

RtmpProto::~RtmpProto() = default;

double RtmpProto::nowMs() const { return elapsedMs(); }

bool RtmpProto::setup(const std::string& host, uint32_t port, int timeoutMs, int sendSize)
{
    m_host = host;
    m_port = port;
    m_timeoutMs = std::max(timeoutMs, 100);
    m_failed.store(false);
    if (sendSize < 1)
        m_buffered = false;
    else {
        m_buffered = true;
        setSendBufferSize(sendSize);
    }
    return true;
}

bool RtmpProto::connect(uint8_t address[4])
{
    std::memset(address, 0, 4);
    return false;
}

void RtmpProto::setSendBufferSize(int size)
{
    m_send.reset(new uint8_t[static_cast<size_t>(std::max(size, 1))]);
    m_sendCapacity = size;
    m_used = 0;
}

void RtmpProto::resetBuffers(int which)
{
    if (which == 0 || which == 1)
        m_input.clear();
    if (which == 0 || which == 2)
        m_output.clear();
}

bool RtmpProto::writeRaw(const uint8_t* bytes, int n) { return m_output.writeBytes(bytes, n); }

void RtmpProto::recordFlush()
{
    m_lastFlushTime = nowMs();
    m_bytesFlushed += m_used;
}

bool RtmpProto::flush()
{
    recordFlush();
    return true;
}

bool RtmpProto::Send(bool force)
{
    const int n = m_output.position();
    const uint8_t* src = m_output.data();
    int done = 0;
    while (done < n) {
        const int room = m_sendCapacity - m_used;
        const int m = std::min(room, n - done);
        std::memcpy(m_send.get() + m_used, src + done, static_cast<size_t>(m));
        m_used += m;
        done += m;
        if (m_used >= m_sendCapacity || force || !m_buffered) {
            const bool ok = flush();
            m_used = 0;
            if (!ok)
                return false;
        }
    }
    if (n == 0 && force && m_used > 0) {
        const bool ok = flush();
        m_used = 0;
        return ok;
    }
    return true;
}

bool RtmpProto::flushPending()
{
    if (m_used == 0)
        return true;
    const bool ok = flush();
    m_used = 0;
    return ok;
}

bool RtmpProto::appendOutput()
{
    const int n = m_output.position();
    if (n > m_sendCapacity - m_used)
        return false;
    std::memcpy(m_send.get() + m_used, m_output.data(), static_cast<size_t>(n));
    m_used += n;
    m_output.clear();
    return true;
}

bool RtmpProto::receive(int)
{
    if (failed())
        return false;
    flushPending();
    return !failed();
}

void RtmpProto::forceReset() { setFailed(); }

void RtmpProto::noteTransportFailure(RtmpRefusalKind kind, std::string code)
{
    if (m_transportFailure.kind == RtmpRefusalKind::None)
        m_transportFailure = {kind, std::move(code)};
}

bool RtmpProto::growInput()
{
    if (m_input.capacity() - m_input.length() >= 128)
        return true;
    if (m_input.capacity() * 2 + 1 > kMaxInputCapacity) {
        logf1("RtmpProto: input buffer would pass %d bytes, link failed", kMaxInputCapacity);
        setFailed();
        return false;
    }
    m_input.grow(m_input.capacity());
    logf1("RtmpProtoTcp::Recieve input buffer increase to %d", m_input.capacity());
    return true;
}

void RtmpProto::measureBandwidth(double& average, double& interval)
{
    if (m_lastFlushTime > 0.0 && m_bytesFlushed > m_bytesAtLastMeasure &&
        m_lastFlushTime > m_lastMeasureTime + m_measureInterval) {
        if (m_lastMeasureTime > 0.0) {
            const int64_t flushMs = static_cast<int64_t>(m_lastFlushTime);
            const int64_t spanMs = static_cast<int64_t>(m_lastFlushTime - m_lastMeasureTime);
            if (flushMs > 0)
                m_averageRate = static_cast<double>(m_bytesFlushed * 8000 / flushMs) / 1024.0;
            if (spanMs > 0)
                m_intervalRate = static_cast<double>((m_bytesFlushed - m_bytesAtLastMeasure) * 8000 / spanMs) / 1024.0;
        }
        m_lastMeasureTime = m_lastFlushTime;
        m_bytesAtLastMeasure = m_bytesFlushed;
    }
    average = m_averageRate;
    interval = m_intervalRate;
}
