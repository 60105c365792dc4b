#include "ludocap/backends/d3d9/Dx9Hud.h"

#include <cstring>
#include <vector>

using namespace d3d;

IDirect3DTexture9* makeTexture9(IDirect3DDevice9* device, const uint32_t* pixels, uint32_t width, uint32_t height,
                                uint32_t rowPixels)
{
    IDirect3DTexture9 *system = nullptr, *texture = nullptr;
    if (FAILED(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr)))
        return nullptr;
    D3DLOCKED_RECT locked {};
    bool filled = false;
    if (SUCCEEDED(system->LockRect(0, &locked, nullptr, 0))) {
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch,
                        pixels + static_cast<std::size_t>(y) * rowPixels, width * 4);
        system->UnlockRect(0);
        filled = true;
    }
    if (filled && SUCCEEDED(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                                  nullptr)) &&
        FAILED(device->UpdateTexture(system, texture)))
        release(texture);
    release(system);
    return texture;
}

long KRSprite9::Create(const KRImage* image)
{
    IDirect3DDevice9* device = m_hud.device ? m_hud.device() : nullptr;
    if (!device)
        return KR_E_INVALIDARG;
    Release();
    if (!image || !image->pixels)
        return KR_E_INVALIDARG;
    m_device = device;
    m_image = image;
    m_texture = makeTexture9(device, image->pixels, image->textureWidth, image->textureHeight, image->textureWidth);
    if (!m_texture)
        return KR_E_FAIL;
    ++m_objects;
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    void* data = nullptr;
    if (FAILED(device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_DEFAULT, &m_vertices,
                                          nullptr))) {
        Release();
        return KR_E_FAIL;
    }
    ++m_objects;
    if (FAILED(device->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                         &m_indices, nullptr)) ||
        FAILED(m_indices->Lock(0, sizeof indices, &data, 0))) {
        Release();
        return KR_E_FAIL;
    }
    ++m_objects;
    std::memcpy(data, indices, sizeof indices);
    m_indices->Unlock();
    m_hud.count(m_objects);
    m_lastX = m_lastY = -1;
    return KR_OK;
}

long KRSprite9::Draw(int x, int y)
{
    if (!IsCreated())
        return KR_E_FAIL;
    if (x != m_lastX || y != m_lastY) {
        const float l = float(x), t = float(y), r = float(x + int(m_image->textureWidth)),
                    b = float(y + int(m_image->textureHeight));
        const Vertex quad[4] = {{l, b, 1, 1, 0xFFFFFFFFu, 0, 1}, {l, t, 1, 1, 0xFFFFFFFFu, 0, 0},
                                {r, b, 1, 1, 0xFFFFFFFFu, 1, 1}, {r, t, 1, 1, 0xFFFFFFFFu, 1, 0}};
        void* data = nullptr;
        if (FAILED(m_vertices->Lock(0, sizeof quad, &data, 0)))
            return KR_E_FAIL;
        std::memcpy(data, quad, sizeof quad);
        m_vertices->Unlock();
        m_lastX = x;
        m_lastY = y;
    }
    m_device->SetFVF(kFvf);
    m_device->SetStreamSource(0, m_vertices, 0, sizeof(Vertex));
    m_device->SetIndices(m_indices);
    m_device->SetTexture(0, m_texture);
    return m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
}

void KRSprite9::Release()
{
    int released = 0;
    for (IComUnknown** object : {reinterpret_cast<IComUnknown**>(&m_texture), reinterpret_cast<IComUnknown**>(&m_indices),
                                 reinterpret_cast<IComUnknown**>(&m_vertices)})
        if (*object) {
            release(*object);
            ++released;
        }
    // Only a whole sprite was counted; a part made by a failed Create was not.
    if (released > 0 && released == m_objects && m_objects == 3)
        m_hud.count(-released);
    m_objects = 0;
    m_lastX = m_lastY = -1;
}

KRText9::~KRText9()
{
    int ignored = 0;
    ReleaseDeviceObjects(ignored);
}

long KRText9::InitDeviceObjects(IDirect3DDevice9* device)
{
    if (!device)
        return KR_E_POINTER;
    m_device = device;
    m_created = true;
    return KR_OK;
}

void KRText9::ReleaseDeviceObjects(int& objectCount)
{
    for (IDirect3DTexture9*& texture : m_textures)
        if (texture) {
            release(texture);
            --objectCount;
        }
    m_textures.clear();
    dropFonts();
    m_device = nullptr;
    m_created = false;
}

long KRText9::AddFont(int& id, int size, const char* face, int& objectCount, bool bold)
{
    if (!m_device || size <= 0 || !face)
        return KR_E_FAIL;
    auto atlas = std::make_unique<KRFontAtlas>();
    if (!atlas->Build(static_cast<uint32_t>(size), face, bold))
        return KR_E_FAIL;
    IDirect3DTexture9* texture =
        makeTexture9(m_device, atlas->pixels.data(), atlas->atlasWidth, atlas->atlasHeight, atlas->atlasWidth);
    if (!texture)
        return KR_E_FAIL;
    id = AdoptFont(std::move(atlas));
    if (m_textures.size() <= static_cast<std::size_t>(id))
        m_textures.resize(static_cast<std::size_t>(id) + 1, nullptr);
    m_textures[static_cast<std::size_t>(id)] = texture;
    ++objectCount;
    return KR_OK;
}

long KRText9::DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int* xEnd,
                       int* yEnd, int indent)
{
    if (!text || !*text || !m_device)
        return KR_E_FAIL;
    const std::size_t slot = static_cast<std::size_t>(fontId);
    if (!font(fontId) || slot >= m_textures.size() || !m_textures[slot])
        return KR_E_FAIL;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(m_device->GetRenderTarget(0, &target)) || !target)
        return KR_E_FAIL;
    D3DSURFACE_DESC desc {};
    target->GetDesc(&desc);
    release(target);
    const int H = static_cast<int>(desc.Height);
    std::vector<KRSprite9::Vertex> vertices;
    // The layout counts up from the bottom; the screen here counts down from the top.
    const long result = LayoutUp(x, H - y, size, text, fontId, static_cast<int>(desc.Width), H, lines, xEnd, yEnd,
                                 indent, [&](const KRGlyphQuad& q) {
                                     const KRGlyph& g = *q.glyph;
                                     const float l = float(q.x), r = float(q.x + q.width);
                                     const float t = float(H - q.y - q.height), b = float(H - q.y);
                                     auto v = [&](float px, float py, int corner) {
                                         return KRSprite9::Vertex {px, py, 1, 1, colour, float(g.uv[corner][0]),
                                                                   float(g.uv[corner][1])};
                                     };
                                     for (const KRSprite9::Vertex& vertex :
                                          {v(l, t, 0), v(r, t, 1), v(l, b, 3), v(r, t, 1), v(r, b, 2), v(l, b, 3)})
                                         vertices.push_back(vertex);
                                 });
    if (yEnd)
        *yEnd = H - *yEnd;
    if (!vertices.empty()) {
        m_device->SetFVF(KRSprite9::kFvf);
        m_device->SetTexture(0, m_textures[slot]);
        m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                                  sizeof(KRSprite9::Vertex));
    }
    return result;
}

KRApi dx9WidgetApi(const Dx9HudDevice& device)
{
    KRApi api;
    api.ySign = 1;
    api.releaseDropsHandlers = true;
    api.wrapBoxKeepsHeight = true;
    api.textBlockUsesOverride = true;
    api.statusTextDy = -2;
    api.makeSprite = [&device] { return std::make_unique<KRSprite9>(device); };
    return api;
}
