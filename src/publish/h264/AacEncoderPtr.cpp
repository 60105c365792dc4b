#include "publish/h264/AacEncoderPtr.h"

#include "publish/h264/AacVsoftEncoder.h"

#include "core/Log.h"

namespace {
void noEncoder(const char* call)
{
    log(std::string("AacEncoderPtr::") + call + ": no encoder");
}
} // namespace

AacEncoderPtr AacEncoderPtr::create()
{
    AacEncoderPtr p;
    p.m_encoder = std::make_shared<AacVsoftEncoder>();
    return p;
}

void AacEncoderPtr::setEncoderParams(int channels, int bitsPerSample, int sampleRate, int bitrate)
{
    if (!m_encoder)
        return noEncoder("setEncoderParams");
    m_encoder->setEncoderParams(channels, bitsPerSample, sampleRate, bitrate);
}

bool AacEncoderPtr::Initialize()
{
    if (!m_encoder) {
        noEncoder("Initialize");
        return false;
    }
    return m_encoder->Initialize();
}

int AacEncoderPtr::EncodeSample(const unsigned char* pcm, int bytes, unsigned char* out, int* inOutBytes, double* time)
{
    if (!m_encoder) {
        noEncoder("EncodeSample");
        if (inOutBytes)
            *inOutBytes = 0;
        return 0;
    }
    if (!m_encoder->EncodeSample(pcm, bytes, out, inOutBytes, time))
        return 0;
    return *inOutBytes;
}

int AacEncoderPtr::Drain(unsigned char* out, int* inOutBytes, double* time)
{
    if (!m_encoder) {
        noEncoder("Drain");
        if (inOutBytes)
            *inOutBytes = 0;
        return 0;
    }
    if (!m_encoder->Drain(out, inOutBytes, time))
        return 0;
    return *inOutBytes;
}

void AacEncoderPtr::Destroy()
{
    if (!m_encoder)
        return noEncoder("Destroy");
    m_encoder->Destroy();
}

void AacEncoderPtr::release() { m_encoder.reset(); }

void AacEncoderPtr::setCommandTarget(CommandTarget* target)
{
    if (m_encoder)
        m_encoder->setCommandTarget(target);
}
