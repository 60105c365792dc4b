#include "video/kernels/ImageColorCorrection.h"

#include "video/kernels/CpuFeatures.h"
#include "video/kernels/ImageColorCorrectionAvx2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kernels {
namespace {

inline int m(int i, int j) { return 3 * j + i; }   // index of x_ij in the matrix array

double clampCoefficient(double x, double limit)
{
    if (!(x == x)) return 0.0;   // NaN
    return std::clamp(x, -limit - 1.0 / 4096.0, limit);
}

inline uint8_t clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Exact per-pixel path of the vector kernels: sum / 4096 truncated toward zero.
inline void fixedPixel(const int* k, uint8_t* p)
{
    const int c0 = p[0], c1 = p[1], c2 = p[2];
    for (int j = 0; j < 3; ++j) {
        const int sum = c0 * k[m(0, j)] + c1 * k[m(1, j)] + c2 * k[m(2, j)];
        p[j] = clamp255(sum / 4096);
    }
}

// Four 4-byte pixels: each channel c becomes sat8((sum over the three rotations of
// mulhi(c << 7, coefficient)) >> 3), with the lanes saturating at 16 bits.
inline __m128i correct4(__m128i px, const __m128i* v)
{
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](__m128i c) {
        c = _mm_srli_epi16(c, 1);   // c << 7 from c << 8
        const __m128i r1 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 0, 2, 1)), _MM_SHUFFLE(3, 0, 2, 1));
        const __m128i r2 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 1, 0, 2)), _MM_SHUFFLE(3, 1, 0, 2));
        __m128i s = _mm_adds_epi16(_mm_mulhi_epi16(c, v[0]), _mm_mulhi_epi16(r1, v[1]));
        s = _mm_adds_epi16(s, _mm_mulhi_epi16(r2, v[2]));
        return _mm_srai_epi16(s, 3);
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(zero, px)), half(_mm_unpackhi_epi8(zero, px)));
}

inline __m128i load32(const uint8_t* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

}  // namespace

template <int Bpp>
ImageColorCorrection<Bpp>::ImageColorCorrection() : m_vectors{}, m_fixed{}, m_matrix{}, m_process(&processNothing)
{
}

template <int Bpp>
void ImageColorCorrection<Bpp>::setMatrix(const double matrix[9])
{
    bool identity = true;
    double x[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double v = matrix[m(i, j)];
            if (!(std::fabs(v - (i == j ? 1.0 : 0.0)) <= 1.0 / 256.0)) identity = false;
            x[m(i, j)] = clampCoefficient(v, kMaxCoefficient);
        }
    if (identity) {
        m_process = &processNothing;
        return;
    }
    for (int k = 0; k < 9; ++k) {
        m_matrix[k] = static_cast<float>(x[k]);
        m_fixed[k] = static_cast<int>(std::clamp<long>(std::lround(x[k] * 4096.0), -32768, 32767));
    }
    // Vector 0 multiplies the channels in place, vector 1 the channels rotated by one
    // (c1, c2, c0), vector 2 by two (c2, c0, c1). The 4096 lane keeps the fourth byte.
    for (int lane = 0; lane < 8; ++lane) {
        const int j = lane % 4;
        if (j == 3) {
            m_vectors[0][lane] = 4096;
            m_vectors[1][lane] = m_vectors[2][lane] = 0;
            continue;
        }
        m_vectors[0][lane] = static_cast<int16_t>(m_fixed[m(j, j)]);
        m_vectors[1][lane] = static_cast<int16_t>(m_fixed[m((j + 1) % 3, j)]);
        m_vectors[2][lane] = static_cast<int16_t>(m_fixed[m((j + 2) % 3, j)]);
    }
    m_process = simdEnabled() ? &processSse2 : &processPortable;
}

template <int Bpp>
bool ImageColorCorrection<Bpp>::isPassThrough() const
{
    return m_process == &processNothing;
}

template <int Bpp>
void ImageColorCorrection<Bpp>::processPortable(const ImageColorCorrection* self, uint8_t* pixels, int width,
                                                int height, int pitch)
{
    if (!pixels || width <= 0 || height <= 0) return;
    const float* x = self->m_matrix;
    for (int r = 0; r < height; ++r) {
        uint8_t* p = pixels + static_cast<long>(r) * pitch;
        for (int i = 0; i < width; ++i, p += Bpp) {
            const float c0 = p[0], c1 = p[1], c2 = p[2];
            for (int j = 0; j < 3; ++j) {
                const float v = x[m(0, j)] * c0 + x[m(1, j)] * c1 + x[m(2, j)] * c2 + 0.5f;
                p[j] = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<uint8_t>(v);
            }
        }
    }
}

template <int Bpp>
void ImageColorCorrection<Bpp>::processSse2(const ImageColorCorrection* self, uint8_t* pixels, int width, int height,
                                            int pitch)
{
    if (!pixels || width <= 0 || height <= 0) return;
    const __m128i v[3] = {_mm_load_si128(reinterpret_cast<const __m128i*>(self->m_vectors[0])),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(self->m_vectors[1])),
                          _mm_load_si128(reinterpret_cast<const __m128i*>(self->m_vectors[2]))};
    // 32-bit: whole groups of 4 pixels; 24-bit: whole groups of 16 pixels; the rest per pixel.
    const int vectorPixels = Bpp == 4 ? (width & ~3) : (width / 16) * 16;
    const bool avx2 = Bpp == 4 && avx2Enabled();
    for (int r = 0; r < height; ++r) {
        uint8_t* row = pixels + static_cast<long>(r) * pitch;
        int i = 0;
        if constexpr (Bpp == 4) {
            if (avx2) i = avx2::correctBgra32Row(row, vectorPixels, self->m_vectors);
            for (; i < vectorPixels; i += 4) {
                __m128i* p = reinterpret_cast<__m128i*>(row + 4 * i);
                _mm_storeu_si128(p, correct4(_mm_loadu_si128(p), v));
            }
        } else {
            for (; i < vectorPixels; i += 4) {
                // Four 3-byte pixels spread to 32-bit lanes; byte 3 of each lane is the next
                // pixel's first byte, which the 4096 lane keeps, so the overlapping stores in
                // increasing order leave every byte right.
                uint8_t* p = row + 3 * i;
                const __m128i x = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), load32(p + 8));
                const __m128i a = _mm_unpacklo_epi32(x, _mm_srli_si128(x, 3));
                const __m128i b = _mm_unpacklo_epi32(_mm_srli_si128(x, 6), _mm_srli_si128(x, 9));
                const __m128i out = correct4(_mm_unpacklo_epi64(a, b), v);
                int w[4];
                std::memcpy(w, &out, 16);
                std::memcpy(p, &w[0], 4);
                std::memcpy(p + 3, &w[1], 4);
                std::memcpy(p + 6, &w[2], 4);
                std::memcpy(p + 9, &w[3], 3);
            }
        }
        for (uint8_t* p = row + Bpp * i; i < width; ++i, p += Bpp) fixedPixel(self->m_fixed, p);
    }
}

template class ImageColorCorrection<4>;
template class ImageColorCorrection<3>;

}  // namespace kernels
