#pragma once

#include <memory>

class AacVsoftEncoder;
class CommandTarget;

// The audio encoder stage's hold on its AAC encoder: a shared pointer whose calls reach the
// encoder's operations of the same names. Calls through an empty hold log and do nothing.
class AacEncoderPtr {
public:
    static AacEncoderPtr create();

    void setEncoderParams(int channels, int bitsPerSample, int sampleRate, int bitrate);
    bool Initialize();
    // inOutBytes: the output buffer's capacity in, the AAC bytes written out. Returns those bytes.
    int EncodeSample(const unsigned char* pcm, int bytes, unsigned char* out, int* inOutBytes, double* time);
    // At a stop: one of the units the encoder still holds (see AacVsoftEncoder::Drain); its bytes,
    // 0 when none is left.
    int Drain(unsigned char* out, int* inOutBytes, double* time);
    void Destroy();
    void release();
    void setCommandTarget(CommandTarget* target);
    explicit operator bool() const { return static_cast<bool>(m_encoder); }
    AacVsoftEncoder* get() const { return m_encoder.get(); }

private:
    std::shared_ptr<AacVsoftEncoder> m_encoder;
};
