// The portable converter and gain families.
#include <cmath>
#include <cstring>
#include <utility>

#include "audio/samples/SampleKernels.h"

namespace {

constexpr bool isFloatFormat(int f) { return f == SampleF32Le || f == SampleF32Be; }
constexpr bool isBigEndian(int f)
{
    return f == SampleS16Be || f == SampleS24Be || f == SampleS32Be || f == SampleF32Be;
}
constexpr int bytesOf(int f) { return f <= SampleS8 ? 1 : f <= SampleS16Be ? 2 : f <= SampleS24Be ? 3 : 4; }

// Reads one sample as an unsigned word of its width, in host order.
template <int F> inline uint32_t readWord(const unsigned char* p)
{
    constexpr int n = bytesOf(F);
    uint32_t w = 0;
    if constexpr (isBigEndian(F)) {
        for (int i = 0; i < n; ++i)
            w = (w << 8) | p[i];
    } else {
        for (int i = n - 1; i >= 0; --i)
            w = (w << 8) | p[i];
    }
    return w;
}

template <int F> inline void writeWord(unsigned char* p, uint32_t w)
{
    constexpr int n = bytesOf(F);
    if constexpr (isBigEndian(F)) {
        for (int i = n - 1; i >= 0; --i, w >>= 8)
            p[i] = static_cast<unsigned char>(w);
    } else {
        for (int i = 0; i < n; ++i, w >>= 8)
            p[i] = static_cast<unsigned char>(w);
    }
}

// An integer sample placed in the top bits of a 32-bit word (8-bit unsigned is unbiased first).
template <int F> inline int32_t readLeftAligned(const unsigned char* p)
{
    uint32_t w = readWord<F>(p);
    if constexpr (F == SampleU8)
        w ^= 0x80u;
    return static_cast<int32_t>(w << (32 - 8 * bytesOf(F)));
}

template <int F> inline void writeLeftAligned(unsigned char* p, int32_t v)
{
    uint32_t w = static_cast<uint32_t>(v) >> (32 - 8 * bytesOf(F));
    if constexpr (F == SampleU8)
        w ^= 0x80u;
    writeWord<F>(p, w);
}

template <int F> inline float readFloat(const unsigned char* p)
{
    uint32_t w = readWord<F>(p);
    float x;
    std::memcpy(&x, &w, 4);
    return x;
}

template <int F> inline void writeFloat(unsigned char* p, float x)
{
    uint32_t w;
    std::memcpy(&w, &x, 4);
    writeWord<F>(p, w);
}

// Float to integer: scale, clamp, truncate toward zero. NaN gives 0.
template <int F> inline void writeFromFloat(unsigned char* p, float xf)
{
    double x = xf;
    if (std::isnan(x))
        x = 0.0;
    double v, lo, hi;
    if constexpr (F == SampleS8) {
        v = x * 128.0, lo = -128.0, hi = 127.0;
    } else if constexpr (F == SampleU8) {
        v = (x + 1.0) * 128.0, lo = 0.0, hi = 255.0;
    } else if constexpr (bytesOf(F) == 2) {
        v = x * 32768.0, lo = -32768.0, hi = 32767.0;
    } else if constexpr (bytesOf(F) == 3) {
        v = x * 8388608.0, lo = -8388608.0, hi = 8388607.0;
    } else if constexpr (F == SampleS32Le) {
        v = x * 2147483647.0, lo = -2147483648.0, hi = 2147483647.0;
    } else {
        v = x * 2147483648.0, lo = -2147483648.0, hi = 2147483647.0;
    }
    v = v < lo ? lo : (v > hi ? hi : v);
    writeWord<F>(p, static_cast<uint32_t>(static_cast<int64_t>(v)));
}

template <int S, int D> void convertScalar(const void* srcv, void* dstv, int count)
{
    const auto* s = static_cast<const unsigned char*>(srcv);
    auto* d = static_cast<unsigned char*>(dstv);
    constexpr int sb = bytesOf(S), db = bytesOf(D);
    if (count <= 0)
        return;
    if constexpr (S == D) {
        std::memcpy(d, s, static_cast<size_t>(count) * sb);
    } else if constexpr (sb == db && isFloatFormat(S) == isFloatFormat(D) && sb > 1) {
        for (int i = 0; i < count; ++i, s += sb, d += db)
            for (int k = 0; k < sb; ++k)
                d[k] = s[sb - 1 - k];
    } else if constexpr (isFloatFormat(S)) {
        for (int i = 0; i < count; ++i, s += sb, d += db)
            writeFromFloat<D>(d, readFloat<S>(s));
    } else if constexpr (isFloatFormat(D)) {
        constexpr double scale = 1.0 / 2147483648.0; // the left-aligned value carries bits-1 of fraction
        for (int i = 0; i < count; ++i, s += sb, d += db)
            writeFloat<D>(d, static_cast<float>(readLeftAligned<S>(s) * scale));
    } else {
        for (int i = 0; i < count; ++i, s += sb, d += db)
            writeLeftAligned<D>(d, readLeftAligned<S>(s));
    }
}

template <int S, size_t... D>
void fillRow(SampleConvertFn row[SampleFormatMax], std::index_sequence<D...>)
{
    ((row[D] = &convertScalar<S, static_cast<int>(D)>), ...);
}

template <size_t... S>
void fillAll(SampleConvertFn table[SampleFormatMax][SampleFormatMax], std::index_sequence<S...>)
{
    (fillRow<static_cast<int>(S)>(table[S], std::make_index_sequence<SampleFormatMax>()), ...);
}

inline int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void gainU8(void* p, int count, float g)
{
    auto* s = static_cast<uint8_t*>(p);
    if (g <= 1.0f) {
        const int64_t m = static_cast<int64_t>(static_cast<double>(g) * 65536.0);
        for (int i = 0; i < count; ++i)
            s[i] = static_cast<uint8_t>(clampTo((((s[i] - 128) * m) >> 16) + 128, 0, 255));
    } else {
        const int64_t m = static_cast<int64_t>(std::fmin(g, 8192.0) * 1024.0);
        for (int i = 0; i < count; ++i) {
            const int64_t c = (s[i] - 128) * m;
            s[i] = c >= 131072 ? 255 : c < -131072 ? 0 : static_cast<uint8_t>((c >> 10) + 128);
        }
    }
}

void gainS8(void* p, int count, float g)
{
    auto* s = static_cast<int8_t*>(p);
    if (g <= 1.0f) {
        const int64_t m = static_cast<int64_t>(static_cast<double>(g) * 65536.0);
        for (int i = 0; i < count; ++i)
            s[i] = static_cast<int8_t>(clampTo((s[i] * m) >> 16, -128, 127));
    } else {
        const int64_t m = static_cast<int64_t>(std::fmin(g, 8192.0) * 1024.0);
        for (int i = 0; i < count; ++i) {
            const int64_t c = s[i] * m;
            s[i] = c >= 131072 ? 127 : c < -131072 ? -128 : static_cast<int8_t>(c >> 10);
        }
    }
}

void gainS16Le(void* p, int count, float g)
{
    auto* s = static_cast<int16_t*>(p);
    if (g <= 1.0f) {
        const int64_t m = static_cast<int64_t>(static_cast<double>(g) * 65536.0);
        for (int i = 0; i < count; ++i)
            s[i] = static_cast<int16_t>(clampTo((s[i] * m) >> 16, -32768, 32767));
    } else {
        const int64_t m = static_cast<int64_t>(std::fmin(g, 128.0) * 256.0);
        for (int i = 0; i < count; ++i) {
            const int64_t c = s[i] * m;
            s[i] = c >= 8388608 ? 32767 : c < -8388608 ? -32768 : static_cast<int16_t>(c >> 8);
        }
    }
}

// Formats scaled in double precision with truncation and clamping.
template <int F> void gainGeneric(void* p, int count, float g)
{
    auto* s = static_cast<unsigned char*>(p);
    constexpr int b = bytesOf(F);
    if constexpr (isFloatFormat(F)) {
        for (int i = 0; i < count; ++i, s += b)
            writeFloat<F>(s, readFloat<F>(s) * g);
    } else {
        constexpr int shift = 32 - 8 * b;
        constexpr int64_t hi = (int64_t(1) << (8 * b - 1)) - 1, lo = -hi - 1;
        for (int i = 0; i < count; ++i, s += b) {
            const int32_t x = readLeftAligned<F>(s) >> shift;
            const double v = std::trunc(static_cast<double>(x) * g);
            const int64_t r = v >= static_cast<double>(hi) ? hi : v <= static_cast<double>(lo) ? lo : static_cast<int64_t>(v);
            writeLeftAligned<F>(s, static_cast<int32_t>(static_cast<uint32_t>(r) << shift));
        }
    }
}

} // namespace

namespace samplekernels {

void fillScalarConverters(SampleConvertFn table[SampleFormatMax][SampleFormatMax])
{
    fillAll(table, std::make_index_sequence<SampleFormatMax>());
}

void fillScalarGains(SampleGainFn table[SampleFormatMax])
{
    table[SampleU8] = &gainU8;
    table[SampleS8] = &gainS8;
    table[SampleS16Le] = &gainS16Le;
    table[SampleS16Be] = &gainGeneric<SampleS16Be>;
    table[SampleS24Le] = &gainGeneric<SampleS24Le>;
    table[SampleS24Be] = &gainGeneric<SampleS24Be>;
    table[SampleS32Le] = &gainGeneric<SampleS32Le>;
    table[SampleS32Be] = &gainGeneric<SampleS32Be>;
    table[SampleF32Le] = &gainGeneric<SampleF32Le>;
    table[SampleF32Be] = &gainGeneric<SampleF32Be>;
}

} // namespace samplekernels
