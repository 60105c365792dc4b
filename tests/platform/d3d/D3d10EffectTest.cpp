// The simulated effect framework: what the compiler accepts and how it reports what it does
// not, and an effect's passes drawing real pixels on the device.
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/d3d10/D3d10.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace d3d;

// A small effect of the shape the renderer uses: a colour technique and a texture technique.
const std::string kSource = R"(
// comment
Texture2D picture;
SamplerState pointSampler { Filter = MIN_MAG_MIP_POINT; AddressU = Clamp; AddressV = Clamp; };
BlendState opaque { BlendEnable[0] = FALSE; RenderTargetWriteMask[0] = 0x0F; };
struct VS_INPUT { float4 Pos : POSITION; float4 Color : COLOR; float2 Tex : TEXCOORD; };
struct PS_INPUT { float4 Pos : SV_POSITION; float4 Color : COLOR; float2 Tex : TEXCOORD; };
PS_INPUT VS_SIMPLE(VS_INPUT input) { PS_INPUT o = (PS_INPUT)0; o.Pos = input.Pos; return o; }
float4 PS_COPY(PS_INPUT input) : SV_Target { float4 c = picture.Sample(pointSampler, input.Tex); return c; }
/* a block
   comment */
float4 PS_COPY_COLOR(PS_INPUT input) : SV_Target { return input.Color; }
technique10 Colour { pass P0 {
    SetVertexShader(CompileShader(vs_4_0, VS_SIMPLE()));
    SetGeometryShader(NULL);
    SetPixelShader(CompileShader(ps_4_0, PS_COPY_COLOR()));
    SetBlendState(opaque, float4(0.0f, 0.0f, 0.0f, 0.0f), 0xFFFFFFFF);
} }
technique10 Textured { pass P0 {
    SetVertexShader(CompileShader(vs_4_0, VS_SIMPLE()));
    SetPixelShader(CompileShader(ps_4_0, PS_COPY()));
} }
)";

std::string replaced(const std::string& from, const std::string& to)
{
    std::string s = kSource;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

// Compiles, answering the error text on failure.
HRESULT compile(const std::string& source, ID3D10Blob** code, std::string& errors)
{
    ID3D10Blob* errorBlob = nullptr;
    const HRESULT result = D3D10CompileEffectFromMemory(source.data(), source.size(), "Test", nullptr, nullptr,
                                                        D3D10_SHADER_ENABLE_STRICTNESS, 0, code, &errorBlob);
    errors.clear();
    if (errorBlob) {
        errors.assign(static_cast<const char*>(errorBlob->GetBufferPointer()), errorBlob->GetBufferSize());
        errorBlob->Release();
    }
    return result;
}

TEST(SimulatedEffectCompiler, ReportsWhatItCannotBuild)
{
    struct Case {
        const char* name;
        std::string source;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"MissingFunction", replaced("float4 PS_COPY_COLOR(PS_INPUT input) : SV_Target { return input.Color; }", ""),
         "Test(13): error X3004: undeclared identifier 'PS_COPY_COLOR'"},
        {"FunctionOutsideTheLibrary", replaced("PS_COPY_COLOR()", "VS_SIMPLE()"), "'VS_SIMPLE': this compiler cannot build"},
        {"UndeclaredBlendState", replaced("SetBlendState(opaque", "SetBlendState(additive"), "undeclared identifier 'additive'"},
        {"UnknownSamplerState", replaced("AddressU = Clamp", "AddressU = Mirror"), "unknown sampler state AddressU = Mirror"},
        {"BadWriteMask", replaced("RenderTargetWriteMask[0] = 0x0F", "RenderTargetWriteMask[0] = 0xZZ"),
         "unknown blend state RenderTargetWriteMask = 0xZZ"},
        {"MissingSemicolon", replaced("Texture2D picture;", "Texture2D picture"), "syntax error"},
        {"SamplesUndeclaredTexture", replaced("picture.Sample", "other.Sample"), "'PS_COPY' samples no declared texture"},
        {"WrongProfile", replaced("CompileShader(ps_4_0, PS_COPY())", "CompileShader(vs_4_0, PS_COPY())"), "profile vs_4_0"},
        {"Unterminated", kSource.substr(0, kSource.size() / 2), "error X3000"},
        {"NoPixelShader", replaced("SetPixelShader(CompileShader(ps_4_0, PS_COPY()));", ""), "needs a vertex and a pixel shader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID3D10Blob* code = reinterpret_cast<ID3D10Blob*>(&code); // overwritten with null
        std::string errors;
        EXPECT_TRUE(FAILED(compile(c.source, &code, errors)));
        EXPECT_EQ(code, nullptr);
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    }
}

class SimulatedEffect : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearFaults();
        m_live = liveObjects();
        ASSERT_EQ(D3D10CreateDevice(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &device), S_OK);
        ID3D10Blob* code = nullptr;
        std::string errors;
        ASSERT_EQ(compile(kSource, &code, errors), S_OK) << errors;
        ASSERT_EQ(D3D10CreateEffectFromMemory(code->GetBufferPointer(), code->GetBufferSize(), 0, device, nullptr, &effect), S_OK);
        code->Release();
        // An 8 x 8 target read back through a staging copy.
        D3D10_TEXTURE2D_DESC d{8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D10_USAGE_DEFAULT, D3D10_BIND_RENDER_TARGET, 0, 0};
        ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &target), S_OK);
        d.Usage = D3D10_USAGE_STAGING;
        d.BindFlags = 0;
        d.CPUAccessFlags = D3D10_CPU_ACCESS_READ;
        ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &readable), S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &view), S_OK);
        device->OMSetRenderTargets(1, &view, nullptr);
        const D3D10_VIEWPORT vp{0, 0, 8, 8, 0, 1};
        device->RSSetViewports(1, &vp);
        D3D10_PASS_DESC pass{};
        ASSERT_EQ(effect->GetTechniqueByName("Colour")->GetPassByIndex(0)->GetDesc(&pass), S_OK);
        const D3D10_INPUT_ELEMENT_DESC layoutDesc[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D10_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D10_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 28, D3D10_INPUT_PER_VERTEX_DATA, 0}};
        ASSERT_EQ(device->CreateInputLayout(layoutDesc, 3, pass.pIAInputSignature, pass.IAInputSignatureSize, &layout), S_OK);
        device->IASetInputLayout(layout);
        device->IASetPrimitiveTopology(D3D10_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }
    void TearDown() override
    {
        device->OMSetRenderTargets(0, nullptr, nullptr);
        device->IASetInputLayout(nullptr);
        ID3D10Buffer* none = nullptr;
        const UINT zero = 0;
        device->IASetVertexBuffers(0, 1, &none, &zero, &zero);
        ID3D10ShaderResourceView* noView = nullptr;
        device->PSSetShaderResources(0, 1, &noView);
        release(layout);
        release(view);
        release(readable);
        release(target);
        release(device);
        // The effect holds the device until it goes itself.
        EXPECT_GT(liveObjects(), m_live);
        release(effect);
        clearFaults();
        EXPECT_EQ(liveObjects(), m_live) << "objects left alive";
    }

    struct Vertex {
        float x, y, z, r, g, b, a, u, v;
    };
    // A full-target quad of one colour (two triangles), count vertices of it in the buffer.
    void drawQuad(const char* technique, float r, int vertices = 6, UINT drawn = 6)
    {
        std::vector<Vertex> quad = {{-1, -1, 0, r, 0, 0, 1, 0, 1}, {-1, 1, 0, r, 0, 0, 1, 0, 0}, {1, 1, 0, r, 0, 0, 1, 1, 0},
                                    {-1, -1, 0, r, 0, 0, 1, 0, 1}, {1, 1, 0, r, 0, 0, 1, 1, 0}, {1, -1, 0, r, 0, 0, 1, 1, 1}};
        quad.resize(static_cast<std::size_t>(vertices));
        D3D10_BUFFER_DESC bd{static_cast<UINT>(sizeof(Vertex) * quad.size()), D3D10_USAGE_DEFAULT, D3D10_BIND_VERTEX_BUFFER, 0, 0};
        const D3D10_SUBRESOURCE_DATA data{quad.data(), 0, 0};
        ID3D10Buffer* buffer = nullptr;
        ASSERT_EQ(device->CreateBuffer(&bd, &data, &buffer), S_OK);
        const UINT stride = sizeof(Vertex), offset = 0;
        device->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
        ASSERT_EQ(effect->GetTechniqueByName(technique)->GetPassByIndex(0)->Apply(0), S_OK);
        device->Draw(drawn, 0);
        buffer->Release();
    }
    // Channel 0 of the read-back target, rows top first.
    std::vector<int> channel0()
    {
        device->CopyResource(readable, target);
        D3D10_MAPPED_TEXTURE2D m{};
        EXPECT_EQ(readable->Map(0, D3D10_MAP_READ, 0, &m), S_OK);
        std::vector<int> out;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                out.push_back(static_cast<const uint8_t*>(m.pData)[y * m.RowPitch + x * 4]);
        readable->Unmap(0);
        return out;
    }

    ID3D10Device* device = nullptr;
    ID3D10Effect* effect = nullptr;
    ID3D10Texture2D* target = nullptr;
    ID3D10Texture2D* readable = nullptr;
    ID3D10RenderTargetView* view = nullptr;
    ID3D10InputLayout* layout = nullptr;
    int m_live = 0;
};

TEST_F(SimulatedEffect, NamesItDoesNotHaveGiveInvalidObjects)
{
    EXPECT_TRUE(effect->GetTechniqueByName("Colour")->IsValid());
    EXPECT_FALSE(effect->GetTechniqueByName("Missing")->IsValid());
    EXPECT_FALSE(effect->GetTechniqueByName("Colour")->GetPassByIndex(1)->IsValid());
    D3D10_PASS_DESC desc{};
    EXPECT_TRUE(FAILED(effect->GetTechniqueByName("Missing")->GetPassByIndex(0)->GetDesc(&desc)));
    EXPECT_TRUE(effect->GetVariableByName("picture")->AsShaderResource()->IsValid());
    EXPECT_FALSE(effect->GetVariableByName("pointSampler")->AsShaderResource()->IsValid());
    EXPECT_FALSE(effect->GetVariableByName("nothing")->IsValid());
    EXPECT_TRUE(FAILED(effect->GetVariableByName("nothing")->AsShaderResource()->SetResource(nullptr)));
}

TEST_F(SimulatedEffect, PassesDrawWithTheirShaders)
{
    drawQuad("Colour", 0.5f);
    EXPECT_EQ(channel0(), std::vector<int>(64, 128));

    // A 2 x 1 texture, channel 0 of 10 and 250: the left half of the target shows the first.
    D3D10_TEXTURE2D_DESC d{2, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D10_USAGE_DYNAMIC, D3D10_BIND_SHADER_RESOURCE, D3D10_CPU_ACCESS_WRITE, 0};
    ID3D10Texture2D* picture = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, &picture), S_OK);
    D3D10_MAPPED_TEXTURE2D m{};
    ASSERT_EQ(picture->Map(0, D3D10_MAP_WRITE_DISCARD, 0, &m), S_OK);
    static_cast<uint8_t*>(m.pData)[0] = 10;
    static_cast<uint8_t*>(m.pData)[4] = 250;
    picture->Unmap(0);
    ID3D10ShaderResourceView* resource = nullptr;
    ASSERT_EQ(device->CreateShaderResourceView(picture, nullptr, &resource), S_OK);
    ASSERT_EQ(effect->GetVariableByName("picture")->AsShaderResource()->SetResource(resource), S_OK);
    resource->Release(); // the variable holds it
    picture->Release();
    drawQuad("Textured", 1.0f);
    const std::vector<int> got = channel0();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(got[static_cast<std::size_t>(y * 8 + x)], x < 4 ? 10 : 250) << x << "," << y;
    effect->GetVariableByName("picture")->AsShaderResource()->SetResource(nullptr);
}

// Vertices past the end of the buffer are never read: the draw stops at the last whole
// triangle the buffer holds.
TEST_F(SimulatedEffect, DrawStopsAtTheEndOfTheVertexBuffer)
{
    drawQuad("Colour", 1.0f, 5, 6);
    const std::vector<int> got = channel0();
    // The first triangle (bottom left, top left, top right of the scene, upside down in the
    // target) is drawn, the second is not.
    EXPECT_EQ(got[7 * 8 + 0], 255); // bottom left of the target
    EXPECT_EQ(got[0 * 8 + 7], 0);   // top right
}

TEST_F(SimulatedEffect, ApplyCanFailOnDemand)
{
    injectFault("ID3D10EffectPass::Apply", E_FAIL);
    EXPECT_EQ(effect->GetTechniqueByName("Colour")->GetPassByIndex(0)->Apply(0), E_FAIL);
    EXPECT_EQ(effect->GetTechniqueByName("Colour")->GetPassByIndex(0)->Apply(0), S_OK);
}

} // namespace
