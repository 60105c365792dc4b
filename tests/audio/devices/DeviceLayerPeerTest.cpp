#include <algorithm>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "PulsePeer.h"
#include "audio/AudioDetectWindow.h"
#include "audio/AudioDeviceCommon.h"
#include "audio/AudioNotice.h"
#include "audio/AudioNullPlay.h"
#include "audio/AudioRecorderMMSystem.h"
#include "audio/AudioPlayMMsystem.h"
#include "audio/AudioPlayWas.h"
#include "audio/AudioRecorderWAS.h"
#include "audio/MixerCommander.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "audio/alsa/AlsaWaveIn.h"
#include "core/AudioFrame.h"
#include "os/SystemHelpers.h"
#include "os/Time.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/core/support/SharedCollectingSink.h"

namespace {

constexpr double kAmplitude = 12000.0;

struct Capture {
    std::mutex mutex;
    std::vector<int16_t> left;  // channel 0 of every frame, in order
    std::vector<AudioFrame*> frames;
    int channels = 0;
    int rate = 0;

    ~Capture()
    {
        for (AudioFrame* f : frames)
            delete f;
    }

    static bool onFrame(void* user, AudioFrame* f)
    {
        auto* c = static_cast<Capture*>(user);
        std::lock_guard<std::mutex> lock(c->mutex);
        c->channels = f->channels;
        c->rate = f->sampleRate;
        const auto* s = reinterpret_cast<const int16_t*>(f->data);
        for (int i = 0; i + f->channels <= f->length / 2; i += f->channels)
            c->left.push_back(s[i]);
        c->frames.push_back(f);
        return true;
    }

    size_t samples()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return left.size();
    }

    // Waits for the peer to deliver at least n samples (bounded).
    bool waitFor(size_t n)
    {
        for (int i = 0; i < 400 && samples() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return samples() >= n;
    }
};

// The loud part of the capture: from the first sample of the tone to its last, less the
// edges where it starts and stops.
std::vector<int16_t> toneOnly(const std::vector<int16_t>& s)
{
    auto loud = [](int16_t v) { return std::abs(v) > kAmplitude / 2; };
    auto first = std::find_if(s.begin(), s.end(), loud);
    if (first == s.end())
        return {};
    auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
    if (last - first <= 400)
        return {};
    return std::vector<int16_t>(first + 200, last - 200);
}

// The largest step between neighbours: a gap or a repeated block in a sine shows as a jump.
// The longest stretch in which no sample jumps by more than limit.
std::vector<int16_t> longestSmoothRun(const std::vector<int16_t>& s, double limit)
{
    size_t bestFrom = 0, bestLen = 0, from = 0;
    int same = 0;
    for (size_t i = 1; i <= s.size(); ++i) {
        // a held value (silence of an underrun) breaks the run as a jump does
        same = (i < s.size() && s[i] == s[i - 1]) ? same + 1 : 0;
        if (i == s.size() || std::abs(s[i] - s[i - 1]) > limit || same >= 3) {
            if (i - from > bestLen) {
                bestLen = i - from;
                bestFrom = from;
            }
            from = i;
        }
    }
    return std::vector<int16_t>(s.begin() + static_cast<long>(bestFrom), s.begin() + static_cast<long>(bestFrom + bestLen));
}

int largestStep(const std::vector<int16_t>& s)
{
    int worst = 0;
    for (size_t i = 1; i < s.size(); ++i)
        worst = std::max(worst, std::abs(s[i] - s[i - 1]));
    return worst;
}

class DeviceLayerPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        peer = new PulsePeer;
        ASSERT_TRUE(peer->start()) << "the private sound server did not start";
    }
    static void TearDownTestSuite()
    {
        peer->stop();
        delete peer;
        peer = nullptr;
    }
    void SetUp() override { os::setModernPlatformApis(true); }

    // stepFactor: how many sine steps one sample may jump (nearest-frame resampling skips
    // a frame where its blocks meet).
    void checkTone(Capture& cap, int rate, double stepFactor = 1.1, bool gapsAllowed = false)
    {
        std::lock_guard<std::mutex> lock(cap.mutex);
        auto tone = toneOnly(cap.left);
        // a player may underrun on a loaded machine; what it plays between must still be right
        if (gapsAllowed)
            tone = longestSmoothRun(tone, 2 * M_PI * 1000.0 / rate * kAmplitude * stepFactor);
        ASSERT_GT(tone.size(), static_cast<size_t>(rate / 4)) << "no tone captured";
        EXPECT_NEAR(frequencyOf(tone, rate), 1000.0, 5.0);
        const int peak = *std::max_element(tone.begin(), tone.end());
        EXPECT_NEAR(peak, kAmplitude, kAmplitude * 0.03);
        // a 1 kHz sine moves at most 2*pi*f/rate of its amplitude per sample
        EXPECT_LT(largestStep(tone), 2 * M_PI * 1000.0 / rate * kAmplitude * stepFactor);
    }

    static PulsePeer* peer;
};

PulsePeer* DeviceLayerPeer::peer = nullptr;

TEST_F(DeviceLayerPeer, EndpointListOffersInputsAndTheSpeakersButNoMonitors)
{
    std::vector<AudioDeviceEntry> list;
    AudioDeviceCommon::ListAudioSources(list);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.front().id, "101");
    EXPECT_EQ(list.front().name, "Default input device");
    EXPECT_EQ(list.back().id, "103");
    EXPECT_EQ(list.back().type, AudioDeviceEntry::TypeLoopback);
    for (const auto& e : list)
        EXPECT_EQ(e.id.find(".monitor"), std::string::npos) << e.id;
    std::vector<AudioDeviceEntry> sinks;
    ASSERT_TRUE(AudioDeviceCommon::GetAudioDevices(sinks, AudioDeviceCommon::Render, AudioDeviceEntry::TypeInput));
    ASSERT_EQ(sinks.size(), 1u);
    EXPECT_EQ(sinks[0].id, "strevix_sink");
    EXPECT_EQ(sinks[0].path, ""); // a null sink has no hardware
}

TEST_F(DeviceLayerPeer, WithoutModernApisNoSpeakersEntryIsOffered)
{
    os::setModernPlatformApis(false);
    std::vector<AudioDeviceEntry> list;
    AudioDeviceCommon::ListAudioSources(list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().id, "-1");
    for (const auto& e : list)
        EXPECT_NE(e.type, AudioDeviceEntry::TypeLoopback) << e.name;
}

TEST_F(DeviceLayerPeer, LoopbackRecorderCapturesTheToneWithoutGaps)
{
    TonePlayer tone(1000.0, kAmplitude);
    ASSERT_TRUE(tone.start());
    Capture cap;
    AudioRecorderWAS rec;
    rec.SetDeviceId("103");
    rec.SetFrameRate(30.0);
    rec.setSourceId(5);
    ASSERT_TRUE(rec.Init());
    ASSERT_TRUE(rec.SetFormat(44100, SampleS16Le, 2)); // the endpoint's own rate wins
    int rate, format, channels;
    rec.GetFormat(rate, format, channels);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(format, SampleS16Le);
    EXPECT_EQ(channels, 2);
    rec.SetCallback(&cap, &Capture::onFrame);
    ASSERT_TRUE(rec.Start());
    EXPECT_TRUE(rec.Start()); // a second start only logs
    ASSERT_TRUE(cap.waitFor(48000));
    EXPECT_TRUE(rec.Stop());
    tone.stop();
    checkTone(cap, 48000);
    std::lock_guard<std::mutex> lock(cap.mutex);
    ASSERT_GE(cap.frames.size(), 3u);
    for (size_t i = 0; i < cap.frames.size(); ++i) {
        const AudioFrame* f = cap.frames[i];
        EXPECT_EQ(f->sourceId, 5);
        EXPECT_EQ(f->sourceKind, 1); // loopback
        EXPECT_EQ(f->sampleCount, f->length / 4);
        if (i > 0) {
            const AudioFrame* p = cap.frames[i - 1];
            // each stamp follows the samples before it
            EXPECT_NEAR(f->timeStamp, p->timeStamp + p->sampleCount * 1000.0 / 48000, 0.5) << i;
        }
    }
}

// The capture thread held up (descheduled on a loaded machine, the program stopped for less than
// the server keeps): what the server kept meanwhile waits to be read, and the sound sent after
// must catch up with the clock within a moment rather than lag behind it for the rest of the show.
TEST_F(DeviceLayerPeer, SoundKeptWhileTheCaptureWasHeldCatchesUpWithTheClock)
{
    struct Held {
        std::mutex mutex;
        int frames = 0;
        double heldUntil = -1.0;
        // How far the end of each frame sent after the hold lies behind the clock, with when.
        std::vector<std::pair<double, double>> lateness;

        static bool onFrame(void* user, AudioFrame* f)
        {
            auto* h = static_cast<Held*>(user);
            std::unique_lock<std::mutex> lock(h->mutex);
            const double now = elapsedMs();
            if (++h->frames == 10) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                lock.lock();
                h->heldUntil = elapsedMs();
            } else if (h->heldUntil >= 0.0) {
                const double end = f->timeStamp + f->sampleCount * 1000.0 / f->sampleRate;
                h->lateness.emplace_back(now - h->heldUntil, now - end);
            }
            delete f;
            return true;
        }
        bool sentFor(double ms)
        {
            std::lock_guard<std::mutex> lock(mutex);
            return !lateness.empty() && lateness.back().first >= ms;
        }
    };
    TonePlayer tone(1000.0, kAmplitude);
    ASSERT_TRUE(tone.start());
    Held held;
    AudioRecorderWAS rec;
    rec.SetDeviceId("103");
    rec.SetFrameRate(30.0);
    ASSERT_TRUE(rec.Init());
    ASSERT_TRUE(rec.SetFormat(48000, SampleS16Le, 2));
    rec.SetCallback(&held, &Held::onFrame);
    ASSERT_TRUE(rec.Start());
    for (int i = 0; i < 800 && !held.sentFor(2000.0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(rec.Stop());
    tone.stop();
    std::lock_guard<std::mutex> lock(held.mutex);
    ASSERT_FALSE(held.lateness.empty()) << "nothing was sent after the hold";
    ASSERT_GE(held.lateness.back().first, 2000.0) << "the capture did not go on after the hold";
    // A second after the hold, every frame ends within a few periods of the clock.
    double worst = 0.0;
    for (const auto& [after, late] : held.lateness)
        if (after >= 1000.0)
            worst = std::max(worst, late);
    EXPECT_LT(worst, 250.0) << "the sound sent after the hold lags the clock";
    const auto& first = held.lateness.front();
    std::printf("first frame after the hold: %.0f ms late; a second on: %.0f ms at worst\n", first.second, worst);
}

TEST_F(DeviceLayerPeer, CaptureEndpointFramesCarrySourceKindFour)
{
    // An input of its own, made the default source for this test only.
    const int module = peer->loadModule("module-null-source source_name=strevix_mic rate=48000 channels=2");
    ASSERT_GE(module, 0);
    ASSERT_EQ(peer->pactl("set-default-source strevix_mic"), 0);
    {
        Capture cap;
        AudioRecorderWAS rec;
        rec.SetDeviceId("101");
        ASSERT_TRUE(rec.Init());
        EXPECT_EQ(rec.GetAudioDeviceById("101"), "strevix_mic");
        ASSERT_TRUE(rec.SetFormat(48000, SampleS16Le, 2));
        rec.SetCallback(&cap, &Capture::onFrame);
        ASSERT_TRUE(rec.Start());
        EXPECT_TRUE(cap.waitFor(24000));
        rec.Stop();
        std::lock_guard<std::mutex> lock(cap.mutex);
        ASSERT_FALSE(cap.frames.empty());
        EXPECT_EQ(cap.frames.front()->sourceKind, 4);
    }
    EXPECT_EQ(peer->pactl("unload-module " + std::to_string(module)), 0);
}

TEST_F(DeviceLayerPeer, WithNoInputTheDefaultInputDeviceIsNotTheSpeakersLoopback)
{
    // The server's default source is the sink's monitor here: the speakers themselves. Taking it
    // for the default input would record the speakers a second time beside "103", and the two
    // copies, a fraction of a period apart in the mix, cancel a tone out.
    TonePlayer tone(1000.0, kAmplitude);
    ASSERT_TRUE(tone.start());
    AudioRecorderWAS rec;
    rec.SetDeviceId("101");
    EXPECT_FALSE(rec.Init());
    EXPECT_FALSE(rec.Start());
    AudioRecorderWAS speakers;
    speakers.SetDeviceId("103");
    EXPECT_TRUE(speakers.Init());
}

TEST_F(DeviceLayerPeer, UnknownEndpointFailsInit)
{
    AudioRecorderWAS rec;
    rec.SetDeviceId("no-such-endpoint");
    EXPECT_FALSE(rec.Init());
    EXPECT_FALSE(rec.Start());
}

TEST_F(DeviceLayerPeer, WaveInRecorderCapturesTheToneInFortyMillisecondBuffers)
{
    TonePlayer tone(1000.0, kAmplitude);
    ASSERT_TRUE(tone.start());
    Capture cap;
    AudioRecorderMMSystem rec;
    rec.SetDeviceIndex(-1);
    ASSERT_TRUE(rec.Init());
    ASSERT_TRUE(rec.SetFormat(44100, SampleS16Le, 2));
    EXPECT_EQ(rec.bufferBytes(), 7056);
    rec.SetCallback(&cap, &Capture::onFrame);
    ASSERT_TRUE(rec.Start());
    EXPECT_EQ(rec.queuedBuffers(), 10);
    ASSERT_TRUE(cap.waitFor(44100));
    EXPECT_TRUE(rec.Stop());
    EXPECT_TRUE(rec.Stop());
    EXPECT_EQ(rec.queuedBuffers(), 0);
    tone.stop();
    checkTone(cap, 44100);
    std::lock_guard<std::mutex> lock(cap.mutex);
    for (size_t i = 0; i + 1 < cap.frames.size(); ++i) { // the last one may be cut by the stop
        EXPECT_EQ(cap.frames[i]->length, 7056);
        EXPECT_EQ(cap.frames[i]->sampleCount, 7056 / 4); // the mixer drops frames without a count
        EXPECT_EQ(cap.frames[i]->sourceKind, 1);
    }
}

TEST_F(DeviceLayerPeer, WaveInBuffersThatCannotBeRequeuedAreCountedOff)
{
    Capture cap;
    AudioRecorderMMSystem rec;
    rec.SetDeviceIndex(-1);
    ASSERT_TRUE(rec.Init());
    ASSERT_TRUE(rec.SetFormat(48000, SampleS16Le, 2));
    rec.SetCallback(&cap, &Capture::onFrame);
    ASSERT_TRUE(rec.Start());
    rec.device()->failNextAdds(4);
    for (int i = 0; i < 400 && rec.queuedBuffers() > 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rec.queuedBuffers(), 6);
    PostedCommands posted;
    EXPECT_TRUE(rec.Stop());
    EXPECT_EQ(rec.queuedBuffers(), 0);
    EXPECT_EQ(posted.count(MessageBoxCmd::kId), 0);
}

TEST_F(DeviceLayerPeer, AddingAndRemovingAnOutputReportsOneChangeEach)
{
    std::mutex m;
    std::condition_variable cv;
    int changes = 0;
    AudioDetectWindow watch([&] {
        std::lock_guard<std::mutex> lock(m);
        ++changes;
        cv.notify_all();
    });
    ASSERT_TRUE(watch.isRegistered());
    auto waitChanges = [&](int n) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return changes >= n; });
        // anything more would have arrived with the same server round trip
        peer->pactl("info");
        cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return changes > n; });
        return changes;
    };
    const int module = peer->loadModule("module-null-sink sink_name=extra_sink");
    ASSERT_GE(module, 0);
    EXPECT_EQ(waitChanges(1), 1);
    ASSERT_EQ(peer->pactl("unload-module " + std::to_string(module)), 0);
    EXPECT_EQ(waitChanges(2), 2);
}

// The left channel of the mixer's output, frame after frame.
std::vector<int16_t> leftOf(const std::vector<AudioFrame*>& frames)
{
    std::vector<int16_t> left;
    for (const AudioFrame* f : frames) {
        const auto* d = reinterpret_cast<const int16_t*>(f->data);
        for (int i = 0; i + 1 < f->length / 2; i += 2)
            left.push_back(d[i]);
    }
    return left;
}

// Samples from the first loud one on: the mix starts with the silence skipped to reach the
// recorder's clock.
size_t loudSamples(const std::vector<int16_t>& left)
{
    auto first = std::find_if(left.begin(), left.end(), [](int16_t v) { return std::abs(v) > kAmplitude / 4; });
    return static_cast<size_t>(left.end() - first);
}

TEST_F(DeviceLayerPeer, SoundFromTheServerReachesTheMixOutputWithMeters)
{
    PostedCommands posted;
    TonePlayer tone(1000.0, kAmplitude);
    ASSERT_TRUE(tone.start());
    SharedCollectingSink sink; // the mixer sends on the recorder's capture thread
    MixerCommander mixer(nullptr);
    MixerCommander::Settings settings;
    settings.rate = 48000;
    settings.channels = 2;
    settings.addNoise = false;
    settings.meterFloor = -90.0;
    settings.meterCalibration = 18.0;
    mixer.setFallbackSettings(settings);
    mixer.connect(&sink, 0, 0);
    mixer.connect(&sink, 1, 1);
    auto* start = new CommandPacket;
    start->kind = CommandPacket::Start;
    mixer.deliverCommandPacket(start, 0);
    mixer.enableChannel(0);

    struct Feed {
        MixerCommander* mixer;
        static bool onFrame(void* user, AudioFrame* f)
        {
            static_cast<Feed*>(user)->mixer->ReceivePacket(f, 1);
            return true;
        }
    } feed{&mixer};
    AudioRecorderWAS rec;
    rec.SetDeviceId("103");
    rec.setSourceId(0);
    rec.SetVolume(0.5); // the mixer applies the recorder's volume
    ASSERT_TRUE(rec.Init());
    ASSERT_TRUE(rec.SetFormat(48000, SampleS16Le, 2));
    rec.SetCallback(&feed, &Feed::onFrame);
    ASSERT_TRUE(rec.Start());
    sink.waitFor([](const CollectingSink& s) { return loudSamples(leftOf(s.of<AudioFrame>())) >= 48000; }, 10000);
    rec.Stop();
    tone.stop();

    const std::vector<AudioFrame*> mixed = sink.of<AudioFrame>();
    ASSERT_FALSE(mixed.empty()) << "nothing reached the mix output";
    EXPECT_EQ(mixed.back()->sampleRate, 48000);
    EXPECT_EQ(mixed.back()->sourceId, MixerCommander::mixSourceId);
    std::vector<int16_t> loud;
    for (int16_t v : leftOf(mixed))
        if (!loud.empty() || std::abs(v) > kAmplitude / 4)
            loud.push_back(v);
    ASSERT_GT(loud.size(), 12000u) << "no tone reached the mix";
    EXPECT_NEAR(frequencyOf(loud, 48000), 1000.0, 5.0);
    const int peak = *std::max_element(loud.begin(), loud.end());
    EXPECT_NEAR(peak, kAmplitude / 2, kAmplitude * 0.02);

    bool channelMeter = false, mixMeter = false;
    const double expected = -90.0 + 20.0 * std::log10(kAmplitude / 2) + 18.0;
    for (const AudioMixerUvMeterValueCmd* m : posted.of<AudioMixerUvMeterValueCmd>()) {
        if (m->levelLeft < expected - 1.0)
            continue; // windows before the tone
        EXPECT_NEAR(m->levelLeft, expected, 0.5) << m->sourceId;
        channelMeter = channelMeter || m->sourceId == 0;
        mixMeter = mixMeter || m->sourceId == MixerCommander::mixSourceId;
    }
    EXPECT_TRUE(channelMeter);
    EXPECT_TRUE(mixMeter);
}

// Plays 1.5 s of a 1 kHz mono tone at 44.1 kHz through the player while the loopback records.
void playToneThrough(AudioPlayBase& player, Capture& cap, AudioRecorderWAS& rec)
{
    ASSERT_TRUE(player.Create(44100, 1, 16));
    rec.SetDeviceId("103");
    ASSERT_TRUE(rec.Init());
    ASSERT_TRUE(rec.SetFormat(48000, SampleS16Le, 2));
    rec.SetCallback(&cap, &Capture::onFrame);
    ASSERT_TRUE(rec.Start());
    std::vector<int16_t> block(441);
    long n = 0;
    for (int b = 0; b < 150; ++b) {
        for (auto& v : block)
            v = static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * M_PI * 1000.0 * n++ / 44100)));
        player.Write(block.data(), static_cast<int>(block.size() * 2), b * 10.0);
        // keep some 300 ms queued, as a monitoring stage does
        while (player.GetQueuedDuration() > 300.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    player.Stop();
    rec.Stop();
}

TEST_F(DeviceLayerPeer, ServerPlayerConvertsAndPlaysWhatIsWritten)
{
    Capture cap;
    AudioRecorderWAS rec;
    AudioPlayWas player;
    EXPECT_GT(player.GetPlayPosition(), 0.0); // before anything plays: the program clock
    playToneThrough(player, cap, rec);
    EXPECT_EQ(player.GetQueuedDuration(), 0.0);
    // 44.1 kHz mono became 48 kHz stereo by nearest frames: up to three source steps at a join
    checkTone(cap, 48000, 3.3, true);
}

TEST_F(DeviceLayerPeer, AlsaPlayerPlaysEveryBlockBeforeItStops)
{
    Capture cap;
    AudioRecorderWAS rec;
    AudioPlayMMsystem player;
    playToneThrough(player, cap, rec);
    EXPECT_EQ(player.queuedBlocks(), 0);
    checkTone(cap, 48000, 1.1, true);
}

TEST_F(DeviceLayerPeer, SilentPlayerKeepsTheLoopbackDeliveringSilence)
{
    AudioNullPlay silence;
    ASSERT_TRUE(silence.Play());
    EXPECT_TRUE(silence.isPlaying());
    Capture cap;
    AudioRecorderWAS rec;
    rec.SetDeviceId("103");
    ASSERT_TRUE(rec.Init());
    ASSERT_TRUE(rec.SetFormat(48000, SampleS16Le, 2));
    rec.SetCallback(&cap, &Capture::onFrame);
    ASSERT_TRUE(rec.Start());
    ASSERT_TRUE(cap.waitFor(9600));
    rec.Stop();
    EXPECT_TRUE(silence.Stop());
    EXPECT_FALSE(silence.isPlaying());
    std::lock_guard<std::mutex> lock(cap.mutex);
    for (int16_t v : cap.left)
        ASSERT_EQ(v, 0);
}

TEST(DeviceChangeFilter, OnlySourceArrivalAndRemovalCount)
{
    EXPECT_TRUE(AudioDetectWindow::isDeviceChange(1, 0));   // source new
    EXPECT_TRUE(AudioDetectWindow::isDeviceChange(1, 0x20)); // source remove
    EXPECT_FALSE(AudioDetectWindow::isDeviceChange(1, 0x10)); // source change (volume)
    EXPECT_FALSE(AudioDetectWindow::isDeviceChange(0, 0));   // sink new: its monitor counts
}

} // namespace
