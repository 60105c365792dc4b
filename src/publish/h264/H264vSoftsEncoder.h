#pragma once

#include "publish/h264/StreamRecord.h"

#include <memory>
#include <string>
#include <vector>

class CommandTarget;
class VideoFrame;
struct v4e_encoder;

// The H.264 encoder of one quality profile over the codec kit: pictures in, coded pictures of
// pixel type 15 (4-byte-length NAL units) out through the sink's output pin 0, and per layer its
// SPS/PPS and avcC record announced once before its first coded picture.
//
// Error form of src/publish/h264: the codec wrappers (this one, H264vSoftsDecoder and the AAC
// encoder and decoder) answer bool (true on success) and log the codec kit's status code, with
// its text where the kit gives one (v4e_error_text), at the call that failed; a picture or a
// sample that cannot be coded or decoded is dropped with that line and the stream goes on.
// AacEncoderPtr answers the bytes it made, 0 for none or a failure. The stages post
// BroadcastErrorNotifyCmd (H264Init) when their codec cannot be opened. The IPP bindings keep
// the libraries' own int results unchanged (their load answers bool). Nothing here throws or
// catches.
class H264vSoftsEncoder {
public:
    H264vSoftsEncoder();
    virtual ~H264vSoftsEncoder();
    H264vSoftsEncoder(const H264vSoftsEncoder&) = delete;
    H264vSoftsEncoder& operator=(const H264vSoftsEncoder&) = delete;

    // Flushes and closes the kit encoder (the last pictures leave through the sink); safe twice.
    virtual void Destroy();
    // Forgets the sink: a Destroy after it closes the kit without handing anything on.
    void dropOutput() { m_sink = nullptr; }
    virtual bool Initialize();
    // True when the kit accepted the picture.
    virtual bool Encode(VideoFrame* picture, CommandTarget* sink);

    void SetVideoSettings(int width, int height, double frameRate, double bitrate, double maxBitrate,
                          int qualityOrCpu, int keyFrameInterval, int threads, bool displayDebug,
                          bool timeScaleDetection);
    void setAllowSkipping(bool allow) { m_allowSkipping = allow; }
    void setFrameLimits(int maxFrameIn, int maxFrameOut);
    void setStreams(const std::vector<StreamRecord>& layers) { m_layers = layers; }
    // The folder of the configuration files; empty: the user data folder.
    void setConfigFolder(const std::string& folder) { m_configFolder = folder; }

    int collectOutput(VideoFrame* source);
    bool SendAvcc(StreamRecord& layer);
    int mainStreamIndex() const;

    bool isOpen() const { return m_kit != nullptr; }
    long long framesIn() const { return m_framesIn; }
    int framesOut() const { return m_framesOut; }
    const std::vector<StreamRecord>& streams() const { return m_layers; }

private:
    // The picture data to hand to the kit: the frame's own bytes when it is exactly the
    // encoder's size, else a copy padded to it; null when the frame does not fit.
    const uint8_t* preparePicture(const VideoFrame& picture);
    void appendToPicture(const uint8_t* nal, int size);

    int m_width = 0;
    int m_height = 0;
    double m_frameRate = 10.0;
    double m_bitrate = 300.0;
    double m_maxBitrate = 300.0;
    int m_qualityOrCpu = 0;
    int m_keyFrameInterval = 1;
    int m_threads = 0;
    bool m_timeScaleDetection = false;
    std::vector<uint8_t> m_pictureBuffer;
    size_t m_pictureUsed = 0;
    long long m_framesIn = 0;
    int m_framesOut = 0;
    double m_lastNoticeTime = 0.0;
    int m_bytesSinceNotice = 0;
    int m_maxFrameIn = 0;
    int m_maxFrameOut = 0;
    bool m_stopRequested = false;
    bool m_allowSkipping = false;
    std::vector<StreamRecord> m_layers;
    bool m_displayDebug = false;
    v4e_encoder* m_kit = nullptr;
    std::unique_ptr<VideoFrame> m_template;
    CommandTarget* m_sink = nullptr;
    std::vector<uint8_t> m_padded;     // pictures padded to the encoder's size
    long long m_refusedPictures = 0;
    std::string m_configFolder;
};
