// The AAC LC encoder over libavcodec's native AAC encoder. PCM is collected into 1024-frame
// blocks of planar float; the AudioSpecificConfig and the ADTS headers are written here.

#include "platform/codeckit/vssaac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kFrameSamples = 1024;
constexpr size_t kQueueSize = 8;
constexpr int kAdtsHeader = 7;

constexpr int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                              22050, 16000, 12000, 11025, 8000,  7350};

int rateIndex(int32_t rate)
{
    for (int i = 0; i < 13; ++i)
        if (kRates[i] == rate)
            return i;
    return -1;
}

// The MPEG-4 channel configuration of a channel count, or -1 (7 channels need a PCE).
int channelConfig(int32_t channels)
{
    if (channels >= 1 && channels <= 6)
        return channels;
    return channels == 8 ? 7 : -1;
}

} // namespace

struct vssaac_encoder {
    int32_t channels = 0;
    int32_t sampleRate = 0;
    vssaac_config_t config{};
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* scratch = nullptr;
    AVPacket* queue[kQueueSize] = {};
    size_t queueHead = 0;
    size_t queueCount = 0;
    std::vector<float> fifo;        // planar: channel c at c * fifoCapacity
    size_t fifoCapacity = 0;
    size_t fifoFill = 0;            // frames
    int64_t samplesSent = 0;
    bool ended = false;             // vssaac_flush ran: the codec takes no more frames

    ~vssaac_encoder() { close(); }

    void close()
    {
        for (AVPacket*& p : queue)
            av_packet_free(&p);
        av_packet_free(&scratch);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
        queueHead = queueCount = 0;
        fifoFill = 0;
        samplesSent = 0;
        ended = false;
    }

    bool reserveFifo(size_t frames)
    {
        if (frames <= fifoCapacity)
            return true;
        const size_t cap = std::max(frames, fifoCapacity * 2);
        std::vector<float> grown(cap * static_cast<size_t>(config.channels));
        for (int c = 0; c < config.channels && fifoFill > 0; ++c)
            std::memcpy(grown.data() + c * cap, fifo.data() + c * fifoCapacity, fifoFill * sizeof(float));
        fifo.swap(grown);
        fifoCapacity = cap;
        return true;
    }

    int drain()
    {
        for (;;) {
            const int rc = avcodec_receive_packet(ctx, scratch);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return VSSAAC_OK;
            if (rc < 0)
                return VSSAAC_ERR_CODEC;
            if (queueCount == kQueueSize) {
                // nobody takes the output: the oldest unit is lost rather than the memory
                av_packet_unref(queue[queueHead]);
                queueHead = (queueHead + 1) % kQueueSize;
                --queueCount;
            }
            av_packet_move_ref(queue[(queueHead + queueCount) % kQueueSize], scratch);
            ++queueCount;
        }
    }

    int encodeBlocks()
    {
        size_t offset = 0;
        while (fifoFill - offset >= kFrameSamples) {
            if (av_frame_make_writable(frame) < 0)
                return VSSAAC_ERR_MEMORY;
            for (int c = 0; c < config.channels; ++c)
                std::memcpy(frame->data[c], fifo.data() + c * fifoCapacity + offset,
                            kFrameSamples * sizeof(float));
            frame->pts = samplesSent;
            samplesSent += kFrameSamples;
            offset += kFrameSamples;
            if (avcodec_send_frame(ctx, frame) < 0)
                return VSSAAC_ERR_CODEC;
            if (const int rc = drain(); rc != VSSAAC_OK)
                return rc;
        }
        if (offset > 0) {
            for (int c = 0; c < config.channels; ++c) {
                float* base = fifo.data() + c * fifoCapacity;
                std::memmove(base, base + offset, (fifoFill - offset) * sizeof(float));
            }
            fifoFill -= offset;
        }
        return VSSAAC_OK;
    }
};

vssaac_encoder* vssaac_new_encoder(int32_t channels, int32_t sampleRate)
{
    if (channelConfig(channels) < 0 || rateIndex(sampleRate) < 0)
        return nullptr;
    auto* e = new (std::nothrow) vssaac_encoder;
    if (!e)
        return nullptr;
    e->channels = channels;
    e->sampleRate = sampleRate;
    e->config = {0, sampleRate, channels, 64000 * channels, 0, 0, 2, 0};
    return e;
}

void vssaac_delete_encoder(vssaac_encoder* e) { delete e; }

int vssaac_get_config(const vssaac_encoder* e, vssaac_config_t* config)
{
    if (!e || !config)
        return VSSAAC_ERR_PARAM;
    *config = e->config;
    return VSSAAC_OK;
}

int vssaac_set_config(vssaac_encoder* e, const vssaac_config_t* c, int32_t* minOutputBytes)
{
    if (!e || !c)
        return VSSAAC_ERR_PARAM;
    if (c->input_format < 0 || c->input_format > 2 || channelConfig(c->channels) < 0 ||
        rateIndex(c->sample_rate) < 0 || c->bitrate < 8000 || c->bitrate > 320000 * c->channels ||
        c->bandwidth < 0 || c->bandwidth > c->sample_rate / 2)
        return VSSAAC_ERR_PARAM;
    if ((c->profile != 2 && c->profile != 0) || c->rate_control != 0)
        return VSSAAC_ERR_UNSUPPORTED;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        return VSSAAC_ERR_CODEC;
    e->close();
    e->config = *c;
    e->ctx = avcodec_alloc_context3(codec);
    e->frame = av_frame_alloc();
    e->scratch = av_packet_alloc();
    bool ok = e->ctx && e->frame && e->scratch;
    for (AVPacket*& p : e->queue)
        ok = ok && (p = av_packet_alloc()) != nullptr;
    if (!ok) {
        e->close();
        return VSSAAC_ERR_MEMORY;
    }
    AVCodecContext* ctx = e->ctx;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = c->sample_rate;
    av_channel_layout_default(&ctx->ch_layout, c->channels);
    ctx->bit_rate = c->bitrate;
    ctx->profile = FF_PROFILE_AAC_LOW;
    ctx->cutoff = c->bandwidth;
    ctx->time_base = AVRational{1, c->sample_rate};
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        e->close();
        return VSSAAC_ERR_CODEC;
    }
    e->frame->format = AV_SAMPLE_FMT_FLTP;
    e->frame->nb_samples = kFrameSamples;
    e->frame->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&e->frame->ch_layout, &ctx->ch_layout) < 0 ||
        av_frame_get_buffer(e->frame, 0) < 0) {
        e->close();
        return VSSAAC_ERR_MEMORY;
    }
    e->fifo.clear();
    e->fifoCapacity = 0;
    e->reserveFifo(4 * kFrameSamples);
    if (minOutputBytes)
        *minOutputBytes = 768 * c->channels + (c->output_format == 1 ? 0 : kAdtsHeader);
    return VSSAAC_OK;
}

int vssaac_feed_pcm(vssaac_encoder* e, const void* pcm, int32_t samplesPerChannel)
{
    if (!e || samplesPerChannel < 0 || (samplesPerChannel > 0 && !pcm))
        return VSSAAC_ERR_PARAM;
    if (!e->ctx || e->ended)
        return VSSAAC_ERR_STATE;
    const size_t n = static_cast<size_t>(samplesPerChannel);
    e->reserveFifo(e->fifoFill + n);
    const int ch = e->config.channels;
    for (int c = 0; c < ch; ++c) {
        float* dst = e->fifo.data() + c * e->fifoCapacity + e->fifoFill;
        switch (e->config.input_format) {
        case 0: {
            const auto* src = static_cast<const int16_t*>(pcm) + c;
            for (size_t i = 0; i < n; ++i)
                dst[i] = src[i * ch] * (1.0f / 32768.0f);
            break;
        }
        case 1: {
            const auto* src = static_cast<const int32_t*>(pcm) + c;
            for (size_t i = 0; i < n; ++i)
                dst[i] = static_cast<float>(src[i * ch] * (1.0 / 2147483648.0));
            break;
        }
        default: {
            const auto* src = static_cast<const float*>(pcm) + c;
            for (size_t i = 0; i < n; ++i)
                dst[i] = src[i * ch];
            break;
        }
        }
    }
    e->fifoFill += n;
    return e->encodeBlocks();
}

int vssaac_flush(vssaac_encoder* e)
{
    if (!e)
        return VSSAAC_ERR_PARAM;
    if (!e->ctx)
        return VSSAAC_ERR_STATE;
    if (e->ended)
        return VSSAAC_OK;
    if (const size_t rest = e->fifoFill % kFrameSamples; rest > 0) {
        const size_t pad = kFrameSamples - rest;
        e->reserveFifo(e->fifoFill + pad);
        for (int c = 0; c < e->config.channels; ++c)
            std::fill_n(e->fifo.data() + c * e->fifoCapacity + e->fifoFill, pad, 0.0f);
        e->fifoFill += pad;
    }
    if (const int rc = e->encodeBlocks(); rc != VSSAAC_OK)
        return rc;
    e->ended = true;
    if (avcodec_send_frame(e->ctx, nullptr) < 0)
        return VSSAAC_ERR_CODEC;
    return e->drain();
}

int vssaac_take_access_unit(vssaac_encoder* e, uint8_t* out, int32_t capacity, int32_t* size,
                            int64_t* time)
{
    if (!e || !out || !size || capacity < 0)
        return VSSAAC_ERR_PARAM;
    *size = 0;
    if (!e->ctx)
        return VSSAAC_ERR_STATE;
    if (e->queueCount == 0)
        return VSSAAC_NO_DATA;
    AVPacket* p = e->queue[e->queueHead];
    const bool adts = e->config.output_format != 1;
    const int total = p->size + (adts ? kAdtsHeader : 0);
    if (total > capacity || total > 8191)
        return VSSAAC_ERR_BUFFER;
    uint8_t* dst = out;
    if (adts) {
        const int sfi = rateIndex(e->config.sample_rate);
        const int cc = channelConfig(e->config.channels);
        dst[0] = 0xFF;
        dst[1] = 0xF1; // MPEG-4, layer 0, no CRC
        dst[2] = static_cast<uint8_t>((1 << 6) | (sfi << 2) | (cc >> 2)); // object type LC - 1
        dst[3] = static_cast<uint8_t>(((cc & 3) << 6) | (total >> 11));
        dst[4] = static_cast<uint8_t>((total >> 3) & 0xFF);
        dst[5] = static_cast<uint8_t>(((total & 7) << 5) | 0x1F);
        dst[6] = 0xFC;
        dst += kAdtsHeader;
    }
    std::memcpy(dst, p->data, static_cast<size_t>(p->size));
    *size = total;
    if (time)
        *time = p->pts * 10000000 / e->config.sample_rate;
    av_packet_unref(p);
    e->queueHead = (e->queueHead + 1) % kQueueSize;
    --e->queueCount;
    return VSSAAC_OK;
}

int vssaac_get_audio_config_bytes(const vssaac_encoder* e, uint8_t* out, int32_t capacity)
{
    if (!e || !e->ctx)
        return 0;
    if (out && capacity >= 2) {
        // object type 2 (LC), sampling frequency index, channel configuration, then the
        // GASpecificConfig: 1024-sample frames, no core coder, no extension
        const int sfi = rateIndex(e->config.sample_rate);
        const int cc = channelConfig(e->config.channels);
        out[0] = static_cast<uint8_t>((2 << 3) | (sfi >> 1));
        out[1] = static_cast<uint8_t>(((sfi & 1) << 7) | (cc << 3));
    }
    return 16;
}

const char* vssaac_format_name(int32_t f)
{
    switch (f) {
    case 0: return "int16";
    case 1: return "int32";
    case 2: return "float";
    default: return "unknown";
    }
}

const char* vssaac_profile_name(int32_t p)
{
    switch (p) {
    case 2: return "AAC LC";
    case 5: return "AAC HE";
    case -5: return "AAC HE2";
    case 0: return "AAC AUTO";
    default: return "unknown";
    }
}

const char* vssaac_error_text(int code)
{
    switch (code) {
    case VSSAAC_OK: return "no error";
    case VSSAAC_NO_DATA: return "no access unit ready";
    case VSSAAC_ERR_PARAM: return "invalid argument";
    case VSSAAC_ERR_MEMORY: return "out of memory";
    case VSSAAC_ERR_UNSUPPORTED: return "unsupported configuration";
    case VSSAAC_ERR_CODEC: return "codec failure";
    case VSSAAC_ERR_STATE: return "not configured";
    case VSSAAC_ERR_BUFFER: return "output buffer too small";
    default: return "unknown error";
    }
}
