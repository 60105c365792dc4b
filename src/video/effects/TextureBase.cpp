#include "video/effects/TextureBase.h"

#include "core/DebugLog.h"

namespace {

int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

} // namespace

TextureBase::TextureBase() = default;

TextureBase::~TextureBase() = default;

void TextureBase::Release() {}

bool TextureBase::Create(int width, int height, int bitsPerPixel)
{
    m_width = width;
    m_height = height;
    m_bits = bitsPerPixel;
    m_textureWidth = powerOfTwoAtLeast(width);
    m_textureHeight = powerOfTwoAtLeast(height);
    m_uExtent = static_cast<float>(width) / static_cast<float>(m_textureWidth);
    m_vExtent = static_cast<float>(height) / static_cast<float>(m_textureHeight);
    if (m_check)
        logf4("TextureBase: Create texture %dx%d (%dx%d)", width, height, m_textureWidth, m_textureHeight);
    return true;
}

void TextureBase::NewImage(const uint8_t*) {}

uint8_t* TextureBase::MapImage()
{
    return nullptr;
}

void TextureBase::CommitImage() {}
