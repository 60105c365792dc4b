// The codec, format and transfer libraries come into a process with its first call into them,
// and the calls then reach the real functions: a picture coded as JPEG and decoded again, a
// stream read from memory through a custom I/O context, a file fetched from an offset.
#include "platform/lazy/LazyLibrary.h"

#include <curl/curl.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using lazy_library::Library;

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

std::size_t collect(char* data, std::size_t size, std::size_t count, void* to)
{
    static_cast<std::string*>(to)->append(data, size * count);
    return size * count;
}

// This runs first in its own program: nothing before it has called into the libraries.
TEST(LazyLibrary, TheLibrariesComeWithTheFirstCallAndTheCallsReachThem)
{
    for (Library library : {Library::Codec, Library::Format, Library::Curl})
        EXPECT_FALSE(lazy_library::isLoaded(library))
            << lazy_library::fileName(library) << " linked or loaded before its first use";

    // A file fetched from its 6th byte on: a long, a text, a function, a file offset handed
    // through the option call, and answers through the query call.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("lazy-library-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << "0123456789abcdef";
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    EXPECT_TRUE(lazy_library::isLoaded(Library::Curl));
    EXPECT_FALSE(lazy_library::isLoaded(Library::Codec)) << "libcurl's first call brought libavcodec";
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string got;
    const std::string url = "file://" + file.string();
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(6)), CURLE_OK);
    curl_slist* headers = curl_slist_append(nullptr, "X-Test: 1");
    EXPECT_NE(headers, nullptr);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    EXPECT_EQ(got, "6789abcdef");
    curl_off_t bytes = -1;
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &bytes), CURLE_OK);
    EXPECT_EQ(bytes, 10);
    // A reset handle forgets the offset.
    curl_easy_reset(curl);
    got.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    EXPECT_EQ(got, "0123456789abcdef");
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    std::filesystem::remove(file);

    const std::vector<uint8_t> jpeg = codeRamp();
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_TRUE(lazy_library::isLoaded(Library::Codec));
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
    EXPECT_FALSE(lazy_library::isLoaded(Library::Format)) << "libavcodec's calls brought libavformat";
    const AVInputFormat* mjpeg = av_find_input_format("mjpeg");
    ASSERT_NE(mjpeg, nullptr);
    EXPECT_TRUE(lazy_library::isLoaded(Library::Format));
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
