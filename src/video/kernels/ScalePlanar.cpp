#include "video/kernels/ScalePlanar.h"

#include "video/kernels/CpuFeatures.h"
#include "video/kernels/ScalePlanarKernels.h"
#include "video/kernels/Scale.h"

#include <algorithm>
#include <cstring>

namespace kernels {
namespace {

// Source samples a row step holds at once; wider planes are done in strips of output columns.
constexpr int kRowSamples = 8192;
constexpr int kRowPadding = 64;

// Which row kernels run: the widest the processor and the kernel level allow.
struct Forms {
    bool sse2, avx2;
    static Forms now() { return {simdEnabled(), avx2Enabled()}; }
};

void copyPlane(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width, int height)
{
    for (int i = 0; i < height; ++i)
        std::memcpy(dst + static_cast<long>(i) * dstPitch, src + static_cast<long>(i) * srcPitch, static_cast<size_t>(width));
}

// ---- 2x2 box at exactly half size ----------------------------------------------------------

void box2x2(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int dw, int dh, Forms forms)
{
    for (int i = 0; i < dh; ++i) {
        const uint8_t* r0 = src + static_cast<long>(2 * i) * srcPitch;
        const uint8_t* r1 = r0 + srcPitch;
        uint8_t* d = dst + static_cast<long>(i) * dstPitch;
        int j = forms.avx2 ? planar::box2x2RowAvx2(r0, r1, d, dw) : 0;
        if (forms.sse2) j += planar::box2x2RowSse2(r0 + 2 * j, r1 + 2 * j, d + j, dw - j);
        for (; j < dw; ++j) d[j] = static_cast<uint8_t>((r0[2 * j] + r0[2 * j + 1] + r1[2 * j] + r1[2 * j + 1] + 2) >> 2);
    }
}

// ---- Bilinear ------------------------------------------------------------------------------

// 16.16 positions of one direction: output k samples at start + k step. Shrinking centres the
// samples (half a step in, less half a source sample); growing puts the first and last outputs on
// the first and last source samples.
struct Steps {
    int64_t start;
    int step;
};

Steps bilinearSteps(int n, int m)
{
    if (m <= n) {
        const int step = static_cast<int>((static_cast<int64_t>(n) << 16) / m);
        return {step / 2 - 32768, step};
    }
    if (n > 1 && m > 1) return {0, static_cast<int>(((static_cast<int64_t>(n) << 16) - 0x10001) / (m - 1))};
    return {0, 0};
}

inline uint8_t blend(int a, int b, int f) { return static_cast<uint8_t>((a * (256 - f) + b * f + 128) >> 8); }

void blendRows(const uint8_t* r0, const uint8_t* r1, int f, uint8_t* d, int n, Forms forms)
{
    if (f == 0) {
        std::memcpy(d, r0, static_cast<size_t>(n));
        return;
    }
    int x = forms.avx2 ? planar::blendRowsAvx2(r0, r1, f, d, n) : 0;
    if (forms.sse2) x += planar::blendRowsSse2(r0 + x, r1 + x, f, d + x, n - x);
    for (; x < n; ++x) d[x] = blend(r0[x], r1[x], f);
}

void blendColumns(const uint8_t* row, int64_t start, int step, uint8_t* d, int n, const planar::ColumnGroups* groups,
                  Forms forms)
{
    int j = groups ? planar::blendColumnGroupsAvx2(row, *groups, d) : 0;
    if (forms.avx2) j += planar::blendColumnsAvx2(row, start + static_cast<int64_t>(j) * step, step, d + j, n - j);
    if (forms.sse2) j += planar::blendColumnsSse2(row, start + static_cast<int64_t>(j) * step, step, d + j, n - j);
    for (int64_t pos = start + static_cast<int64_t>(j) * step; j < n; ++j, pos += step)
        d[j] = blend(row[pos >> 16], row[(pos >> 16) + 1], static_cast<int>((pos >> 8) & 255));
}

}  // namespace

namespace planar {

int columnGroups(int64_t start, int step, int n, ColumnGroups& g)
{
    g.groups = 0;
    if (step >= 2 * 65536) return 0;
    for (int k = 0; k < ColumnGroups::kMaxGroups && 8 * (k + 1) <= n; ++k) {
        const int64_t first = start + static_cast<int64_t>(8 * k) * step;
        g.base[k] = static_cast<int32_t>(first >> 16);
        for (int i = 0; i < 8; ++i) {
            const int64_t pos = first + static_cast<int64_t>(i) * step;
            g.take[k][2 * i] = static_cast<uint8_t>((pos >> 16) - g.base[k]);
            g.take[k][2 * i + 1] = 0x80;
            g.weight[k][i] = static_cast<int16_t>((pos >> 8) & 255);
        }
        g.groups = k + 1;
    }
    return 8 * g.groups;
}

}  // namespace planar

namespace {

void bilinear(const uint8_t* src, int srcPitch, int sw, int sh, uint8_t* dst, int dstPitch, int dw, int dh, Forms forms)
{
    alignas(32) uint8_t row[kRowSamples + kRowPadding];
    planar::ColumnGroups groups;
    const Steps sx = bilinearSteps(sw, dw), sy = bilinearSteps(sh, dh);
    // Growing rows, each source row's columns are blended once and kept for the output rows it
    // serves; otherwise each output row's rows are blended first.
    const bool growing = dh > sh;
    alignas(32) uint8_t across[2][kRowSamples];
    for (int j0 = 0; j0 < dw;) {
        // A strip of output columns whose source columns, with the right tap, fit the row.
        const int64_t first = sx.start + static_cast<int64_t>(j0) * sx.step;
        const int c0 = static_cast<int>(first >> 16);
        const int64_t relStart = first - (static_cast<int64_t>(c0) << 16);
        int count = dw - j0;
        if (sx.step > 0) {
            const int64_t limit = static_cast<int64_t>(c0 + kRowSamples - 1) << 16;
            count = static_cast<int>(std::min<int64_t>(count, (limit - first - 1) / sx.step + 1));
        }
        // The AVX2 blend of whole groups for the strip's first outputs, its table made once.
        if (forms.avx2) count = std::min(count, 8 * planar::ColumnGroups::kMaxGroups);
        if (growing) count = std::min(count, kRowSamples);
        const bool grouped = forms.avx2 && planar::columnGroups(relStart, sx.step, count, groups) > 0;
        const int lastColumn = static_cast<int>((first + static_cast<int64_t>(count - 1) * sx.step) >> 16);
        const int span = std::min(lastColumn + 2, sw) - c0;
        const planar::ColumnGroups* g = grouped ? &groups : nullptr;
        // A padded copy of the strip's source samples: a tap past the plane's last sample only ever
        // carries weight 0, and repeats that sample.
        auto padded = [&](const uint8_t* from, uint8_t* to) {
            if (from != to) std::memcpy(to, from, static_cast<size_t>(span));
            std::memset(to + span, to[span - 1], kRowPadding);
        };
        if (!growing) {
            // Rows first: each output row blends its two source rows, then its columns.
            for (int i = 0; i < dh; ++i) {
                const int64_t py = sy.start + static_cast<int64_t>(i) * sy.step;
                const int y0 = static_cast<int>(py >> 16);
                const uint8_t* r0 = src + static_cast<long>(y0) * srcPitch + c0;
                const uint8_t* r1 = y0 + 1 < sh ? r0 + srcPitch : r0;
                blendRows(r0, r1, static_cast<int>((py >> 8) & 255), row, span, forms);
                padded(row, row);
                blendColumns(row, relStart, sx.step, dst + static_cast<long>(i) * dstPitch + j0, count, g, forms);
            }
        } else {
            // Columns first: each source row is blended once into one of two kept rows, which the
            // output rows between them blend.
            int kept[2] = {-1, -1};
            auto columnsOf = [&](int y) -> const uint8_t* {
                const int slot = y & 1;
                if (kept[slot] != y) {
                    padded(src + static_cast<long>(y) * srcPitch + c0, row);
                    blendColumns(row, relStart, sx.step, across[slot], count, g, forms);
                    kept[slot] = y;
                }
                return across[slot];
            };
            for (int i = 0; i < dh; ++i) {
                const int64_t py = sy.start + static_cast<int64_t>(i) * sy.step;
                const int y0 = static_cast<int>(py >> 16);
                const uint8_t* h0 = columnsOf(y0);
                const uint8_t* h1 = y0 + 1 < sh ? columnsOf(y0 + 1) : h0;
                blendRows(h0, h1, static_cast<int>((py >> 8) & 255), dst + static_cast<long>(i) * dstPitch + j0, count, forms);
            }
        }
        j0 += count;
    }
}

// ---- Area mean when both directions shrink by more than half ---------------------------------

// Box k of a direction covers source samples [edge(k), edge(k + 1)).
inline int edge(int k, int m, int n, int step) { return k >= m ? n : static_cast<int>((static_cast<int64_t>(k) * step) >> 16); }

void addRow(const uint8_t* r, uint16_t* sums, int n, Forms forms)
{
    int x = forms.avx2 ? planar::addRowAvx2(r, sums, n) : 0;
    if (forms.sse2) x += planar::addRowSse2(r + x, sums + x, n - x);
    for (; x < n; ++x) sums[x] = static_cast<uint16_t>(sums[x] + r[x]);
}

// floor(x / count) as (x M) >> 41 with M = ceil(2^41 / count): exact for x below 2^25 and counts
// of 4 to 65536, and the product stays inside 64 bits.
inline uint64_t reciprocal(uint32_t count) { return ((uint64_t{1} << 41) + count - 1) / count; }

// The means of count boxes of w columns each from the column sums.
template <int W>
void boxColumns(const uint16_t* sums, uint32_t rows, uint64_t m, uint8_t* d, int count)
{
    const uint32_t half = rows * W / 2;
    for (int j = 0; j < count; ++j, sums += W) {
        uint32_t total = half;
        for (int x = 0; x < W; ++x) total += sums[x];
        d[j] = static_cast<uint8_t>((total * m) >> 41);
    }
}

void boxColumnsUniform(const uint16_t* sums, int w, uint32_t rows, uint64_t m, uint8_t* d, int count)
{
    switch (w) {
    case 3: boxColumns<3>(sums, rows, m, d, count); return;
    case 4: boxColumns<4>(sums, rows, m, d, count); return;
    case 5: boxColumns<5>(sums, rows, m, d, count); return;
    case 6: boxColumns<6>(sums, rows, m, d, count); return;
    case 8: boxColumns<8>(sums, rows, m, d, count); return;
    default:
        for (int j = 0; j < count; ++j, sums += w) {
            uint32_t total = rows * static_cast<uint32_t>(w) / 2;
            for (int x = 0; x < w; ++x) total += sums[x];
            d[j] = static_cast<uint8_t>((total * m) >> 41);
        }
    }
}

// The means of boxes of unequal widths (the narrowest, one or two more) from the column sums:
// box j covers sums [edges[j], edges[j + 1]) and is wider than the narrowest by wider[j]. No
// branch follows the widths: the narrowest's samples are added in full, the one or two more
// picked by the width. sums holds two readable samples past the strip.
template <int N>
void boxColumnsVaried(const uint16_t* sums, const uint16_t* edges, const uint8_t* wider, uint32_t rows,
                      const uint64_t m[3], uint8_t* d, int count, Forms forms)
{
    const uint32_t half[3] = {rows * N / 2, rows * (N + 1) / 2, rows * (N + 2) / 2};
    int j = 0;
    if constexpr (N == 2) {
        // The vector form divides in 32 bits: (x mul) >> 23 with mul = ceil(2^23 / n) is
        // floor(x / n) while x (mul n - 2^23) < 2^23, and stays inside 32 bits while x mul does.
        constexpr int kShift = 23;
        uint32_t mul[3];
        bool fits = forms.avx2;
        for (int k = 0; k < 3 && fits; ++k) {
            const uint64_t n = static_cast<uint64_t>(rows) * (N + k);
            const uint64_t most = 255 * n + half[k];
            const uint64_t mk = ((uint64_t{1} << kShift) + n - 1) / n;
            fits = most * (mk * n - (uint64_t{1} << kShift)) < (uint64_t{1} << kShift) && most * mk < (uint64_t{1} << 32);
            mul[k] = static_cast<uint32_t>(mk);
        }
        if (fits) j = planar::boxColumnsOfTwoAvx2(sums, edges, wider, half, mul, kShift, d, count);
    }
    for (; j < count; ++j) {
        const uint16_t* s = sums + edges[j];
        const int k = wider[j];
        uint32_t total = half[k];
        for (int x = 0; x < N; ++x) total += s[x];
        total += k > 0 ? s[N] : 0u;
        total += k > 1 ? s[N + 1] : 0u;
        d[j] = static_cast<uint8_t>((total * m[k]) >> 41);
    }
}

// The same for any narrowest width, from the sums' running totals (running[x] the sum of
// sums[0..x)): a box's total is one subtraction.
void boxColumnsVaried(const uint16_t* sums, int span, const uint16_t* edges, const uint8_t* wider, uint32_t* running,
                      int narrowest, uint32_t rows, const uint64_t m[3], uint8_t* d, int count, Forms forms)
{
    switch (narrowest) {
    case 2: boxColumnsVaried<2>(sums, edges, wider, rows, m, d, count, forms); return;
    case 3: boxColumnsVaried<3>(sums, edges, wider, rows, m, d, count, forms); return;
    default: break;
    }
    uint32_t total = 0;
    running[0] = 0;
    for (int x = 0; x < span; ++x) running[x + 1] = total += sums[x];
    const uint32_t half[3] = {rows * static_cast<uint32_t>(narrowest) / 2,
                              rows * static_cast<uint32_t>(narrowest + 1) / 2,
                              rows * static_cast<uint32_t>(narrowest + 2) / 2};
    for (int j = 0; j < count; ++j) {
        const int k = wider[j];
        d[j] = static_cast<uint8_t>(((running[edges[j + 1]] - running[edges[j]] + half[k]) * m[k]) >> 41);
    }
}

void box(const uint8_t* src, int srcPitch, int sw, int sh, uint8_t* dst, int dstPitch, int dw, int dh, Forms forms)
{
    alignas(32) uint16_t sums[kRowSamples + 2];   // two past the widest strip, for boxColumnsVaried
    uint16_t edges[kRowSamples + 1];   // the strip's box edges, relative to its first column
    uint8_t wider[kRowSamples];        // how much wider than the narrowest each box of the strip is
    uint32_t running[kRowSamples + 1];
    const int stepX = static_cast<int>((static_cast<int64_t>(sw) << 16) / dw);
    const int stepY = static_cast<int>((static_cast<int64_t>(sh) << 16) / dh);
    const int narrowest = sw / dw;   // box widths are this, one more, or for the last box two more
    for (int j0 = 0; j0 < dw;) {
        const int c0 = edge(j0, dw, sw, stepX);
        int count = 0;
        edges[0] = 0;
        while (j0 + count < dw && edge(j0 + count + 1, dw, sw, stepX) - c0 <= kRowSamples) {
            ++count;
            edges[count] = static_cast<uint16_t>(edge(j0 + count, dw, sw, stepX) - c0);
            wider[count - 1] = static_cast<uint8_t>(edges[count] - edges[count - 1] - narrowest);
        }
        const int span = edges[count];
        const bool uniform = span == count * narrowest;   // every box of the strip equally wide
        for (int i = 0; i < dh; ++i) {
            const int y0 = edge(i, dh, sh, stepY), y1 = edge(i + 1, dh, sh, stepY);
            std::memset(sums, 0, sizeof(uint16_t) * static_cast<size_t>(span + 2));
            for (int y = y0; y < y1; ++y) addRow(src + static_cast<long>(y) * srcPitch + c0, sums, span, forms);
            const uint32_t rows = static_cast<uint32_t>(y1 - y0);
            const uint64_t m[3] = {reciprocal(rows * narrowest), reciprocal(rows * (narrowest + 1)),
                                   reciprocal(rows * (narrowest + 2))};
            uint8_t* d = dst + static_cast<long>(i) * dstPitch + j0;
            if (uniform)
                boxColumnsUniform(sums, narrowest, rows, m[0], d, count);
            else
                boxColumnsVaried(sums, span, edges, wider, running, narrowest, rows, m, d, count, forms);
        }
        j0 += count;
    }
}

}  // namespace

PlaneFilter choosePlaneFilter(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return PlaneFilter::None;
    if (srcWidth == dstWidth && srcHeight == dstHeight) return PlaneFilter::Copy;
    if (2 * dstWidth == srcWidth && 2 * dstHeight == srcHeight) return PlaneFilter::Box2x2;
    // Box sums of up to 256 x 256 samples fit the 16-bit column sums.
    const bool bothBelowHalf = 2 * static_cast<int64_t>(dstWidth) < srcWidth && 2 * static_cast<int64_t>(dstHeight) < srcHeight;
    const bool boxFits = srcWidth <= 256 * static_cast<int64_t>(dstWidth) && srcHeight <= 256 * static_cast<int64_t>(dstHeight);
    return bothBelowHalf && boxFits ? PlaneFilter::Box : PlaneFilter::Bilinear;
}

void scalePlane(const uint8_t* src, int srcPitch, int srcWidth, int srcHeight, uint8_t* dst, int dstPitch, int dstWidth,
                int dstHeight)
{
    if (!src || !dst) return;
    const Forms forms = Forms::now();
    switch (choosePlaneFilter(srcWidth, srcHeight, dstWidth, dstHeight)) {
    case PlaneFilter::None: return;
    case PlaneFilter::Copy: copyPlane(src, srcPitch, dst, dstPitch, dstWidth, dstHeight); return;
    case PlaneFilter::Box2x2: box2x2(src, srcPitch, dst, dstPitch, dstWidth, dstHeight, forms); return;
    case PlaneFilter::Box: box(src, srcPitch, srcWidth, srcHeight, dst, dstPitch, dstWidth, dstHeight, forms); return;
    case PlaneFilter::Bilinear:
        bilinear(src, srcPitch, srcWidth, srcHeight, dst, dstPitch, dstWidth, dstHeight, forms);
        return;
    }
}

void scaleI420(const uint8_t* srcY, int srcYPitch, const uint8_t* srcU, int srcUPitch, const uint8_t* srcV,
               int srcVPitch, int srcWidth, int srcHeight, uint8_t* dstY, int dstYPitch, uint8_t* dstU, int dstUPitch,
               uint8_t* dstV, int dstVPitch, int dstWidth, int dstHeight)
{
    if (!srcY || !srcU || !srcV || !dstY || !dstU || !dstV) return;
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    const int scw = (srcWidth + 1) / 2, sch = (srcHeight + 1) / 2, dcw = (dstWidth + 1) / 2, dch = (dstHeight + 1) / 2;
    scalePlane(srcY, srcYPitch, srcWidth, srcHeight, dstY, dstYPitch, dstWidth, dstHeight);
    scalePlane(srcU, srcUPitch, scw, sch, dstU, dstUPitch, dcw, dch);
    scalePlane(srcV, srcVPitch, scw, sch, dstV, dstVPitch, dcw, dch);
}

namespace {

// Half-open spans [begin, end) of one direction.
struct Span {
    int begin, end;
};

// The chroma samples that luma samples [begin, end) touch.
Span chromaOf(Span luma)
{
    return {luma.begin / 2, (luma.end + 1) / 2};
}

// Fills the part of a plane outside the area with one value.
void fillOutside(uint8_t* plane, int pitch, int width, int height, Span columns, Span rows, uint8_t value)
{
    for (int i = 0; i < height; ++i) {
        uint8_t* row = plane + static_cast<long>(i) * pitch;
        if (i < rows.begin || i >= rows.end) {
            std::memset(row, value, static_cast<size_t>(width));
            continue;
        }
        std::memset(row, value, static_cast<size_t>(columns.begin));
        std::memset(row + columns.end, value, static_cast<size_t>(width - columns.end));
    }
}

void scaleArea(const uint8_t* src, int srcPitch, Span srcColumns, Span srcRows, uint8_t* dst, int dstPitch,
               Span dstColumns, Span dstRows)
{
    scalePlane(src + static_cast<long>(srcRows.begin) * srcPitch + srcColumns.begin, srcPitch,
               srcColumns.end - srcColumns.begin, srcRows.end - srcRows.begin,
               dst + static_cast<long>(dstRows.begin) * dstPitch + dstColumns.begin, dstPitch,
               dstColumns.end - dstColumns.begin, dstRows.end - dstRows.begin);
}

}  // namespace

void scaleI420KeepingAspect(const I420Source& src, int rectX, int rectY, int rectWidth, int rectHeight,
                            const I420Destination& dst, double aspectNumerator, double aspectDenominator)
{
    if (!src.y || !src.u || !src.v || !dst.y || !dst.u || !dst.v || src.width <= 0 || src.height <= 0) return;
    const int x0 = std::clamp(rectX, 0, src.width), y0 = std::clamp(rectY, 0, src.height);
    const Span columns{x0, std::clamp(rectX + rectWidth, x0, src.width)};
    const Span rows{y0, std::clamp(rectY + rectHeight, y0, src.height)};
    PictureArea area;
    if (!keepAspectArea(columns.end - columns.begin, rows.end - rows.begin, dst.width, dst.height, aspectNumerator,
                        aspectDenominator, area))
        return;
    const Span toColumns{area.x, area.x + area.width}, toRows{area.y, area.y + area.height};
    const int chromaWidth = (dst.width + 1) / 2, chromaHeight = (dst.height + 1) / 2;
    fillOutside(dst.y, dst.yPitch, dst.width, dst.height, toColumns, toRows, kI420BlackLuma);
    fillOutside(dst.u, dst.chromaPitch, chromaWidth, chromaHeight, chromaOf(toColumns), chromaOf(toRows),
                kI420BlackChroma);
    fillOutside(dst.v, dst.chromaPitch, chromaWidth, chromaHeight, chromaOf(toColumns), chromaOf(toRows),
                kI420BlackChroma);
    if (area.width <= 0 || area.height <= 0) return;
    scaleArea(src.y, src.yPitch, columns, rows, dst.y, dst.yPitch, toColumns, toRows);
    scaleArea(src.u, src.chromaPitch, chromaOf(columns), chromaOf(rows), dst.u, dst.chromaPitch, chromaOf(toColumns),
              chromaOf(toRows));
    scaleArea(src.v, src.chromaPitch, chromaOf(columns), chromaOf(rows), dst.v, dst.chromaPitch, chromaOf(toColumns),
              chromaOf(toRows));
}

}  // namespace kernels
