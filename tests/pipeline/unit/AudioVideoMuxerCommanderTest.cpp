#include "pipeline/AudioVideoMuxerCommander.h"

#include "tests/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Muxer {
    explicit Muxer(bool audio = true) : muxer(nullptr, "AudioVideoMuxerCommander")
    {
        muxer.setAudioPresentSource([audio] { return audio; });
        muxer.connect(&out, 0, 0);
        muxer.connect(&out, 1, 1);
        muxer.deliverCommandPacket(marker(CommandPacket::Start, 3), 0);
        muxer.deliverCommandPacket(marker(CommandPacket::Start, 3), 1);
    }
    void video(double t, int tag = 1)
    {
        auto* f = videoFrame(t);
        f->tag = tag;
        muxer.ReceivePacket(f, 0);
    }
    void audio(double t, int tag = 1)
    {
        auto* f = audioFrame(t);
        f->tag = tag;
        muxer.ReceivePacket(f, 1);
    }
    void stop()
    {
        muxer.deliverCommandPacket(marker(CommandPacket::Stop), 0);
        muxer.deliverCommandPacket(marker(CommandPacket::Stop), 1);
    }
    std::string order()
    {
        std::string s;
        for (const Arrival& a : out.all())
            if (a.type != Packet::Command)
                s += (a.pin == 0 ? "V" : "A") + std::to_string(static_cast<int>(a.time)) + " ";
        return s;
    }
    PostedCommands posted;
    RecordingSink out;
    AudioVideoMuxerCommander muxer;
};

TEST(AudioVideoMuxerCommander, InterleavesByTimeWithAudioFirstOnTies)
{
    Muxer m;
    for (double t : {0.0, 40.0, 80.0})
        m.video(t);
    for (double t : {0.0, 23.0, 46.0, 69.0, 92.0})
        m.audio(t);
    EXPECT_EQ(m.order(), "A0 V0 A23 V40 A46 A69 V80 ");
    EXPECT_EQ(m.muxer.audioQueued(), 1);
    m.stop();
    EXPECT_EQ(m.order(), "A0 V0 A23 V40 A46 A69 V80 A92 ");
}

TEST(AudioVideoMuxerCommander, VideoGoesOnAloneOnceAudioLagsTooFar)
{
    Muxer m;
    for (int t = 0; t <= 2000; t += 40)
        m.video(t);
    EXPECT_EQ(m.order(), "");
    m.video(2040);
    m.video(2080);
    EXPECT_EQ(m.order(), "V0 V40 ");
    EXPECT_EQ(m.muxer.videoQueued(), 51);
    // Audio that comes back is interleaved again.
    m.audio(100);
    EXPECT_EQ(m.order(), "V0 V40 V80 A100 ");
}

TEST(AudioVideoMuxerCommander, WithoutAudioPacketsPassStraightThrough)
{
    Muxer m(false);
    m.video(0, 0);
    m.video(40, 7);
    EXPECT_EQ(m.order(), "V0 V40 ");
    EXPECT_TRUE(m.posted.of<NotifyAudioVideoMuxerInternalQueueSizeCmd>().empty());
}

TEST(AudioVideoMuxerCommander, EverySeventhTagReportsTheQueues)
{
    Muxer m;
    for (int tag : {0, 3, 7, 9, 14})
        m.video(tag * 10.0, tag);
    const auto reports = m.posted.of<NotifyAudioVideoMuxerInternalQueueSizeCmd>();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2]->videoQueue, 4);
    EXPECT_EQ(reports[2]->profileIndex, 3);
}

TEST(AudioVideoMuxerCommander, StopFlushesVideoThenAudioAndRefusesLaterPackets)
{
    Muxer m;
    m.video(10);
    m.video(20);
    m.stop();
    EXPECT_EQ(m.order(), "V10 V20 ");
    m.video(30);
    EXPECT_EQ(m.order(), "V10 V20 ");
    EXPECT_EQ(m.out.markers(CommandPacket::Stop).size(), 2u);
}

} // namespace
