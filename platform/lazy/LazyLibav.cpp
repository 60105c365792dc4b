// libavcodec's and libavformat's functions that the house calls, loaded on first use.
#include "platform/lazy/LazyLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cerrno>

extern "C" {

// ---- libavcodec ----

AVPacket* av_packet_alloc(void)
{
    LAZY_RETURN(Codec, av_packet_alloc, nullptr);
}

void av_packet_free(AVPacket** packet)
{
    LAZY_DO(Codec, av_packet_free, packet);
}

void av_packet_move_ref(AVPacket* dst, AVPacket* src)
{
    LAZY_DO(Codec, av_packet_move_ref, dst, src);
}

void av_packet_unref(AVPacket* packet)
{
    LAZY_DO(Codec, av_packet_unref, packet);
}

AVCodecParserContext* av_parser_init(int codecId)
{
    LAZY_RETURN(Codec, av_parser_init, nullptr, codecId);
}

int av_parser_parse2(AVCodecParserContext* s, AVCodecContext* avctx, uint8_t** poutbuf, int* poutbufSize,
                     const uint8_t* buf, int bufSize, int64_t pts, int64_t dts, int64_t pos)
{
    LAZY_RETURN(Codec, av_parser_parse2, AVERROR(ENOSYS), s, avctx, poutbuf, poutbufSize, buf, bufSize, pts, dts, pos);
}

void av_parser_close(AVCodecParserContext* s)
{
    LAZY_DO(Codec, av_parser_close, s);
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    LAZY_RETURN(Codec, avcodec_alloc_context3, nullptr, codec);
}

void avcodec_free_context(AVCodecContext** context)
{
    LAZY_DO(Codec, avcodec_free_context, context);
}

const AVCodec* avcodec_find_decoder(enum AVCodecID id)
{
    LAZY_RETURN(Codec, avcodec_find_decoder, nullptr, id);
}

const AVCodec* avcodec_find_encoder(enum AVCodecID id)
{
    LAZY_RETURN(Codec, avcodec_find_encoder, nullptr, id);
}

const AVCodec* avcodec_find_encoder_by_name(const char* name)
{
    LAZY_RETURN(Codec, avcodec_find_encoder_by_name, nullptr, name);
}

int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    LAZY_RETURN(Codec, avcodec_open2, AVERROR(ENOSYS), context, codec, options);
}

void avcodec_flush_buffers(AVCodecContext* context)
{
    LAZY_DO(Codec, avcodec_flush_buffers, context);
}

int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet)
{
    LAZY_RETURN(Codec, avcodec_send_packet, AVERROR(ENOSYS), context, packet);
}

int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame)
{
    LAZY_RETURN(Codec, avcodec_receive_frame, AVERROR(ENOSYS), context, frame);
}

int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame)
{
    LAZY_RETURN(Codec, avcodec_send_frame, AVERROR(ENOSYS), context, frame);
}

int avcodec_receive_packet(AVCodecContext* context, AVPacket* packet)
{
    LAZY_RETURN(Codec, avcodec_receive_packet, AVERROR(ENOSYS), context, packet);
}

// ---- libavformat ----

const AVInputFormat* av_find_input_format(const char* shortName)
{
    LAZY_RETURN(Format, av_find_input_format, nullptr, shortName);
}

AVFormatContext* avformat_alloc_context(void)
{
    LAZY_RETURN(Format, avformat_alloc_context, nullptr);
}

int avformat_open_input(AVFormatContext** context, const char* url, const AVInputFormat* format,
                        AVDictionary** options)
{
    LAZY_RETURN(Format, avformat_open_input, AVERROR(ENOSYS), context, url, format, options);
}

int avformat_find_stream_info(AVFormatContext* context, AVDictionary** options)
{
    LAZY_RETURN(Format, avformat_find_stream_info, AVERROR(ENOSYS), context, options);
}

int av_read_frame(AVFormatContext* context, AVPacket* packet)
{
    LAZY_RETURN(Format, av_read_frame, AVERROR(ENOSYS), context, packet);
}

void avformat_close_input(AVFormatContext** context)
{
    LAZY_DO(Format, avformat_close_input, context);
}

AVIOContext* avio_alloc_context(unsigned char* buffer, int bufferSize, int writeFlag, void* opaque,
                                int (*readPacket)(void* opaque, uint8_t* buf, int bufSize),
                                int (*writePacket)(void* opaque, uint8_t* buf, int bufSize),
                                int64_t (*seek)(void* opaque, int64_t offset, int whence))
{
    LAZY_RETURN(Format, avio_alloc_context, nullptr, buffer, bufferSize, writeFlag, opaque, readPacket, writePacket, seek);
}

void avio_context_free(AVIOContext** context)
{
    LAZY_DO(Format, avio_context_free, context);
}

} // extern "C"
