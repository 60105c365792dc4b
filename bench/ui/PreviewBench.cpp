// The preview's frame hand-over (copy and scale into its buffer, all under its lock) against
// libyuv's ARGBScale on the same input and output sizes; the time per frame is also the time the
// preview's lock is held. Prints our time, libyuv's and the ratio.
#include "dialogs/preview/PreviewWindow.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct Case {
    const char* name;
    int fromW, fromH, toW, toH;
    bool embedded;
};

const Case kCases[] = {
    {"720p to 112x84 (bar preview)", 1280, 720, 112, 84, true},
    {"1080p to 960x540 (big preview)", 1920, 1080, 960, 540, false},
};

std::vector<std::uint32_t> card(int w, int h)
{
    std::vector<std::uint32_t> p(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[std::size_t(y) * w + x] = 0xFF000000u | (std::uint32_t(x * 255 / w) << 16) | (std::uint32_t(y * 255 / h) << 8);
    return p;
}

double nsPerCall(const std::function<void()>& call)
{
    for (int i = 0; i < 20; ++i)
        call();
    const int n = 300;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        call();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QWidget parent;
    std::vector<std::function<void()>> ours, theirs;
    std::vector<std::unique_ptr<PreviewWindow>> previews;
    std::vector<std::vector<std::uint32_t>> inputs, outputs;
    for (const Case& c : kCases) {
        previews.push_back(std::make_unique<PreviewWindow>(c.embedded ? &parent : nullptr));
        PreviewWindow* preview = previews.back().get();
        preview->resize(c.toW, c.toH);
        preview->show();
        QCoreApplication::processEvents();
        inputs.push_back(card(c.fromW, c.fromH));
        outputs.emplace_back(std::size_t(c.toW) * c.toH);
        const auto* src = reinterpret_cast<const uchar*>(inputs.back().data());
        auto* dst = reinterpret_cast<uint8_t*>(outputs.back().data());
        ours.push_back([=] { preview->setFrame(src, c.fromW, c.fromH, 32, false, c.embedded, c.embedded ? 0 : 3); });
        theirs.push_back([=] {
            libyuv::ARGBScale(src, c.fromW * 4, c.fromW, c.fromH, dst, c.toW * 4, c.toW, c.toH,
                              c.embedded ? libyuv::kFilterNone : libyuv::kFilterBilinear);
        });
        benchmark::RegisterBenchmark((std::string("setFrame ") + c.name).c_str(), [f = ours.back()](benchmark::State& s) {
            for (auto _ : s)
                f();
        });
        benchmark::RegisterBenchmark((std::string("libyuv ARGBScale ") + c.name).c_str(), [f = theirs.back()](benchmark::State& s) {
            for (auto _ : s)
                f();
        });
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-34s %12s %12s %7s\n", "case (lock held per frame)", "ours ns", "libyuv ns", "ratio");
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const double a = nsPerCall(ours[i]), b = nsPerCall(theirs[i]);
        std::printf("%-34s %12.0f %12.0f %7.2f\n", kCases[i].name, a, b, a / b);
    }
    // Pending repaints of the previews go before the application.
    QCoreApplication::processEvents();
    previews.clear();
    benchmark::Shutdown();
    return 0;
}
