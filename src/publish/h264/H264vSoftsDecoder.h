#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CommandTarget;
class VideoCallbackReceive;
class VideoFrame;
struct v4d_decoder;
struct v4d_nal_extractor;
struct v4d_picture_t;

// H.264 back to YUV12 pictures through the codec kit: coded pictures of the encoder stage
// (Decode, the quality-measurement path) or a device's Annex B stream (DecodeFrame).
class H264vSoftsDecoder {
public:
    H264vSoftsDecoder();
    virtual ~H264vSoftsDecoder();
    H264vSoftsDecoder(const H264vSoftsDecoder&) = delete;
    H264vSoftsDecoder& operator=(const H264vSoftsDecoder&) = delete;

    // True at once when already initialised.
    virtual bool Initialize();
    virtual void Destroy();
    // Feeds a coded picture (pixel type 15 or 12) and sends every decoded picture on the sink's
    // output pin 1. Every 4-byte length prefix becomes a start code; the layer's SPS and PPS
    // (given with setParameterSets) go in first whenever they were not fed yet.
    virtual bool Decode(VideoFrame* coded, CommandTarget* sink);
    // Decodes device data stamped in time-scale ticks; pictures go to the receiver.
    void DecodeFrame(const uint8_t* bytes, int size, int64_t time, VideoCallbackReceive* receiver);

    // The parameter sets of a profile's layer, as SendSpsPpsCmd carries them (copied).
    void setParameterSets(int profileIndex, const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength);
    void setTimeScale(int ticksPerSecond) { m_timeScale = ticksPerSecond; }
    bool isInitialized() const { return m_initialized; }
    int decodeCount() const { return m_decodeCount; }

private:
    struct ParameterSets {
        int profileIndex;
        std::vector<uint8_t> sps;
        std::vector<uint8_t> pps;
        bool fed;
    };

    void decodeExtracted();
    // Copies a 4:2:0 picture tightly packed into out; the bytes copied, 0 for other layouts.
    static size_t copyPicture(const v4d_picture_t& picture, uint8_t* out, size_t capacity);

    int m_decodeCount = 0;
    v4d_decoder* m_decoder = nullptr;
    v4d_nal_extractor* m_extractor = nullptr;
    bool m_initialized = false;
    int m_frameNumber = -1;
    std::vector<uint8_t> m_pictureBuffer; // DecodeFrame's pictures
    int m_timeScale = 0;
    std::vector<ParameterSets> m_parameterSets;
    std::vector<uint8_t> m_annexB;
    CommandTarget* m_sink = nullptr;
    const VideoFrame* m_coded = nullptr;
};
