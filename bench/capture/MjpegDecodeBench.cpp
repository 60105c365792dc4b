// What a USB camera's MJPEG costs the machine: one picture decoded by the camera graph's
// MJPEG decoder into the I420 the graph takes, at 720p and 1080p. The pictures are made here
// with libjpeg at the quality and 4:2:2 sampling webcams send, with detail in them (a flat
// picture decodes far faster than a real one).
#include "platform/dshow/MjpegDecoder.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

std::vector<std::uint8_t> cameraJpeg(int width, int height)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 29); // 0..7, the sensor's grain
            std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = std::uint8_t((x * 255 / width + noise) & 0xFF);
            p[1] = std::uint8_t((y * 255 / height + noise) & 0xFF);
            p[2] = std::uint8_t(((x ^ y) & 0x3F) * 3 + noise);
        }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    c.comp_info[0].h_samp_factor = 2; // 4:2:2
    c.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &rgb[std::size_t(c.next_scanline) * width * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> jpeg(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return jpeg;
}

// The decoder connected as in a camera graph: MJPEG in, I420 out.
class Decoder : public MjpegDecoder {
public:
    Decoder(int width, int height)
    {
        MediaType in, out;
        makeVideoInfoType(in.get(), MEDIASUBTYPE_MJPG, width, height, 24, 333333);
        makeVideoInfoType(out.get(), MEDIASUBTYPE_I420, width, height, 12, 333333);
        ready = onConnect(*firstPin(PINDIR_INPUT), in.get()) == S_OK &&
                onConnect(*firstPin(PINDIR_OUTPUT), out.get()) == S_OK;
        picture.resize(std::size_t(width) * height * 3 / 2);
        stride = width;
    }
    bool decode(const std::vector<std::uint8_t>& jpeg) { return transform(jpeg.data(), jpeg.size(), picture.data(), stride); }
    bool ready = false;
    std::vector<std::uint8_t> picture;
    int stride = 0;
};

void BM_MjpegToI420(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::vector<std::uint8_t> jpeg = cameraJpeg(width, height);
    Decoder decoder(width, height);
    if (!decoder.ready || !decoder.decode(jpeg)) {
        state.SkipWithError("the decoder did not take the picture");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.decode(jpeg));
    state.counters["jpeg_kB"] = double(jpeg.size()) / 1024.0;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MjpegToI420)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
