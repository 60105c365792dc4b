// The bitrate a fixed quality level shows (Preferences, the panel's totals, the stream's
// metadata) is the rate the encoder really codes at: a broadcast at each fixed level, from a
// camcorder that replays a picture of moving noise (which the encoder cannot code below its
// target), leaves a recording at the level's figure.
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/RecordingProbe.h"
#include "tests/capture/dshow/CamcorderMedia.h"

#include "platform/dshow/camcorders/CamcorderSources.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

constexpr const char* kNoisePath = "\\\\?\\avc#dv_camcorder#noise";

// The video of a recording after its first `settle` seconds: each picture's bits spread over
// the time to the next one, so the rate is the bits of all pictures but the last over the time
// from the first to the last.
struct VideoRate {
    double kbps = 0.0;
    double seconds = 0.0; // the span the rate was taken over
    size_t pictures = 0;
};
VideoRate settledRateOf(const std::string& file, const std::string& work, double settle)
{
    std::vector<PacketInfo> video = probePackets(file, work, "v");
    VideoRate rate;
    if (video.empty())
        return rate;
    std::sort(video.begin(), video.end(), [](const PacketInfo& a, const PacketInfo& b) { return a.time < b.time; });
    const double from = video.front().time + settle;
    const auto first = std::find_if(video.begin(), video.end(), [&](const PacketInfo& p) { return p.time >= from; });
    if (first == video.end())
        return rate;
    long long bytes = 0;
    for (auto p = first; p + 1 != video.end(); ++p)
        bytes += p->bytes;
    rate.pictures = size_t(video.end() - first);
    rate.seconds = video.back().time - first->time;
    if (rate.seconds > 0.0)
        rate.kbps = double(bytes) * 8.0 / 1000.0 / rate.seconds;
    return rate;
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
    studio.close();
    nginx.stopServer();
    DeviceRegistry::instance().unplug(kNoisePath);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].channel);
        // The first two seconds of the recording are left out: the picture stands still for a
        // moment while the start settles, and the rate control takes a little longer to make up
        // for it. What remains is measured as a rate over its own span, which the show's picture
        // grid keeps at the show's length however many pictures the machine had time to make.
        const VideoRate rate = settledRateOf(nginx.recording(cases[i].channel), work, 2.0);
        std::printf("%s: shown %d kbit/s, recorded %.0f kbit/s over %.2f s (%zu pictures)\n", cases[i].channel,
                    shown[i], rate.kbps, rate.seconds, rate.pictures);
        ASSERT_GE(rate.seconds, 1.0) << "too little of the show was recorded after its start";
        // Within a fifth of the level's figure, a window clear of each neighbour's. On a quiet
        // machine the rate comes within a few hundredths; on a busy one the camcorder loses
        // pictures, the grid shows the last one again in their place at next to no cost, and
        // the rate control makes up for the bits it saved there late, or a little over.
        EXPECT_NEAR(rate.kbps, shown[i], shown[i] * 0.20);
    }
}

} // namespace
