#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/AudioDeviceCommon.h"
#include "audio/AudioPlayBase.h"
#include "audio/MixerCommander.h"
#include "audio/PreviewAudioCommander.h"
#include "core/AudioDeviceEntry.h"
#include "os/SystemHelpers.h"
#include "tests/audio/devices/PulsePeer.h"
#include "tests/audio/grabber/TestModeSupport.h"

namespace {

constexpr double kAmplitude = 8000.0;

// What the monitoring stage's players were opened with and the left channel they played.
struct Played {
    size_t loudSamples()
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (int16_t v : left)
            n += std::abs(v) > kAmplitude / 4;
        return n;
    }
    std::mutex mutex;
    int players = 0;
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> left;
};

class KeepingPlayer : public AudioPlayBase {
public:
    explicit KeepingPlayer(Played& played) : m_played(played) {}
    bool Create(int rate, int channels, int bits) override
    {
        std::lock_guard<std::mutex> lock(m_played.mutex);
        ++m_played.players;
        m_played.rate = rate;
        m_played.channels = channels;
        return bits == 16 && channels > 0;
    }
    void Write(const void* data, int length, double) override
    {
        std::lock_guard<std::mutex> lock(m_played.mutex);
        const auto* s = static_cast<const int16_t*>(data);
        for (int i = 0; i + m_played.channels <= length / 2; i += m_played.channels)
            m_played.left.push_back(s[i]);
    }

private:
    Played& m_played;
};

TEST(AudioTestModePeer, AToneOfTheSoundServerReachesTheMonitoringPlayer)
{
    os::setModernPlatformApis(true);
    struct Peer : PulsePeer {
        ~Peer() { stop(); }
    } peer;
    ASSERT_TRUE(peer.start());
    {
        TestModeRig rig(48000, 2);
        rig.settingsRoot.getGlobalSettings()->setAudioAddNoise(false);
        rig.installStages();
        // the server's speakers (the null sink's monitor), where the tone plays
        auto grabber = rig.makeGrabber([](std::vector<AudioDeviceEntry>& out) {
            std::vector<AudioDeviceEntry> all;
            AudioDeviceCommon::ListAudioSources(all);
            for (const AudioDeviceEntry& e : all)
                if (e.type == AudioDeviceEntry::TypeLoopback)
                    out.push_back(e);
        });
        Played played;
        grabber->testPreview()->setPlayerFactory([&played] { return new KeepingPlayer(played); });
        TonePlayer tone(1000.0, kAmplitude, 48000);
        ASSERT_TRUE(tone.start());
        Gui gui(grabber.get(), true);

        AudioGrabberStartForSettingCmd start(false, true, true, false);
        rig.execute(start);
        ASSERT_TRUE(grabber->isRecording());
        // the mixer takes a channel for every device that runs (announced to it by post)
        std::vector<MixDeviceRecord> inUse;
        GetAllAudioDevicesCmd all(nullptr, &inUse);
        rig.execute(all);
        for (const MixDeviceRecord& d : inUse)
            if (d.present)
                grabber->testMixer()->enableChannel(d.sourceId);
        ASSERT_FALSE(inUse.empty());

        for (int i = 0; i < 300 && played.loudSamples() < 24000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            rig.frameGrabber->sendTick();
        }
        AudioGrabberStopForSettingCmd stop;
        rig.execute(stop);
        for (auto& finished : gui.takeKept())
            rig.execute(*finished);
        tone.stop();
        EXPECT_FALSE(grabber->inTestMode());

        std::lock_guard<std::mutex> lock(played.mutex);
        ASSERT_EQ(played.players, 1) << "the monitoring stage opens one player for the run";
        EXPECT_EQ(played.rate, 48000);
        EXPECT_EQ(played.channels, 2);
        std::vector<int16_t> loud;
        for (int16_t v : played.left)
            if (!loud.empty() || std::abs(v) > kAmplitude / 4)
                loud.push_back(v);
        ASSERT_GT(loud.size(), 12000u) << "no tone reached the player";
        EXPECT_NEAR(frequencyOf(loud, 48000), 1000.0, 5.0);
    }
}

} // namespace
