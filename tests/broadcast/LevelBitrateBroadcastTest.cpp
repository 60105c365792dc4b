// A fixed quality level airs what its file says: the size, the frame rate, the H.264 profile,
// the key-frame interval, the sound's rate and channels, and the bitrate it shows (Preferences,
// the panel's totals, the stream's metadata). A broadcast at each fixed level, from a
// camcorder that replays a picture of moving noise (which the encoder cannot code below its
// target), leaves a recording that ffprobe reads back.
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

// What a level's file says, as the program read it before the show.
struct LevelFile {
    int width = 0, height = 0;
    double fps = 0.0;
    int keyFramesEvery = 0;
    bool highProfile = false;
    int videoKbps = 0;
    int audioRate = 0, audioChannels = 0;
};

LevelFile levelFile(settings::QuorvanSettings& root, int level)
{
    LevelFile f;
    auto general = root.getGeneralSettings(level);
    auto h264 = root.getH264Settings(level);
    f.width = general->getWidgetWidth();
    f.height = general->getWidgetHeight();
    f.fps = general->getFramesPerSecond();
    f.keyFramesEvery = general->getKeyFramesEvery();
    f.audioRate = general->getAudioSamplesPerSeconds();
    f.audioChannels = general->getAudioNumChannels();
    f.highProfile = h264->getHighProfile();
    f.videoKbps = h264->getVideoBitrate();
    return f;
}

// Pictures a second over the settled part of the recording.
double settledPictureRate(const std::vector<PacketInfo>& video, double settle)
{
    if (video.size() < 2)
        return 0.0;
    const double from = video.front().time + settle;
    size_t first = 0;
    while (first < video.size() && video[first].time < from)
        ++first;
    if (first + 1 >= video.size())
        return 0.0;
    return double(video.size() - 1 - first) / (video.back().time - video[first].time);
}

// The number of pictures between one key picture and the next, for every pair after the first
// key picture.
std::vector<int> keyPictureGaps(const std::vector<PacketInfo>& video)
{
    std::vector<int> gaps;
    int last = -1;
    for (size_t i = 0; i < video.size(); ++i) {
        if (!video[i].key)
            continue;
        if (last >= 0)
            gaps.push_back(int(i) - last);
        last = int(i);
    }
    return gaps;
}

TEST(LevelBitrateBroadcast, EachFixedLevelAirsWhatItsFileSays)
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
    const Case cases[] = {{settings::LevelMobile, "mobile"}, {settings::LevelNormal, "normal"},
                          {settings::LevelMedium, "medium"}, {settings::LevelHigh, "high"},
                          {settings::LevelHd, "hd"}};
    // Two levels' profile flags are turned over and Mobile is made mono, as a user may edit a
    // level's file: what the encoders' own configuration gives cannot pass for what was asked.
    auto& levels = root->settingsRoot();
    levels.getH264Settings(settings::LevelNormal)->setHighProfile(!levels.getH264Settings(settings::LevelNormal)->getHighProfile());
    levels.getH264Settings(settings::LevelHigh)->setHighProfile(!levels.getH264Settings(settings::LevelHigh)->getHighProfile());
    levels.getGeneralSettings(settings::LevelMobile)->setAudioNumChannels(1);
    std::vector<LevelFile> files;
    for (const Case& c : cases) {
        studio.pick(nginx.url("live"), c.channel, c.level, true);
        studio.global().setCaptureDevice(kNoisePath);
        files.push_back(levelFile(root->settingsRoot(), c.level));
        bool idle = false;
        EXPECT_GT(studio.onAirFor(5000, idle), 0.0) << c.channel << " not on air";
        EXPECT_TRUE(idle) << c.channel;
    }
    studio.close();
    nginx.stopServer();
    DeviceRegistry::instance().unplug(kNoisePath);

    // Both kinds of profile are among the levels.
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const LevelFile& f) { return f.highProfile; }));
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const LevelFile& f) { return !f.highProfile; }));

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].channel);
        const LevelFile& want = files[i];
        const std::string file = nginx.recording(cases[i].channel);
        const std::string out = work + "/profile.txt";
        rtmptest::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "stream=profile", "-of",
                       "csv=p=0", file},
                      out);
        const std::vector<std::string> profiles = lines(rtmptest::readFile(out));
        const std::string profile = profiles.empty() ? "" : profiles.front();
        const Recording r = probeRecording(file, work);
        const StreamInfo* video = r.stream("video");
        const StreamInfo* audio = r.stream("audio");
        ASSERT_TRUE(video && audio) << "the recording lacks a stream";
        std::vector<PacketInfo> pictures = r.video;
        std::sort(pictures.begin(), pictures.end(), [](const PacketInfo& a, const PacketInfo& b) { return a.time < b.time; });
        const double fps = settledPictureRate(pictures, 2.0);
        const std::vector<int> gaps = keyPictureGaps(pictures);
        // The first two seconds of the recording are left out: the picture stands still for a
        // moment while the start settles, and the rate control takes a little longer to make up
        // for it. What remains is measured as a rate over its own span, which the show's picture
        // grid keeps at the show's length however many pictures the machine had time to make.
        const VideoRate rate = settledRateOf(file, work, 2.0);
        std::printf("%s: %dx%d %.2f fps %s, key every %s, audio %d Hz x %d; shown %d kbit/s, recorded %.0f kbit/s "
                    "over %.2f s\n",
                    cases[i].channel, video->width, video->height, fps, profile.c_str(),
                    gaps.empty() ? "-" : std::to_string(gaps.front()).c_str(), audio->sampleRate, audio->channels,
                    want.videoKbps, rate.kbps, rate.seconds);

        EXPECT_EQ(video->width, want.width);
        EXPECT_EQ(video->height, want.height);
        EXPECT_NEAR(fps, want.fps, want.fps * 0.05);
        if (want.highProfile)
            EXPECT_EQ(profile, "High");
        else
            EXPECT_NE(profile.find_first_of("BM"), std::string::npos) << profile << " is not Baseline or Main";
        ASSERT_FALSE(gaps.empty()) << "fewer than two key pictures";
        for (int gap : gaps)
            EXPECT_EQ(gap, want.keyFramesEvery);
        EXPECT_EQ(audio->sampleRate, want.audioRate);
        EXPECT_EQ(audio->channels, want.audioChannels);
        ASSERT_GE(rate.seconds, 1.0) << "too little of the show was recorded after its start";
        // Within a fifth of the level's figure, a window clear of each neighbour's. On a quiet
        // machine the rate comes within a few hundredths; on a busy one the camcorder loses
        // pictures, the grid shows the last one again in their place at next to no cost, and
        // the rate control makes up for the bits it saved there late, or a little over.
        EXPECT_NEAR(rate.kbps, want.videoKbps, want.videoKbps * 0.20);
    }
}

} // namespace
