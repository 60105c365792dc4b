#pragma once
// For a multi-stream quality level: one copy of each picture scaled to each profile's size,
// tagged with the profile index; a profile of the picture's own size takes the picture itself.
// Each copy keeps the picture's format and its shape (black bars): packed pictures are read with
// their stride; a YUV12 picture's copies are YUV12 (luma rows of the width, planes back to back),
// scaled plane by plane.
#include "core/CommandTarget.h"
#include "pipeline/QualityProfile.h"

#include <atomic>
#include <vector>

class StopBroadcastCmd;

class MultiQualityCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::MultiQuality;
    MultiQualityCommander(CommandTarget* parent, const std::string& name);

    void execCommand(Command* command) override;
    std::span<const int> handledCommands() const override;

    struct Handled;
    void on(const StopBroadcastCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    const std::vector<QualityProfile>& profiles() const { return m_profiles; }
    bool copying() const { return m_copying; }

private:
    void buildProfiles();
    std::vector<QualityProfile> m_profiles;
    std::atomic<bool> m_active{false};
    bool m_copying = false;
};
