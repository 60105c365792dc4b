#include "video/render/RenderSoftware.h"

#include "video/render/SoftRaster.h"
#include "video/render/TextureSoftware.h"

RenderSoftware::RenderSoftware()
{
    m_kind = KindSoftware;
}

RenderSoftware::~RenderSoftware()
{
    RenderSoftware::Shutdown();
}

TextureBase* RenderSoftware::CreateTexture()
{
    auto* texture = new TextureSoftware();
    setUpTexture(texture);
    return texture;
}

bool RenderSoftware::Initialize(int width, int height)
{
    RenderBase::Initialize(width, height);
    Shutdown();
    m_context = softraster::create(width, height);
    softraster::setClearValue(m_context, 0);
    softraster::setViewport(m_context, 0, 0, width, height);
    softraster::setFrustum(m_context, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1000.0f);
    m_maxTextureWidth = 4096;
    m_maxTextureHeight = 4096;
    return true;
}

void RenderSoftware::Shutdown()
{
    if (m_context)
        softraster::free(m_context);
    m_context = nullptr;
    m_inScene = false;
}

bool RenderSoftware::GetBuffer(uint8_t*, bool* bottomUp)
{
    if (bottomUp)
        *bottomUp = true;
    return true;
}

bool RenderSoftware::BeginScene(uint8_t* destination)
{
    if (!m_context)
        return false;
    softraster::pushMatrix(m_context);
    softraster::translate(m_context, 0.0f, 0.0f, 1.0f);
    softraster::setColourBuffer(m_context, destination);
    m_inScene = true;
    return true;
}

bool RenderSoftware::EndScene()
{
    if (!m_context)
        return false;
    softraster::setColourBuffer(m_context, nullptr);
    softraster::popMatrix(m_context);
    m_inScene = false;
    return true;
}

void RenderSoftware::DrawTexture(const float* q, TextureBase* texture)
{
    auto* soft = dynamic_cast<TextureSoftware*>(texture);
    if (!m_context || !m_inScene || !q || !soft || !soft->pixels())
        return;
    softraster::bindTexture(m_context, soft->pixels(), soft->width(), soft->height(), soft->pitch(), 32);
    const float r = m_color[0] / 255.0f, g = m_color[1] / 255.0f, b = m_color[2] / 255.0f, a = m_color[3] / 255.0f;
    softraster::Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const float* p = q + i * 5;
        // z negated: with the scene's translation the depth is 1 - z.
        v[i] = {p[0], p[1], -p[2], p[3], p[4], r, g, b, a};
    }
    softraster::drawTriangle(m_context, v[0], v[1], v[2]);
    softraster::drawTriangle(m_context, v[0], v[2], v[3]);
}

void RenderSoftware::DrawColored(const float* q)
{
    if (!m_context || !m_inScene || !q)
        return;
    softraster::bindTexture(m_context, nullptr, 0, 0, 0, 0);
    softraster::Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const float* p = q + i * 7;
        v[i] = {p[0], p[1], -p[2], 0.0f, 0.0f, p[3], p[4], p[5], p[6]};
    }
    softraster::drawTriangle(m_context, v[0], v[1], v[2]);
    softraster::drawTriangle(m_context, v[0], v[2], v[3]);
}
