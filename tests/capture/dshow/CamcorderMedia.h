#pragma once
// Recordings for the simulated camcorders, made with ffmpeg in a private folder, and the
// measures that compare what the graph delivered with the same recording decoded by ffmpeg.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace camtest {

struct Folder {
    Folder()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/camcorder-XXXXXX";
        std::vector<char> chars(pattern.begin(), pattern.end());
        chars.push_back('\0');
        if (const char* made = mkdtemp(chars.data()))
            path = std::string(made) + "/";
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Runs a fixed ffmpeg command line of the test (quiet, overwriting); true on success.
inline bool ffmpeg(const std::string& arguments)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " </dev/null";
    return std::system(command.c_str()) == 0;
}

inline std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

// A moving picture and a rising tone (its pitch changes all the time, so a stretch of it is
// found at one place only).
inline std::string sources(int width, int height, const char* rate, double seconds)
{
    return "-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" + rate +
           " -f lavfi -i \"aevalsrc=0.5*sin(2*PI*(300+400*t)*t)|0.5*sin(2*PI*(500+300*t)*t):s=48000\" -t " +
           std::to_string(seconds) + " ";
}

// PSNR in dB of a top-down 24-bit picture (rows `stride` bytes apart) against a packed one.
inline double psnr(const std::uint8_t* picture, int stride, const std::uint8_t* reference, int width, int height)
{
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            const double d = double(picture[std::size_t(y) * std::size_t(stride) + std::size_t(x)]) -
                             double(reference[(std::size_t(y) * std::size_t(width)) * 3 + std::size_t(x)]);
            sum += d * d;
        }
    const double mse = sum / (double(width) * height * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The best PSNR of a picture against every frame of a raw reference, and which frame it is.
inline double bestPsnr(const std::uint8_t* picture, int stride, const std::vector<std::uint8_t>& reference, int width,
                       int height, int* frameOut)
{
    const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 3;
    double best = 0;
    for (std::size_t i = 0; frameBytes && (i + 1) * frameBytes <= reference.size(); ++i) {
        const double p = psnr(picture, stride, reference.data() + i * frameBytes, width, height);
        if (p > best) {
            best = p;
            if (frameOut)
                *frameOut = int(i);
        }
    }
    return best;
}

// Signal-to-noise ratio in dB of `got` (interleaved 16-bit) at the place of the reference
// where it fits best.
inline double bestAudioMatch(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& reference,
                             int channels)
{
    if (got.empty() || reference.size() < got.size())
        return 0;
    double signal = 0;
    for (std::int16_t v : got)
        signal += double(v) * v;
    double bestNoise = std::numeric_limits<double>::max();
    for (std::size_t at = 0; at + got.size() <= reference.size(); at += std::size_t(channels)) {
        double noise = 0;
        for (std::size_t i = 0; i < got.size() && noise < bestNoise; ++i) {
            const double d = double(got[i]) - reference[at + i];
            noise += d * d;
        }
        if (noise < bestNoise)
            bestNoise = noise;
    }
    return bestNoise == 0 ? 99.0 : 10.0 * std::log10(signal / bestNoise);
}

} // namespace camtest
