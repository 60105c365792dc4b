#pragma once
// Puts the pictures on an exact frame grid: each picture is held until its successor comes,
// then emitted once per output period up to it (at most 10 at a time), or dropped when the
// successor falls into the same period.
#include "core/CommandTarget.h"

#include <atomic>
#include <cstdint>

class MemoryShortageAlertCmd;

class VideoFrame;

class ConstantFrameRate : public CommandTarget {
public:
    static constexpr int kMaxRepeats = 10;
    ConstantFrameRate(CommandTarget* parent, const std::string& name);
    ~ConstantFrameRate() override;

    struct Handled;
    void on(const MemoryShortageAlertCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    void setTiming(int duration, int timeScale);
    int64_t outputCount() const { return m_count; }
    bool disabled() const { return m_disabled.load(); }

private:
    void emitPicture(VideoFrame* frame);
    int m_duration = 9000;
    int m_timeScale = 90000;
    int64_t m_count = 0;
    std::atomic<bool> m_disabled{false};
    VideoFrame* m_held = nullptr;
};
