#include "platform/dshow/TestPattern.h"

#include <algorithm>
#include <cstring>

namespace {
struct Yuv {
    std::uint8_t y, u, v;
};
// 100% bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr Yuv kBars[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                          {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
// 3x5 digit glyphs, one row per 3 bits (most significant bit left).
constexpr std::uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                         {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                         {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
} // namespace

int TestPattern::stripHeight(int height) { return std::max(2, (height / 16) & ~1); }

void TestPattern::render(std::uint32_t n, int width, int height)
{
    width &= ~1;
    height &= ~1;
    m_width = width;
    m_height = height;
    m_y.resize(std::size_t(width) * height);
    m_u.resize(std::size_t(width / 2) * (height / 2));
    m_v.resize(m_u.size());
    if (width <= 0 || height <= 0)
        return;
    const int shift = int((std::uint64_t(n) * std::max(1, width / 128)) % std::uint64_t(width));
    const int strip = stripHeight(height);
    // Bars: one row of luma and one of chroma, repeated.
    for (int x = 0; x < width; ++x)
        m_y[x] = kBars[((x + shift) % width) * 8 / width].y;
    for (int x = 0; x < width / 2; ++x) {
        const Yuv& c = kBars[((2 * x + shift) % width) * 8 / width];
        m_u[x] = c.u;
        m_v[x] = c.v;
    }
    for (int row = 1; row < height - strip; ++row)
        std::memcpy(&m_y[std::size_t(row) * width], m_y.data(), std::size_t(width));
    for (int row = 1; row < height / 2; ++row) {
        std::memcpy(&m_u[std::size_t(row) * (width / 2)], m_u.data(), std::size_t(width / 2));
        std::memcpy(&m_v[std::size_t(row) * (width / 2)], m_v.data(), std::size_t(width / 2));
    }
    // Digits on a black box.
    const int scale = std::max(2, height / 48);
    char text[12];
    int digits = 0;
    std::uint32_t rest = n;
    do {
        text[digits++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest && digits < 10);
    const int boxW = std::min(width, (digits * 4 + 1) * scale);
    const int boxH = std::min(height - strip, 7 * scale);
    for (int yy = 0; yy < boxH; ++yy)
        std::memset(&m_y[std::size_t(yy) * width], 16, std::size_t(boxW));
    for (int yy = 0; yy < boxH / 2; ++yy) {
        std::memset(&m_u[std::size_t(yy) * (width / 2)], 128, std::size_t(boxW / 2));
        std::memset(&m_v[std::size_t(yy) * (width / 2)], 128, std::size_t(boxW / 2));
    }
    for (int d = 0; d < digits; ++d) {
        const auto& glyph = kDigits[text[digits - 1 - d] - '0'];
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx) {
                if (!(glyph[gy] & (4 >> gx)))
                    continue;
                const int x0 = (1 + d * 4 + gx) * scale, y0 = (1 + gy) * scale;
                for (int yy = y0; yy < std::min(y0 + scale, boxH); ++yy)
                    for (int xx = x0; xx < std::min(x0 + scale, boxW); ++xx)
                        m_y[std::size_t(yy) * width + xx] = 235;
            }
    }
    // Bar code: 32 blocks, luma only, neutral chroma below.
    for (int row = height - strip; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const int bit = 31 - x * 32 / width;
            m_y[std::size_t(row) * width + x] = (n >> bit) & 1 ? 235 : 16;
        }
    for (int row = (height - strip) / 2; row < height / 2; ++row) {
        std::memset(&m_u[std::size_t(row) * (width / 2)], 128, std::size_t(width / 2));
        std::memset(&m_v[std::size_t(row) * (width / 2)], 128, std::size_t(width / 2));
    }
}

std::int64_t TestPattern::readCounter(const std::uint8_t* luma, int width, int height, int stride, int step)
{
    if (!luma || width < 32 || height < 2)
        return -1;
    const int row = height - stripHeight(height) / 2 - 1;
    std::uint32_t n = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const int x = (bit * width + width / 2) / 32;
        const std::uint8_t value = luma[std::size_t(row) * stride + std::size_t(x) * step];
        n = (n << 1) | (value > 128 ? 1u : 0u);
    }
    return n;
}

void TestPattern::toYuy2(std::uint8_t* out) const
{
    for (int row = 0; row < m_height; ++row) {
        const std::uint8_t* y = &m_y[std::size_t(row) * m_width];
        const std::uint8_t* u = &m_u[std::size_t(row / 2) * (m_width / 2)];
        const std::uint8_t* v = &m_v[std::size_t(row / 2) * (m_width / 2)];
        for (int x = 0; x < m_width / 2; ++x) {
            *out++ = y[2 * x];
            *out++ = u[x];
            *out++ = y[2 * x + 1];
            *out++ = v[x];
        }
    }
}

void TestPattern::toNv12(std::uint8_t* out) const
{
    std::memcpy(out, m_y.data(), m_y.size());
    out += m_y.size();
    for (std::size_t i = 0; i < m_u.size(); ++i) {
        *out++ = m_u[i];
        *out++ = m_v[i];
    }
}

void TestPattern::toI420(std::uint8_t* out) const
{
    std::memcpy(out, m_y.data(), m_y.size());
    std::memcpy(out + m_y.size(), m_u.data(), m_u.size());
    std::memcpy(out + m_y.size() + m_u.size(), m_v.data(), m_v.size());
}
