// SSE2 forms of the hot sample kernels. Each produces the result of its scalar twin, except
// the 16-bit gain (14-bit fixed point at or below unity, single precision above) and the
// stereo-to-mono average ((L >> 1) + (R >> 1)).
#include <cstring>

#include "audio/samples/SampleKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

inline __m128i swap16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }
inline __m128i swap32(__m128i v)
{
    v = swap16(v);
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}
inline __m128i loadu(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void storeu(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Four float samples, byte-swapped first for the big-endian source.
template <bool Be> inline __m128 loadFloats(const unsigned char* p)
{
    __m128i v = loadu(p);
    if constexpr (Be)
        v = swap32(v);
    return _mm_castsi128_ps(v);
}

// Eight floats scaled, clamped and truncated into 16-bit lanes.
template <bool Be> inline __m128i floatsTo16(const unsigned char* p, __m128 scale, __m128 lo, __m128 hi)
{
    __m128 a = _mm_mul_ps(loadFloats<Be>(p), scale);
    __m128 b = _mm_mul_ps(loadFloats<Be>(p + 16), scale);
    // NaN would come out of the clamp as a bound; the scalar form gives 0 there
    const __m128 oa = _mm_cmpord_ps(a, a), ob = _mm_cmpord_ps(b, b);
    a = _mm_and_ps(_mm_min_ps(_mm_max_ps(a, lo), hi), oa);
    b = _mm_and_ps(_mm_min_ps(_mm_max_ps(b, lo), hi), ob);
    return _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
}

template <int S, int D, int Step, typename Body>
inline void run(const void* srcv, void* dstv, int count, SampleConvertFn tail, Body body)
{
    const auto* s = static_cast<const unsigned char*>(srcv);
    auto* d = static_cast<unsigned char*>(dstv);
    constexpr int sb = S <= 1 ? 1 : S <= 3 ? 2 : 4;
    constexpr int db = D <= 1 ? 1 : 2;
    int i = 0;
    for (; i + Step <= count; i += Step)
        body(s + i * sb, d + i * db);
    if (i < count)
        tail(s + i * sb, d + i * db, count - i);
}

struct ScalarTables {
    SampleConvertFn conv[SampleFormatMax][SampleFormatMax];
    ScalarTables() { samplekernels::fillScalarConverters(conv); }
};
const ScalarTables& scalar()
{
    static const ScalarTables tables;
    return tables;
}

void s8ToU8(const void* s, void* d, int n)
{
    run<1, 0, 16>(s, d, n, scalar().conv[1][0], [](const unsigned char* a, unsigned char* b) {
        storeu(b, _mm_xor_si128(loadu(a), _mm_set1_epi8(static_cast<char>(0x80))));
    });
}

void s16ToU8(const void* s, void* d, int n)
{
    run<2, 0, 16>(s, d, n, scalar().conv[2][0], [](const unsigned char* a, unsigned char* b) {
        const __m128i lo = _mm_srai_epi16(loadu(a), 8), hi = _mm_srai_epi16(loadu(a + 16), 8);
        storeu(b, _mm_xor_si128(_mm_packs_epi16(lo, hi), _mm_set1_epi8(static_cast<char>(0x80))));
    });
}

template <bool Be> void floatToU8(const void* s, void* d, int n)
{
    run<Be ? 9 : 8, 0, 16>(s, d, n, scalar().conv[Be ? 9 : 8][0], [](const unsigned char* a, unsigned char* b) {
        const __m128 one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(128.0f);
        const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            __m128 v = _mm_mul_ps(_mm_add_ps(loadFloats<Be>(a + 16 * k), one), scale);
            // NaN becomes silence (128), as in the scalar form
            const __m128 ord = _mm_cmpord_ps(v, v);
            v = _mm_min_ps(_mm_max_ps(v, lo), hi);
            v = _mm_or_ps(_mm_and_ps(ord, v), _mm_andnot_ps(ord, scale));
            q[k] = _mm_cvttps_epi32(v);
        }
        storeu(b, _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
    });
}

template <bool Be> void floatToS8(const void* s, void* d, int n)
{
    run<Be ? 9 : 8, 1, 16>(s, d, n, scalar().conv[Be ? 9 : 8][1], [](const unsigned char* a, unsigned char* b) {
        const __m128 scale = _mm_set1_ps(128.0f), lo = _mm_set1_ps(-128.0f), hi = _mm_set1_ps(127.0f);
        const __m128i x = floatsTo16<Be>(a, scale, lo, hi), y = floatsTo16<Be>(a + 32, scale, lo, hi);
        storeu(b, _mm_packs_epi16(x, y));
    });
}

template <bool Be, bool DstBe> void floatToS16(const void* s, void* d, int n)
{
    run<Be ? 9 : 8, DstBe ? 3 : 2, 8>(s, d, n, scalar().conv[Be ? 9 : 8][DstBe ? 3 : 2],
                                      [](const unsigned char* a, unsigned char* b) {
                                          const __m128 scale = _mm_set1_ps(32768.0f);
                                          const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
                                          __m128i v = floatsTo16<Be>(a, scale, lo, hi);
                                          if constexpr (DstBe)
                                              v = swap16(v);
                                          storeu(b, v);
                                      });
}

template <int S, bool DstBe> void byteTo16(const void* s, void* d, int n)
{
    run<S, DstBe ? 3 : 2, 16>(s, d, n, scalar().conv[S][DstBe ? 3 : 2], [](const unsigned char* a, unsigned char* b) {
        __m128i v = loadu(a);
        if constexpr (S == 0)
            v = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
        const __m128i z = _mm_setzero_si128();
        if constexpr (DstBe) {
            storeu(b, _mm_unpacklo_epi8(v, z));
            storeu(b + 16, _mm_unpackhi_epi8(v, z));
        } else {
            storeu(b, _mm_unpacklo_epi8(z, v));
            storeu(b + 16, _mm_unpackhi_epi8(z, v));
        }
    });
}

void swapS16(const void* s, void* d, int n)
{
    run<2, 2, 8>(s, d, n, scalar().conv[2][3], [](const unsigned char* a, unsigned char* b) { storeu(b, swap16(loadu(a))); });
}

template <bool Be> void s32ToS16(const void* s, void* d, int n)
{
    run<Be ? 7 : 6, 2, 8>(s, d, n, scalar().conv[Be ? 7 : 6][2], [](const unsigned char* a, unsigned char* b) {
        __m128i x = loadu(a), y = loadu(a + 16);
        if constexpr (Be) {
            // the two leading bytes of each word hold the top half, most significant first
            x = _mm_srai_epi32(_mm_slli_epi32(swap16(x), 16), 16);
            y = _mm_srai_epi32(_mm_slli_epi32(swap16(y), 16), 16);
        } else {
            x = _mm_srai_epi32(x, 16);
            y = _mm_srai_epi32(y, 16);
        }
        storeu(b, _mm_packs_epi32(x, y));
    });
}

void gainS16Sse2(void* p, int count, float g)
{
    auto* s = static_cast<int16_t*>(p);
    int i = 0;
    if (g <= 1.0f) {
        const int m = static_cast<int>(static_cast<double>(g) * 16384.0);
        if (m >= -32768 && m <= 32767) {
            const __m128i vm = _mm_set1_epi16(static_cast<short>(m));
            for (; i + 8 <= count; i += 8) {
                const __m128i x = loadu(s + i);
                const __m128i lo = _mm_mullo_epi16(x, vm), hi = _mm_mulhi_epi16(x, vm);
                const __m128i a = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 14);
                const __m128i b = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 14);
                storeu(s + i, _mm_packs_epi32(a, b));
            }
        }
        for (; i < count; ++i) {
            const long long v = (static_cast<long long>(s[i]) * m) >> 14;
            s[i] = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        }
    } else {
        const __m128 vg = _mm_set1_ps(g), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
        for (; i + 8 <= count; i += 8) {
            const __m128i x = loadu(s + i);
            const __m128i sign = _mm_srai_epi16(x, 15);
            __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(x, sign)), vg);
            __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(x, sign)), vg);
            a = _mm_min_ps(_mm_max_ps(a, lo), hi);
            b = _mm_min_ps(_mm_max_ps(b, lo), hi);
            storeu(s + i, _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
        }
        for (; i < count; ++i) {
            float v = static_cast<float>(s[i]) * g;
            v = v < -32768.0f ? -32768.0f : v > 32767.0f ? 32767.0f : v;
            s[i] = static_cast<int16_t>(v);
        }
    }
}

} // namespace

namespace samplekernels {

bool cpuHasSse2()
{
    static const bool has = __builtin_cpu_supports("sse2");
    return has;
}

void fillSse2Converters(SampleConvertFn t[SampleFormatMax][SampleFormatMax])
{
    std::memset(t, 0, sizeof(SampleConvertFn) * SampleFormatMax * SampleFormatMax);
    t[1][0] = &s8ToU8;
    t[2][0] = &s16ToU8;
    t[8][0] = &floatToU8<false>;
    t[9][0] = &floatToU8<true>;
    t[8][1] = &floatToS8<false>;
    t[9][1] = &floatToS8<true>;
    t[0][2] = &byteTo16<0, false>;
    t[1][2] = &byteTo16<1, false>;
    t[3][2] = &swapS16;
    t[6][2] = &s32ToS16<false>;
    t[7][2] = &s32ToS16<true>;
    t[8][2] = &floatToS16<false, false>;
    t[9][2] = &floatToS16<true, false>;
    t[0][3] = &byteTo16<0, true>;
    t[1][3] = &byteTo16<1, true>;
    t[2][3] = &swapS16;
    t[8][3] = &floatToS16<false, true>;
    t[9][3] = &floatToS16<true, true>;
}

SampleGainFn sse2GainS16Le() { return &gainS16Sse2; }

void ditherSse2(int16_t* samples, int count, int start)
{
    int i = 0;
    while (i < count) {
        const int pos = (start + i) & 4095;
        int run = 4096 - pos;
        if (run > count - i)
            run = count - i;
        int k = 0;
        for (; k + 8 <= run; k += 8)
            storeu(samples + i + k, _mm_adds_epi16(loadu(samples + i + k), loadu(ditherNoiseTable + pos + k)));
        ditherScalar(samples + i + k, run - k, pos + k);
        i += run;
    }
}

void meterMonoSse2(const int16_t* s, int count, int& mn, int& mx, int& clips)
{
    __m128i vmin = _mm_set1_epi16(static_cast<short>(mn < -32768 ? -32768 : mn > 32767 ? 32767 : mn));
    __m128i vmax = _mm_set1_epi16(static_cast<short>(mx < -32768 ? -32768 : mx > 32767 ? 32767 : mx));
    __m128i vclip = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(32767), bottom = _mm_set1_epi16(-32768);
    int i = 0;
    while (i + 8 <= count) {
        // the 16-bit lane counters take at most 4096 steps before they are added up
        int steps = (count - i) / 8;
        if (steps > 4096)
            steps = 4096;
        for (int k = 0; k < steps; ++k, i += 8) {
            const __m128i x = loadu(s + i);
            vmin = _mm_min_epi16(vmin, x);
            vmax = _mm_max_epi16(vmax, x);
            // each matching lane is -1, so subtracting counts it
            vclip = _mm_sub_epi16(vclip, _mm_or_si128(_mm_cmpeq_epi16(x, top), _mm_cmpeq_epi16(x, bottom)));
        }
        alignas(16) int16_t c[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), vclip);
        for (int k = 0; k < 8; ++k)
            clips += c[k];
        vclip = _mm_setzero_si128();
    }
    alignas(16) int16_t a[8], b[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), vmin);
    _mm_store_si128(reinterpret_cast<__m128i*>(b), vmax);
    for (int k = 0; k < 8; ++k) {
        if (a[k] < mn)
            mn = a[k];
        if (b[k] > mx)
            mx = b[k];
    }
    meterMonoScalar(s + i, count - i, mn, mx, clips);
}

void stereoToMonoAverageSse2(const int16_t* src, int16_t* dst, int frames)
{
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m128i a = loadu(src + 2 * i), b = loadu(src + 2 * i + 8);
        // L in the low halves, R in the high halves of each 32-bit lane
        const __m128i l = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        const __m128i r = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
        storeu(dst + i, _mm_add_epi16(_mm_srai_epi16(l, 1), _mm_srai_epi16(r, 1)));
    }
    for (; i < frames; ++i)
        dst[i] = static_cast<int16_t>((src[2 * i] >> 1) + (src[2 * i + 1] >> 1));
}

} // namespace samplekernels

#else // no SSE2: the scalar forms stand in

namespace samplekernels {
bool cpuHasSse2() { return false; }
void fillSse2Converters(SampleConvertFn t[SampleFormatMax][SampleFormatMax])
{
    std::memset(t, 0, sizeof(SampleConvertFn) * SampleFormatMax * SampleFormatMax);
}
SampleGainFn sse2GainS16Le() { return nullptr; }
void ditherSse2(int16_t* samples, int count, int start) { ditherScalar(samples, count, start); }
void meterMonoSse2(const int16_t* s, int count, int& mn, int& mx, int& clips) { meterMonoScalar(s, count, mn, mx, clips); }
void stereoToMonoAverageSse2(const int16_t* src, int16_t* dst, int frames)
{
    for (int i = 0; i < frames; ++i)
        dst[i] = static_cast<int16_t>((src[2 * i] >> 1) + (src[2 * i + 1] >> 1));
}
} // namespace samplekernels

#endif
