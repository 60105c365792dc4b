// The AAC decoder over libavcodec: ADTS frames are split here, raw access units need the
// AudioSpecificConfig first. Output is interleaved 16-bit PCM.

#include "platform/codeckit/vssaac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

struct vssaac_decoder {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<uint8_t> packetBytes;
    bool raw = false;
    vssaac_block_info_t info{};

    ~vssaac_decoder() { release(); }

    void release()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }

    int open(const uint8_t* asc, int32_t ascSize)
    {
        release();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
        if (!codec)
            return VSSAAC_ERR_CODEC;
        ctx = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!ctx || !packet || !frame)
            return VSSAAC_ERR_MEMORY;
        if (asc) {
            ctx->extradata = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(ascSize) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx->extradata)
                return VSSAAC_ERR_MEMORY;
            std::memcpy(ctx->extradata, asc, static_cast<size_t>(ascSize));
            ctx->extradata_size = ascSize;
        }
        ctx->request_sample_fmt = AV_SAMPLE_FMT_S16;
        if (avcodec_open2(ctx, codec, nullptr) < 0)
            return VSSAAC_ERR_CODEC;
        raw = asc != nullptr;
        return VSSAAC_OK;
    }

    // Writes the frame as interleaved 16-bit PCM.
    int store(uint8_t* pcm, int32_t capacity)
    {
        const int ch = frame->ch_layout.nb_channels;
        const int n = frame->nb_samples;
        if (ch <= 0 || static_cast<int64_t>(n) * ch * 2 > capacity)
            return VSSAAC_ERR_BUFFER;
        auto* out = reinterpret_cast<int16_t*>(pcm);
        const auto fmt = static_cast<AVSampleFormat>(frame->format);
        for (int c = 0; c < ch; ++c) {
            for (int i = 0; i < n; ++i) {
                int v;
                switch (fmt) {
                case AV_SAMPLE_FMT_FLTP: {
                    const float f = reinterpret_cast<const float*>(frame->extended_data[c])[i];
                    v = static_cast<int>(std::lrint(f * 32768.0f));
                    break;
                }
                case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const int16_t*>(frame->extended_data[c])[i]; break;
                case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(frame->data[0])[i * ch + c]; break;
                case AV_SAMPLE_FMT_FLT: {
                    const float f = reinterpret_cast<const float*>(frame->data[0])[i * ch + c];
                    v = static_cast<int>(std::lrint(f * 32768.0f));
                    break;
                }
                default: return VSSAAC_ERR_UNSUPPORTED;
                }
                out[i * ch + c] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
            }
        }
        info = {frame->sample_rate, ch, n, 16};
        return VSSAAC_OK;
    }
};

vssaac_decoder* vssaac_new_decoder()
{
    auto* d = new (std::nothrow) vssaac_decoder;
    if (!d)
        return nullptr;
    if (d->open(nullptr, 0) != VSSAAC_OK) {
        delete d;
        return nullptr;
    }
    return d;
}

void vssaac_delete_decoder(vssaac_decoder* d) { delete d; }

int vssaac_decoder_set_config(vssaac_decoder* d, const uint8_t* asc, int32_t size)
{
    if (!d || !asc || size < 2 || size > 64)
        return VSSAAC_ERR_PARAM;
    return d->open(asc, size);
}

int vssaac_decode(vssaac_decoder* d, const uint8_t* data, int32_t size, uint8_t* pcm, int32_t capacity)
{
    if (!d || !d->ctx || size < 0 || (size > 0 && !data) || !pcm || capacity < 0)
        return VSSAAC_ERR_PARAM;
    d->info = {};
    int32_t used = size;
    if (!d->raw) {
        if (size < 7)
            return 0;
        if (data[0] != 0xFF || (data[1] & 0xF6) != 0xF0) {
            // not at a frame header: skip to the next candidate sync word
            int32_t skip = 1;
            while (skip + 1 < size && !(data[skip] == 0xFF && (data[skip + 1] & 0xF6) == 0xF0))
                ++skip;
            return skip;
        }
        const int32_t frameLength = ((data[3] & 3) << 11) | (data[4] << 3) | (data[5] >> 5);
        const int32_t header = (data[1] & 1) ? 7 : 9;
        if (frameLength <= header)
            return VSSAAC_ERR_CODEC;
        if (frameLength > size)
            return 0;
        used = frameLength;
    }
    if (used == 0)
        return 0;
    const size_t need = static_cast<size_t>(used) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (d->packetBytes.size() < need)
        d->packetBytes.resize(need * 2);
    std::memcpy(d->packetBytes.data(), data, static_cast<size_t>(used));
    std::memset(d->packetBytes.data() + used, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    d->packet->data = d->packetBytes.data();
    d->packet->size = used;
    const int rc = avcodec_send_packet(d->ctx, d->packet);
    d->packet->data = nullptr;
    d->packet->size = 0;
    if (rc < 0)
        return VSSAAC_ERR_CODEC;
    const int got = avcodec_receive_frame(d->ctx, d->frame);
    if (got == AVERROR(EAGAIN))
        return used;
    if (got < 0)
        return VSSAAC_ERR_CODEC;
    const int stored = d->store(pcm, capacity);
    av_frame_unref(d->frame);
    return stored == VSSAAC_OK ? used : stored;
}

int vssaac_decoded_info(const vssaac_decoder* d, vssaac_block_info_t* info)
{
    if (!d || !info)
        return VSSAAC_ERR_PARAM;
    *info = d->info;
    return VSSAAC_OK;
}
