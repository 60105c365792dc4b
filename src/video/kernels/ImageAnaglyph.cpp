#include "video/kernels/ImageAnaglyph.h"

#include "video/kernels/Int16BufAdd.h"
#include "video/kernels/LinearTransformInt16x3.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace kernels {
namespace {

// Matrix order x00, x10, x20, x01, x11, x21, x02, x12, x22 with channel 0 blue, 2 red.
constexpr double kLeftMatrix[9] = {-0.017, -0.05, -0.048, -0.024, -0.062, -0.062, 0.164, 0.449, 0.437};
constexpr double kRightMatrix[9] = {1.234, -0.093, -0.026, 0.009, 0.761, 0.377, -0.007, -0.032, -0.011};

constexpr int kEncodeEntries = 1149;
constexpr int kChunkPixels = 256;

struct Tables {
    std::array<int16_t, 256> decode;             // byte -> linear light, 0..32767
    std::array<uint8_t, kEncodeEntries> encode;  // linear light / 1147.5 -> byte
};

const Tables& tables()
{
    static const Tables t = [] {
        Tables r{};
        for (int k = 0; k < 256; ++k) {
            const double v = k / 255.0;
            const double l = v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45);
            r.decode[k] = static_cast<int16_t>(std::lround(32767.0 * l));
        }
        r.decode[255] = 32767;
        for (int i = 0; i < kEncodeEntries; ++i) {
            const double l = i / 1147.5;
            const double e = l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099;
            const long b = std::lround(255.0 * e);
            r.encode[i] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
        }
        for (int i = 1143; i < kEncodeEntries; ++i) r.encode[i] = 255;
        return r;
    }();
    return t;
}

}  // namespace

bool makeAnaglyph(uint8_t* dst, int dstExtra, int dstRowBytes, const uint8_t* left, int leftExtra, int leftRowBytes,
                  const uint8_t* right, int rightExtra, int rightRowBytes, int width, int height)
{
    if (!dst || !left || !right || width <= 0 || height <= 0) return false;
    if (dstExtra < 0 || dstExtra > 1 || leftExtra < 0 || leftExtra > 1 || rightExtra < 0 || rightExtra > 1) return false;
    const long dstBpp = 3 + dstExtra, leftBpp = 3 + leftExtra, rightBpp = 3 + rightExtra;
    if (width * dstBpp > std::labs(dstRowBytes) || width * leftBpp > std::labs(leftRowBytes) ||
        width * rightBpp > std::labs(rightRowBytes))
        return false;
    static const LinearTransformInt16x3 leftTransform(kLeftMatrix);
    static const LinearTransformInt16x3 rightTransform(kRightMatrix);
    const Tables& t = tables();
    // The row is worked in chunks; every output pixel depends only on the same pixel of the
    // views, so a destination that is one of the views is safe.
    int16_t a[kChunkPixels * 3];
    int16_t b[kChunkPixels * 3];
    for (int r = 0; r < height; ++r) {
        const uint8_t* l = left + static_cast<long>(r) * leftRowBytes;
        const uint8_t* rt = right + static_cast<long>(r) * rightRowBytes;
        uint8_t* d = dst + static_cast<long>(r) * dstRowBytes;
        for (int x0 = 0; x0 < width; x0 += kChunkPixels) {
            const int n = width - x0 < kChunkPixels ? width - x0 : kChunkPixels;
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) {
                    a[3 * i + c] = t.decode[l[(x0 + i) * leftBpp + c]];
                    b[3 * i + c] = t.decode[rt[(x0 + i) * rightBpp + c]];
                }
            leftTransform.transform(a, n);
            rightTransform.transform(b, n);
            Int16BufAdd4(a, b, 3 * n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c)
                    d[(x0 + i) * dstBpp + c] = t.encode[(a[3 * i + c] * 2295 + 32767) / 65534];
        }
    }
    return true;
}

}  // namespace kernels
