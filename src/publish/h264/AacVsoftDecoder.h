#pragma once

#include <vector>

class AudioCallbackReceive;
struct vssaac_decoder;

// Decodes a device's AAC (ADTS) audio through the codec kit into 16-bit PCM blocks.
class AacVsoftDecoder {
public:
    static constexpr int kPcmBufferBytes = 786432;

    AacVsoftDecoder();
    virtual ~AacVsoftDecoder();
    AacVsoftDecoder(const AacVsoftDecoder&) = delete;
    AacVsoftDecoder& operator=(const AacVsoftDecoder&) = delete;

    virtual void Destroy();
    virtual bool Initialize();
    // Delivers every decoded block, stamped from baseTimeMs on. False without a decoder or when
    // the data does not decode (the rest of the call's data is then dropped).
    virtual bool DecodeFrame(const unsigned char* bytes, int size, double baseTimeMs, AudioCallbackReceive* receiver);

private:
    vssaac_decoder* m_kit = nullptr;
    std::vector<unsigned char> m_pcm;
};
