#pragma once

// A scripted transport and a small server side for the RTMP client tests: the fake records every
// flushed write, lets a responder queue the server's bytes, and runs on a manual clock that each
// empty receive advances (so time-outs pass without real sleeping).
#include "publish/rtmp/RtmpBuffer.h"
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProto.h"

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

using Bytes = std::vector<uint8_t>;

class FakeProto : public RtmpProto {
public:
    // Called with every flushed write; may queue replies with serve().
    std::function<void(FakeProto&, const Bytes&)> onWrite;
    std::vector<Bytes> writes;
    std::deque<Bytes> pending;
    double clock = 1000.0;
    int receives = 0;
    bool failNextFlush = false;
    double emptyStep = 500.0; // clock advance of a receive that finds nothing
    // The part of the flushed bytes still waiting in the send queue, unconfirmed by the server's
    // side (a slow link).
    double unconfirmedShare = 0.0;

    int64_t bytesUnconfirmed() const override
    {
        return static_cast<int64_t>(static_cast<double>(bytesFlushed()) * unconfirmedShare);
    }

    bool flush() override
    {
        if (failed() || m_used <= 0)
            return false;
        recordFlush();
        if (failNextFlush) {
            failNextFlush = false;
            setFailed();
            return false;
        }
        Bytes sent(m_send.get(), m_send.get() + m_used);
        writes.push_back(sent);
        if (onWrite)
            onWrite(*this, sent);
        return true;
    }

    bool connect(uint8_t address[4]) override
    {
        const uint8_t a[4] = {127, 0, 0, 1};
        std::memcpy(address, a, 4);
        return true;
    }

    bool receive(int waitMs = -1) override
    {
        if (!RtmpProto::receive())
            return false;
        ++receives;
        if (pending.empty()) {
            clock += waitMs < 0 ? emptyStep : std::min<double>(waitMs, emptyStep);
            return true;
        }
        m_input.compact();
        const Bytes b = pending.front();
        pending.pop_front();
        if (m_input.capacity() - m_input.length() < static_cast<int>(b.size()))
            m_input.grow(static_cast<int>(b.size()));
        if (!b.empty())
            std::memcpy(m_input.data() + m_input.length(), b.data(), b.size());
        m_input.setLength(m_input.length() + static_cast<int>(b.size()));
        clock += 1.0;
        return true;
    }

    bool hasInput() override { return !pending.empty(); }
    double nowMs() const override { return clock; }

    void serve(Bytes b) { pending.push_back(std::move(b)); }

    // Every byte written so far, in order.
    Bytes allWritten() const
    {
        Bytes all;
        for (const Bytes& w : writes)
            all.insert(all.end(), w.begin(), w.end());
        return all;
    }
};

// Answers C0+C1 with S0, a random S1 and S2 = C1 (optionally followed by extra bytes).
inline void answerHandshake(FakeProto& p, const Bytes& sent, const Bytes& extra = {})
{
    if (sent.size() != 1537)
        return;
    Bytes reply;
    reply.push_back(3);
    for (int i = 0; i < 1536; ++i)
        reply.push_back(static_cast<uint8_t>(i * 7 + 1));
    reply.insert(reply.end(), sent.begin() + 1, sent.end());
    reply.insert(reply.end(), extra.begin(), extra.end());
    p.serve(reply);
}

// Serialises messages the way a server would, with its own chunk streams and chunk size.
class ServerWriter {
public:
    explicit ServerWriter(int chunkSize = 128) : m_buffer(1 << 20) { m_buffer.setChunkSize(chunkSize); }

    Bytes encode(RtmpPacketObject& m)
    {
        m_buffer.clear();
        m.writeMessage(m_buffer);
        return Bytes(m_buffer.data(), m_buffer.data() + m_buffer.position());
    }

    void setChunkSize(int n) { m_buffer.setChunkSize(n); }

private:
    RtmpBuffer m_buffer;
};

// Reads back what the client wrote (after the handshake), following its Set Chunk Size.
class ServerReader {
public:
    ServerReader() : m_in(1 << 16) {}

    void feed(const Bytes& b)
    {
        m_in.compact();
        if (m_in.capacity() - m_in.length() < static_cast<int>(b.size()))
            m_in.grow(static_cast<int>(b.size()));
        std::memcpy(m_in.data() + m_in.length(), b.data(), b.size());
        m_in.setLength(m_in.length() + static_cast<int>(b.size()));
    }

    std::vector<std::unique_ptr<RtmpPacketObject>> messages()
    {
        std::vector<std::unique_ptr<RtmpPacketObject>> out;
        while (auto m = RtmpPacketObject::readMessage(m_in)) {
            if (m->kind == RtmpPacketObject::KindChunkSize)
                m_in.setChunkSize(static_cast<int>(static_cast<RtmpPacketObjectChunkSize&>(*m).chunkSize));
            out.push_back(std::move(m));
        }
        return out;
    }

private:
    RtmpBuffer m_in;
};

inline std::unique_ptr<RtmpPacketObjectObjects> command(int chunkStreamId, const char* name, double id)
{
    auto m = std::make_unique<RtmpPacketObjectObjects>();
    m->chunkStreamId = chunkStreamId;
    m->values.append(std::make_unique<FlashFieldString>(name));
    m->values.append(std::make_unique<FlashFieldNumber>(id));
    return m;
}

// A server's answer to a command, as one encoded message: "_result"/"_error" (chunk stream 3) or
// "onStatus" (chunk stream 5), a null, then a status object with that code or, without a code,
// the number.
inline Bytes serverReply(const char* name, double id, const char* code, double number = -1)
{
    auto m = command(name[0] == 'o' ? 5 : 3, name, id);
    m->values.append(std::make_unique<FlashFieldNull>());
    if (code) {
        auto o = std::make_unique<FlashFieldArrayNamedField>();
        o->addString("level", "status");
        o->addString("code", code);
        m->values.append(std::move(o));
    } else {
        m->values.append(std::make_unique<FlashFieldNumber>(number));
    }
    ServerWriter w;
    return w.encode(*m);
}
