#pragma once
// For a multi-stream quality level: one copy of each picture scaled to each profile's size,
// tagged with the profile index; a profile of the picture's own size takes the picture itself.
// Each copy keeps the picture's format and its shape (black bars): packed pictures are read with
// their stride; a YUV12 picture's copies are YUV12 (luma rows of the width, planes back to back),
// scaled plane by plane. A profile whose level is slower than the show gets the pictures of its
// own rate, spread evenly, with their time stamps as they are.
#include "core/CommandTarget.h"
#include "pipeline/QualityProfile.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Of pictures stamped in milliseconds, those that open a new period of a slower rate: at 15 a
// second out of 30, every other one; at 25 out of 30, five of six. A rate of 0 keeps them all.
class SlowerRateGrid {
public:
    explicit SlowerRateGrid(double rate = 0.0) : m_rate(rate) {}
    bool keep(double timeStampMs);

private:
    double m_rate;
    std::int64_t m_lastPeriod = -1;
};

class StopBroadcastCmd;

class MultiQualityCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::MultiQuality;
    MultiQualityCommander(CommandTarget* parent, const std::string& name);

    struct Handled;
    void on(const StopBroadcastCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    const std::vector<QualityProfile>& profiles() const { return m_profiles; }
    bool copying() const { return m_copying; }

private:
    void buildProfiles();
    std::vector<QualityProfile> m_profiles;
    // One per profile, in the same order.
    std::vector<SlowerRateGrid> m_grids;
    std::atomic<bool> m_active{false};
    bool m_copying = false;
};
