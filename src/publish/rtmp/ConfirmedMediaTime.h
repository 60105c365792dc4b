#pragma once
// How far the ingest has got in the show: the writer notes where each media message it hands to
// the connection ends in the connection's byte stream, and, as the server's side confirms bytes,
// the media time of the last message it has received whole. Noted on the writer's thread, read
// from any.
#include <atomic>
#include <cstdint>
#include <deque>

class ConfirmedMediaTime {
public:
    // A new connection: nothing sent, nothing confirmed.
    void reset();
    // A media message of the given time ends at byte endOffset of the connection.
    void sent(int64_t endOffset, double mediaTime);
    // The server's side has confirmed the first `bytes` bytes of the connection.
    void confirm(int64_t bytes);
    // The media time of the last message the ingest has received whole; before any, the time of
    // the first one sent (the ingest has all before it); -1 while nothing was sent.
    double mediaTime() const { return m_time.load(); }

private:
    // Messages not yet confirmed: (end offset, media time), in order.
    std::deque<std::pair<int64_t, double>> m_waiting;
    std::atomic<double> m_time{-1.0};
};
