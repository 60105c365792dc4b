#pragma once
// The Direct3D 10 back end: games that present through a DXGI swap chain of a Direct3D 10
// device. The device itself copies, resolves and (through its staging textures) maps. Its HUD
// is drawn into the presented back buffer after the frame went to the studio (Hud10.h).
#include "ludocap/backends/d3d10/Hud10.h"
#include "ludocap/backends/dxgi/KestruneDXGIApi.h"
#include "ludocap/hud/HudPanels.h"
#include "ludocap/hud/InteractiveHud.h"
#include "platform/d3d/d3d10/D3d10.h"

#include <memory>

struct Dx10Calls {
    using Device = d3d::ID3D10Device;
    using Texture = d3d::ID3D10Texture2D;
    using Desc = d3d::D3D10_TEXTURE2D_DESC;
    static constexpr const char* kClass = "CKestruneDX10";
    static constexpr const char* kShort = "DX10";
    static constexpr const char* kDllName = "d3d10.dll";
    static constexpr const d3d::IID& kDeviceIid = d3d::IID_ID3D10Device;
    static constexpr const d3d::IID& kTextureIid = d3d::IID_ID3D10Texture2D;
    static constexpr d3d::D3D10_USAGE kStaging = d3d::D3D10_USAGE_STAGING;
    static constexpr d3d::D3D10_USAGE kDefault = d3d::D3D10_USAGE_DEFAULT;
    static constexpr d3d::UINT kRead = d3d::D3D10_CPU_ACCESS_READ;

    Device* device = nullptr;
    bool open(Device* d)
    {
        device = d;
        return true;
    }
    void close() {}
    d3d::HRESULT create(const Desc& desc, Texture** texture) { return device->CreateTexture2D(&desc, nullptr, texture); }
    void copy(Texture* to, Texture* from) { device->CopyResource(to, from); }
    void resolve(Texture* to, Texture* from, d3d::DXGI_FORMAT format) { device->ResolveSubresource(to, 0, from, 0, format); }
    d3d::HRESULT map(Texture* t, void** data, d3d::UINT* pitch)
    {
        d3d::D3D10_MAPPED_TEXTURE2D mapped{};
        const d3d::HRESULT result = t->Map(0, d3d::D3D10_MAP_READ, 0, &mapped);
        *data = mapped.pData;
        *pitch = mapped.RowPitch;
        return result;
    }
    void unmap(Texture* t) { t->Unmap(0); }
};

class CKestruneDX10 : public CKestruneDXGIApi<Dx10Calls> {
public:
    CKestruneDX10();
    ~CKestruneDX10() override;

    void UnhookFunctions() override;
    bool InitFonts() override;
    bool ReleaseFonts() override;
    long DrawIndicator(int state) override;
    Point GetIndicatorTextPos(const char* text, void* renderer, int size) override;
    long DrawHUD(int state) override;
    int CountLines(const char* text, int font, int size, int left, int top, int width, int height) override;
    void ShowStatusPanel(bool show) override;
    void UpdateHotKeyPanel() override;
    GuiManager* GetGuiManager() override { return &m_gui; }

    // What the next HUD frame shows, from the settings block and the channel.
    HudFrame hudFrame() const;
    HudPanels& panels() { return *m_panels; }
    int hudObjectCount() const { return m_objectCount; }
    // Whether the interactive HUD has the agent's mouse.
    bool interactiveHudActive() const { return m_mouse.active(); }
    const KRColorSprite10& dimmer() const { return m_dimmer; }
    KRText10& textRenderer() { return *m_text; }
    const HudFonts& fonts() const { return m_fonts; }

private:
    void releaseHud();
    // The HUD's device objects ready on the presenting device and its back buffer the target
    // (the game's state kept for hud10().end()); false when nothing can be drawn this frame.
    bool beginHudDraw();
    // The interactive panel over the dimmed game, and the agent's mouse taken or given back as
    // interactive mode is on or off.
    void drawInteractiveHud(const HudFrame& frame);

    std::shared_ptr<KRText10> m_text;
    GuiManager m_gui;
    HudFonts m_fonts;
    std::unique_ptr<HudPanels> m_panels;
    KRColorSprite10 m_dimmer;
    HudMouse m_mouse;
    int m_objectCount = 0;
};

CKestruneDX10& dx10BackEnd();
