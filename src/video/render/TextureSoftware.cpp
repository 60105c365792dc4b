#include "video/render/TextureSoftware.h"

#include "video/kernels/FrameUtils.h"

#include <cstring>

TextureSoftware::~TextureSoftware()
{
    TextureSoftware::Release();
}

void TextureSoftware::Release()
{
    m_pixels.clear();
    m_pixels.shrink_to_fit();
}

bool TextureSoftware::Create(int width, int height, int bitsPerPixel)
{
    TextureBase::Create(width, height, bitsPerPixel);
    m_textureWidth = width;
    m_textureHeight = height;
    m_uExtent = 1.0f;
    m_vExtent = 1.0f;
    if (width <= 0 || height <= 0) {
        m_pixels.clear();
        return true;
    }
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return true;
}

uint8_t* TextureSoftware::MapImage()
{
    return m_bits == 32 && !m_pixels.empty() ? m_pixels.data() : nullptr;
}

void TextureSoftware::NewImage(const uint8_t* pixels)
{
    if (!pixels || m_pixels.empty())
        return;
    if (m_bits == 32)
        std::memcpy(m_pixels.data(), pixels, m_pixels.size());
    else if (m_bits == 24)
        kernels::expandRgb24ToRgb32(pixels, m_width, m_height, m_pixels.data());
}
