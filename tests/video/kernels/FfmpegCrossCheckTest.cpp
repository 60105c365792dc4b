// Our anaglyph and V210 kernels against the ffmpeg program on the generated test card.
#include "video/kernels/ColorConvert.h"
#include "video/kernels/ImageAnaglyph.h"

#include "KernelTestSupport.h"
#include "TestCard.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace kernels::test {
namespace {

namespace fs = std::filesystem;

class FfmpegCrossCheck : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/strevix-kernels-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Runs ffmpeg with the arguments (no shell); true when it exits with 0.
    bool ffmpeg(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    void write(const fs::path& p, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_dir;
};

// ffmpeg's Dubois anaglyph applies the matrices to the coded values, ours to linear light and
// codes the result again, so they part most on saturated colours (a pure red left pixel gives
// red 116 there, 168 here). Stated tolerance: mean difference per channel at most 20 steps,
// no pixel more than 60 apart.
TEST_F(FfmpegCrossCheck, AnaglyphAgreesWithStereo3dDubois)
{
    const int w = 320, h = 180;
    const std::vector<uint8_t> card = makeRgbCard(2 * w, h, 3);   // left view | right view, B G R
    // The filter's anaglyph works on R, G, B bytes: hand it the card in that order.
    std::vector<uint8_t> rgb = card;
    for (size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    write(m_dir / "sbs.rgb", rgb);
    ASSERT_TRUE(ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", std::to_string(2 * w) + "x" + std::to_string(h), "-i",
                        (m_dir / "sbs.rgb").string(), "-vf", "stereo3d=sbsl:arcd", "-f", "rawvideo", "-pix_fmt", "rgb24",
                        (m_dir / "ana.rgb").string()}));
    std::vector<uint8_t> theirs = read(m_dir / "ana.rgb");
    for (size_t i = 0; i + 2 < theirs.size(); i += 3) std::swap(theirs[i], theirs[i + 2]);
    ASSERT_EQ(theirs.size(), static_cast<size_t>(w) * h * 3);
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        std::vector<uint8_t> ours(theirs.size());
        ASSERT_TRUE(makeAnaglyph(ours.data(), 0, w * 3, card.data(), 0, 2 * w * 3, card.data() + w * 3, 0, 2 * w * 3, w, h));
        double sum[3] = {0, 0, 0};
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const int d = std::abs(ours[i] - theirs[i]);
            sum[i % 3] += d;
            worst = std::max(worst, d);
        }
        const double n = static_cast<double>(w) * h;
        EXPECT_LE(sum[0] / n, 20.0) << "blue, " << formName(f);
        EXPECT_LE(sum[1] / n, 20.0) << "green, " << formName(f);
        EXPECT_LE(sum[2] / n, 20.0) << "red, " << formName(f);
        EXPECT_LE(worst, 60) << formName(f);
        std::printf("anaglyph %s: mean difference B %.2f G %.2f R %.2f, worst %d\n", formName(f).c_str(), sum[0] / n,
                    sum[1] / n, sum[2] / n, worst);
    }
}

TEST_F(FfmpegCrossCheck, V210ToRgb32AgreesWithTheFfmpegDecoder)
{
    const int w = 1280, h = 72;
    int pitch = 0;
    const std::vector<uint8_t> card = makeV210Card(w, h, pitch);
    write(m_dir / "card.v210", card);
    ASSERT_TRUE(ffmpeg({"-f", "v210", "-s", std::to_string(w) + "x" + std::to_string(h), "-i",
                        (m_dir / "card.v210").string(), "-vf",
                        "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=neighbor+accurate_rnd+full_chroma_int",
                        "-f", "rawvideo", "-pix_fmt", "bgra", (m_dir / "card.bgra").string()}));
    const std::vector<uint8_t> theirs = read(m_dir / "card.bgra");
    ASSERT_EQ(theirs.size(), static_cast<size_t>(w) * h * 4);
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        std::vector<uint8_t> ours(theirs.size(), 0);
        convertV210ToRgb32(card.data(), w, h, pitch, ours.data(), 32, w * 4);
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            if (i % 4 != 3) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, 2) << formName(f);
    }
}

}  // namespace
}  // namespace kernels::test
