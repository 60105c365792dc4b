// The hot pixel kernels against libyuv and libswscale doing the same work on the same input, one
// thread, with memcpy of the destination's bytes as the physical floor. After the runs a table
// prints our time, theirs and the ratio per kernel and frame size, and what the anchor does.
#include "video/kernels/ColorConvert.h"
#include "video/kernels/FrameUtils.h"
#include "video/kernels/ImageColorCorrection.h"
#include "video/kernels/Scale.h"
#include "video/kernels/ScalePlanar.h"

#include "tests/video/kernels/TestCard.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kernels::test::makeI420Card;
using kernels::test::makePacked422Card;
using kernels::test::makeRgbCard;
using kernels::test::makeV210Card;

struct Size {
    int w, h;
    std::string name() const { return std::to_string(w) + "x" + std::to_string(h); }
};

constexpr Size kSizes[] = {{1920, 1080}, {1280, 720}};

// One swscale context, freed with the benchmark.
struct Sws {
    SwsContext* ctx;
    Sws(int sw, int sh, AVPixelFormat from, int dw, int dh, AVPixelFormat to, int flags)
        : ctx(sws_getContext(sw, sh, from, dw, dh, to, flags, nullptr, nullptr, nullptr))
    {
        const int* c = sws_getCoefficients(SWS_CS_ITU601);
        const bool toRgb = to == AV_PIX_FMT_BGRA && from != AV_PIX_FMT_BGRA;
        const bool fromRgb = from == AV_PIX_FMT_BGRA && to != AV_PIX_FMT_BGRA;
        if (ctx && (toRgb || fromRgb)) sws_setColorspaceDetails(ctx, c, toRgb ? 0 : 1, c, toRgb ? 1 : 0, 0, 1 << 16, 1 << 16);
    }
    ~Sws() { sws_freeContext(ctx); }
    Sws(const Sws&) = delete;
    Sws& operator=(const Sws&) = delete;
};

using Work = std::function<void()>;

void run(benchmark::State& state, const Work& work, size_t bytes)
{
    for (auto _ : state) {
        work();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Buffers live for the whole program; each case registers its contenders under one label.
std::vector<std::shared_ptr<std::vector<uint8_t>>> g_buffers;

uint8_t* buffer(size_t n, uint8_t fill = 0)
{
    g_buffers.push_back(std::make_shared<std::vector<uint8_t>>(n + 64, fill));
    return g_buffers.back()->data();
}

uint8_t* copyOf(const std::vector<uint8_t>& v)
{
    uint8_t* p = buffer(v.size());
    std::memcpy(p, v.data(), v.size());
    return p;
}

void add(const std::string& kernel, const std::string& contender, size_t bytes, Work work)
{
    benchmark::RegisterBenchmark((kernel + "/" + contender).c_str(), [work, bytes](benchmark::State& s) { run(s, work, bytes); })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.3);
}

// One line per kernel, printed under its ratios: what the anchor does, so a ratio is read as the
// same work or not.
std::map<std::string, std::string> g_anchors;

void anchor(const std::string& kernel, const std::string& what) { g_anchors[kernel] = what; }

void addMemcpy(const std::string& kernel, size_t bytes)
{
    const uint8_t* a = buffer(bytes, 1);
    uint8_t* b = buffer(bytes);
    add(kernel, "memcpy", bytes, [a, b, bytes] { std::memcpy(b, a, bytes); });
}

void registerConversions(const Size& s)
{
    const int w = s.w, h = s.h;
    const size_t area = static_cast<size_t>(w) * h, rgbBytes = area * 4;
    for (bool uyvy : {true, false}) {
        const std::string layout = uyvy ? "UYVY" : "YUY2";
        const std::string k = layout + "->RGB32/" + s.name();
        const uint8_t* src = copyOf(makePacked422Card(w, h, uyvy));
        uint8_t* dst = buffer(rgbBytes);
        anchor(k, "libyuv " + layout + "ToARGB (BT.601 limited range, 6-bit coefficients); swscale point, same matrix");
        auto ours = uyvy ? kernels::convertUyvyToRgb32 : kernels::convertYuy2ToRgb32;
        add(k, "ours", rgbBytes, [=] { ours(src, w, h, w * 2, dst, 32, w * 4); });
        auto theirs = uyvy ? libyuv::UYVYToARGB : libyuv::YUY2ToARGB;
        add(k, "libyuv", rgbBytes, [=] { theirs(src, w * 2, dst, w * 4, w, h); });
        auto sws = std::make_shared<Sws>(w, h, uyvy ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUYV422, w, h, AV_PIX_FMT_BGRA,
                                         SWS_POINT);
        add(k, "swscale", rgbBytes, [=] {
            const uint8_t* sp[1] = {src};
            const int ss[1] = {w * 2};
            uint8_t* dp[1] = {dst};
            const int ds[1] = {w * 4};
            sws_scale(sws->ctx, sp, ss, 0, h, dp, ds);
        });
        addMemcpy(k, rgbBytes);
    }
    {
        const std::string k = "I420->RGB32/" + s.name();
        const uint8_t* src = copyOf(makeI420Card(w, h));
        const uint8_t* u = src + area;
        const uint8_t* v = u + area / 4;
        uint8_t* dst = buffer(rgbBytes);
        anchor(k, "libyuv I420ToARGB (BT.601 limited range, 6-bit coefficients); swscale point, same matrix");
        add(k, "ours", rgbBytes, [=] { kernels::convertI420ToRgb32(src, u, v, w, w / 2, w / 2, dst, w, h, w * 4, 32); });
        add(k, "libyuv", rgbBytes, [=] { libyuv::I420ToARGB(src, w, u, w / 2, v, w / 2, dst, w * 4, w, h); });
        auto sws = std::make_shared<Sws>(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_POINT);
        add(k, "swscale", rgbBytes, [=] {
            const uint8_t* sp[3] = {src, u, v};
            const int ss[3] = {w, w / 2, w / 2};
            uint8_t* dp[1] = {dst};
            const int ds[1] = {w * 4};
            sws_scale(sws->ctx, sp, ss, 0, h, dp, ds);
        });
        addMemcpy(k, rgbBytes);
    }
    {
        // No libyuv or swscale kernel reads V210; only the floor is measured.
        const std::string k = "V210->RGB32/" + s.name();
        int pitch = 0;
        const uint8_t* src = copyOf(makeV210Card(w, h, pitch));
        uint8_t* dst = buffer(rgbBytes);
        anchor(k, "no anchor reads V210: memcpy of the RGB32 bytes only");
        add(k, "ours", rgbBytes, [=] { kernels::convertV210ToRgb32(src, w, h, pitch, dst, 32, w * 4); });
        addMemcpy(k, rgbBytes);
    }
    {
        const std::string k = "RGB32->I420/" + s.name();
        const uint8_t* src = copyOf(makeRgbCard(w, h, 4));
        uint8_t* dst = buffer(area * 3 / 2);
        anchor(k, "libyuv ARGBToI420 (BT.601 limited range, 2x2 chroma means); swscale point, same matrix");
        add(k, "ours", rgbBytes, [=] { kernels::convertRgbToI420Flip(src, dst, w, h, 32, false); });
        add(k, "libyuv", rgbBytes, [=] {
            libyuv::ARGBToI420(src, w * 4, dst, w, dst + area, w / 2, dst + area * 5 / 4, w / 2, w, h);
        });
        auto sws = std::make_shared<Sws>(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_POINT);
        add(k, "swscale", rgbBytes, [=] {
            const uint8_t* sp[1] = {src};
            const int ss[1] = {w * 4};
            uint8_t* dp[3] = {dst, dst + area, dst + area * 5 / 4};
            const int ds[3] = {w, w / 2, w / 2};
            sws_scale(sws->ctx, sp, ss, 0, h, dp, ds);
        });
        addMemcpy(k, area * 3 / 2);
    }
    {
        // The same conversion from 3-byte pixels (the MJPEG decoder's bottom-up BGR24): libyuv's
        // RGB24ToI420 takes the same byte order (B, G, R in memory).
        const std::string k = "RGB24->I420/" + s.name();
        const uint8_t* src = copyOf(makeRgbCard(w, h, 3));
        uint8_t* dst = buffer(area * 3 / 2);
        const size_t bytes = area * 3;
        anchor(k, "libyuv RGB24ToI420 (B, G, R bytes, BT.601 limited range, 2x2 chroma means)");
        add(k, "ours", bytes, [=] { kernels::convertRgbToI420Flip(src, dst, w, h, 24, false); });
        add(k, "libyuv", bytes, [=] {
            libyuv::RGB24ToI420(src, w * 3, dst, w, dst + area, w / 2, dst + area * 5 / 4, w / 2, w, h);
        });
        addMemcpy(k, area * 3 / 2);
    }
    for (bool yuy2 : {true, false}) {
        // The capture's packed 4:2:2 straight to the encoder's planes: no colour arithmetic.
        const std::string k = std::string(yuy2 ? "YUY2" : "UYVY") + "->I420/" + s.name();
        const uint8_t* src = copyOf(makePacked422Card(w, h, !yuy2));
        uint8_t* dst = buffer(area * 3 / 2);
        uint8_t* u = dst + area;
        uint8_t* v = u + area / 4;
        const size_t bytes = area * 2;
        anchor(k, std::string("libyuv ") + (yuy2 ? "YUY2ToI420" : "UYVYToI420") +
                      ": luma copied, chroma of each row pair averaged (pavgb), the same bytes");
        auto ours = yuy2 ? kernels::convertYuy2ToI420 : kernels::convertUyvyToI420;
        add(k, "ours", bytes, [=] { ours(src, w * 2, dst, w, u, w / 2, v, w / 2, w, h); });
        auto theirs = yuy2 ? libyuv::YUY2ToI420 : libyuv::UYVYToI420;
        add(k, "libyuv", bytes, [=] { theirs(src, w * 2, dst, w, u, w / 2, v, w / 2, w, h); });
        addMemcpy(k, area * 3 / 2);
    }
    {
        const std::string k = "ColorMatrix/" + s.name();
        uint8_t* pic = copyOf(makeRgbCard(w, h, 4));
        static const double matrix[9] = {1.1, 0.05, -0.1, 0.02, 0.95, 0.03, -0.05, 0.1, 1.2};
        auto cc = std::make_shared<kernels::ImageColorCorrectionBgra32_SSE2>();
        cc->setMatrix(matrix);
        anchor(k, "libyuv ARGBColorMatrix: the same 3x3 matrix in 6-bit signed rows, in place");
        add(k, "ours", rgbBytes, [=] { cc->process(pic, w, h, w * 4); });
        // The same matrix as libyuv's 6-bit signed rows (B, G, R, A outputs).
        static int8_t ym[16];
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) ym[4 * j + i] = static_cast<int8_t>(matrix[3 * j + i] * 64);
        ym[15] = 64;
        add(k, "libyuv", rgbBytes, [=] { libyuv::ARGBColorMatrix(pic, w * 4, pic, w * 4, ym, w, h); });
        addMemcpy(k, rgbBytes);
    }
    {
        // libyuv has no deinterlacer: two InterpolatePlane passes do the same averaging.
        const std::string k = "Deinterlace/" + s.name();
        const uint8_t* src = copyOf(makeRgbCard(w, h, 4));
        uint8_t* dst = buffer(rgbBytes);
        uint8_t* tmp = buffer(rgbBytes);
        anchor(k, "libyuv InterpolatePlane twice: the same line averaging in two passes");
        add(k, "ours", rgbBytes, [=] { kernels::deinterlaceBlend(src, w, h, 32, w * 4, dst); });
        add(k, "libyuv", rgbBytes, [=] {
            const int rowBytes = w * 4;
            libyuv::InterpolatePlane(src, rowBytes, src + 2 * rowBytes, rowBytes, tmp, rowBytes, rowBytes, h - 2, 128);
            libyuv::InterpolatePlane(tmp, rowBytes, src + rowBytes, rowBytes, dst + rowBytes, rowBytes, rowBytes, h - 2, 128);
        });
        addMemcpy(k, rgbBytes);
    }
}

// scaleRect keeps its own filters: bilinear when growing both ways, three-tap below 2x, four-tap at
// half size or less. libyuv's ARGBScale runs bilinear when growing (the same filter) and, in box
// mode, bilinear below 2x and a 2x2 box at half size (narrower filters than ours).
void registerScale(const std::string& name, Size from, Size to)
{
    const std::string k = "Scale" + name + "/" + from.name() + "->" + to.name();
    const uint8_t* src = copyOf(makeRgbCard(from.w, from.h, 4));
    const size_t bytes = static_cast<size_t>(to.w) * to.h * 4;
    uint8_t* dst = buffer(bytes);
    const kernels::ScaleFilter ours = kernels::chooseScaleFilter(from.w, from.h, to.w, to.h, 3);
    const bool growing = ours == kernels::ScaleFilter::Bilinear;
    const libyuv::FilterMode mode = growing ? libyuv::kFilterBilinear : libyuv::kFilterBox;
    anchor(k, growing ? "libyuv ARGBScale bilinear, the same filter as ours"
                      : std::string("libyuv ARGBScale box mode (") + (to.w * 2 == from.w ? "2x2 box" : "bilinear") +
                            "), a narrower filter than our " +
                            (ours == kernels::ScaleFilter::ThreeTap ? "three-tap" : "four-tap"));
    add(k, "ours", bytes, [=] {
        kernels::scaleRect(src, from.w, from.h, from.w * 4, 0, 0, from.w, from.h, dst, to.w, to.h, to.w * 4, 32, 3);
    });
    add(k, "libyuv", bytes, [=] { libyuv::ARGBScale(src, from.w * 4, from.w, from.h, dst, to.w * 4, to.w, to.h, mode); });
    auto sws = std::make_shared<Sws>(from.w, from.h, AV_PIX_FMT_BGRA, to.w, to.h, AV_PIX_FMT_BGRA,
                                     to.w * 2 <= from.w ? SWS_AREA : SWS_BILINEAR);
    add(k, "swscale", bytes, [=] {
        const uint8_t* sp[1] = {src};
        const int ss[1] = {from.w * 4};
        uint8_t* dp[1] = {dst};
        const int ds[1] = {to.w * 4};
        sws_scale(sws->ctx, sp, ss, 0, from.h, dp, ds);
    });
    addMemcpy(k, bytes);
}

// The per-profile copies of an I420 picture: scaleRect on its planes with the filters it names
// (three-tap below 2x, four-tap at half size or less). libyuv's I420Scale in box mode takes
// bilinear, the 2x2 box or the area mean there: narrower filters than ours.
void registerPlanarRect(Size from, Size to)
{
    const std::string k = "ScaleRectI420/" + from.name() + "->" + to.name();
    const uint8_t* src = copyOf(makeI420Card(from.w, from.h));
    const size_t sa = static_cast<size_t>(from.w) * from.h, da = static_cast<size_t>(to.w) * to.h;
    uint8_t* dst = buffer(da * 3 / 2);
    const kernels::ScaleFilter ours = kernels::chooseScaleFilter(from.w, from.h, to.w, to.h, 3);
    const char* theirs = "bilinear";
    switch (kernels::choosePlaneFilter(from.w, from.h, to.w, to.h)) {
    case kernels::PlaneFilter::Box2x2: theirs = "2x2 box"; break;
    case kernels::PlaneFilter::Box: theirs = "area mean"; break;
    default: break;
    }
    anchor(k, std::string("libyuv I420Scale kFilterBox (here its ") + theirs + "), a narrower filter than our " +
                  (ours == kernels::ScaleFilter::ThreeTap ? "three-tap" : "four-tap"));
    add(k, "ours", da * 3 / 2, [=] {
        kernels::scaleRect(src, from.w, from.h, from.w, 0, 0, from.w, from.h, dst, to.w, to.h, to.w, 12, 3);
    });
    add(k, "libyuv", da * 3 / 2, [=] {
        libyuv::I420Scale(src, from.w, src + sa, from.w / 2, src + sa * 5 / 4, from.w / 2, from.w, from.h, dst, to.w,
                          dst + da, to.w / 2, dst + da * 5 / 4, to.w / 2, to.w, to.h, libyuv::kFilterBox);
    });
    addMemcpy(k, da * 3 / 2);
}

// Planar 4:2:0 scaling: libyuv's I420Scale with its box mode takes bilinear unless both directions
// shrink below half, and the 2x2 box at exactly half size, the rule scaleI420 follows.
void registerPlanarScale(Size from, Size to)
{
    const std::string k = "ScaleI420/" + from.name() + "->" + to.name();
    const uint8_t* src = copyOf(makeI420Card(from.w, from.h));
    const size_t sa = static_cast<size_t>(from.w) * from.h, da = static_cast<size_t>(to.w) * to.h;
    const uint8_t* su = src + sa;
    const uint8_t* sv = su + sa / 4;
    uint8_t* dst = buffer(da * 3 / 2);
    uint8_t* du = dst + da;
    uint8_t* dv = du + da / 4;
    const char* filter = "bilinear";
    switch (kernels::choosePlaneFilter(from.w, from.h, to.w, to.h)) {
    case kernels::PlaneFilter::Box2x2: filter = "2x2 box"; break;
    case kernels::PlaneFilter::Box: filter = "area box"; break;
    default: break;
    }
    anchor(k, std::string("libyuv I420Scale kFilterBox, which here is its ") + filter + ", the filter ours takes");
    add(k, "ours", da * 3 / 2, [=] {
        kernels::scaleI420(src, from.w, su, from.w / 2, sv, from.w / 2, from.w, from.h, dst, to.w, du, to.w / 2, dv,
                           to.w / 2, to.w, to.h);
    });
    add(k, "libyuv", da * 3 / 2, [=] {
        libyuv::I420Scale(src, from.w, su, from.w / 2, sv, from.w / 2, from.w, from.h, dst, to.w, du, to.w / 2, dv,
                          to.w / 2, to.w, to.h, libyuv::kFilterBox);
    });
    addMemcpy(k, da * 3 / 2);
}

// Keeps each contender's shortest CPU time per iteration over the repetitions (for example
// --benchmark_repetitions=5) for the ratio table: on a shared machine the shortest run is the one
// least disturbed, and CPU time leaves out the time the thread waited for a core.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.run_name.function_name;
            const size_t slash = name.rfind('/');
            double& kept = m_times[name.substr(0, slash)][name.substr(slash + 1)];
            const double t = r.GetAdjustedCPUTime();
            if (kept == 0.0 || t < kept) kept = t;
        }
    }
    void printRatios() const
    {
        std::printf("\n%-40s %10s %10s %10s %10s %9s %9s\n", "kernel (CPU us per frame)", "ours", "libyuv", "swscale",
                    "memcpy", "ours/yuv", "ours/sws");
        for (const auto& [kernel, t] : m_times) {
            auto at = [&](const char* c) { auto it = t.find(c); return it == t.end() ? 0.0 : it->second; };
            const double ours = at("ours"), yuv = at("libyuv"), sws = at("swscale"), mem = at("memcpy");
            std::printf("%-40s %10.1f %10.1f %10.1f %10.1f", kernel.c_str(), ours, yuv, sws, mem);
            if (yuv > 0) std::printf(" %9.2f", ours / yuv); else std::printf(" %9s", "-");
            if (sws > 0) std::printf(" %9.2f", ours / sws); else std::printf(" %9s", "-");
            std::printf("\n");
            const auto a = g_anchors.find(kernel);
            if (a != g_anchors.end()) std::printf("    anchor: %s\n", a->second.c_str());
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_times;
};

}  // namespace

int main(int argc, char** argv)
{
    for (const Size& s : kSizes) registerConversions(s);
    registerScale("1080To720", {1920, 1080}, {1280, 720});
    registerScale("720To360", {1280, 720}, {640, 360});
    registerScale("360To720", {640, 360}, {1280, 720});
    registerPlanarRect({1920, 1080}, {1280, 720});
    registerPlanarRect({1280, 720}, {640, 360});
    registerPlanarRect({1920, 1080}, {640, 360});
    registerPlanarScale({1920, 1080}, {1280, 720});
    registerPlanarScale({1920, 1080}, {960, 540});
    registerPlanarScale({1280, 720}, {640, 360});
    registerPlanarScale({1920, 1080}, {640, 360});
    registerPlanarScale({1280, 720}, {854, 480});
    // The per-profile copies of the four-profile level's 1080p pictures.
    registerPlanarScale({1920, 1080}, {848, 480});
    registerPlanarScale({1920, 1080}, {320, 180});
    registerPlanarScale({640, 360}, {1280, 720});
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
