// A machine whose sound server does not answer: the studio takes the ALSA devices, and the
// audio grabber with the real recorders records a tone from an ALSA device of the test's own
// (a private configuration whose default capture device reads the tone from a file, so no
// kernel module and no sound server is involved). The process's environment points ALSA at
// that configuration and the sound server's address at a socket nobody listens on.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "audio/AudioDeviceCommon.h"
#include "audio/AudioGrabberCommander.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "os/SystemHelpers.h"
#include "tests/audio/grabber/GrabberTestSupport.h"
#include "tests/core/support/LogCapture.h"

namespace {

// The tone: one cycle every kPeriod stereo frames, whatever rate the device is opened at.
constexpr int kPeriod = 100;
constexpr double kAmplitude = 12000.0;

class NoSoundServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/strevix-alsa-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        const std::string tone = folder + "/tone.raw";
        {
            std::ofstream out(tone, std::ios::binary);
            for (int i = 0; i < 48000 * 20; ++i) {
                const auto v = static_cast<int16_t>(kAmplitude * std::sin(2.0 * M_PI * i / kPeriod));
                out.write(reinterpret_cast<const char*>(&v), 2);
                out.write(reinterpret_cast<const char*>(&v), 2);
            }
        }
        const std::string device = "{ type file slave.pcm { type null } file \"/dev/null\" infile \"" + tone +
                                   "\" format \"raw\" hint { show on description \"Test tone\" } }\n";
        std::ofstream(folder + "/asound.conf") << "pcm.!default " << device << "pcm.tone " << device;
        setenv("ALSA_CONFIG_PATH", (folder + "/asound.conf").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + folder + "/no-server").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
};

// Cycles per frame of the left channel, from its rising zero crossings.
double cyclesPerFrame(const std::vector<int16_t>& left)
{
    size_t crossings = 0;
    for (size_t i = 1; i < left.size(); ++i)
        crossings += left[i - 1] < 0 && left[i] >= 0;
    return left.empty() ? 0.0 : double(crossings) / double(left.size());
}

TEST(AlsaFallbackPeer, WithoutASoundServerTheToneComesThroughAlsa)
{
    LogCapture capture;
    EXPECT_FALSE(AudioDeviceCommon::chooseSoundInterfaces(1000));
    EXPECT_FALSE(AudioDeviceCommon::soundServerSide()) << "the ALSA side is chosen";
    EXPECT_TRUE(os::isWindowsVersion6()) << "the platform switch is the sound side's no more";
    int chosen = 0;
    for (const std::string& line : capture.infoTexts())
        chosen += line.find("no sound server answers") != std::string::npos &&
                  line.find("the ALSA devices are used") != std::string::npos;
    EXPECT_EQ(chosen, 1);

    std::vector<AudioDeviceEntry> sources;
    AudioDeviceCommon::ListAudioSources(sources);
    ASSERT_GE(sources.size(), 2u);
    EXPECT_EQ(sources[0].id, "-1") << "the default input";
    EXPECT_EQ(sources[1].name, "Test tone");

    SharedCollectingSink sink;
    AudioGrabberCommander grabber{nullptr};
    grabber.setStartStopTimeout(5000);
    grabber.loadSourceList();
    grabber.connect(&sink, 0, 0);
    grabber.connect(&sink, 1, 1);
    Gui gui(&grabber, true);
    auto marker = [&](int kind) {
        auto* m = new CommandPacket;
        m->kind = kind;
        grabber.deliverCommandPacket(m, 0);
    };
    marker(CommandPacket::Start);
    ASSERT_TRUE(grabber.isRecording()) << broadcastErrorName(gui.lastError());

    // Ticks hand the recorded sound on until half a second of it has arrived (bounded).
    std::vector<int16_t> left;
    int channels = 0;
    for (int i = 0; i < 500 && left.size() < 24000; ++i) {
        marker(CommandPacket::Tick);
        left.clear();
        for (const AudioFrame* f : sink.of<AudioFrame>()) {
            if (f->sourceKind == 4 && f->sourceId == 0 && f->channels == 1 && f->length == 64)
                continue; // silence filler
            channels = f->channels;
            const auto* s = reinterpret_cast<const int16_t*>(f->data);
            for (int k = 0; k + f->channels <= f->length / 2; k += f->channels)
                left.push_back(s[k]);
        }
        usleep(10000);
    }
    marker(CommandPacket::Stop);
    ASSERT_GE(left.size(), 24000u) << "the tone did not arrive";
    ASSERT_GT(channels, 0);
    // A mono device reads each stereo frame of the file as two of its own.
    const double expected = 1.0 / kPeriod * (channels == 1 ? 0.5 : 1.0);
    EXPECT_NEAR(cyclesPerFrame(left), expected, expected * 0.05) << channels << " channel(s)";
    int16_t peak = 0;
    for (int16_t v : left)
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
    EXPECT_GT(peak, kAmplitude * 0.8);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new NoSoundServer);
    return RUN_ALL_TESTS();
}
