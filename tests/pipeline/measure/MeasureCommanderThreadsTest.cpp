#include "tests/pipeline/measure/MeasureMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
using namespace measure_test;

// Encoder threads hand over pictures and sound while the wrappers and the writer report from
// theirs: every packet passes, every picture is counted once.
TEST(MeasureCommanderThreads, PacketsAndReportsFromSeveralThreadsAllPass)
{
    Monitor m;
    m.loadPercent = 90.0;
    m.start();
    constexpr int kPackets = 3000;
    std::atomic<bool> done{false};
    std::thread video([&] {
        for (int i = 0; i < kPackets; ++i)
            m.video(i * 10.0, i);
    });
    std::thread sound([&] {
        for (int i = 0; i < kPackets; ++i)
            m.audio(i * 10.0 + 5.0);
    });
    std::thread reports([&] {
        for (int i = 0; !done; ++i) {
            m.exec(NotifyConnectionLostCmd(settings::qualityLevelNumber(i % 11)));
            m.exec(NotifyVideoEncoderQueueSizeCmd(i % 40));
            m.exec(NotifyAudioVideoMuxerQueueSizeCmd(i % 500, i % 300, settings::LevelMobile));
            m.exec(NotifyMuxerInternetDropCmd(0, 0, i * 1.0, 0.0));
            m.exec(DisplayDebugInfoCmd(i % 2 == 0));
            m.exec(NotifyConnectionLostReconnectSuccessfullCmd(settings::qualityLevelNumber(i % 11)));
            GetTotalFramesCmd query;
            m.measure->execCommand(&query);
        }
    });
    video.join();
    sound.join();
    done = true;
    reports.join();
    EXPECT_EQ(m.out.of(Packet::Video, 0).size(), static_cast<std::size_t>(kPackets));
    EXPECT_EQ(m.out.of(Packet::Audio, 1).size(), static_cast<std::size_t>(kPackets));
    EXPECT_EQ(m.totalFrames(), kPackets);
}

} // namespace
