// The H.264 decoder over libavcodec. Each NAL unit is one packet (the decoder runs in chunk
// mode), so a picture is ready as soon as its last slice has been decoded.

#include "platform/codeckit/v4d.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <new>
#include <vector>

namespace {
constexpr size_t kMaxReady = 16;
}

struct v4d_decoder {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> packetBytes;  // start code + NAL unit + padding, reused
    std::vector<AVFrame*> ready;       // ring of decoded pictures
    size_t readyHead = 0;
    size_t readyCount = 0;
    AVFrame* scratch = nullptr;
    bool ended = false;

    ~v4d_decoder()
    {
        for (AVFrame*& f : ready)
            av_frame_free(&f);
        av_frame_free(&scratch);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }

    // Moves every picture the decoder has finished into the ring. A full ring drops the oldest.
    int drain()
    {
        for (;;) {
            const int rc = avcodec_receive_frame(ctx, scratch);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return V4D_OK;
            if (rc < 0)
                return V4D_ERR_DECODER;
            if (readyCount == kMaxReady) {
                av_frame_unref(ready[readyHead]);
                readyHead = (readyHead + 1) % kMaxReady;
                --readyCount;
            }
            AVFrame* slot = ready[(readyHead + readyCount) % kMaxReady];
            av_frame_move_ref(slot, scratch);
            ++readyCount;
        }
    }
};

int v4d_default_settings(v4d_settings_t* s)
{
    if (!s)
        return V4D_ERR_PARAM;
    if (s->size != V4D_SETTINGS_SIZE)
        return V4D_ERR_VERSION;
    std::memset(s, 0, sizeof(*s));
    s->size = V4D_SETTINGS_SIZE;
    s->num_threads = 1;
    return V4D_OK;
}

int v4d_open_ex(const v4d_settings_t* s, v4d_decoder** out)
{
    if (!out)
        return V4D_ERR_PARAM;
    *out = nullptr;
    if (!s)
        return V4D_ERR_PARAM;
    if (s->size != V4D_SETTINGS_SIZE)
        return V4D_ERR_VERSION;
    if (s->num_threads < 0 || s->num_threads > 64)
        return V4D_ERR_PARAM;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return V4D_ERR_DECODER;
    auto* d = new (std::nothrow) v4d_decoder;
    if (!d)
        return V4D_ERR_MEMORY;
    d->ctx = avcodec_alloc_context3(codec);
    d->packet = av_packet_alloc();
    d->scratch = av_frame_alloc();
    if (!d->ctx || !d->packet || !d->scratch) {
        delete d;
        return V4D_ERR_MEMORY;
    }
    d->ready.resize(kMaxReady, nullptr);
    for (AVFrame*& f : d->ready)
        if (!(f = av_frame_alloc())) {
            delete d;
            return V4D_ERR_MEMORY;
        }
    d->ctx->flags2 |= AV_CODEC_FLAG2_CHUNKS;
    d->ctx->thread_count = s->num_threads;
    d->ctx->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(d->ctx, codec, nullptr) < 0) {
        delete d;
        return V4D_ERR_DECODER;
    }
    d->packetBytes.resize(4096);
    *out = d;
    return V4D_OK;
}

int v4d_decode_nal(v4d_decoder* d, const v4d_nal_t* nal)
{
    if (!d || !nal || !nal->data || nal->size <= 0)
        return V4D_ERR_PARAM;
    if (d->ended) {
        avcodec_flush_buffers(d->ctx);
        d->ended = false;
    }
    const size_t need = 4 + static_cast<size_t>(nal->size) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (d->packetBytes.size() < need)
        d->packetBytes.resize(need * 2);
    static constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
    std::memcpy(d->packetBytes.data(), kStartCode, 4);
    std::memcpy(d->packetBytes.data() + 4, nal->data, static_cast<size_t>(nal->size));
    std::memset(d->packetBytes.data() + 4 + nal->size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_packet_unref(d->packet);
    d->packet->data = d->packetBytes.data();
    d->packet->size = 4 + nal->size;
    d->packet->pts = nal->has_time ? nal->time : AV_NOPTS_VALUE;
    int rc = avcodec_send_packet(d->ctx, d->packet);
    if (rc == AVERROR(EAGAIN)) {
        if (d->drain() != V4D_OK)
            return V4D_ERR_DECODER;
        rc = avcodec_send_packet(d->ctx, d->packet);
    }
    d->packet->data = nullptr;
    d->packet->size = 0;
    const int drained = d->drain();
    return rc < 0 || drained != V4D_OK ? V4D_ERR_DECODER : V4D_OK;
}

int v4d_end_of_stream(v4d_decoder* d)
{
    if (!d)
        return V4D_ERR_PARAM;
    if (d->ended)
        return V4D_OK;
    d->ended = true;
    if (avcodec_send_packet(d->ctx, nullptr) < 0)
        return V4D_ERR_DECODER;
    return d->drain();
}

int v4d_get_picture(v4d_decoder* d, v4d_picture_t* pic)
{
    if (!d || !pic)
        return V4D_ERR_PARAM;
    if (d->readyCount == 0)
        return V4D_NO_PICTURE;
    const AVFrame* f = d->ready[d->readyHead];
    int chroma = 1;
    switch (f->format) {
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P: chroma = 2; break;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P: chroma = 3; break;
    default: break;
    }
    pic->time = f->pts == AV_NOPTS_VALUE ? -1 : f->pts;
    pic->width = f->width;
    pic->height = f->height;
    pic->chroma_format = chroma;
    for (int i = 0; i < 3; ++i) {
        pic->planes[i] = f->data[i];
        pic->pitches[i] = f->linesize[i];
    }
    return V4D_OK;
}

int v4d_release_picture(v4d_decoder* d)
{
    if (!d || d->readyCount == 0)
        return V4D_ERR_PARAM;
    av_frame_unref(d->ready[d->readyHead]);
    d->readyHead = (d->readyHead + 1) % kMaxReady;
    --d->readyCount;
    return V4D_OK;
}

void v4d_close(v4d_decoder* d) { delete d; }

const char* v4d_error_text(int code)
{
    switch (code) {
    case V4D_OK: return "no error";
    case V4D_NO_NAL: return "no complete NAL unit";
    case V4D_NO_PICTURE: return "no decoded picture ready";
    case V4D_ERR_PARAM: return "invalid argument";
    case V4D_ERR_MEMORY: return "out of memory";
    case V4D_ERR_VERSION: return "settings record of another version";
    case V4D_ERR_DECODER: return "decoder failure";
    case V4D_ERR_OVERFLOW: return "too much data without a start code";
    default: return "unknown error";
    }
}
