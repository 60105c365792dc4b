#include "publish/h264/AacVsoftEncoder.h"

#include "publish/h264/ConfigCommands.h"

#include "platform/codeckit/vssaac.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "core/Log.h"

#include <vector>

AacVsoftEncoder::AacVsoftEncoder() = default;

AacVsoftEncoder::~AacVsoftEncoder()
{
    log("AacVsoftEncoder::~AacVsoftEncoder()");
    vssaac_delete_encoder(m_kit);
    m_kit = nullptr;
}

void AacVsoftEncoder::setEncoderParams(int channels, int bitsPerSample, int sampleRate, int bitrate)
{
    m_channels = channels;
    m_bitsPerSample = bitsPerSample;
    m_sampleRate = sampleRate;
    m_bitrate = bitrate;
}

void AacVsoftEncoder::getEncoderParams(int* channels, int* bitsPerSample, int* sampleRate, int* bitrate,
                                       int* reserved1, int* reserved2)
{
    if (channels)
        *channels = m_channels;
    if (bitsPerSample)
        *bitsPerSample = m_bitsPerSample;
    if (sampleRate)
        *sampleRate = m_sampleRate;
    if (bitrate)
        *bitrate = m_bitrate;
    if (reserved1)
        *reserved1 = 0;
    if (reserved2)
        *reserved2 = 0;
}

bool AacVsoftEncoder::Initialize()
{
    log("AacVsoftEncoder::Initialize enter");
    m_calls = 0;
    m_accessUnits = 0;
    vssaac_delete_encoder(m_kit);
    m_kit = nullptr;
    // The PCM is read as the bits per sample say; only 16- and 32-bit integers are taken.
    const int inputFormat = m_bitsPerSample == 16 ? 0 : (m_bitsPerSample == 32 ? 1 : -1);
    if (inputFormat < 0) {
        logf1("AacVsoftEncoder:: Error: %d bits per sample cannot be encoded", m_bitsPerSample);
        return false;
    }
    m_kit = vssaac_new_encoder(m_channels, m_sampleRate);
    if (!m_kit) {
        log("AacVsoftEncoder:: Error open AAC VSoft: vssaac_new_encoder() failed");
        return false;
    }
    vssaac_config_t config;
    vssaac_get_config(m_kit, &config);
    config.input_format = inputFormat;
    config.sample_rate = m_sampleRate;
    config.channels = m_channels;
    config.bitrate = m_bitrate * 1000;
    config.output_format = 1;
    config.profile = 2;
    config.rate_control = 0;
    int32_t minOut = 0;
    const int rc = vssaac_set_config(m_kit, &config, &minOut);
    vssaac_config_t active;
    vssaac_get_config(m_kit, &active);
    auto logSettings = [&]() {
        logf8("AacVsoftEncoder:: Active Settings:\n \t==> input: (sample rate = [%d], channels = [%d], format = [%s])\n "
               "\t==> output: (bitrate = [%d], format = [%s], ratecontrol = [%s], profile = [%s]\n \tminOutputBytes = "
               "[%d])",
               int(active.sample_rate), int(active.channels), vssaac_format_name(active.input_format),
               int(active.bitrate), active.output_format == 1 ? "RAW" : "ADTS",
               active.rate_control == 0 ? "CBR" : "VBR", vssaac_profile_name(active.profile), int(minOut));
    };
    if (rc != VSSAAC_OK) {
        logf1("AacVsoftEncoder:: Error: vssaac_set_config() failed with %d", rc);
        logSettings();
        vssaac_delete_encoder(m_kit);
        m_kit = nullptr;
        return false;
    }
    m_minOutputBytes = minOut;
    logSettings();
    m_lastNoticeTime = 0.0;
    m_bytesSinceNotice = 0;
    m_configSent = false;
    m_draining = false;
    SendAvcc();
    log("AacVsoftEncoder::Initialize leave");
    return true;
}

void AacVsoftEncoder::SendAvcc()
{
    std::vector<uint8_t> bytes;
    const int bits = vssaac_get_audio_config_bytes(m_kit, nullptr, 0);
    if (bits < 1) {
        log("AacVsoftEncoder:: SendAvcc ERROR vssaac_get_audio_config_bytes");
    } else {
        bytes.resize(static_cast<size_t>(bits / 8 + (bits % 8 ? 1 : 0)));
        vssaac_get_audio_config_bytes(m_kit, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    logf1("AacVsoftEncoder:: Send Audio Avcc size(%i)", static_cast<int>(bytes.size()));
    executeSendAudioConfig(m_target ? m_target->root() : nullptr, bytes.empty() ? nullptr : bytes.data(),
                           static_cast<int>(bytes.size()));
    for (uint8_t b : bytes)
        logf1("AacVsoftEncoder:: Avcc: %02x ", static_cast<int>(b));
    m_configSent = true;
}

bool AacVsoftEncoder::EncodeSample(const unsigned char* pcm, int bytes, unsigned char* out, int* outLength,
                                   double* outTime)
{
    if (!m_kit || !out || !outLength)
        return false;
    const int capacity = *outLength;
    *outLength = 0;
    ++m_calls;
    const int frameBytes = m_bitsPerSample / 8 * m_channels;
    if (pcm && bytes > 0 && frameBytes > 0)
        vssaac_feed_pcm(m_kit, pcm, bytes / frameBytes);
    *outLength = takeUnit(out, capacity, outTime);
    if (*outLength == 0)
        logf1("VSOFT AUDIO ENCODE encoded_data_size = 0 minOutputBytes=%i", m_minOutputBytes);
    return true;
}

bool AacVsoftEncoder::Drain(unsigned char* out, int* outLength, double* outTime)
{
    if (!m_kit || !out || !outLength)
        return false;
    const int capacity = *outLength;
    *outLength = 0;
    if (!m_draining) {
        m_draining = true;
        if (const int rc = vssaac_flush(m_kit); rc != VSSAAC_OK)
            logf2("AacVsoftEncoder:: vssaac_flush() failed (%d): %s", rc, vssaac_error_text(rc));
    }
    *outLength = takeUnit(out, capacity, outTime);
    return true;
}

int AacVsoftEncoder::takeUnit(unsigned char* out, int capacity, double* outTime)
{
    int32_t size = 0;
    int64_t time = 0;
    const int rc = vssaac_take_access_unit(m_kit, out, capacity, &size, &time);
    if (rc == VSSAAC_ERR_BUFFER)
        logf2("AacVsoftEncoder:: output buffer of %d bytes is below %d; unit kept", capacity, m_minOutputBytes);
    if (rc != VSSAAC_OK || size <= 0)
        return 0;
    const double ms = static_cast<double>(time) * 0.0001;
    if (outTime)
        *outTime = ms;
    ++m_accessUnits;
    const double elapsed = ms - m_lastNoticeTime;
    if (elapsed > 5000.0) {
        NotifyAudioBitrateCmd notice(static_cast<int>(m_bytesSinceNotice * 8.0 / elapsed));
        if (m_target)
            m_target->root()->execCommand(&notice);
        m_lastNoticeTime = ms;
        m_bytesSinceNotice = 0;
    } else {
        m_bytesSinceNotice += size;
    }
    return size;
}

void AacVsoftEncoder::Destroy()
{
    log("AacVsoftEncoder::Destroy()");
    vssaac_delete_encoder(m_kit);
    m_kit = nullptr;
}
