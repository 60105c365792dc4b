#include "video/render/RenderSimple.h"

#include "video/kernels/Drawing.h"
#include "video/kernels/Scale.h"
#include "video/render/TextureSoftware.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

RenderSimple::RenderSimple()
{
    m_kind = KindSimple;
}

RenderSimple::~RenderSimple()
{
    RenderSimple::Shutdown();
}

TextureBase* RenderSimple::CreateTexture()
{
    auto* texture = new TextureSoftware();
    setUpTexture(texture);
    return texture;
}

bool RenderSimple::Initialize(int width, int height)
{
    RenderBase::Initialize(width, height);
    Shutdown();
    m_maxTextureWidth = 4096;
    m_maxTextureHeight = 4096;
    return true;
}

void RenderSimple::Shutdown()
{
    m_target = nullptr;
    m_scratch.clear();
    m_scratch.shrink_to_fit();
}

bool RenderSimple::GetBuffer(uint8_t*, bool* bottomUp)
{
    if (bottomUp)
        *bottomUp = false;
    return true;
}

bool RenderSimple::BeginScene(uint8_t* destination)
{
    m_target = destination;
    if (!m_target || m_width <= 0 || m_height <= 0)
        return true;
    // Grey 76 in the top row, falling in 16.16 steps to nearly black at the bottom.
    const int32_t step = -(76 * 65536 / m_height);
    int32_t grey = 76 * 65536;
    for (int row = 0; row < m_height; ++row, grey += step) {
        const uint32_t g = static_cast<uint32_t>(grey < 0 ? 0 : grey >> 16);
        const uint32_t pixel = 0xFF000000u + g * 0x010101u;
        uint8_t* line = m_target + static_cast<std::ptrdiff_t>(row) * m_width * 4;
        for (int x = 0; x < m_width; ++x)
            std::memcpy(line + x * 4, &pixel, 4);
    }
    return true;
}

bool RenderSimple::EndScene()
{
    m_target = nullptr;
    return false;
}

void RenderSimple::DrawTexture(const float* q, TextureBase* texture)
{
    auto* soft = dynamic_cast<TextureSoftware*>(texture);
    if (!m_target || !q || !soft || !soft->pixels() || m_color[3] != 255)
        return;
    float xs[4], ys[4], us[4], vs[4];
    for (int i = 0; i < 4; ++i) {
        const float* p = q + i * 5;
        const float w = 1.0f - p[2];
        xs[i] = w != 0.0f ? p[0] / w : p[0];
        ys[i] = w != 0.0f ? p[1] / w : p[1];
        us[i] = p[3];
        vs[i] = p[4];
    }
    const float W = static_cast<float>(m_width), H = static_cast<float>(m_height);
    const int left = static_cast<int>(((xs[0] + xs[1]) / 2 + 1) * W / 2);
    const int right = static_cast<int>(((xs[2] + xs[3]) / 2 + 1) * W / 2);
    const int top = static_cast<int>((1 - (ys[1] + ys[2]) / 2) * H / 2);
    const int bottom = static_cast<int>((1 - (ys[0] + ys[3]) / 2) * H / 2);
    const int dstWidth = std::abs(right - left), dstHeight = std::abs(bottom - top);
    if (dstWidth <= 0 || dstHeight <= 0)
        return;

    const int tw = soft->width(), th = soft->height();
    // A bottom-up texture has its v values exchanged top for bottom; the window is taken in
    // picture order and read from the flipped rows.
    const bool flip = soft->bottomUp();
    const float vTop = flip ? 1 - (vs[1] + vs[2]) / 2 : (vs[1] + vs[2]) / 2;
    const float vBottom = flip ? 1 - (vs[0] + vs[3]) / 2 : (vs[0] + vs[3]) / 2;
    const int leftOffset = static_cast<int>(tw * ((us[0] + us[1]) / 2));
    const int rightMargin = static_cast<int>(tw * (1 - (us[2] + us[3]) / 2));
    const int topOffset = static_cast<int>(th * vTop);
    const int bottomMargin = static_cast<int>(th * (1 - vBottom));
    const int srcWidth = tw - leftOffset - rightMargin, srcHeight = th - topOffset - bottomMargin;
    if (srcWidth <= 0 || srcHeight <= 0 || leftOffset < 0 || topOffset < 0)
        return;

    const std::size_t bytes = static_cast<std::size_t>(dstWidth) * static_cast<std::size_t>(dstHeight) * 4;
    if (m_scratch.size() < bytes)
        m_scratch.resize(bytes);
    const uint8_t* src = soft->pixels();
    int pitch = soft->pitch();
    if (flip) {
        src += static_cast<std::ptrdiff_t>(th - 1) * pitch;
        pitch = -pitch;
    }
    kernels::scaleNearestRgb32(src, tw, th, pitch, leftOffset, topOffset, srcWidth, srcHeight, m_scratch.data(), dstWidth,
                               dstHeight, dstWidth * 4);
    kernels::copyRect32(m_target, m_width, m_height, m_width * 4, m_scratch.data(), dstWidth, dstHeight, dstWidth * 4,
                        std::min(left, right), std::min(top, bottom));
}
