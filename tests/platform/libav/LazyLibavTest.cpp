// The codec and format libraries come into a process with its first call into them, and the
// calls then reach the real functions: a picture coded as JPEG and decoded again, and a stream
// read from memory through a custom I/O context.
#include "platform/libav/LazyLibav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using lazy_libav::Library;

// A 64x48 grey ramp as a JPEG picture, coded by libavcodec's MJPEG encoder.
std::vector<uint8_t> codeRamp()
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    EXPECT_NE(encoder, nullptr);
    if (!encoder)
        return {};
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    context->width = 64;
    context->height = 48;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    context->time_base = AVRational{1, 30};
    std::vector<uint8_t> bytes;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = context->pix_fmt;
    frame->width = context->width;
    frame->height = context->height;
    if (avcodec_open2(context, encoder, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x * 4);
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < 24; ++y)
                std::memset(frame->data[plane] + y * frame->linesize[plane], 128, 32);
        if (avcodec_send_frame(context, frame) == 0 && avcodec_send_frame(context, nullptr) == 0 &&
            avcodec_receive_packet(context, packet) == 0)
            bytes.assign(packet->data, packet->data + packet->size);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return bytes;
}

struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    std::size_t at = 0;
};

int readMemory(void* opaque, uint8_t* to, int size)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    const std::size_t left = reader->bytes->size() - reader->at;
    const int n = static_cast<int>(std::min<std::size_t>(left, static_cast<std::size_t>(size)));
    if (n == 0)
        return AVERROR_EOF;
    std::memcpy(to, reader->bytes->data() + reader->at, static_cast<std::size_t>(n));
    reader->at += static_cast<std::size_t>(n);
    return n;
}

// This runs first in its own program: nothing before it has called into the libraries.
TEST(LazyLibav, TheLibrariesComeWithTheFirstCallAndTheCallsReachThem)
{
    EXPECT_FALSE(lazy_libav::isLoaded(Library::Codec)) << "linked or loaded before its first use";
    EXPECT_FALSE(lazy_libav::isLoaded(Library::Format)) << "linked or loaded before its first use";

    const std::vector<uint8_t> jpeg = codeRamp();
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_TRUE(lazy_libav::isLoaded(Library::Codec));
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    // Decoded again, the ramp comes back within the coding's error.
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    ASSERT_NE(decoder, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    ASSERT_EQ(avcodec_open2(context, decoder, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    packet->data = const_cast<uint8_t*>(jpeg.data());
    packet->size = static_cast<int>(jpeg.size());
    ASSERT_EQ(avcodec_send_packet(context, packet), 0);
    ASSERT_EQ(avcodec_receive_frame(context, frame), 0);
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 48);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            worst = std::max(worst, std::abs(frame->data[0][y * frame->linesize[0] + x] - x * 4));
    EXPECT_LE(worst, 12);
    av_frame_free(&frame);
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    avcodec_free_context(&context);

    // The same picture read as a one-picture MJPEG stream from memory.
    EXPECT_FALSE(lazy_libav::isLoaded(Library::Format));
    const AVInputFormat* mjpeg = av_find_input_format("mjpeg");
    ASSERT_NE(mjpeg, nullptr);
    EXPECT_TRUE(lazy_libav::isLoaded(Library::Format));
    MemoryReader reader{&jpeg};
    constexpr int kIoSize = 4096;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoSize));
    AVIOContext* io = avio_alloc_context(ioBuffer, kIoSize, 0, &reader, readMemory, nullptr, nullptr);
    ASSERT_NE(io, nullptr);
    AVFormatContext* input = avformat_alloc_context();
    input->pb = io;
    ASSERT_EQ(avformat_open_input(&input, nullptr, mjpeg, nullptr), 0);
    AVPacket* read = av_packet_alloc();
    ASSERT_EQ(av_read_frame(input, read), 0);
    EXPECT_EQ(read->size, static_cast<int>(jpeg.size()));
    av_packet_unref(read);
    EXPECT_LT(av_read_frame(input, read), 0) << "one picture only";
    av_packet_free(&read);
    avformat_close_input(&input);
    av_freep(&io->buffer);
    avio_context_free(&io);
}

} // namespace
