#pragma once
// The picture of the built-in test camera: eight colour bars that move one step per frame, the
// frame number in large digits at the top left, and the frame number as a 32-block bar code
// along the bottom rows (white = 1, most significant bit first) so that a reader can tell the
// frame without a font.
#include <cstdint>
#include <vector>

class TestPattern {
public:
    // Renders frame `n` as planar I420 (Y, then U, then V at half size); even sizes only.
    void render(std::uint32_t n, int width, int height);
    const std::uint8_t* y() const { return m_y.data(); }
    const std::uint8_t* u() const { return m_u.data(); }
    const std::uint8_t* v() const { return m_v.data(); }
    int width() const { return m_width; }
    int height() const { return m_height; }

    void toYuy2(std::uint8_t* out) const;
    void toNv12(std::uint8_t* out) const;
    void toI420(std::uint8_t* out) const;

    // Height of the bar-code strip for a picture height, and the frame number that a luma
    // picture carries in it (threshold at mid grey); -1 when the strip is unreadable.
    static int stripHeight(int height);
    static std::int64_t readCounter(const std::uint8_t* luma, int width, int height, int stride, int step = 1);

private:
    std::vector<std::uint8_t> m_y, m_u, m_v;
    int m_width = 0, m_height = 0;
};
