#pragma once
// Crops camera pictures by the configured margins (or to the output aspect with auto crop) and
// scales every picture to the output size, keeping the aspect with black bars.
#include "core/CommandTarget.h"

#include <atomic>
#include <cstdint>

class ApplyVideoSettingsCmd;

class RescalerCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Rescaler;

    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Crop {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool autoCrop = false;
    };

    RescalerCommander(CommandTarget* parent, const std::string& name);

    void initialize() override;

    struct Handled;
    void on(const ApplyVideoSettingsCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    // The source rectangle of a width x height picture, always inside it.
    static Rect sourceRect(int width, int height, bool cropped, bool placeholder, const Crop& crop, double aspect);

    // The output size, published as one value so a reader never sees half of a change.
    void setOutputSize(int width, int height);
    void outputSize(int& width, int& height) const;

private:
    std::atomic<uint64_t> m_outputSize{0};
    double m_outputAspect = 1.0;
    Crop m_crop;
};
