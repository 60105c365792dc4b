#pragma once
// The Direct3D 10 back end: games that present through a DXGI swap chain of a Direct3D 10
// device. The device itself copies, resolves and (through its staging textures) maps. Its HUD
// is drawn into the presented back buffer after the frame went to the studio (Hud10.h).
#include "ludocap/backends/d3d10/Hud10.h"
#include "ludocap/backends/dxgi/KestruneDXGIHud.h"
#include "platform/d3d/d3d10/D3d10.h"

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

class CKestruneDX10 : public CKestruneDXGIHud<Dx10Calls, KRText10> {
public:
    CKestruneDX10();
    ~CKestruneDX10() override;

    void UnhookFunctions() override;
    bool InitFonts() override;
    long DrawIndicator(int state) override;
    long DrawHUD(int state) override;
    GuiManager* GetGuiManager() override { return &m_gui; }

    // Whether the interactive HUD has the agent's mouse.
    bool interactiveHudActive() const { return m_mouse.active(); }
    const KRColorSprite10& dimmer() const { return m_dimmer; }

private:
    void releaseHud();
    // The HUD's device objects ready on the presenting device and its back buffer the target
    // (the game's state kept for hud10().end()); false when nothing can be drawn this frame.
    bool beginHudDraw();
    // The interactive panel over the dimmed game, and the agent's mouse taken or given back as
    // interactive mode is on or off.
    void drawInteractiveHud(const HudFrame& frame);

    GuiManager m_gui;
    KRColorSprite10 m_dimmer;
};

CKestruneDX10& dx10BackEnd();
