// The preview stage: what it passes on at once on the chain's thread, the copies it paces out
// by their time stamps on a hand-driven clock, the queue limits, the text burnt into the
// picture, the sync test, and the worker thread against the chain and the GUI thread.
#include "pipeline/PreviewCommander.h"

#include "audio/AudioPlayBase.h"
#include "core/PacketMemoryAllocator.h"
#include "core/PacketQueue.h"
#include "core/settings/QuorvanSettings.h"

#include "tests/pipeline/PipelineSettings.h"
#include "tests/pipeline/PipelineTestSupport.h"
#include "tests/pipeline/unit/LoggedLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// 16-bit stereo at 44100 Hz: 10 ms of sound is 441 frames of 4 bytes.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kTenMsBytes = 441 * 4;

struct Shown {
    int width, height, bits, target;
    bool bottomUp;
    double at;                 // the clock when it was shown
    std::vector<uint8_t> bytes; // what the handler could read during the call
};

// Plays nothing; its position is set by the test and its queue is what was written.
class FakePlayer : public AudioPlayBase {
public:
    explicit FakePlayer(std::atomic<double>* position) : m_position(position) {}
    bool Create(int, int, int) override { return true; }
    void Write(const void*, int length, double timeMs) override
    {
        writes.push_back(timeMs);
        m_queued += length * 1000.0 / (kRate * kChannels * 2);
    }
    double GetPlayPosition() override { return m_position->load(); }
    double GetQueuedDuration() override { return m_queued; }
    std::vector<double> writes;

private:
    std::atomic<double>* m_position;
    double m_queued = 0.0;
};

// A stage on a hand-driven clock: an armed timer fires when the clock reaches its due time, and
// waiting for it moves the clock there. Showing a picture costs showCost ms of clock.
class PreviewFixture : public ::testing::Test {
protected:
    explicit PreviewFixture(bool withSettings = false)
    {
        if (withSettings)
            settings = std::make_unique<PipelineSettings>();
        PreviewCommander::Seams seams;
        seams.now = [this] { return clock; };
        seams.armTimer = [this](double ms) {
            armed.push_back(ms);
            due = clock + ms;
        };
        seams.waitTimer = [this] { clock = std::max(clock, due); };
        seams.execute = [this](Command& c) { executed(c); };
        seams.post = [this](Command* c) { posted.emplace_back(c); };
        seams.makePlayer = [this]() -> AudioPlayBase* {
            player = new FakePlayer(&playPosition);
            return player;
        };
        seams.settings = [this]() -> settings::QuorvanSettings* { return settings ? &settings->root : nullptr; };
        seams.allocator = [this] { return failingAllocator ? &noMemory : nullptr; };
        seams.previewShown = [this] { return viewShown.load(); };
        stage = std::make_unique<PreviewCommander>(nullptr, "PreviewCommander", std::move(seams));
        stage->connect(&out, 0, 0);
        stage->connect(&out, 1, 1);
        chain.connect(stage.get(), 0, 0);
        chain.connect(stage.get(), 1, 1);
    }

    void executed(Command& c)
    {
        if (c.id() == PreviewCmd::kId) {
            auto& p = static_cast<PreviewCmd&>(c);
            const std::size_t size = static_cast<std::size_t>(p.width) * p.height * p.bitsPerPixel / 8;
            shown.push_back({p.width, p.height, p.bitsPerPixel, p.previewNumber, p.bottomUp, clock,
                             std::vector<uint8_t>(p.pixels, p.pixels + size)});
            clock += showCost;
        } else if (c.id() == DisplayTextCmd::kId) {
            texts.push_back(static_cast<DisplayTextCmd&>(c).text.toStdString());
        }
    }

    // Through the framework's delivery to a threaded sink, as colour correction and the mixer send.
    void send(Packet* p, int pin) { chain.sendPacket(p, pin); }
    void start() { send(marker(CommandPacket::Start), 0); }
    void stop() { send(marker(CommandPacket::Stop), 0); }
    // The times of the pictures shown after the black one of the start.
    std::vector<double> shownTimes(const std::vector<double>& sent)
    {
        // Each test picture carries the index of its time in its first byte.
        std::vector<double> times;
        for (std::size_t i = 1; i < shown.size(); ++i)
            times.push_back(sent.at(shown[i].bytes[0]));
        return times;
    }
    // A picture whose first byte is its index in the test's list of times.
    static VideoFrame* picture(double time, int index, int width = 4, int height = 2)
    {
        VideoFrame* f = videoFrame(time, 0, width, height);
        std::memset(f->data, 0, static_cast<std::size_t>(f->length));
        f->data[0] = static_cast<uint8_t>(index);
        return f;
    }

    class NoMemory : public PacketMemoryAllocator {
    public:
        Block allocate(std::size_t) override { return {}; }
    };

    std::atomic<bool> viewShown{true};
    double clock = 0.0;
    double due = 0.0;
    double showCost = 0.0;
    std::vector<double> armed;
    std::vector<Shown> shown;
    std::vector<std::string> texts;
    std::vector<std::unique_ptr<Command>> posted;
    std::atomic<double> playPosition{0.0};
    FakePlayer* player = nullptr;
    bool failingAllocator = false;
    NoMemory noMemory;
    std::unique_ptr<PipelineSettings> settings;
    RecordingSink out;
    RecordingSink chain{"Chain"};
    std::unique_ptr<PreviewCommander> stage;
};

TEST_F(PreviewFixture, StartShowsABlackPictureAndPassesEveryPacketOnAtOnce)
{
    start();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].width, 320);
    EXPECT_EQ(shown[0].height, 240);
    EXPECT_EQ(shown[0].bits, 24);
    EXPECT_EQ(shown[0].target, 2);
    EXPECT_EQ(shown[0].bytes.size(), 230400u);
    EXPECT_TRUE(std::all_of(shown[0].bytes.begin(), shown[0].bytes.end(), [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->id(), ShowStartingProgressCmd::kId);
    EXPECT_EQ(static_cast<ShowStartingProgressCmd*>(posted[0].get())->text.toStdString(), "Initializing preview");
    EXPECT_TRUE(stage->active());

    send(picture(0, 0), 0);
    send(audioFrame(0), 1);
    send(new Packet(0, 0, "Sync Packet", Packet::Sync), 0);
    // Nothing waits in the stage's input queues: the packets went on, the copy is queued.
    EXPECT_EQ(out.of(Packet::Video, 0).size(), 1u);
    EXPECT_EQ(out.of(Packet::Audio, 1).size(), 1u);
    EXPECT_EQ(out.of(Packet::Sync, 0).size(), 1u);
    EXPECT_EQ(stage->inputQueueOf(0)->size(), 0);
    EXPECT_EQ(stage->inputQueueOf(1)->size(), 0);
    EXPECT_EQ(stage->queuedPictures(), 1);
    EXPECT_EQ(stage->queuedSounds(), 0); // no player: no sound copies

    stop();
    EXPECT_FALSE(stage->active());
    EXPECT_EQ(stage->queuedPictures(), 0);
    EXPECT_EQ(out.markers(CommandPacket::Start).size(), 1u);
    EXPECT_EQ(out.markers(CommandPacket::Stop).size(), 1u);
}

// While no preview view is on screen the pictures go on without a copy; once one is shown again
// they are copied again.
TEST_F(PreviewFixture, NothingIsCopiedWhileNoViewIsShown)
{
    start();
    viewShown = false;
    send(picture(0, 0), 0);
    send(picture(40, 1), 0);
    EXPECT_EQ(out.of(Packet::Video).size(), 2u);
    EXPECT_EQ(stage->queuedPictures(), 0);
    viewShown = true;
    send(picture(80, 2), 0);
    EXPECT_EQ(out.of(Packet::Video).size(), 3u);
    EXPECT_EQ(stage->queuedPictures(), 1);
}

// The window's copy of a 4:2:0 picture is its RGB32 form.
TEST_F(PreviewFixture, PlanarPictureIsCopiedAsRgb)
{
    start();
    const int w = 8, h = 4;
    auto* frame = new VideoFrame(VideoFrame::i420Bytes(w, h), 0);
    frame->width = w;
    frame->height = h;
    frame->stride = w;
    frame->pixelFormat = PixelYUV12;
    std::memset(frame->data, 235, static_cast<std::size_t>(w * h)); // white luma
    std::memset(frame->data + w * h, 128, static_cast<std::size_t>(frame->length - w * h));
    send(frame, 0);
    send(picture(40, 1, w, h), 0);
    ASSERT_EQ(out.of(Packet::Video).size(), 2u);
    stage->runStep();
    ASSERT_EQ(shown.size(), 2u); // the black one of the start, then the picture
    EXPECT_EQ(shown[1].width, w);
    EXPECT_EQ(shown[1].height, h);
    EXPECT_EQ(shown[1].bits, 32);
    EXPECT_EQ(shown[1].bytes[0], 255);
    EXPECT_EQ(shown[1].bytes[1], 255);
    EXPECT_EQ(shown[1].bytes[2], 255);
}

TEST_F(PreviewFixture, PicturesAreNotCopiedOutsideABroadcast)
{
    send(picture(0, 0), 0);
    EXPECT_EQ(out.of(Packet::Video).size(), 1u);
    EXPECT_EQ(stage->queuedPictures(), 0);
}

class OtherMarkers : public PreviewFixture, public ::testing::WithParamInterface<int> {};

TEST_P(OtherMarkers, AreFreedAndGoNoFurther)
{
    start();
    send(marker(GetParam()), 0);
    send(marker(GetParam()), 1);
    EXPECT_EQ(out.markers(GetParam()).size(), 0u);
    EXPECT_TRUE(stage->active());
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherMarkers, ::testing::Values(int(CommandPacket::Tick), 4));

TEST_F(PreviewFixture, MarkersAreCountedAcrossBothRoads)
{
    start();
    send(marker(CommandPacket::Start), 1);
    ASSERT_EQ(shown.size(), 1u); // one start of the stage
    send(marker(CommandPacket::Stop), 1);
    EXPECT_TRUE(stage->active());
    stop();
    EXPECT_FALSE(stage->active());
}

TEST_F(PreviewFixture, PicturesArePacedByTheirTimeStampsCarryingTheError)
{
    start();
    const std::vector<double> times{0, 40, 80, 120, 160};
    for (std::size_t i = 0; i < times.size(); ++i)
        send(picture(times[i], static_cast<int>(i)), 0);

    showCost = 50; // the first picture takes 10 ms longer to show than it stays
    stage->runStep();
    showCost = 0;
    stage->runStep();
    stage->runStep();
    EXPECT_EQ(armed, (std::vector<double>{40, 30, 40}));
    EXPECT_DOUBLE_EQ(stage->carriedTime(), 0.0);
    EXPECT_EQ(shownTimes(times), (std::vector<double>{0, 40, 80}));
    // Shown at 0, then late by 10 ms at 50, then back on the time stamps at 80.
    EXPECT_DOUBLE_EQ(shown[1].at, 0);
    EXPECT_DOUBLE_EQ(shown[2].at, 50);
    EXPECT_DOUBLE_EQ(shown[3].at, 80);
}

TEST_F(PreviewFixture, ALoneOrMissingPictureWaitsAndAGapIsNotHeldLong)
{
    start();
    stage->runStep(); // nothing queued
    send(picture(0, 0), 0);
    stage->runStep(); // one picture: its successor's time is not known yet
    EXPECT_EQ(armed, (std::vector<double>{100, 100}));
    EXPECT_EQ(shown.size(), 1u);

    send(picture(60000, 1), 0); // a minute's gap
    stage->runStep();
    EXPECT_EQ(armed.back(), PreviewCommander::kLongestWaitMs);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(PreviewFixture, TwelveQueuedPicturesAreThinnedToEight)
{
    start();
    std::vector<double> times;
    for (int i = 0; i < 12; ++i) {
        times.push_back(i * 40.0);
        send(picture(times.back(), i), 0);
    }
    stage->runStep();
    EXPECT_EQ(stage->trimmedCount(), 4);
    EXPECT_EQ(stage->queuedPictures(), 7);
    while (stage->queuedPictures() > 1)
        stage->runStep();
    const std::vector<double> seen = shownTimes(times);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(stage->trimmedCount(), 4);

    stop();
    start();
    EXPECT_EQ(stage->trimmedCount(), 0);
}

TEST_F(PreviewFixture, NoMemoryForTheCopyDropsThePictureWithTheAlert)
{
    PostedCommands alerts;
    LogCapture log;
    start();
    failingAllocator = true;
    send(picture(0, 0), 0);
    EXPECT_EQ(out.of(Packet::Video).size(), 0u);
    EXPECT_EQ(stage->queuedPictures(), 0);
    EXPECT_EQ(linesContaining(log, "PreviewCommander:: *** NO Memory!!"), 1);
    ASSERT_EQ(alerts.of<MemoryShortageAlertCmd>().size(), 1u);
    // Sound has no copy without a player and goes on.
    send(audioFrame(0), 1);
    EXPECT_EQ(out.of(Packet::Audio).size(), 1u);
}

TEST_F(PreviewFixture, PaddedRowsAreCopiedPackedAndShortBuffersAreNotRead)
{
    start();
    // 3 x 2 RGB24 with rows padded to 12 bytes, in a buffer of the given length.
    auto padded = [](int length, double time) {
        auto* f = new VideoFrame(length, 0);
        f->width = 3;
        f->height = 2;
        f->stride = 12;
        f->pixelFormat = PixelRGB24;
        f->timeStamp = time;
        for (int i = 0; i < length; ++i)
            f->data[i] = static_cast<uint8_t>(i);
        return f;
    };
    send(padded(24, 0), 0);
    send(padded(24, 40), 0);
    // Rows that would run past the buffer: passed on, never copied.
    send(padded(10, 80), 0);
    EXPECT_EQ(out.of(Packet::Video).size(), 3u);
    EXPECT_EQ(stage->queuedPictures(), 2);

    stage->runStep();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].bits, 24);
    const std::vector<uint8_t> packed{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    EXPECT_EQ(shown[1].bytes, packed);
}

TEST(PreviewCommanderText, FrameInformationLine)
{
    EXPECT_EQ(PreviewCommander::frameInfoText(17, 3723004.5, 3722964.5).toStdString(),
              "Frame 17 Ts(01:02:03:004) Dt(40.00)");
    EXPECT_EQ(PreviewCommander::frameInfoText(0, 0.0, 0.0).toStdString(), "Frame 0 Ts(00:00:00:000) Dt(0.00)");
}

struct BurnCase {
    bool bottomUp;
    int firstTextRow; // the 16 rows from here carry line 0
};
class BurntText : public PreviewFixture, public ::testing::WithParamInterface<BurnCase> {};

TEST_P(BurntText, LineZeroSitsAtThePicturesBottomEdge)
{
    start();
    DisplayDebugInfoCmd on(true);
    stage->execCommand(&on);
    const int width = 200, height = 48;
    VideoFrame* frame = videoFrame(3723004.5, 0, width, height);
    frame->tag = 17;
    frame->bottomUp = GetParam().bottomUp;
    std::memset(frame->data, 0x80, static_cast<std::size_t>(frame->length));
    // The sink below keeps the picture as it went on to the encoders.
    std::vector<uint8_t> seen;
    struct Keep : CommandTarget {
        explicit Keep(std::vector<uint8_t>* s) : CommandTarget(nullptr, "Keep", false), seen(s) {}
        void ReceivePacket(Packet* p, int) override
        {
            seen->assign(p->data, p->data + p->length);
            delete p;
        }
        void ReceiveCommandPacket(CommandPacket* p, int) override { delete p; }
        std::vector<uint8_t>* seen;
    } keep(&seen);
    stage->disconnect(0);
    stage->connect(&keep, 0, 0);
    send(frame, 0);

    const auto lines = stage->textLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text.toStdString(), "Frame 17 Ts(01:02:03:004) Dt(0.00)");
    EXPECT_EQ(lines[0].backgroundColour, 0xFFFFFF00u);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(width * height * 4));
    auto rowChanged = [&](int row) {
        for (int x = 0; x < width * 4; ++x)
            if (seen[static_cast<std::size_t>(row * width * 4 + x)] != 0x80)
                return true;
        return false;
    };
    for (int row = 0; row < height; ++row) {
        const bool inText = row >= GetParam().firstTextRow && row < GetParam().firstTextRow + 16;
        if (inText)
            EXPECT_TRUE(rowChanged(row)) << "row " << row;
        else
            EXPECT_FALSE(rowChanged(row)) << "row " << row;
    }
    // Black ink on yellow, from x = 10 on.
    int yellow = 0, black = 0, leftOfText = 0;
    for (int row = GetParam().firstTextRow; row < GetParam().firstTextRow + 16; ++row)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &seen[static_cast<std::size_t>((row * width + x) * 4)];
            if (x < 10 && (p[0] != 0x80 || p[1] != 0x80 || p[2] != 0x80))
                ++leftOfText;
            if (p[0] == 0x00 && p[1] == 0xFF && p[2] == 0xFF)
                ++yellow;
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                ++black;
        }
    EXPECT_EQ(leftOfText, 0);
    EXPECT_GT(yellow, 0);
    EXPECT_GT(black, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BurntText, ::testing::Values(BurnCase{false, 32}, BurnCase{true, 0}));

TEST_F(PreviewFixture, TextLinesAreKeptOnlyWithDebugTextAndWithinBounds)
{
    DisplayTextCmd early("Camera queue: 3", 1, 0xff000000u, 0xffffffffu);
    stage->execCommand(&early);
    EXPECT_TRUE(stage->textLines().empty());

    DisplayDebugInfoCmd on(true);
    stage->execCommand(&on);
    DisplayTextCmd line12("far", 12, 1u, 2u);
    stage->execCommand(&line12);
    DisplayTextCmd negative("no", -1, 1u, 2u);
    stage->execCommand(&negative);
    DisplayTextCmd huge("no", 1 << 30, 1u, 2u);
    stage->execCommand(&huge);
    const auto lines = stage->textLines();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[12].text.toStdString(), "far");
    EXPECT_EQ(lines[12].textColour, 1u);

    // A start clears the texts but keeps the lines.
    start();
    const auto cleared = stage->textLines();
    ASSERT_EQ(cleared.size(), 13u);
    EXPECT_TRUE(cleared[12].text.isEmpty());
}

struct SyncCase {
    double flashAt;
    double clickFrameAt;
    double clickOffsetMs; // where in its frame the loud sample is
    bool flashFirst;
    const char* text;     // "" when nothing is reported
    const char* logged;
};
class SyncFixture : public PreviewFixture {
protected:
    SyncFixture() : PreviewFixture(true) { settings->global().setAsyncTestDetect(true); }
};
class SyncTest : public SyncFixture, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncTest, FlashAndClickAreMeasured)
{
    const SyncCase& c = GetParam();
    LogCapture log;
    start();
    auto flash = [&] {
        VideoFrame* white = videoFrame(c.flashAt, 0, 8, 8);
        std::memset(white->data, 0xFF, static_cast<std::size_t>(white->length));
        send(white, 0);
    };
    auto click = [&] {
        AudioFrame* sound = audioFrame(c.clickFrameAt, 4 * 4410);
        std::memset(sound->data, 0, static_cast<std::size_t>(sound->length));
        const int sample = static_cast<int>(c.clickOffsetMs * kRate / 1000) * kChannels + 1; // right channel
        const int16_t loud = -30001;
        std::memcpy(sound->data + sample * 2, &loud, 2);
        send(sound, 1);
    };
    if (c.flashFirst) {
        flash();
        click();
    } else {
        click();
        flash();
    }
    if (*c.text) {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.text);
        EXPECT_EQ(linesContaining(log, c.logged), 1);
    } else {
        EXPECT_TRUE(texts.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncTest,
    ::testing::Values(SyncCase{10000, 10000, 30, true, "TestAsync 30.00", "Async From audio 30.00ms"},
                      SyncCase{10000, 9950, 20, false, "TestAsync -30.00", "Async From video -30.00ms"},
                      // Too far apart to be one test signal.
                      SyncCase{10000, 10300, 0, true, "", ""}));

// A flash is more than 0.65 of the pixels with a colour byte above 64.
TEST_F(SyncFixture, AFlashNeedsMoreThanItsShareOfBrightPixels)
{
    start();
    auto picture = [&](double time, int bright) {
        VideoFrame* f = videoFrame(time, 0, 5, 4);
        std::memset(f->data, 0, static_cast<std::size_t>(f->length));
        for (int i = 0; i < 20; ++i)
            f->data[i * 4 + 2] = i < bright ? 65 : 64; // red
        send(f, 0);
    };
    AudioFrame* sound = audioFrame(10010, 400);
    std::memset(sound->data, 0, 400);
    const int16_t loud = 30001;
    std::memcpy(sound->data, &loud, 2);
    send(sound, 1);
    picture(10000, 13); // 13 of 20 is exactly the share: no flash
    EXPECT_TRUE(texts.empty());
    picture(10020, 14);
    EXPECT_EQ(texts, (std::vector<std::string>{"TestAsync -10.00"}));
}

class WithSound : public PreviewFixture {
protected:
    WithSound() : PreviewFixture(true)
    {
        settings->global().setPreviewAudio(true);
        auto general = settings->root.getCurrentGeneralSettings();
        general->setAudioSamplesPerSeconds(kRate);
        general->setAudioNumChannels(kChannels);
    }
    void queueSound(double from, double to)
    {
        for (double t = from; t <= to; t += 10)
            send(audioFrame(t, kTenMsBytes), 1);
    }
};

TEST_F(WithSound, TheStartOpensThePlayerAndCopiesTheSound)
{
    start();
    ASSERT_TRUE(stage->hasPlayer());
    queueSound(0, 90);
    EXPECT_EQ(stage->queuedSounds(), 10);
    EXPECT_EQ(out.of(Packet::Audio, 1).size(), 10u);
    // Sound of another format is passed on but not copied.
    AudioFrame* mono = audioFrame(100, kTenMsBytes / 2);
    mono->channels = 1;
    send(mono, 1);
    EXPECT_EQ(stage->queuedSounds(), 10);

    AudioPreviewSetCmd off(false);
    stage->execCommand(&off);
    EXPECT_EQ(stage->queuedSounds(), 0);
    stage->runStep(); // the worker closes the player
    EXPECT_FALSE(stage->hasPlayer());
    AudioPreviewSetCmd on(true);
    stage->execCommand(&on);
    stage->runStep();
    EXPECT_TRUE(stage->hasPlayer());

    stop();
    EXPECT_FALSE(stage->hasPlayer());
    EXPECT_EQ(stage->queuedSounds(), 0);
}

struct PositionCase {
    double firstPicture;
    double expectedShown; // -1: nothing shown yet
    double expectedWait;
};
class AgainstThePlayer : public WithSound, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(AgainstThePlayer, LatePicturesAreDroppedAndEarlyOnesWait)
{
    const PositionCase& c = GetParam();
    start();
    const std::vector<double> times{c.firstPicture, c.firstPicture + 40, c.firstPicture + 80};
    for (std::size_t i = 0; i < times.size(); ++i)
        send(picture(times[i], static_cast<int>(i)), 0);
    queueSound(900, 1300);
    playPosition = 1000;
    stage->runStep();
    // The player was filled up to the sound lead, oldest first.
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->writes.size(), 20u);
    EXPECT_EQ(player->writes.front(), 900);
    EXPECT_EQ(player->writes.back(), 1090);
    if (c.expectedShown < 0) {
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_EQ(armed.back(), 100);
        EXPECT_EQ(stage->queuedPictures(), 3);
    } else {
        EXPECT_EQ(shownTimes(times), (std::vector<double>{c.expectedShown}));
        EXPECT_EQ(armed.back(), c.expectedWait);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, AgainstThePlayer,
                         ::testing::Values(PositionCase{970, 1010, 40},   // 30 ms behind: dropped
                                           PositionCase{985, 985, 40},    // 15 ms behind: shown
                                           PositionCase{1025, -1, 0}));   // 25 ms ahead: waits

TEST_F(WithSound, BothQueuesAreThinnedToFifteenPastTwenty)
{
    start();
    std::vector<double> times;
    for (int i = 0; i < 25; ++i) {
        times.push_back(1000 + i * 10.0);
        send(picture(times.back(), i), 0);
    }
    queueSound(1000, 1240); // 25 frames
    playPosition = 1000;
    stage->runStep();
    EXPECT_EQ(stage->trimmedCount(), 10);
    // 15 sound frames were left; the player took the 15 it could take towards its lead.
    EXPECT_EQ(player->writes.size(), 15u);
    EXPECT_TRUE(std::is_sorted(player->writes.begin(), player->writes.end()));
}

TEST_F(PreviewFixture, APlayerThatCannotOpenLeavesPicturesOnly)
{
    settings = std::make_unique<PipelineSettings>();
    settings->global().setPreviewAudio(true);
    int made = 0;
    PreviewCommander::Seams seams;
    seams.execute = [this](Command& c) { executed(c); };
    seams.post = [](Command* c) { delete c; };
    seams.settings = [this]() -> settings::QuorvanSettings* { return &settings->root; };
    seams.now = [this] { return clock; };
    seams.armTimer = [this](double ms) { armed.push_back(ms); };
    seams.waitTimer = [] {};
    struct Refusing : AudioPlayBase {
        bool Create(int, int, int) override { return false; }
    };
    seams.makePlayer = [&made]() -> AudioPlayBase* {
        ++made;
        return new Refusing;
    };
    PreviewCommander preview(nullptr, "PreviewCommander", seams);
    preview.connect(&out, 0, 0);
    preview.beforeEnqueue(marker(CommandPacket::Start), 0);
    EXPECT_FALSE(preview.hasPlayer());
    preview.beforeEnqueue(picture(0, 0), 0);
    preview.beforeEnqueue(picture(40, 1), 0);
    preview.runStep();
    preview.runStep();
    EXPECT_EQ(made, 1); // not tried again at every step
    EXPECT_EQ(shown.size(), 2u);
}

// The real worker thread with its own timer, fed from a chain thread while the GUI thread
// changes the text lines and the audio preview, across a stop and a new start.
TEST(PreviewCommanderThread, ChainGuiAndWorkerRunTogether)
{
    std::mutex mutex;
    std::condition_variable changed;
    int shownCount = 0;
    std::string progress;
    PreviewCommander::Seams seams;
    seams.execute = [&](Command& c) {
        if (c.id() == ShowInitializingProgressCmd::kId)
            progress = static_cast<ShowInitializingProgressCmd&>(c).text.toStdString();
        if (c.id() != PreviewCmd::kId)
            return;
        auto& p = static_cast<PreviewCmd&>(c);
        volatile uint8_t sum = 0;
        for (int i = 0; i < p.width * p.height * p.bitsPerPixel / 8; ++i)
            sum = static_cast<uint8_t>(sum + p.pixels[i]);
        std::lock_guard lock(mutex);
        ++shownCount;
        changed.notify_all();
    };
    seams.post = [](Command* c) { delete c; };
    seams.settings = []() -> settings::QuorvanSettings* { return nullptr; };
    seams.makePlayer = []() -> AudioPlayBase* { return new AudioPlayBase; };
    RecordingSink out;
    {
        PreviewCommander preview(nullptr, "PreviewCommander", seams);
        preview.connect(&out, 0, 0);
        preview.connect(&out, 1, 1);
        preview.initialize();
        EXPECT_EQ(progress, "Initialize preview");
        EXPECT_EQ(preview.textLines().size(), 10u);

        std::atomic<bool> chainDone{false};
        std::thread gui([&] {
            int i = 0;
            while (!chainDone) {
                DisplayDebugInfoCmd debug(i % 2 == 0);
                preview.execCommand(&debug);
                DisplayTextCmd text(QString("line %1").arg(i), i % 10, 0xff000000u, 0xffffffffu);
                preview.execCommand(&text);
                AudioPreviewSetCmd audio(i % 3 == 0);
                preview.execCommand(&audio);
                ++i;
                std::this_thread::yield();
            }
        });
        std::thread chain([&] {
            for (int round = 0; round < 2; ++round) {
                preview.beforeEnqueue(marker(CommandPacket::Start), 0);
                for (int i = 0; i < 60; ++i) {
                    preview.beforeEnqueue(videoFrame(i * 1.0, 0, 64, 48), 0);
                    preview.beforeEnqueue(audioFrame(i * 1.0, 64), 1);
                    if (round == 0 && i == 30) {
                        std::unique_lock lock(mutex);
                        changed.wait_for(lock, std::chrono::seconds(20), [&] { return shownCount >= 3; });
                    }
                }
                preview.beforeEnqueue(marker(CommandPacket::Stop), 0);
            }
            chainDone = true;
        });
        chain.join();
        gui.join();
        preview.stopThreads(false);
    }
    EXPECT_GE(shownCount, 3);
    EXPECT_EQ(out.of(Packet::Video).size(), 120u);
    EXPECT_EQ(out.of(Packet::Audio).size(), 120u);
}

} // namespace
