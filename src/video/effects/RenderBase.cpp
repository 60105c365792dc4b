#include "video/effects/RenderBase.h"

#include "video/effects/TextureBase.h"

#include <algorithm>

RenderBase::RenderBase() = default;

RenderBase::~RenderBase()
{
    delete m_backgroundTexture;
}

bool RenderBase::LoadExtensions()
{
    return true;
}

void RenderBase::Release() {}

TextureBase* RenderBase::CreateTexture()
{
    return nullptr;
}

void RenderBase::ResetReadback() {}

bool RenderBase::IsSoftware()
{
    return false;
}

bool RenderBase::Initialize(int width, int height)
{
    m_width = width;
    m_height = height;
    return true;
}

void RenderBase::Shutdown() {}

bool RenderBase::GetBuffer(uint8_t*, bool*)
{
    return false;
}

void RenderBase::DrawColored(const float*) {}

void RenderBase::DrawTexture(const float*, TextureBase*) {}

bool RenderBase::BeginScene(uint8_t*)
{
    return true;
}

bool RenderBase::EndScene()
{
    return false;
}

void RenderBase::Flush() {}

void RenderBase::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_color[3] = a;
}

void RenderBase::SetBackgroundColors(const float* colors)
{
    std::copy(colors, colors + 12, m_background);
}

bool RenderBase::SetBackgroundImage(const uint8_t* pixels, int width, int height, int bitsPerPixel)
{
    if (m_backgroundTexture) {
        m_backgroundTexture->Release();
        delete m_backgroundTexture;
        m_backgroundTexture = nullptr;
    }
    if (!supportsSize(width, height))
        return false;
    m_backgroundTexture = CreateTexture();
    if (!m_backgroundTexture)
        return false;
    m_backgroundTexture->Create(width, height, bitsPerPixel);
    m_backgroundTexture->setBottomUp(false);
    m_backgroundTexture->setMipmapMode(m_mipmapMode);
    m_backgroundTexture->NewImage(pixels);
    return true;
}

bool RenderBase::supportsSize(int width, int height) const
{
    return width <= m_maxTextureWidth && height <= m_maxTextureHeight;
}

void RenderBase::setUpTexture(TextureBase* texture) const
{
    if (!texture)
        return;
    texture->setUsePbo(m_pboSupported);
    texture->setMipmapMode(m_mipmapMode);
    texture->setCheck(m_checkTextures);
}
