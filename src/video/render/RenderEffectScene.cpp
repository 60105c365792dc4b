#include "video/render/RenderEffectScene.h"

#include "core/DebugLog.h"
#include "video/effects/RenderBase.h"
#include "video/effects/TextureBase.h"

#include <utility>

RenderEffectScene::RenderEffectScene()
{
    m_surfaces[0].reflection = true;
}

RenderEffectScene::~RenderEffectScene()
{
    for (Surface& s : m_surfaces) {
        if (s.texture)
            s.texture->Release();
        delete s.texture;
    }
}

const TextureBase* RenderEffectScene::texture(int surface) const
{
    return surface >= 0 && surface < 4 ? m_surfaces[static_cast<std::size_t>(surface)].texture : nullptr;
}

void RenderEffectScene::setState(int surface, const SurfaceState& state)
{
    if (surface >= 0 && surface < 4)
        m_surfaces[static_cast<std::size_t>(surface)].current = state;
}

TextureBase* RenderEffectScene::textureFor(const char* label, int surface, int width, int height, int bitsPerPixel)
{
    if (surface < 0 || surface >= 4) {
        logf2("RenderEffect::%s Invalid frame id (%d)", label, surface);
        return nullptr;
    }
    Surface& s = m_surfaces[static_cast<std::size_t>(surface)];
    if (s.texture
        && (s.texture->width() != width || s.texture->height() != height || s.texture->bitsPerPixel() != bitsPerPixel)) {
        logf8("RenderEffect::%s Texture (%d) Changed from (%dx%dx%d) to (%dx%dx%d)", label, surface, s.texture->width(),
              s.texture->height(), s.texture->bitsPerPixel(), width, height, bitsPerPixel);
        s.texture->Release();
        delete s.texture;
        s.texture = nullptr;
    }
    if (!s.texture) {
        if (!m_renderer)
            return nullptr;
        m_renderer->Flush();
        s.texture = m_renderer->CreateTexture();
        if (!s.texture)
            return nullptr;
        s.texture->Create(width, height, bitsPerPixel);
    }
    return s.texture;
}

void RenderEffectScene::SetFrame(int surface, const uint8_t* pixels, int width, int height, int bitsPerPixel,
                                 bool bottomUp)
{
    TextureBase* texture = textureFor("SetFrame", surface, width, height, bitsPerPixel);
    if (!texture)
        return;
    texture->setBottomUp(bottomUp);
    if (pixels)
        texture->NewImage(pixels);
}

uint8_t* RenderEffectScene::MapFrame(int surface, int width, int height, bool bottomUp)
{
    TextureBase* texture = textureFor("MapFrame", surface, width, height, 32);
    if (!texture)
        return nullptr;
    texture->setBottomUp(bottomUp);
    return texture->MapImage();
}

void RenderEffectScene::CommitFrame(int surface)
{
    if (surface >= 0 && surface < 4 && m_surfaces[static_cast<std::size_t>(surface)].texture)
        m_surfaces[static_cast<std::size_t>(surface)].texture->CommitImage();
}

void RenderEffectScene::resetReadback()
{
    if (m_renderer)
        m_renderer->ResetReadback();
}

void RenderEffectScene::drawBackground()
{
    static const float kCorners[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    if (TextureBase* bg = m_renderer->backgroundTexture()) {
        const float u = bg->uExtent(), v = bg->vExtent();
        const float quad[20] = {-1, -1, 0, 0, v, -1, 1, 0, 0, 0, 1, 1, 0, u, 0, 1, -1, 0, u, v};
        m_renderer->DrawTexture(quad, bg);
        return;
    }
    // Colours given top left, top right, bottom left, bottom right; corners run P0 bottom left,
    // P1 top left, P2 top right, P3 bottom right.
    const float* c = m_renderer->backgroundColors();
    static const int kColourOf[4] = {2, 0, 1, 3};
    const float alpha = m_currentAlpha / 255.0f;
    float quad[28];
    for (int i = 0; i < 4; ++i) {
        const float* rgb = c + kColourOf[i] * 3;
        float* out = quad + i * 7;
        out[0] = kCorners[i][0];
        out[1] = kCorners[i][1];
        out[2] = kCorners[i][2];
        out[3] = rgb[0];
        out[4] = rgb[1];
        out[5] = rgb[2];
        out[6] = alpha;
    }
    m_renderer->DrawColored(quad);
}

void RenderEffectScene::drawReflection(const Surface& s)
{
    const SurfaceState& p = s.current;
    const TextureBase* t = s.texture;
    float r = t->vExtent() - (t->height() > 0 ? 1.0f / static_cast<float>(t->height()) : 0.0f);
    float vTop = 0.0f, vBottom = r; // P1/P2 and P0/P3
    if (t->bottomUp())
        std::swap(vTop, vBottom);
    const float u = t->uExtent();
    // Folded down about the bottom edge.
    const float quad[20] = {p[0], p[1], p[2], 0, vBottom,
                            p[3], 2 * p[1] - p[4], p[5], 0, vTop,
                            p[6], 2 * p[10] - p[7], p[8], u, vTop,
                            p[9], p[10], p[11], u, vBottom};
    m_renderer->DrawTexture(quad, s.texture);
}

void RenderEffectScene::drawSurface(const Surface& s)
{
    SurfaceState p = s.current;
    const TextureBase* t = s.texture;
    float uLeft = 0.0f, uRight = t->uExtent();
    float vTop = 0.0f, vBottom = t->vExtent();
    if (t->bottomUp())
        std::swap(vTop, vBottom);
    auto pull = [](float& a, float& b, float factor) {
        const float mid = (a + b) / 2;
        a = mid + (a - mid) * factor;
        b = mid + (b - mid) * factor;
    };
    const float cx = p[12], cy = p[13];
    if (cx != 1.0f) {
        pull(uLeft, uRight, cx);
        pull(p[0], p[9], cx); // P0 / P3
        pull(p[3], p[6], cx); // P1 / P2
    }
    if (cy != 1.0f) {
        pull(vTop, vBottom, cy);
        pull(p[1], p[4], cy);  // P0 / P1
        pull(p[10], p[7], cy); // P3 / P2
    }
    const float quad[20] = {p[0], p[1], p[2], uLeft, vBottom, p[3], p[4],  p[5],  uLeft,  vTop,
                            p[6], p[7], p[8], uRight, vTop,   p[9], p[10], p[11], uRight, vBottom};
    m_renderer->DrawTexture(quad, s.texture);
}

void RenderEffectScene::drawAll()
{
    if (!m_renderer)
        return;
    const bool software = m_renderer->IsSoftware();
    m_renderer->SetColor(255, 255, 255, 255);
    m_currentAlpha = 255;
    drawBackground();
    m_renderer->SetColor(255, 255, 255, software ? 128 : 255);
    for (const Surface& s : m_surfaces)
        if (s.texture && s.reflection)
            drawReflection(s);
    if (!software) {
        // A half-transparent floor over the reflection.
        m_renderer->SetColor(255, 255, 255, 128);
        m_currentAlpha = 128;
        drawBackground();
    }
    m_renderer->SetColor(255, 255, 255, 255);
    m_currentAlpha = 255;
    for (const Surface& s : m_surfaces)
        if (s.texture)
            drawSurface(s);
}
