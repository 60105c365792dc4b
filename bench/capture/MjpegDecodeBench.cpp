// What a USB camera's MJPEG costs the machine: one picture decoded by the camera graph's
// MJPEG decoder into the I420 the graph takes, at 720p and 1080p. The pictures are made here
// with libjpeg at the quality and 4:2:2 sampling webcams send, with detail in them (a flat
// picture decodes far faster than a real one). The anchor is libjpeg decoding the same picture
// into its own planes (no colour conversion, no range change), on one core as the decoder is.
#include "platform/dshow/MjpegDecoder.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <jpeglib.h>
#include <map>
#include <utility>
#include <vector>

namespace {

// Milliseconds per picture by size, for the ratio printed at the end.
std::map<std::pair<int, int>, double> g_decoderMs, g_anchorMs;

double msPerPicture(const benchmark::State& state, std::chrono::steady_clock::time_point from)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    return state.iterations() ? ms / double(state.iterations()) : 0.0;
}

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
    const auto from = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.decode(jpeg));
    g_decoderMs[{width, height}] = msPerPicture(state, from);
    state.counters["jpeg_kB"] = double(jpeg.size()) / 1024.0;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MjpegToI420)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MinTime(2.0);

// libjpeg's decode of one picture into its Y, Cb and Cr planes as they are coded.
bool libjpegRaw(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t> (&planes)[3])
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK || d.num_components != 3) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    d.raw_data_out = TRUE;
    jpeg_start_decompress(&d);
    const int rowsPerPass = d.max_v_samp_factor * DCTSIZE;
    std::vector<JSAMPROW> rows[3];
    JSAMPARRAY arrays[3];
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& info = d.comp_info[c];
        const std::size_t width = std::size_t(info.width_in_blocks) * DCTSIZE;
        const std::size_t height = std::size_t(info.height_in_blocks + info.v_samp_factor) * DCTSIZE;
        planes[c].resize(width * height);
        rows[c].resize(std::size_t(info.v_samp_factor) * DCTSIZE);
        arrays[c] = rows[c].data();
    }
    while (d.output_scanline < d.output_height) {
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& info = d.comp_info[c];
            const std::size_t width = std::size_t(info.width_in_blocks) * DCTSIZE;
            const std::size_t first = std::size_t(d.output_scanline) * info.v_samp_factor / d.max_v_samp_factor;
            for (std::size_t r = 0; r < rows[c].size(); ++r)
                rows[c][r] = planes[c].data() + (first + r) * width;
        }
        if (jpeg_read_raw_data(&d, arrays, JDIMENSION(rowsPerPass)) == 0)
            break;
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

void BM_LibjpegRawAnchor(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::vector<std::uint8_t> jpeg = cameraJpeg(width, height);
    std::vector<std::uint8_t> planes[3];
    if (!libjpegRaw(jpeg, planes)) {
        state.SkipWithError("libjpeg did not take the picture");
        return;
    }
    const auto from = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(libjpegRaw(jpeg, planes));
    g_anchorMs[{width, height}] = msPerPicture(state, from);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibjpegRawAnchor)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [size, ms] : g_decoderMs)
        if (const auto anchor = g_anchorMs.find(size); anchor != g_anchorMs.end() && anchor->second > 0)
            std::printf("MJPEG %dx%d to I420: %.2f ms/picture on one core (%.0f%% of a core at 30/s); libjpeg to its "
                        "own planes %.2f ms; ratio %.2f\n",
                        size.first, size.second, ms, ms * 30 / 10, anchor->second, ms / anchor->second);
    benchmark::Shutdown();
    return 0;
}
