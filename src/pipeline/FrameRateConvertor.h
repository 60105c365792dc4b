#pragma once
// Lowers a device's frame rate: every picture is stamped on the device clock and only the first
// picture of each output frame period passes.
#include <cstdint>
#include <deque>

class Packet;

class FrameRateConvertor {
public:
    FrameRateConvertor() = default;
    FrameRateConvertor(const FrameRateConvertor&) = delete;
    FrameRateConvertor& operator=(const FrameRateConvertor&) = delete;
    virtual ~FrameRateConvertor();

    bool init(int inputFrameDuration, int inputTimeScale, int outputFrameDuration, int outputTimeScale);
    void add(Packet* picture);
    // The next picture that opens a new output period (the ones passed over are deleted).
    Packet* take();

private:
    struct Entry {
        Packet* picture;
        std::int64_t inputTime;
        std::int64_t outputTime;
    };
    int m_inputDuration = 1000, m_inputScale = 25000;
    std::int64_t m_inputTime = 0;
    int m_outputDuration = 1000, m_outputScale = 25000;
    int m_lastIndex = -1;
    std::deque<Entry> m_pending;
};

// The output-rate rule: the device timing itself at 30 frames per second or less, otherwise
// its frame duration doubled until the rate is 30 or less (true); 1000/30000 when invalid.
bool computeOutputFrameTiming(int deviceTicksPerFrame, int deviceTicksPerSecond, int& outDuration, int& outScale);
