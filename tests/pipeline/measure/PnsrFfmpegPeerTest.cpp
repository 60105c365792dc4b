// The PSNR stage's value against the ffmpeg program's psnr filter on the same pair of pictures.
#include "pipeline/PnsrCommander.h"

#include <gtest/gtest.h>

#include "tools/rtmp/Subprocess.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the ffmpeg program quietly (no shell); true when it exits with 0.
bool ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
    return rtmptest::run(args) == 0;
}

// The value after "key:" in ffmpeg's psnr statistics line.
double field(const std::string& line, const std::string& key)
{
    const std::size_t at = line.find(key + ":");
    return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + key.size() + 1, nullptr);
}

// The stage divides the squared error of all Y, U and V bytes by the pixel count (not by the
// byte count, 1.5 times as many), so its value lies 10 x log10(1.5) dB below ffmpeg's average
// over the three planes; both must agree on that to within 0.01 dB.
TEST(PnsrAgainstFfmpeg, KnownDegradationsAgree)
{
    char pattern[] = "/tmp/strevix-psnr-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const int w = 64, h = 48, n = w * h * 3 / 2;
    std::vector<uint8_t> source(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        source[static_cast<std::size_t>(i)] = static_cast<uint8_t>((i * 5 + (i / w) * 3) % 220 + 16);
    struct Degradation {
        const char* name;
        int (*apply)(int value, int index);
    };
    const Degradation cases[] = {
        {"Quantised", [](int v, int) { return (v / 8) * 8; }},
        {"Noise", [](int v, int i) {
             const int step = static_cast<int>(((static_cast<uint32_t>(i) * 2654435761u) >> 29) % 7) - 3;
             return std::clamp(v + step, 0, 255);
         }},
        {"Offset", [](int v, int) { return std::min(v + 2, 255); }},
    };
    for (const Degradation& d : cases) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> degraded(source.size());
        for (int i = 0; i < n; ++i)
            degraded[static_cast<std::size_t>(i)] = static_cast<uint8_t>(d.apply(source[static_cast<std::size_t>(i)], i));
        for (auto [name, bytes] : {std::pair{"a.yuv", &source}, std::pair{"b.yuv", &degraded}}) {
            std::ofstream out(dir / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        }
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        ASSERT_TRUE(ffmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i", (dir / "b.yuv").string(), "-f",
                            "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-i", (dir / "a.yuv").string(), "-lavfi",
                            "psnr=stats_file=" + (dir / "stats.txt").string(), "-f", "null", "-"}));
        std::ifstream stats(dir / "stats.txt");
        std::string line;
        ASSERT_TRUE(static_cast<bool>(std::getline(stats, line)));
        const double theirs = field(line, "psnr_avg");
        ASSERT_FALSE(std::isnan(theirs)) << line;
        std::vector<uint8_t> decoded = degraded;
        const double ours = PnsrCommander::psnr(source.data(), decoded.data(), w, h, false);
        EXPECT_NEAR(ours, theirs - 10 * std::log10(1.5), 0.01) << line;
        std::printf("%s: ours %.3f dB, ffmpeg average %.3f dB\n", d.name, ours, theirs);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
