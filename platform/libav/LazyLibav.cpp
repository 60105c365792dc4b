#include "platform/libav/LazyLibav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

namespace lazy_libav {
namespace {

// The library, loaded once per process; null when it cannot be (logged once).
void* load(Library library)
{
    void* handle = dlopen(fileName(library), RTLD_NOW | RTLD_GLOBAL);
    if (!handle)
        std::fprintf(stderr, "libav: %s cannot be loaded: %s\n", fileName(library), dlerror());
    return handle;
}

void* handleOf(Library library)
{
    static void* const codec = load(Library::Codec);
    if (library == Library::Codec)
        return codec;
    static void* const format = load(Library::Format);
    return format;
}

// The real function `name` of the library, or null (logged).
template <typename Function>
Function* resolve(Library library, const char* name)
{
    void* handle = handleOf(library);
    if (!handle)
        return nullptr;
    void* address = dlsym(handle, name);
    if (!address)
        std::fprintf(stderr, "libav: %s has no %s\n", fileName(library), name);
    return reinterpret_cast<Function*>(address);
}

} // namespace

const char* fileName(Library library)
{
    return library == Library::Codec ? "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)
                                     : "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
}

bool isLoaded(Library library)
{
    void* handle = dlopen(fileName(library), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace lazy_libav

using lazy_libav::Library;

// Each function resolves the real one once (a function-local static) and calls it. The
// declarations in the headers fix each signature: decltype of the declared function is the
// type of the real one.
#define LAZY_REAL(library, name) static auto* const real = lazy_libav::resolve<decltype(::name)>(library, #name)
// The real function's result, or `failure` when it is missing.
#define LAZY_RETURN(library, name, failure, ...) \
    LAZY_REAL(library, name);                    \
    return real ? real(__VA_ARGS__) : failure
// The real function called, when there is one.
#define LAZY_DO(library, name, ...) \
    LAZY_REAL(library, name);       \
    if (real)                       \
    real(__VA_ARGS__)

extern "C" {

// ---- libavcodec ----

AVPacket* av_packet_alloc(void)
{
    LAZY_RETURN(Library::Codec, av_packet_alloc, nullptr);
}

void av_packet_free(AVPacket** packet)
{
    LAZY_DO(Library::Codec, av_packet_free, packet);
}

void av_packet_move_ref(AVPacket* dst, AVPacket* src)
{
    LAZY_DO(Library::Codec, av_packet_move_ref, dst, src);
}

void av_packet_unref(AVPacket* packet)
{
    LAZY_DO(Library::Codec, av_packet_unref, packet);
}

AVCodecParserContext* av_parser_init(int codecId)
{
    LAZY_RETURN(Library::Codec, av_parser_init, nullptr, codecId);
}

int av_parser_parse2(AVCodecParserContext* s, AVCodecContext* avctx, uint8_t** poutbuf, int* poutbufSize,
                     const uint8_t* buf, int bufSize, int64_t pts, int64_t dts, int64_t pos)
{
    LAZY_RETURN(Library::Codec, av_parser_parse2, AVERROR(ENOSYS), s, avctx, poutbuf, poutbufSize, buf, bufSize, pts, dts, pos);
}

void av_parser_close(AVCodecParserContext* s)
{
    LAZY_DO(Library::Codec, av_parser_close, s);
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    LAZY_RETURN(Library::Codec, avcodec_alloc_context3, nullptr, codec);
}

void avcodec_free_context(AVCodecContext** context)
{
    LAZY_DO(Library::Codec, avcodec_free_context, context);
}

const AVCodec* avcodec_find_decoder(enum AVCodecID id)
{
    LAZY_RETURN(Library::Codec, avcodec_find_decoder, nullptr, id);
}

const AVCodec* avcodec_find_encoder(enum AVCodecID id)
{
    LAZY_RETURN(Library::Codec, avcodec_find_encoder, nullptr, id);
}

const AVCodec* avcodec_find_encoder_by_name(const char* name)
{
    LAZY_RETURN(Library::Codec, avcodec_find_encoder_by_name, nullptr, name);
}

int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    LAZY_RETURN(Library::Codec, avcodec_open2, AVERROR(ENOSYS), context, codec, options);
}

void avcodec_flush_buffers(AVCodecContext* context)
{
    LAZY_DO(Library::Codec, avcodec_flush_buffers, context);
}

int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet)
{
    LAZY_RETURN(Library::Codec, avcodec_send_packet, AVERROR(ENOSYS), context, packet);
}

int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame)
{
    LAZY_RETURN(Library::Codec, avcodec_receive_frame, AVERROR(ENOSYS), context, frame);
}

int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame)
{
    LAZY_RETURN(Library::Codec, avcodec_send_frame, AVERROR(ENOSYS), context, frame);
}

int avcodec_receive_packet(AVCodecContext* context, AVPacket* packet)
{
    LAZY_RETURN(Library::Codec, avcodec_receive_packet, AVERROR(ENOSYS), context, packet);
}

// ---- libavformat ----

const AVInputFormat* av_find_input_format(const char* shortName)
{
    LAZY_RETURN(Library::Format, av_find_input_format, nullptr, shortName);
}

AVFormatContext* avformat_alloc_context(void)
{
    LAZY_RETURN(Library::Format, avformat_alloc_context, nullptr);
}

int avformat_open_input(AVFormatContext** context, const char* url, const AVInputFormat* format,
                        AVDictionary** options)
{
    LAZY_RETURN(Library::Format, avformat_open_input, AVERROR(ENOSYS), context, url, format, options);
}

int avformat_find_stream_info(AVFormatContext* context, AVDictionary** options)
{
    LAZY_RETURN(Library::Format, avformat_find_stream_info, AVERROR(ENOSYS), context, options);
}

int av_read_frame(AVFormatContext* context, AVPacket* packet)
{
    LAZY_RETURN(Library::Format, av_read_frame, AVERROR(ENOSYS), context, packet);
}

void avformat_close_input(AVFormatContext** context)
{
    LAZY_DO(Library::Format, avformat_close_input, context);
}

AVIOContext* avio_alloc_context(unsigned char* buffer, int bufferSize, int writeFlag, void* opaque,
                                int (*readPacket)(void* opaque, uint8_t* buf, int bufSize),
                                int (*writePacket)(void* opaque, uint8_t* buf, int bufSize),
                                int64_t (*seek)(void* opaque, int64_t offset, int whence))
{
    LAZY_RETURN(Library::Format, avio_alloc_context, nullptr, buffer, bufferSize, writeFlag, opaque, readPacket, writePacket, seek);
}

void avio_context_free(AVIOContext** context)
{
    LAZY_DO(Library::Format, avio_context_free, context);
}

} // extern "C"
