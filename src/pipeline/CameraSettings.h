#pragma once
// What the camera source reads from the settings at each start.
#include <string>

class CameraSettings {
public:
    virtual ~CameraSettings() = default;
    virtual std::string captureDevice() { return captureDeviceId; }
    virtual std::string cameraConfig(const std::string&) { return config; }
    virtual void sdiAudioChannels(const std::string&, int& left, int& right)
    {
        left = sdiLeft;
        right = sdiRight;
    }
    virtual int sourceTimeOut() { return sourceTimeOutMs; }
    virtual bool sourceLog() { return sourceLogOn; }
    virtual int queueSizeLimit() { return queueLimit; }
    virtual bool displayDebugInfo() { return debugInfo; }
    virtual bool deviceRate() { return deviceRateOn; }
    virtual bool enable3dStreaming() { return streaming3d; }
    virtual int orientation3d() { return orientation; }
    virtual int dropFirstBmFrames() { return dropFirst; }
    virtual bool deinterlace() { return deinterlaceOn; }
    virtual int widgetWidth() { return width; }
    virtual int widgetHeight() { return height; }
    virtual double framesPerSecond() { return fps; }
    // The broadcast frame rate (frames per second) of the current level.
    virtual double broadcastFrameRate() { return fps; }

    // The values of the plain form (tests and defaults).
    std::string captureDeviceId = "none";
    std::string config;
    int sdiLeft = 0, sdiRight = 1;
    int sourceTimeOutMs = 30000;
    bool sourceLogOn = false;
    int queueLimit = 0;
    bool debugInfo = false;
    bool deviceRateOn = false;
    bool streaming3d = false;
    int orientation = 1;
    int dropFirst = 0;
    bool deinterlaceOn = false;
    int width = 640, height = 480;
    double fps = 30.0;
};
