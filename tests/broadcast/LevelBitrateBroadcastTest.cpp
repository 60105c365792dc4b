// The bitrate a fixed quality level shows (Preferences, the panel's totals, the stream's
// metadata) is the rate the encoder really codes at: a broadcast at each fixed level, from a
// camcorder that replays a picture of moving noise (which the encoder cannot code below its
// target), leaves a recording at the level's figure.
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/RecordingProbe.h"
#include "tests/capture/dshow/CamcorderMedia.h"

#include "platform/dshow/camcorders/CamcorderSources.h"

#include <gtest/gtest.h>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

constexpr const char* kNoisePath = "\\\\?\\avc#dv_camcorder#noise";

struct VideoBits {
    long long bytes = 0;
    size_t pictures = 0;
};

// The coded size of the video pictures of a recording after the first `skip` pictures.
VideoBits videoBitsOf(const std::string& file, const std::string& work, size_t skip)
{
    const std::string out = work + "/sizes.csv";
    rtmptest::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=size", "-of", "csv=p=0",
                   file},
                  out);
    VideoBits bits;
    size_t seen = 0;
    for (const std::string& line : lines(rtmptest::readFile(out)))
        if (seen++ >= skip) {
            bits.bytes += std::atoll(line.c_str());
            ++bits.pictures;
        }
    return bits;
}

TEST(LevelBitrateBroadcast, EachFixedLevelIsRecordedAtTheBitrateItShows)
{
    camtest::Folder folder;
    const std::string dv = folder.path + "noise.dv";
    ASSERT_TRUE(camtest::ffmpeg("-f lavfi -i color=c=gray:size=720x480:rate=30000/1001,noise=alls=100:allf=t+u "
                                "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -c:v dvvideo "
                                "-pix_fmt yuv411p -c:a pcm_s16le -ac 2 -f dv " + dv));
    DeviceRegistry::instance().plug(dvCamcorderEntry(kNoisePath, "Noise camcorder", dv));

    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(studio.peersReady(nginx));
    GlobalCommander* root = studio.open(true);
    const std::string work = studio.home.path().toStdString();

    struct Case {
        int level;
        const char* channel;
    };
    const Case cases[] = {{settings::LevelMobile, "mobile"},
                          {settings::LevelNormal, "normal"},
                          {settings::LevelMedium, "medium"},
                          {settings::LevelHigh, "high"},
                          {settings::LevelHd, "hd"}};
    // Every level takes the camcorder's rate, so that its pictures pace the show and none is
    // dropped or shown twice on the way (Mobile's own 15 would drop every other one); the rate
    // the encoder spends its bits over does not depend on it.
    for (const Case& c : cases)
        root->settingsRoot().getGeneralSettings(c.level)->setFramesPerSecond(30.0);
    std::vector<int> shown;
    for (const Case& c : cases) {
        studio.pick(nginx.url("live"), c.channel, c.level, true);
        studio.global().setCaptureDevice(kNoisePath);
        shown.push_back(root->settingsRoot().getH264Settings(c.level)->getVideoBitrate());
        bool idle = false;
        EXPECT_GT(studio.onAirFor(5000, idle), 0.0) << c.channel << " not on air";
        EXPECT_TRUE(idle) << c.channel;
    }
    std::vector<double> frameRates;
    for (const Case& c : cases)
        frameRates.push_back(root->settingsRoot().getGeneralSettings(c.level)->getFramesPerSecond());
    studio.close();
    nginx.stopServer();
    DeviceRegistry::instance().unplug(kNoisePath);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].channel);
        // The first two seconds are left out: the picture stands still for a moment while the
        // start settles, and the rate control takes a little longer to make up for it. Then bits
        // per picture at the level's picture rate: the encoder spends its rate per picture, so a
        // picture the machine was too busy to make does not count against it.
        const size_t settled = size_t(2 * frameRates[i]);
        const VideoBits bits = videoBitsOf(nginx.recording(cases[i].channel), work, settled);
        ASSERT_GT(bits.pictures, settled / 2);
        const double kbps = double(bits.bytes) * 8.0 / 1000.0 / (double(bits.pictures) / frameRates[i]);
        std::printf("%s: shown %d kbit/s, recorded %.0f kbit/s over %zu pictures\n", cases[i].channel, shown[i], kbps,
                    bits.pictures);
        EXPECT_NEAR(kbps, shown[i], shown[i] * 0.10);
    }
}

} // namespace
