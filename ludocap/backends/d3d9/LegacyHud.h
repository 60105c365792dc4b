#pragma once
// What the Direct3D 9 and 8 HUDs share: pictures made into default-pool textures through a
// system-memory one, and the text renderer (a texture per font's glyph atlas, glyphs drawn as
// textured pre-transformed quads in the font colour). Api names the library's calls:
//   Device, Texture; createTexture(device, width, height, pool, out) -> HRESULT;
//   update(device, from, to) -> HRESULT; targetSize(device, width, height) -> bool;
//   drawTriangles(device, texture, vertices, triangles).
#include "ludocap/hud/KRText.h"
#include "ludocap/hud/HudPanels.h"
#include "ludocap/hud/KRWidget.h"
#include "platform/d3d/d3d9/D3dTypes.h"

#include "ludocap/core/AgentLog.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// The device the HUD draws on and the count of the agent's references on it.
template <class Device> struct LegacyHudDevice {
    std::function<Device*()> device;
    int32_t* ownReferences = nullptr;
    void count(int delta) const
    {
        if (ownReferences)
            *ownReferences += delta;
    }
};

// A pre-transformed vertex with colour and texture coordinates (28 bytes).
struct LegacyHudVertex {
    static constexpr d3d::DWORD kFvf = d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_TEX1;
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

// A default-pool texture of the picture (ARGB rows of rowPixels, width × height shown), made
// through a system-memory one; null on failure.
template <class Api>
typename Api::Texture* makeLegacyTexture(typename Api::Device* device, const uint32_t* pixels, uint32_t width,
                                         uint32_t height, uint32_t rowPixels)
{
    using d3d::FAILED;
    using d3d::SUCCEEDED;
    typename Api::Texture *system = nullptr, *texture = nullptr;
    if (FAILED(Api::createTexture(device, width, height, d3d::D3DPOOL_SYSTEMMEM, &system)))
        return nullptr;
    d3d::D3DLOCKED_RECT locked {};
    bool filled = false;
    if (SUCCEEDED(system->LockRect(0, &locked, nullptr, 0))) {
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch,
                        pixels + static_cast<std::size_t>(y) * rowPixels, width * 4);
        system->UnlockRect(0);
        filled = true;
    }
    if (filled && SUCCEEDED(Api::createTexture(device, width, height, d3d::D3DPOOL_DEFAULT, &texture)) &&
        FAILED(Api::update(device, system, texture)))
        d3d::release(texture);
    d3d::release(system);
    return texture;
}

// The size of a render target the library handed out, the reference given back; false
// without one.
template <class Device, class Desc>
bool renderTargetSize(d3d::IDirect3DSurfaceOf<Device, Desc>* target, int& width, int& height)
{
    if (!target)
        return false;
    Desc desc {};
    target->GetDesc(&desc);
    d3d::release(target);
    width = static_cast<int>(desc.Width);
    height = static_cast<int>(desc.Height);
    return true;
}

// The corners of a picture's quad (width × height at x, y), white, each with its texture
// coordinates.
struct LegacyHudQuad {
    LegacyHudVertex bottomLeft, topLeft, bottomRight, topRight;
};
inline LegacyHudQuad legacyHudQuad(int x, int y, uint32_t width, uint32_t height)
{
    const float l = float(x), t = float(y), r = float(x + int(width)), b = float(y + int(height));
    return {{l, b, 1, 1, 0xFFFFFFFFu, 0, 1}, {l, t, 1, 1, 0xFFFFFFFFu, 0, 0}, {r, b, 1, 1, 0xFFFFFFFFu, 1, 1},
            {r, t, 1, 1, 0xFFFFFFFFu, 1, 0}};
}

// Writes bytes at the start of a vertex or index buffer; false when it cannot be locked.
template <class Buffer> bool fillLegacyBuffer(Buffer* buffer, const void* bytes, d3d::UINT size)
{
    void* data = nullptr;
    if (d3d::FAILED(buffer->Lock(0, size, &data, 0)))
        return false;
    std::memcpy(data, bytes, size);
    buffer->Unlock();
    return true;
}

template <class Api> class KRTextLegacy : public KRText {
public:
    using Device = typename Api::Device;
    explicit KRTextLegacy(const LegacyHudDevice<Device>& device) : m_hud(device) {}
    ~KRTextLegacy() override
    {
        int ignored = 0;
        ReleaseDeviceObjects(ignored);
    }
    long InitDeviceObjects(Device* device)
    {
        if (!device)
            return KR_E_POINTER;
        m_device = device;
        m_created = true;
        return KR_OK;
    }
    bool CanAutoGenMipmaps() override { return false; }
    void ReleaseDeviceObjects(int& objectCount) override
    {
        for (auto*& texture : m_textures)
            if (texture) {
                d3d::release(texture);
                --objectCount;
            }
        m_textures.clear();
        dropFonts();
        m_device = nullptr;
        m_created = false;
    }
    long AddFont(int& id, int size, const char* face, int& objectCount, bool bold) override
    {
        if (!m_device || size <= 0 || !face)
            return KR_E_FAIL;
        auto atlas = std::make_unique<KRFontAtlas>();
        if (!atlas->Build(static_cast<uint32_t>(size), face, bold))
            return KR_E_FAIL;
        auto* texture = makeLegacyTexture<Api>(m_device, atlas->pixels.data(), atlas->atlasWidth, atlas->atlasHeight,
                                                atlas->atlasWidth);
        if (!texture)
            return KR_E_FAIL;
        id = AdoptFont(std::move(atlas));
        if (m_textures.size() <= static_cast<std::size_t>(id))
            m_textures.resize(static_cast<std::size_t>(id) + 1, nullptr);
        m_textures[static_cast<std::size_t>(id)] = texture;
        ++objectCount;
        return KR_OK;
    }
    long DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int* xEnd,
                  int* yEnd, int indent) override
    {
        if (!text || !*text || !m_device)
            return KR_E_FAIL;
        const std::size_t slot = static_cast<std::size_t>(fontId);
        int W = 0, H = 0;
        if (!font(fontId) || slot >= m_textures.size() || !m_textures[slot] || !Api::targetSize(m_device, W, H))
            return KR_E_FAIL;
        std::vector<LegacyHudVertex> vertices;
        // The layout counts up from the bottom; the screen here counts down from the top.
        const long result = LayoutUp(x, H - y, size, text, fontId, W, H, lines, xEnd, yEnd, indent,
                                     [&](const KRGlyphQuad& q) {
                                         const KRGlyph& g = *q.glyph;
                                         const float l = float(q.x), r = float(q.x + q.width);
                                         const float t = float(H - q.y - q.height), b = float(H - q.y);
                                         auto v = [&](float px, float py, int corner) {
                                             return LegacyHudVertex {px, py, 1, 1, colour, float(g.uv[corner][0]),
                                                                     float(g.uv[corner][1])};
                                         };
                                         for (const LegacyHudVertex& vertex :
                                              {v(l, t, 0), v(r, t, 1), v(l, b, 3), v(r, t, 1), v(r, b, 2), v(l, b, 3)})
                                             vertices.push_back(vertex);
                                     });
        if (yEnd)
            *yEnd = H - *yEnd;
        if (!vertices.empty())
            Api::drawTriangles(m_device, m_textures[slot], vertices.data(), static_cast<d3d::UINT>(vertices.size() / 3));
        return result;
    }

private:
    const LegacyHudDevice<Device>& m_hud;
    Device* m_device = nullptr;
    std::vector<typename Api::Texture*> m_textures; // by font id
};

// The widget way of both libraries: y grows downwards, images drawn with Sprite on the device.
template <class Sprite, class Device> KRApi legacyWidgetApi(const LegacyHudDevice<Device>& device)
{
    KRApi api;
    api.ySign = 1;
    api.releaseDropsHandlers = true;
    api.wrapBoxKeepsHeight = true;
    api.textBlockUsesOverride = true;
    api.statusTextDy = -2;
    api.makeSprite = [&device] { return std::make_unique<Sprite>(device); };
    return api;
}

// The HUD objects of a back end: the text renderer and its six fonts, the panels, and the
// indicator (the idle and live buttons and one line of text). Every device object they make
// or give back moves the back end's count of its references on the device.
template <class Api, class Sprite> class LegacyHudSet {
public:
    using Device = typename Api::Device;

    // seams: where the interactive panel's sends and edit boxes go (a HUD without one has none).
    LegacyHudSet(std::function<Device*()> device, int32_t* ownReferences, ludocap::ChannelIntake& channel,
                 HudPanels::Seams seams = {})
        : hudDevice {std::move(device), ownReferences}, api(legacyWidgetApi<Sprite>(hudDevice)),
          text(std::make_shared<KRTextLegacy<Api>>(hudDevice))
    {
        if (!seams.log)
            seams.log = [](const char* line) { Debug_Info("%s", line); };
        panels = std::make_unique<HudPanels>(api, *text, fonts, gui, std::move(seams));
        panels->setLists(&channel.chatList(), &channel.twitterList());
        idleIcon = std::make_shared<KRWidgetX>(api);
        liveIcon = std::make_shared<KRWidgetX>(api);
        indicatorText = std::make_shared<KRTextBlock>(api);
    }
    LegacyHudSet(const LegacyHudSet&) = delete;
    LegacyHudSet& operator=(const LegacyHudSet&) = delete;

    // True once the renderer is set up on the device (its fonts made the first time).
    bool initFonts(Device* device, const char* who)
    {
        if (text->IsCreated())
            return true;
        if (!device || KRFailed(text->InitDeviceObjects(device)))
            return false;
        addHudFonts(*text, fonts, *hudDevice.ownReferences, who);
        return true;
    }
    void releaseFonts()
    {
        if (text->IsCreated())
            text->ReleaseDeviceObjects(*hudDevice.ownReferences);
    }
    // The indicator's widgets, each made once.
    void buildIndicator(const KRImage& idle, const KRImage& live)
    {
        for (auto [widget, image] : {std::pair {idleIcon.get(), &idle}, std::pair {liveIcon.get(), &live}})
            if (!widget->IsCreated()) {
                widget->SetImage(image, 0, 0);
                widget->CreateDeviceObjects();
            }
        if (!indicatorText->IsCreated()) {
            indicatorText->CreateDeviceObjects();
            indicatorText->SetTextRenderer(text.get());
        }
    }
    void releaseIndicator()
    {
        for (KRWidgetX* widget : {idleIcon.get(), liveIcon.get(), static_cast<KRWidgetX*>(indicatorText.get())})
            if (widget->IsCreated())
                widget->ReleaseDeviceObjects();
    }

    LegacyHudDevice<Device> hudDevice;
    KRApi api;
    std::shared_ptr<KRTextLegacy<Api>> text;
    HudFonts fonts;
    GuiManager gui;
    std::unique_ptr<HudPanels> panels;
    std::shared_ptr<KRWidgetX> idleIcon, liveIcon;
    std::shared_ptr<KRTextBlock> indicatorText;
};
