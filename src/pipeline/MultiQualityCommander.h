#pragma once
// For a multi-stream quality level: one copy of each picture scaled to each profile's size,
// tagged with the profile index; a profile of the picture's own size takes the picture itself.
// When the pictures go on to the encoders as 4:2:0 (the level's codec is not H264FromRgb), an
// RGB picture is converted once and every copy is scaled from the 4:2:0 picture.
#include "core/CommandTarget.h"
#include "pipeline/QualityProfile.h"

#include <atomic>
#include <vector>

class VideoFrame;

class MultiQualityCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::MultiQuality;
    MultiQualityCommander(CommandTarget* parent, const std::string& name);

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    const std::vector<QualityProfile>& profiles() const { return m_profiles; }
    bool copying() const { return m_copying; }

private:
    void buildProfiles();
    // Whether this picture's copies are made from its 4:2:0 form.
    bool copiesFromI420(const VideoFrame& frame) const;
    std::vector<QualityProfile> m_profiles;
    std::atomic<bool> m_active{false};
    bool m_copying = false;
    bool m_yuvOutput = true;
};
