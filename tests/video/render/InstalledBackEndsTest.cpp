// The effect stage with the real back ends installed: the renderer choice and its fall-backs,
// and the composed 2D mix.
#include "video/effects/EffectsCommander.h"
#include "video/render/RenderGl.h"
#include "video/render/RenderInstall.h"

#include "os/Clock.h"
#include "tests/video/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A w x h RGB32 picture of one colour, rows top-down.
VideoFrame* solid(int sourceKind, double time, int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    auto* f = new VideoFrame(w * h * 4, 0);
    f->timeStamp = time;
    f->sourceKind = sourceKind;
    f->sourceId = 0;
    f->width = w;
    f->height = h;
    f->stride = w * 4;
    f->pixelFormat = PixelRGB32;
    for (int i = 0; i < w * h; ++i) {
        f->data[i * 4] = b;
        f->data[i * 4 + 1] = g;
        f->data[i * 4 + 2] = r;
        f->data[i * 4 + 3] = 255;
    }
    return f;
}

class InstalledBackEnds : public ::testing::Test {
protected:
    InstalledBackEnds()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        clock.reset(0.0);
        render_install::installBackEnds();
    }
    ~InstalledBackEnds() override { render_install::removeBackEnds(); }

    void make(int preferred, bool dx10Crash = false, bool glCrash = false)
    {
        settings = std::make_unique<EffectsSettings>(64, 64);
        settings->global().setEffectRenderMothod(preferred);
        settings->global().setDirectx10RenderCrashFail(dx10Crash);
        settings->global().setOpenglCrashFail(glCrash);
        EffectsCommander::Seams parts;
        parts.settings = [this] { return &settings->root; };
        stage = std::make_unique<EffectsCommander>(&root, "EffectsCommander", std::move(parts));
        stage->setClock(&clock);
        stage->connect(&sink, 0, 0);
    }
    // Starts a 2D mix and composes one picture of a blue capture and a red camera.
    const VideoFrame* composeMix()
    {
        startAMix(*stage);
        stage->ReceivePacket(solid(VideoFrame::SourceDesktop, 5.0, 32, 32, 255, 0, 0), 1);
        stage->ReceivePacket(solid(VideoFrame::SourceCaptureDevice, 5.0, 16, 8, 0, 0, 255), 1);
        // A second pair for the next tick: a back end that reads back one picture late hands
        // out the first composition there.
        stage->ReceivePacket(solid(VideoFrame::SourceDesktop, 20.0, 32, 32, 255, 0, 0), 1);
        stage->ReceivePacket(solid(VideoFrame::SourceCaptureDevice, 20.0, 16, 8, 0, 0, 255), 1);
        stage->ReceivePacket(syncPacket(1, 33.0), 1);
        for (const auto& p : sink.packets)
            if (p->type == Packet::Video && static_cast<VideoFrame*>(p.get())->sourceKind == 0)
                return static_cast<VideoFrame*>(p.get());
        return nullptr;
    }
    // The pixel at (x, y) from the top of the picture.
    static const uint8_t* at(const VideoFrame& f, int x, int y)
    {
        const int row = f.bottomUp ? f.height - 1 - y : y;
        return f.data + row * f.stride + x * 4;
    }

    Clock clock;
    PostedCommands posts;
    SourceCommandRoot root;
    CollectingSink sink;
    std::unique_ptr<EffectsSettings> settings;
    std::unique_ptr<EffectsCommander> stage;
};

struct ChoiceCase {
    const char* name;
    int preferred;
    bool dx10Crash, glCrash;
    int chosen; // 3: OpenGL where this machine can make a context, else the software renderer
    bool bottomUp;
};

bool openGlAvailable()
{
    RenderGlWin probe;
    probe.setQuiet(true);
    return probe.Initialize(8, 8);
}
class InstalledChoice : public InstalledBackEnds, public ::testing::WithParamInterface<ChoiceCase> {};

// Direct3D 10 (over the simulated one) is tried first, then OpenGL, then the software renderer,
// unless another is preferred or a back end crashed before; the choice is written back.
TEST_P(InstalledChoice, FallsBackInOrderAndComposesTheMix)
{
    const ChoiceCase& c = GetParam();
    const int chosen = c.chosen == RenderBase::KindOpenGl && !openGlAvailable() ? RenderBase::KindSoftware : c.chosen;
    make(c.preferred, c.dx10Crash, c.glCrash);
    const VideoFrame* out = composeMix();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(settings->global().getEffectRenderMothod(), chosen);
    EXPECT_EQ(out->bottomUp != 0, c.bottomUp);
    // The camera in the bottom left corner, the capture everywhere else.
    const uint8_t* camera = at(*out, 8, 56);
    EXPECT_EQ(camera[0], 0);
    EXPECT_EQ(camera[2], 255);
    for (auto [x, y] : {std::pair{40, 20}, std::pair{20, 56}, std::pair{8, 40}}) {
        const uint8_t* capture = at(*out, x, y);
        EXPECT_EQ(capture[0], 255) << x << "," << y;
        EXPECT_EQ(capture[2], 0) << x << "," << y;
    }
    // A crash flag stays as the last run left it; the guarded steps clear what they set.
    EXPECT_EQ(static_cast<bool>(settings->saved()->getOpenglCrashFail()), c.glCrash);
    EXPECT_EQ(static_cast<bool>(settings->saved()->getDirectx10RenderCrashFail()), c.dx10Crash);
}

INSTANTIATE_TEST_SUITE_P(Choices, InstalledChoice,
                         ::testing::Values(ChoiceCase{"Dx10Preferred", 4, false, false, 4, true},
                                           ChoiceCase{"Dx10Crashed", 4, true, false, 3, true},
                                           ChoiceCase{"BothCrashed", 4, true, true, 2, true},
                                           ChoiceCase{"SimplePreferred", 1, false, false, 1, false},
                                           ChoiceCase{"SoftwarePreferred", 2, false, true, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
