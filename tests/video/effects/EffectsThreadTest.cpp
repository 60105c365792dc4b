// The broadcast bar picks modes on its own thread while the chain's thread delivers pictures
// and ticks; the thread sanitizer build watches the handoff.
#include "video/effects/EffectsCommander.h"

#include "tests/video/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Takes the source commands of both threads and does nothing with them.
class IdleRoot : public CommandRootFake {
public:
    IdleRoot() : CommandRootFake("Root", Routing::None) {}
};

class DiscardingSink : public CommandTarget {
public:
    DiscardingSink() : CommandTarget(nullptr, "Sink", false) {}
    void ReceivePacket(Packet* p, int) override
    {
        ++pictures;
        delete p;
    }
    std::atomic<int> pictures{0};
};

TEST(EffectsStageThreads, ModesPickedDuringTheBroadcastMeetPacketsSafely)
{
    PostedCommands posts;
    IdleRoot root;
    DiscardingSink sink;
    EffectsSettings settings;
    EffectsCommander::Seams parts;
    parts.settings = [&settings] { return &settings.root; };
    EffectsCommander stage(&root, "EffectsCommander", std::move(parts));
    stage.connect(&sink, 0, 0);
    stage.deliverCommandPacket(startMarker(), 1);

    std::thread gui([&] {
        using M = BroadcastingMode;
        const M modes[] = {M::Screen, M::Mix2d, M::Camera, M::Mix3d};
        for (int i = 0; i < 400; ++i) {
            BroadcastingModeCmd c(modes[i % 4]);
            stage.execCommand(&c);
        }
        BroadcastingModeCmd last(BroadcastingMode::Camera);
        stage.execCommand(&last);
    });
    for (int tick = 0; tick < 2000; ++tick) {
        stage.ReceivePacket(picture(tick % 2 ? VideoFrame::SourceDesktop : VideoFrame::SourceCaptureDevice, 0, tick * 10.0), 1);
        stage.ReceivePacket(syncPacket(tick, tick * 10.0 + 5.0), 1);
    }
    gui.join();
    EXPECT_EQ(stage.requestedMode(), BroadcastingMode::Camera);
    // The last pick is taken up by the next tick.
    stage.ReceivePacket(syncPacket(2000, 20005.0), 1);
    EXPECT_EQ(stage.mode(), BroadcastingMode::Camera);
    stage.deliverCommandPacket(stopMarker(), 1);
}

} // namespace
