#include "platform/ipp/IppLibrary.h"
#include "publish/h264/IppCodecBinding.h"

#include "tests/platform/codeckit/SyntheticMedia.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

namespace {

class IppLibraries : public ::testing::Test {
protected:
    void SetUp() override { ipp::setLibraryDirectory(STREVIX_IPP_LIBRARY_DIR); }
    void TearDown() override { ipp::setLibraryDirectory(""); }
};

} // namespace

TEST(IppLibraryPath, MapsPlainDllNamesBesideTheProgram)
{
    const std::string folder = ipp::libraryDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
    EXPECT_EQ(ipp::libraryPath("mp3ipp.dll"), folder + "/libmp3ipp.so");
    for (const char* bad : {"../x.dll", "a/b.dll", "mp3ipp", ".dll", "mp3ipp.so", "x y.dll"})
        EXPECT_EQ(ipp::libraryPath(bad), "") << bad;
    EXPECT_EQ(ipp::libraryPath(nullptr), "");
}

TEST_F(IppLibraries, H264RuntimeIsInitialisedOnceAndUnloaded)
{
    loadH264IppRuntime();
    loadH264IppRuntime();
    void* lib = ipp::openLibrary("h264ipp.dll");
    ASSERT_NE(lib, nullptr);
    auto count = reinterpret_cast<int (*)()>(ipp::findSymbol(lib, "h264ippStaticInitCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    ipp::closeLibrary(lib);
    unloadH264IppRuntime();
    unloadH264IppRuntime();
}

TEST(IppMissingLibrary, StartUpGoesOn)
{
    ipp::setLibraryDirectory("/nonexistent");
    loadH264IppRuntime();
    unloadH264IppRuntime();
    Mp3IppEncoderLib lib;
    EXPECT_FALSE(lib.load());
    EXPECT_FALSE(lib.isLoaded());
    int out = 0;
    EXPECT_EQ(lib.encodeSample(nullptr, 0, nullptr, &out, nullptr), -1) << "no call through a missing library";
    ipp::setLibraryDirectory("");
}

TEST_F(IppLibraries, Mp3EncoderMakesFramesThatFfmpegDecodes)
{
    Mp3IppEncoderLib lib;
    ASSERT_TRUE(lib.load());
    ASSERT_EQ(lib.initEncoder(2, 16, 44100, 128), 0);
    int ch = 0, bits = 0, rate = 0, br = 0, frame = 0, delay = 0;
    ASSERT_EQ(lib.getEncoderParams(&ch, &bits, &rate, &br, &frame, &delay), 0);
    EXPECT_EQ(ch, 2);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(br, 128);
    EXPECT_EQ(frame, 1152);
    EXPECT_EQ(lib.initEncoder(2, 24, 44100, 128), -1) << "16-bit input only";
    ASSERT_EQ(lib.initEncoder(2, 16, 44100, 128), 0);

    const std::vector<int16_t> pcm = synthetic::tone(44100, 2, 44100);
    std::vector<uint8_t> mp3, out(16384);
    for (size_t off = 0; off < pcm.size(); off += 2048) {
        int outBytes = 100;
        int frames = 0;
        EXPECT_EQ(lib.encodeSample(pcm.data() + off, 4096, out.data(), &outBytes, &frames), -3)
            << "a buffer too small is refused";
        outBytes = static_cast<int>(out.size());
        ASSERT_EQ(lib.encodeSample(pcm.data() + off, 4096, out.data(), &outBytes, &frames), 0);
        EXPECT_EQ(frames, 1024);
        mp3.insert(mp3.end(), out.begin(), out.begin() + outBytes);
    }
    lib.releaseEncoder();
    lib.unload();
    EXPECT_FALSE(lib.isLoaded());

    const std::string path = "/tmp/ipp_mp3_" + std::to_string(getpid()) + ".mp3";
    ASSERT_TRUE(synthetic::writeFile(path, mp3));
    const auto r = synthetic::run("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of default=nw=1 " + path);
    std::remove(path.c_str());
    EXPECT_NE(r.output.find("codec_name=mp3"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("channels=2"), std::string::npos) << r.output;
}
