#include "pipeline/EncoderCommander.h"

#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/ThreadWrapperCommander.h"
#include "core/settings/QualityLevels.h"
#include "os/Semaphore.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tests/pipeline/PipelineTestSupport.h"
#include "tests/pipeline/unit/LoggedLines.h"
#include "tests/pipeline/unit/FrameDumpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// An encoder stand-in: notes the profile of each packet, passes it on as its "encoded" form.
class NotingEncoder : public CommandTarget {
public:
    NotingEncoder(CommandTarget* parent, std::vector<std::pair<NotingEncoder*, int>>* log, std::mutex* mutex)
        : CommandTarget(parent, "NotingEncoder", false), m_log(log), m_mutex(mutex)
    {
    }
    void ReceivePacket(Packet* p, int) override
    {
        {
            std::lock_guard<std::mutex> lock(*m_mutex);
            m_log->emplace_back(this, p->profileIndex);
        }
        sendPacket(p, 0);
    }
    void ReceiveCommandPacket(CommandPacket* p, int) override
    {
        markers.fetch_add(p->kind == CommandPacket::Start ? 1 : 0);
        CommandTarget::ReceiveCommandPacket(p, 0);
    }
    void execCommand(Command* c) override
    {
        if (c->id() == TryToApplyVideoSettingsCmd::kId)
            static_cast<TryToApplyVideoSettingsCmd*>(c)->width += 2; // the stage changes what it is given
    }
    std::atomic<int> markers{0};

private:
    std::vector<std::pair<NotingEncoder*, int>>* m_log;
    std::mutex* m_mutex;
};

// Keeps the bytes of every audio frame that leaves the fan-out, by profile, and records it.
class SoundKeepingSink : public RecordingSink {
public:
    struct Kept {
        int profile;
        double time;
        std::vector<uint8_t> bytes;
        const uint8_t* data;
    };
    void ReceivePacket(Packet* p, int pin) override
    {
        if (p->type == Packet::Audio) {
            std::lock_guard<std::mutex> lock(keptMutex);
            kept.push_back({p->profileIndex, p->timeStamp, std::vector<uint8_t>(p->data, p->data + p->length), p->data});
        }
        RecordingSink::ReceivePacket(p, pin);
    }
    std::mutex keptMutex;
    std::vector<Kept> kept;
};

struct FanOut {
    explicit FanOut(int level, bool parallel = false)
    {
        s.global().setParallelStream(parallel);
        s.streams(7, {"HD Quality", "Medium Quality", "Mobile Quality"});
        // Each level's sound its own, as shipped: one audio encoder each.
        for (auto [level, kbps] : {std::pair{settings::LevelHd, 160}, std::pair{settings::LevelMedium, 128},
                                   std::pair{settings::LevelMobile, 64}})
            s.root.getGeneralSettings(level)->setAudioBitrate(kbps);
        s.root.setCurrentLevel(level);
        EncoderCommander::Stages stages;
        stages.video = [this](CommandTarget* parent) { return new NotingEncoder(parent, &videoLog, &mutex); };
        stages.audio = [this](CommandTarget* parent) { return new NotingEncoder(parent, &audioLog, &mutex); };
        ThreadWrapperCommander::setGlobalSettings(nullptr);
        encoder = std::make_unique<EncoderCommander>(nullptr, "EncoderCommander", stages);
        encoder->connect(&out, 1, 1);
        encoder->connect(&out, 3, 3);
        encoder->initialize();
        out.onArrival = [this](const Arrival& a) {
            if (a.type == Packet::Command && a.kind == CommandPacket::Stop)
                stopped.release();
        };
    }
    ~FanOut() { encoder->stopThreads(true); }
    void start()
    {
        encoder->deliverCommandPacket(marker(CommandPacket::Start), 6);
        encoder->deliverCommandPacket(marker(CommandPacket::Start), 2);
    }
    // The Stop follows every packet through each wrapper: once it is back, all are through.
    void stop()
    {
        encoder->deliverCommandPacket(marker(CommandPacket::Stop), 6);
        encoder->deliverCommandPacket(marker(CommandPacket::Stop), 2);
        int expected = 0;
        for (const auto& slot : encoder->videoSlots())
            expected += slot.enabled && (encoder->multiProfile() || &slot == &encoder->videoSlots()[0]);
        expected += encoder->audioStreamCount();
        for (int i = 0; i < expected; ++i)
            ASSERT_TRUE(stopped.waitFor(10000));
    }
    PostedCommands posted;
    PipelineSettings s;
    std::mutex mutex;
    std::vector<std::pair<NotingEncoder*, int>> videoLog;
    std::vector<std::pair<NotingEncoder*, int>> audioLog;
    SoundKeepingSink out;
    Semaphore stopped{0};
    std::unique_ptr<EncoderCommander> encoder;
};

TEST(EncoderCommander, MultiStreamLevelRoutesVideoByProfileAndCopiesAudioToEveryEncoder)
{
    FanOut f(7);
    f.start();
    ASSERT_TRUE(f.encoder->multiProfile());
    for (int profile : {4, 2, 0, 3}) {
        auto* v = videoFrame(10.0 * profile);
        v->profileIndex = profile;
        f.encoder->ReceivePacket(v, EncoderCommander::kRoutingPin);
    }
    f.encoder->ReceivePacket(audioFrame(5.0), 2);
    f.stop();
    // Each profile's frame went to its own encoder; the frame of level 3 had none.
    std::map<int, NotingEncoder*> byProfile;
    for (auto& [stage, profile] : f.videoLog) {
        EXPECT_EQ(byProfile.count(profile), 0u);
        byProfile[profile] = stage;
    }
    EXPECT_EQ(byProfile.size(), 3u);
    EXPECT_EQ(byProfile.count(3), 0u);
    // Audio reached each of the three audio encoders with its profile index.
    std::vector<int> audioProfiles;
    for (auto& entry : f.audioLog)
        audioProfiles.push_back(entry.second);
    std::sort(audioProfiles.begin(), audioProfiles.end());
    EXPECT_EQ(audioProfiles, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(f.out.of(Packet::Video, 1).size(), 3u);
    EXPECT_EQ(f.out.of(Packet::Audio, 3).size(), 3u);
    // Each enabled encoder saw one Start; the applied width came back from the stage.
    for (const auto& slot : f.encoder->videoSlots()) {
        if (!slot.enabled)
            continue;
        EXPECT_EQ(static_cast<NotingEncoder*>(slot.encoder.get())->markers.load(), 1);
        EXPECT_EQ(slot.width, f.s.root.getGeneralSettings(slot.profileIndex)->getWidgetWidth() + 2);
    }
}

// Medium's sound set to HD's: the two share HD's encoder, Mobile keeps its own.
TEST(EncoderCommander, ProfilesOfTheSameSoundShareOneEncoderAndEachGetsItsOwnStream)
{
    FanOut f(7);
    f.s.root.getGeneralSettings(settings::LevelMedium)
        ->setAudioBitrate(f.s.root.getGeneralSettings(settings::LevelHd)->getAudioBitrate());
    f.start();
    EXPECT_EQ(f.encoder->audioEncoderCount(), 2);
    EXPECT_EQ(f.encoder->audioStreamCount(), 3);
    AudioFrame* sound = audioFrame(5.0);
    for (int i = 0; i < sound->length; ++i)
        sound->data[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<uint8_t> sent(sound->data, sound->data + sound->length);
    f.encoder->ReceivePacket(sound, 2);
    f.stop();
    // Two encoders coded it: HD's and Mobile's.
    std::vector<int> coded;
    for (auto& entry : f.audioLog)
        coded.push_back(entry.second);
    std::sort(coded.begin(), coded.end());
    EXPECT_EQ(coded, (std::vector<int>{settings::LevelMobile, settings::LevelHd}));
    // Three streams left, each with the sound as it was coded, at its time, in a buffer of its own.
    std::map<int, const SoundKeepingSink::Kept*> byProfile;
    for (const auto& k : f.out.kept)
        byProfile[k.profile] = &k;
    ASSERT_EQ(byProfile.size(), 3u);
    for (int level : {settings::LevelMobile, settings::LevelMedium, settings::LevelHd}) {
        ASSERT_EQ(byProfile.count(level), 1u) << "level " << level;
        EXPECT_EQ(byProfile[level]->bytes, sent) << "level " << level;
        EXPECT_EQ(byProfile[level]->time, 5.0) << "level " << level;
    }
    EXPECT_NE(byProfile[settings::LevelMedium]->data, byProfile[settings::LevelHd]->data);
    // Every stream saw its Start and its Stop, Medium's with its own profile index.
    for (int kind : {int(CommandPacket::Start), int(CommandPacket::Stop)}) {
        std::vector<int> profiles;
        for (const Arrival& a : f.out.markers(kind))
            if (a.pin == EncoderCommander::CodedAudio)
                profiles.push_back(a.profile);
        std::sort(profiles.begin(), profiles.end());
        EXPECT_EQ(profiles, (std::vector<int>{settings::LevelMobile, settings::LevelMedium, settings::LevelHd}))
            << "marker " << kind;
    }
}

// The sharing is decided at each start: Medium's own sound again, its own encoder again.
TEST(EncoderCommander, ASoundSetApartAgainHasItsOwnEncoderAtTheNextStart)
{
    FanOut f(7);
    auto medium = f.s.root.getGeneralSettings(settings::LevelMedium);
    const int own = medium->getAudioBitrate();
    medium->setAudioBitrate(f.s.root.getGeneralSettings(settings::LevelHd)->getAudioBitrate());
    f.start();
    EXPECT_EQ(f.encoder->audioEncoderCount(), 2);
    f.stop();
    medium->setAudioBitrate(own);
    f.start();
    EXPECT_EQ(f.encoder->audioEncoderCount(), 3);
    EXPECT_EQ(f.encoder->audioStreamCount(), 3);
    f.encoder->ReceivePacket(audioFrame(9.0), 2);
    f.stop();
    std::vector<int> coded;
    for (auto& entry : f.audioLog)
        coded.push_back(entry.second);
    std::sort(coded.begin(), coded.end());
    EXPECT_EQ(coded, (std::vector<int>{settings::LevelMobile, settings::LevelMedium, settings::LevelHd}));
}

TEST(EncoderCommander, SingleLevelSendsEveryFrameToTheFirstEncoder)
{
    FanOut f(1);
    f.start();
    EXPECT_FALSE(f.encoder->multiProfile());
    for (int profile : {0, 5, 10}) {
        auto* v = videoFrame(profile);
        v->profileIndex = profile;
        f.encoder->ReceivePacket(v, EncoderCommander::kRoutingPin);
    }
    f.encoder->ReceivePacket(audioFrame(5.0), 2);
    f.stop();
    ASSERT_EQ(f.videoLog.size(), 3u);
    EXPECT_EQ(f.videoLog[0].first, f.videoLog[2].first);
    ASSERT_EQ(f.audioLog.size(), 1u);
    EXPECT_EQ(f.audioLog[0].second, 1);
}

TEST(EncoderCommander, AnAudioCopyThePoolCannotGiveIsSkippedWithAMemoryAlert)
{
    FanOut f(7);
    f.start();
    ASSERT_EQ(f.encoder->audioEncoderCount(), 3);
    // The pool serves nothing of 2^26 bytes or more: both copies fail, the original still goes.
    f.encoder->ReceivePacket(audioFrame(5.0, 1 << 26), 2);
    f.stop();
    ASSERT_EQ(f.audioLog.size(), 1u);
    EXPECT_EQ(f.audioLog[0].second, f.encoder->audioSlots()[2].profileIndex);
    EXPECT_EQ(f.posted.of<MemoryShortageAlertCmd>().size(), 2u);
}

TEST(EncoderCommander, ParallelStreamHasOneVideoSlotButAnAudioSlotPerLevel)
{
    FanOut f(7, true);
    EXPECT_EQ(f.encoder->videoSlots().size(), 1u);
    EXPECT_EQ(f.encoder->videoSlots()[0].profileIndex, 10);
    EXPECT_GE(f.encoder->audioSlots().size(), 1u);
}

TEST(EncoderCommander, WrongTypesAreDropped)
{
    FanOut f(1);
    f.start();
    f.encoder->ReceivePacket(audioFrame(0), EncoderCommander::kRoutingPin);
    f.encoder->ReceivePacket(videoFrame(0), 2);
    f.stop();
    EXPECT_TRUE(f.videoLog.empty());
    EXPECT_TRUE(f.audioLog.empty());
}

// Sends a planar picture and an RGB one through the routing pin of a started single-level fan-out.
void sendPlanarAndRgb(FanOut& f)
{
    f.start();
    f.encoder->ReceivePacket(testPicture(64, 36, 64), EncoderCommander::kRoutingPin);
    f.encoder->ReceivePacket(videoFrame(1.0), EncoderCommander::kRoutingPin);
    f.stop();
}

TEST(EncoderCommander, APlanarPictureOnItsWayToTheEncoderIsAlsoSavedAsJpeg)
{
    TempFolder temp;
    const std::string folder = temp.path() + "frames";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    LogCapture capture;
    FanOut f(1);
    f.s.global().setImageDebugFolder(folder);
    sendPlanarAndRgb(f);

    // Both pictures went on to the encoder; only the planar one was saved.
    EXPECT_EQ(f.videoLog.size(), 2u);
    EXPECT_EQ(f.out.of(Packet::Video, 1).size(), 2u);
    EXPECT_EQ(f.encoder->frameDump().count(), 1);
    EXPECT_EQ(linesContaining(capture, "EncoderCommander::OnStartCommandPacket Debug image saving Enable to (" +
                                           folder + "/)"),
              1);
    const auto files = filesBelow(temp.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent_path().parent_path(), std::filesystem::path(folder));
    EXPECT_TRUE(hasShape(files[0].parent_path().filename().string(), "jpeg_########-######")) << files[0];
    EXPECT_TRUE(hasShape(files[0].filename().string(), "frame_00000_64x36_####.##.##_##.##.##.jpg")) << files[0];
    expectTestPicture(decodeJpeg(files[0].string()), 64, 36);
}

TEST(EncoderCommander, AFolderThatCannotBeWrittenCostsALogLineAndTheBroadcastGoesOn)
{
    TempFolder temp;
    const std::string notAFolder = temp.path() + "plain-file";
    std::ofstream(notAFolder) << "x";
    LogCapture capture;
    FanOut f(1);
    f.s.global().setImageDebugFolder(notAFolder);
    f.start();
    for (int i = 0; i < 3; ++i)
        f.encoder->ReceivePacket(testPicture(64, 36, 64), EncoderCommander::kRoutingPin);
    f.stop();
    EXPECT_EQ(f.videoLog.size(), 3u);
    EXPECT_EQ(f.out.of(Packet::Video, 1).size(), 3u);
    EXPECT_EQ(f.encoder->frameDump().count(), 0);
    EXPECT_EQ(linesContaining(capture, "cannot save the debug image"), 1);
}

TEST(EncoderCommander, TheDumpFolderIsReadAtEachStartAndAnEmptyOneSavesNothing)
{
    TempFolder temp;
    FanOut f(1);
    f.s.global().setImageDebugFolder(temp.path());
    sendPlanarAndRgb(f);
    ASSERT_EQ(filesBelow(temp.path()).size(), 1u);

    f.s.global().setImageDebugFolder("");
    sendPlanarAndRgb(f);
    EXPECT_FALSE(f.encoder->frameDump().enabled());
    EXPECT_EQ(f.encoder->frameDump().count(), 0);
    EXPECT_EQ(filesBelow(temp.path()).size(), 1u);
    EXPECT_EQ(f.videoLog.size(), 4u);
}

} // namespace
