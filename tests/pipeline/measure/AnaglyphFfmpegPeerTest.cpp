// The in-place anaglyph of whole stereo pictures against the ffmpeg program's stereo3d filter
// with Dubois' red/cyan matrices (arcd) on the same pictures.
#include "pipeline/AnaglyphInPlace.h"

#include "core/VideoFrame.h"

#include <gtest/gtest.h>

#include "tools/rtmp/Subprocess.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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

// A picture of two views with soft colour ramps and a few flat patches, B G R X.
std::vector<uint8_t> stereoPicture(int w, int h)
{
    std::vector<uint8_t> p(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[static_cast<std::size_t>((y * w + x) * 4)];
            px[0] = static_cast<uint8_t>((x * 255) / w);
            px[1] = static_cast<uint8_t>((y * 255) / h);
            px[2] = static_cast<uint8_t>(((x + y) * 127) / (w + h) + ((x / 16) % 2) * 100);
            px[3] = 255;
        }
    return p;
}

class AnaglyphAgainstFfmpeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/strevix-anaglyph-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// ffmpeg applies the matrices to the coded values, we to linear light and code the result
// again; they part most on saturated colours. Stated tolerance: mean difference per channel at
// most 20 steps, no byte more than 60 apart.
TEST_F(AnaglyphAgainstFfmpeg, SideBySideAndStackedPicturesAgree)
{
    struct Case {
        const char* name;
        int layout;
        const char* filter;
        int w, h; // of the whole picture
    };
    for (const Case& c : {Case{"SideBySide", 1, "stereo3d=sbsl:arcd", 320, 90}, Case{"Stacked", 2, "stereo3d=abl:arcd", 160, 180}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> picture = stereoPicture(c.w, c.h);
        {
            std::ofstream out(dir / "in.bgra", std::ios::binary);
            out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
        }
        ASSERT_TRUE(ffmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", std::to_string(c.w) + "x" + std::to_string(c.h), "-i",
                            (dir / "in.bgra").string(), "-vf", c.filter, "-f", "rawvideo", "-pix_fmt", "bgra",
                            (dir / "out.bgra").string()}));
        std::ifstream in(dir / "out.bgra", std::ios::binary);
        const std::vector<uint8_t> theirs(std::istreambuf_iterator<char>(in), {});

        auto frame = std::make_unique<VideoFrame>(static_cast<int>(picture.size()), 0);
        std::memcpy(frame->data, picture.data(), picture.size());
        frame->width = c.w;
        frame->height = c.h;
        frame->stride = c.w * 4;
        frame->pixelFormat = PixelRGB32;
        frame->layout3D = c.layout;
        ASSERT_TRUE(makeAnaglyphInPlace(*frame));
        ASSERT_EQ(theirs.size(), static_cast<std::size_t>(frame->width * frame->height * 4));
        double sum[3] = {0, 0, 0};
        int worst = 0;
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const int ours = frame->data[y * frame->stride + x * 4 + ch];
                    const int other = theirs[static_cast<std::size_t>((y * frame->width + x) * 4 + ch)];
                    sum[ch] += std::abs(ours - other);
                    worst = std::max(worst, std::abs(ours - other));
                }
        const double n = static_cast<double>(frame->width) * frame->height;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_LE(sum[ch] / n, 20.0) << "channel " << ch;
        EXPECT_LE(worst, 60);
        std::printf("%s: mean difference B %.2f G %.2f R %.2f, worst %d\n", c.name, sum[0] / n, sum[1] / n, sum[2] / n, worst);
    }
}

} // namespace
