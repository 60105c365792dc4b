// The simulated Direct3D 11 pipeline: shaders made from the library's bytecode, input layouts
// checked against the vertex function, states, views and buffers, what the context's Set and
// Get calls hold, the pictures its draws leave in a target of either byte order, and the
// failures a test asks for at every creation step.
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/Surface.h"
#include "platform/d3d/d3d11/D3d11.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

namespace {

using namespace d3d;

struct Vertex {
    float x, y, z;
    float colour[4];
    float u, v;
};

const D3D11_INPUT_ELEMENT_DESC kLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

class SimulatedD3d11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearFaults();
        m_live = liveObjects();
        ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                    nullptr, &context),
                  S_OK);
    }
    void TearDown() override
    {
        release(context);
        release(device);
        clearFaults();
        EXPECT_EQ(liveObjects(), m_live) << "objects left alive";
    }
    template <class S> S* shader(const char* name)
    {
        const std::string code = shaderBytecode(name);
        S* made = nullptr;
        if constexpr (std::is_same_v<S, ID3D11VertexShader>)
            EXPECT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, &made), S_OK);
        else
            EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, &made), S_OK);
        return made;
    }
    ID3D11Texture2D* texture(UINT w, UINT h, DXGI_FORMAT format, UINT bind, const void* pixels = nullptr)
    {
        const D3D11_TEXTURE2D_DESC d{w, h, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, bind, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial{pixels, w * 4, 0};
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&d, pixels ? &initial : nullptr, &t), S_OK);
        return t;
    }
    // The target's pixels as R, G, B, A bytes.
    std::vector<uint8_t> pixels(ID3D11Texture2D* target)
    {
        D3D11_TEXTURE2D_DESC d{};
        target->GetDesc(&d);
        d.Usage = D3D11_USAGE_STAGING;
        d.BindFlags = 0;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &staging), S_OK);
        context->CopyResource(staging, target);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        Surface s;
        s.allocate(d.Width, d.Height, d.Format, 1, 1);
        for (UINT y = 0; y < d.Height; ++y)
            std::memcpy(s.row(y), static_cast<uint8_t*>(mapped.pData) + y * mapped.RowPitch, d.Width * 4);
        context->Unmap(staging, 0);
        staging->Release();
        return rgbaOf(s);
    }

    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    int m_live = 0;
};

// A quad of a 2 x 2 texture times a half-transparent colour, blended over a grey target through
// an index buffer, lands in the viewport's rectangle only, the right way up, in either byte order.
TEST_F(SimulatedD3d11, AnIndexedTexturedQuadIsBlendedIntoItsViewport)
{
    for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM}) {
        SCOPED_TRACE(format);
        ID3D11Texture2D* target = texture(16, 16, format, D3D11_BIND_RENDER_TARGET);
        ID3D11RenderTargetView* rtv = nullptr;
        ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &rtv), S_OK);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        context->ClearRenderTargetView(rtv, grey);
        // Top row red, bottom row blue (R, G, B, A bytes).
        const uint8_t texels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
        ID3D11Texture2D* picture = texture(2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, texels);
        ID3D11ShaderResourceView* srv = nullptr;
        ASSERT_EQ(device->CreateShaderResourceView(picture, nullptr, &srv), S_OK);
        const Vertex quad[4] = {{-1, -1, 1, {1, 1, 1, 1}, 0, 1},
                                {-1, 1, 1, {1, 1, 1, 1}, 0, 0},
                                {1, -1, 1, {1, 1, 1, 1}, 1, 1},
                                {1, 1, 1, {1, 1, 1, 1}, 1, 0}};
        const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
        const D3D11_BUFFER_DESC vd{sizeof quad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_BUFFER_DESC id{sizeof indices, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA vdata{quad, 0, 0}, idata{indices, 0, 0};
        ID3D11Buffer* vb = nullptr;
        ID3D11Buffer* ib = nullptr;
        ASSERT_EQ(device->CreateBuffer(&vd, &vdata, &vb), S_OK);
        ASSERT_EQ(device->CreateBuffer(&id, &idata, &ib), S_OK);
        const std::string vsCode = shaderBytecode("VS_PASS");
        ID3D11InputLayout* layout = nullptr;
        ASSERT_EQ(device->CreateInputLayout(kLayout, 3, vsCode.data(), vsCode.size(), &layout), S_OK);
        auto* vs = shader<ID3D11VertexShader>("VS_PASS");
        auto* ps = shader<ID3D11PixelShader>("PS_MODULATE");
        D3D11_BLEND_DESC bd{};
        bd.RenderTarget[0] = {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                              D3D11_BLEND_ZERO, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
        ID3D11BlendState* blend = nullptr;
        ASSERT_EQ(device->CreateBlendState(&bd, &blend), S_OK);
        D3D11_SAMPLER_DESC sd{};
        sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sd.MaxLOD = D3D11_FLOAT32_MAX;
        ID3D11SamplerState* sampler = nullptr;
        ASSERT_EQ(device->CreateSamplerState(&sd, &sampler), S_OK);

        context->OMSetRenderTargets(1, &rtv, nullptr);
        const D3D11_VIEWPORT viewport{4, 2, 8, 6, 0, 1};
        context->RSSetViewports(1, &viewport);
        const UINT stride = sizeof(Vertex), offset = 0;
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->IASetIndexBuffer(ib, DXGI_FORMAT_R32_UINT, 0);
        context->IASetInputLayout(layout);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(ps, nullptr, 0);
        context->PSSetShaderResources(0, 1, &srv);
        context->PSSetSamplers(0, 1, &sampler);
        context->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
        // Half transparent: the vertex colour's alpha.
        D3D11_BUFFER_DESC dd{sizeof quad, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        ID3D11Buffer* dynamic = nullptr;
        ASSERT_EQ(device->CreateBuffer(&dd, nullptr, &dynamic), S_OK);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG) << "dynamic: discard only";
        ASSERT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        Vertex half[4];
        std::memcpy(half, quad, sizeof quad);
        for (Vertex& v : half)
            v.colour[3] = 0.5f;
        std::memcpy(mapped.pData, half, sizeof half);
        context->Unmap(dynamic, 0);
        context->IASetVertexBuffers(0, 1, &dynamic, &stride, &offset);
        context->DrawIndexed(6, 0, 0);

        const std::vector<uint8_t> shown = pixels(target);
        auto at = [&](int x, int y) { return &shown[(static_cast<std::size_t>(y) * 16 + x) * 4]; };
        // Inside: half red over grey at the top, half blue at the bottom.
        EXPECT_NEAR(at(6, 3)[0], 191, 2);
        EXPECT_NEAR(at(6, 3)[1], 64, 2);
        EXPECT_NEAR(at(6, 3)[2], 64, 2);
        EXPECT_NEAR(at(6, 6)[0], 64, 2);
        EXPECT_NEAR(at(6, 6)[2], 191, 2);
        int outside = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((x < 4 || x >= 12 || y < 2 || y >= 8) && at(x, y)[0] != 128)
                    ++outside;
        EXPECT_EQ(outside, 0) << "nothing outside the viewport";

        release(dynamic);
        release(sampler);
        release(blend);
        release(ps);
        release(vs);
        release(layout);
        release(ib);
        release(vb);
        release(srv);
        release(picture);
        release(rtv);
        release(target);
    }
}

// What is bound is held by the context; each Get hands out a reference of its own and answers
// what was set, and a null Set gives the context's reference back.
TEST_F(SimulatedD3d11, GetCallsAddAReferenceToWhatWasSet)
{
    auto* vs = shader<ID3D11VertexShader>("VS_PASS");
    auto* ps = shader<ID3D11PixelShader>("PS_COPY_COLOR");
    const std::string gsCode = shaderBytecode("VS_SIMPLE");
    ID3D11GeometryShader* gs = nullptr;
    ASSERT_EQ(device->CreateGeometryShader(gsCode.data(), gsCode.size(), nullptr, &gs), S_OK);
    const D3D11_RASTERIZER_DESC rd{D3D11_FILL_SOLID, D3D11_CULL_BACK, 0, 0, 0, 0, 1, 0, 0, 0};
    ID3D11RasterizerState* rasterizer = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&rd, &rasterizer), S_OK);
    D3D11_DEPTH_STENCIL_DESC dsd{};
    dsd.DepthEnable = 1;
    ID3D11DepthStencilState* depthState = nullptr;
    ASSERT_EQ(device->CreateDepthStencilState(&dsd, &depthState), S_OK);
    const D3D11_TEXTURE2D_DESC dtd{8, 8, 1, 1, DXGI_FORMAT_D16_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
    ID3D11Texture2D* depthTexture = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&dtd, nullptr, &depthTexture), S_OK);
    ID3D11DepthStencilView* dsv = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depthTexture, nullptr, &dsv), S_OK);

    context->VSSetShader(vs, nullptr, 0);
    context->GSSetShader(gs, nullptr, 0);
    context->PSSetShader(ps, nullptr, 0);
    context->RSSetState(rasterizer);
    context->OMSetDepthStencilState(depthState, 7);
    context->OMSetRenderTargets(0, nullptr, dsv);
    EXPECT_EQ(vs->AddRef(), 3u) << "the maker's and the context's";
    vs->Release();

    ID3D11VertexShader* gotVs = nullptr;
    ID3D11ClassInstance* instance = nullptr;
    UINT instances = 5;
    context->VSGetShader(&gotVs, &instance, &instances);
    EXPECT_EQ(gotVs, vs);
    EXPECT_EQ(instances, 0u);
    EXPECT_EQ(gotVs->Release(), 2u) << "the Get's reference was its own";
    ID3D11GeometryShader* gotGs = nullptr;
    context->GSGetShader(&gotGs, nullptr, nullptr);
    EXPECT_EQ(gotGs, gs);
    release(gotGs);
    ID3D11HullShader* noHull = reinterpret_cast<ID3D11HullShader*>(1);
    context->HSGetShader(&noHull, nullptr, nullptr);
    EXPECT_EQ(noHull, nullptr);
    ID3D11DepthStencilState* gotState = nullptr;
    UINT ref = 0;
    context->OMGetDepthStencilState(&gotState, &ref);
    EXPECT_EQ(gotState, depthState);
    EXPECT_EQ(ref, 7u);
    release(gotState);
    ID3D11RenderTargetView* gotTarget = reinterpret_cast<ID3D11RenderTargetView*>(1);
    ID3D11DepthStencilView* gotDepth = nullptr;
    context->OMGetRenderTargets(1, &gotTarget, &gotDepth);
    EXPECT_EQ(gotTarget, nullptr);
    EXPECT_EQ(gotDepth, dsv);
    release(gotDepth);
    float factor[4] = {9, 9, 9, 9};
    UINT mask = 0;
    ID3D11BlendState* noBlend = nullptr;
    context->OMGetBlendState(&noBlend, factor, &mask);
    EXPECT_EQ(noBlend, nullptr);
    EXPECT_EQ(factor[0], 1.0f);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    UINT viewports = 1;
    D3D11_VIEWPORT viewport{};
    context->RSGetViewports(&viewports, &viewport);
    EXPECT_EQ(viewports, 0u) << "none set";

    context->VSSetShader(nullptr, nullptr, 0);
    EXPECT_EQ(vs->Release(), 0u) << "unbound: the maker's reference was the last";
    release(dsv);
    release(depthTexture);
    release(depthState);
    release(rasterizer);
    release(gs);
    release(ps);
}

// Bytecode that names no function of the library, a vertex function for the pixel stage, a
// layout that leaves an input of the vertex function unfed, or a state the rasteriser cannot
// draw with are refused.
TEST_F(SimulatedD3d11, BadBytecodeLayoutsAndStatesAreRefused)
{
    const std::string vsCode = shaderBytecode("VS_PASS"), psCode = shaderBytecode("PS_MODULATE");
    const std::string unknown = shaderBytecode("VS_NOWHERE"), garbage = "DXBX" + vsCode.substr(4);
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    EXPECT_EQ(device->CreateVertexShader(unknown.data(), unknown.size(), nullptr, &vs), E_INVALIDARG);
    EXPECT_EQ(device->CreateVertexShader(garbage.data(), garbage.size(), nullptr, &vs), E_INVALIDARG);
    EXPECT_EQ(device->CreateVertexShader(psCode.data(), psCode.size(), nullptr, &vs), E_INVALIDARG);
    EXPECT_EQ(device->CreatePixelShader(vsCode.data(), vsCode.size(), nullptr, &ps), E_INVALIDARG);
    EXPECT_EQ(device->CreatePixelShader(psCode.data(), 3, nullptr, &ps), E_INVALIDARG) << "cut short";
    EXPECT_EQ(vs, nullptr);
    EXPECT_EQ(ps, nullptr);

    ID3D11InputLayout* layout = nullptr;
    EXPECT_EQ(device->CreateInputLayout(kLayout, 2, vsCode.data(), vsCode.size(), &layout), E_INVALIDARG)
        << "TEXCOORD not fed";
    const std::string colourOnly = shaderBytecode("VS_PASS_COLOR");
    ASSERT_EQ(device->CreateInputLayout(kLayout, 2, colourOnly.data(), colourOnly.size(), &layout), S_OK);
    release(layout);
    EXPECT_EQ(device->CreateInputLayout(kLayout, 3, psCode.data(), psCode.size(), &layout), E_INVALIDARG)
        << "a pixel function has no input signature";

    D3D11_BLEND_DESC bd{};
    bd.RenderTarget[0] = {1, D3D11_BLEND_SRC_COLOR, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE,
                          D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0xF};
    ID3D11BlendState* blend = nullptr;
    EXPECT_EQ(device->CreateBlendState(&bd, &blend), E_INVALIDARG);
    D3D11_SAMPLER_DESC sd{};
    sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sd.MinLOD = 1;
    sd.MaxLOD = 0;
    ID3D11SamplerState* sampler = nullptr;
    EXPECT_EQ(device->CreateSamplerState(&sd, &sampler), E_INVALIDARG);
    const D3D11_BUFFER_DESC noCpu{64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(&noCpu, nullptr, &buffer), E_INVALIDARG) << "a dynamic buffer is written by the CPU";
}

// Every creation step fails on demand with the result asked for and hands out nothing.
TEST_F(SimulatedD3d11, EachCreationStepFailsOnDemand)
{
    ID3D11Texture2D* target = texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    const std::string vsCode = shaderBytecode("VS_PASS"), psCode = shaderBytecode("PS_MODULATE");
    const D3D11_BUFFER_DESC bd{36, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_RASTERIZER_DESC rd{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 1, 0};
    const D3D11_BLEND_DESC blend{};
    D3D11_SAMPLER_DESC sd{};
    sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    const D3D11_DEPTH_STENCIL_DESC dsd{};
    const struct {
        const char* step;
        std::function<HRESULT(IUnknown**)> make;
    } steps[] = {
        {"ID3D11Device::CreateBuffer",
         [&](IUnknown** out) { return device->CreateBuffer(&bd, nullptr, reinterpret_cast<ID3D11Buffer**>(out)); }},
        {"ID3D11Device::CreateRenderTargetView",
         [&](IUnknown** out) {
             return device->CreateRenderTargetView(target, nullptr, reinterpret_cast<ID3D11RenderTargetView**>(out));
         }},
        {"ID3D11Device::CreateShaderResourceView",
         [&](IUnknown** out) {
             return device->CreateShaderResourceView(target, nullptr, reinterpret_cast<ID3D11ShaderResourceView**>(out));
         }},
        {"ID3D11Device::CreateInputLayout",
         [&](IUnknown** out) {
             return device->CreateInputLayout(kLayout, 3, vsCode.data(), vsCode.size(),
                                              reinterpret_cast<ID3D11InputLayout**>(out));
         }},
        {"ID3D11Device::CreateVertexShader",
         [&](IUnknown** out) {
             return device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr,
                                               reinterpret_cast<ID3D11VertexShader**>(out));
         }},
        {"ID3D11Device::CreatePixelShader",
         [&](IUnknown** out) {
             return device->CreatePixelShader(psCode.data(), psCode.size(), nullptr,
                                              reinterpret_cast<ID3D11PixelShader**>(out));
         }},
        {"ID3D11Device::CreateRasterizerState",
         [&](IUnknown** out) { return device->CreateRasterizerState(&rd, reinterpret_cast<ID3D11RasterizerState**>(out)); }},
        {"ID3D11Device::CreateBlendState",
         [&](IUnknown** out) { return device->CreateBlendState(&blend, reinterpret_cast<ID3D11BlendState**>(out)); }},
        {"ID3D11Device::CreateSamplerState",
         [&](IUnknown** out) { return device->CreateSamplerState(&sd, reinterpret_cast<ID3D11SamplerState**>(out)); }},
        {"ID3D11Device::CreateDepthStencilState",
         [&](IUnknown** out) {
             return device->CreateDepthStencilState(&dsd, reinterpret_cast<ID3D11DepthStencilState**>(out));
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        IUnknown* made = nullptr;
        injectFault(s.step, E_OUTOFMEMORY);
        EXPECT_EQ(s.make(&made), E_OUTOFMEMORY);
        EXPECT_EQ(made, nullptr);
        ASSERT_EQ(s.make(&made), S_OK) << "works again after the one failure";
        made->Release();
    }
    target->Release();
}

} // namespace
