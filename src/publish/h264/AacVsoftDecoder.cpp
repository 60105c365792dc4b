#include "publish/h264/AacVsoftDecoder.h"

#include "publish/h264/CallbackReceivers.h"

#include "platform/codeckit/vssaac.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/SampleFormat.h"

AacVsoftDecoder::AacVsoftDecoder() = default;

AacVsoftDecoder::~AacVsoftDecoder()
{
    log("AacVsoftDecoder::~AacVsoftDecoder()");
    vssaac_delete_decoder(m_kit);
}

bool AacVsoftDecoder::Initialize()
{
    log("AacVsoftDecoder::Initialize enter");
    vssaac_delete_decoder(m_kit);
    m_kit = vssaac_new_decoder();
    if (!m_kit) {
        log("AacVsoftDecoder::Initialize ERROR cannot create the AAC decoder");
        return false;
    }
    m_pcm.assign(kPcmBufferBytes, 0);
    log("AacVsoftDecoder::Initialize leave");
    return true;
}

void AacVsoftDecoder::Destroy()
{
    log("AacVsoftDecoder::Destroy()");
    vssaac_delete_decoder(m_kit);
    m_kit = nullptr;
    std::vector<unsigned char>().swap(m_pcm);
}

bool AacVsoftDecoder::DecodeFrame(const unsigned char* bytes, int size, double baseTimeMs,
                                  AudioCallbackReceive* receiver)
{
    if (!m_kit)
        return false;
    long long delivered = 0;
    while (size > 0 && bytes) {
        const int used = vssaac_decode(m_kit, bytes, size, m_pcm.data(), static_cast<int32_t>(m_pcm.size()));
        if (used < 0) {
            logf1("AacVsoftDecoder::DecodeFrame ERROR decode frame (decoder returned %d)", used);
            return false;
        }
        if (used == 0)
            return true;
        vssaac_block_info_t info;
        vssaac_decoded_info(m_kit, &info);
        if (info.samples > 0 && info.sample_rate > 0) {
            const int format = info.bits_per_sample == 16 ? SampleS16Le
                                                          : (info.bits_per_sample == 32 ? SampleS32Le
                                                                                        : SampleFormatMax);
            if (receiver)
                receiver->receiveAudio(baseTimeMs + double(delivered) * 1000.0 / info.sample_rate,
                                       info.samples * info.channels * info.bits_per_sample / 8, m_pcm.data(),
                                       info.channels, format, info.sample_rate);
            delivered += info.samples;
        }
        bytes += used;
        size -= used;
    }
    return true;
}
