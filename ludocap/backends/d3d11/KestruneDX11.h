#pragma once
// The Direct3D 11 back end: games that present through a DXGI swap chain of a Direct3D 11
// device. The readback works on the device's immediate context; a device that gives none fails
// the frame ("FAILED GetFrameRing::GetImmediateContext FAILED").
#include "ludocap/backends/dxgi/KestruneDXGIApi.h"
#include "platform/d3d/d3d11/D3d11.h"

struct Dx11Calls {
    using Device = d3d::ID3D11Device;
    using Texture = d3d::ID3D11Texture2D;
    using Desc = d3d::D3D11_TEXTURE2D_DESC;
    static constexpr const char* kClass = "CKestruneDX11";
    static constexpr const char* kShort = "DX11";
    static constexpr const char* kDllName = "d3d11.dll";
    static constexpr const d3d::IID& kDeviceIid = d3d::IID_ID3D11Device;
    static constexpr const d3d::IID& kTextureIid = d3d::IID_ID3D11Texture2D;
    static constexpr d3d::D3D11_USAGE kStaging = d3d::D3D11_USAGE_STAGING;
    static constexpr d3d::D3D11_USAGE kDefault = d3d::D3D11_USAGE_DEFAULT;
    static constexpr d3d::UINT kRead = d3d::D3D11_CPU_ACCESS_READ;

    Device* device = nullptr;
    d3d::ID3D11DeviceContext* context = nullptr;
    bool open(Device* d);
    void close() { d3d::release(context); }
    d3d::HRESULT create(const Desc& desc, Texture** texture) { return device->CreateTexture2D(&desc, nullptr, texture); }
    void copy(Texture* to, Texture* from) { context->CopyResource(to, from); }
    void resolve(Texture* to, Texture* from, d3d::DXGI_FORMAT format) { context->ResolveSubresource(to, 0, from, 0, format); }
    d3d::HRESULT map(Texture* t, void** data, d3d::UINT* pitch)
    {
        d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
        const d3d::HRESULT result = context->Map(t, 0, d3d::D3D11_MAP_READ, 0, &mapped);
        *data = mapped.pData;
        *pitch = mapped.RowPitch;
        return result;
    }
    void unmap(Texture* t) { context->Unmap(t, 0); }
};

class CKestruneDX11 : public CKestruneDXGIApi<Dx11Calls> {
public:
    CKestruneDX11();
    ~CKestruneDX11() override;
};

CKestruneDX11& dx11BackEnd();
