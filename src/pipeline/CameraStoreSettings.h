#pragma once
// The camera source's settings read from the program's settings root at each start.
#include "pipeline/CameraSettings.h"

#include <memory>

namespace settings {
class QuorvanSettings;
}

class CameraStoreSettings : public CameraSettings {
public:
    explicit CameraStoreSettings(std::shared_ptr<settings::QuorvanSettings> root) : m_root(std::move(root)) {}
    std::string captureDevice() override;
    std::string cameraConfig(const std::string& id) override;
    void sdiAudioChannels(const std::string& id, int& left, int& right) override;
    int sourceTimeOut() override;
    bool sourceLog() override;
    int queueSizeLimit() override;
    bool displayDebugInfo() override;
    bool deviceRate() override;
    bool enable3dStreaming() override;
    int orientation3d() override;
    int dropFirstBmFrames() override;
    bool deinterlace() override;
    int widgetWidth() override;
    int widgetHeight() override;
    double framesPerSecond() override;
    double broadcastFrameRate() override;

private:
    std::shared_ptr<settings::QuorvanSettings> m_root;
};
