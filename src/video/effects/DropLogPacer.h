#pragma once
// Spaces out the log lines about dropped frames: the first after one second, then each
// interval two seconds longer than the last, up to a minute.
class DropLogPacer {
public:
    static constexpr double kFirstIntervalMs = 1000.0;
    static constexpr double kGrowthMs = 2000.0;
    static constexpr double kLimitMs = 60000.0;

    // Starts over at time now (ms).
    void reset(double now);
    // True when a line is due at now; the interval then grows.
    bool due(double now);
    double interval() const { return m_interval; }

private:
    double m_last = 0.0;
    double m_interval = kFirstIntervalMs;
};
