#pragma once

#include "core/CommandTarget.h"
#include "os/Mutex.h"
#include "publish/h264/StreamRecord.h"

#include <atomic>
#include <string>
#include <vector>

class ApplyVideoSettingsCmd;
class SetEncoderProfileCmd;
class TryToApplyVideoSettingsCmd;

class H264vSoftsEncoder;
class VideoFrame;

// The video encoder stage of one quality profile: raw YUV12 pictures on input pin 0, coded
// pictures of pixel type 15 on output pin 0. The encoder lives from each Start to its Stop.
class H264vSoftsEncoderCommander : public CommandTarget {
public:
    H264vSoftsEncoderCommander(CommandTarget* parent, const std::string& name);
    ~H264vSoftsEncoderCommander() override;

    void initialize() override;

    struct Handled;
    void on(TryToApplyVideoSettingsCmd& c);
    void on(const ApplyVideoSettingsCmd& c);
    void on(const SetEncoderProfileCmd& c);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    // The layers of a multi-stream level, in order of increasing area.
    void buildStreamList();

    // The size, bitrate and key-frame rules of the stage: a width not a multiple of 4 is raised
    // to one and the height by as much, then an odd height by 1; bitrate 16..30000; interval
    // 1..1000.
    static void adjustVideoSettings(int& width, int& height, int& bitrate, int& keyFrameInterval);

    // The next picture encoded becomes a key (IDR) picture, and the regular interval counts from
    // it. Callable from any thread (the publishing stage asks after a connect or a drop).
    void requestKeyFrame() { m_keyFrameRequested.store(true, std::memory_order_release); }

    // The folder of the encoder configuration files; empty: the user data folder.
    void setConfigFolder(const std::string& folder) { m_configFolder = folder; }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitrate() const { return m_bitrate; }
    int keyFrameInterval() const { return m_keyFrameInterval; }
    double frameRate() const { return m_frameRate; }
    bool highProfile() const { return m_highProfile; }
    int profileIndex() const { return m_profileIndex; }
    bool mainProfile() const { return m_mainProfile; }
    const std::vector<StreamRecord>& streams() const { return m_layers; }
    H264vSoftsEncoder* encoder() const { return m_encoder; }

private:
    void encodePacket(VideoFrame* picture);
    void buildSingleStream(bool allowSkipping);

    H264vSoftsEncoder* m_encoder = nullptr;
    double m_frameRate = 0.0;
    int m_width = 0;
    int m_height = 0;
    int m_bitrate = 0;
    int m_qualityOrCpu = 0;
    int m_keyFrameInterval = 1;
    int m_keyFrameCounter = 0;
    std::atomic<bool> m_keyFrameRequested{false};
    bool m_highProfile = false;
    std::vector<StreamRecord> m_layers;
    int m_profileIndex = 1;
    bool m_mainProfile = false;
    Mutex m_encoderMutex;
    std::string m_configFolder;
};
