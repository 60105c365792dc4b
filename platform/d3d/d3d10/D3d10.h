#pragma once
// The simulated Direct3D 10: the device with its resources, views and states, and the effect
// framework (techniques, passes, variables) over effects compiled from their source text.
// The device draws with the rasteriser of common/Raster.h into memory. The entry points of
// "d3d10.dll" are D3D10CreateDevice, D3D10CompileEffectFromMemory and
// D3D10CreateEffectFromMemory and D3D10CreateDeviceAndSwapChain (see common/Modules.h). Devices
// make back buffers for DXGI swap chains, multisampled ones too. Every step can be made to fail through
// common/Faults.h under the name "<interface>::<method>" or the entry point's name.
#include "platform/d3d/common/DeviceChild.h"
#include "platform/d3d/dxgi/Dxgi.h"

namespace d3d {

constexpr UINT D3D10_SDK_VERSION = 29;
constexpr UINT D3D10_SHADER_ENABLE_STRICTNESS = 0x800;
constexpr UINT D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION = 8192;

enum D3D10_DRIVER_TYPE : UINT { D3D10_DRIVER_TYPE_HARDWARE = 0, D3D10_DRIVER_TYPE_REFERENCE = 1, D3D10_DRIVER_TYPE_NULL = 2 };
enum D3D10_USAGE : UINT { D3D10_USAGE_DEFAULT = 0, D3D10_USAGE_IMMUTABLE = 1, D3D10_USAGE_DYNAMIC = 2, D3D10_USAGE_STAGING = 3 };
enum D3D10_BIND_FLAG : UINT {
    D3D10_BIND_VERTEX_BUFFER = 0x1,
    D3D10_BIND_INDEX_BUFFER = 0x2,
    D3D10_BIND_CONSTANT_BUFFER = 0x4,
    D3D10_BIND_SHADER_RESOURCE = 0x8,
    D3D10_BIND_RENDER_TARGET = 0x20,
    D3D10_BIND_DEPTH_STENCIL = 0x40,
};
enum D3D10_CPU_ACCESS_FLAG : UINT { D3D10_CPU_ACCESS_WRITE = 0x10000, D3D10_CPU_ACCESS_READ = 0x20000 };
enum D3D10_MAP : UINT {
    D3D10_MAP_READ = 1,
    D3D10_MAP_WRITE = 2,
    D3D10_MAP_READ_WRITE = 3,
    D3D10_MAP_WRITE_DISCARD = 4,
    D3D10_MAP_WRITE_NO_OVERWRITE = 5,
};
enum D3D10_PRIMITIVE_TOPOLOGY : UINT { D3D10_PRIMITIVE_TOPOLOGY_UNDEFINED = 0, D3D10_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4 };
enum D3D10_INPUT_CLASSIFICATION : UINT { D3D10_INPUT_PER_VERTEX_DATA = 0, D3D10_INPUT_PER_INSTANCE_DATA = 1 };
enum D3D10_DIMENSION : UINT { D3D10_DIMENSION_UNKNOWN = 0, D3D10_DIMENSION_TEXTURE2D = 4 };
enum D3D10_RESOURCE_DIMENSION : UINT { D3D10_RESOURCE_DIMENSION_BUFFER = 1, D3D10_RESOURCE_DIMENSION_TEXTURE2D = 3 };
enum D3D10_COMPARISON_FUNC : UINT {
    D3D10_COMPARISON_NEVER = 1,
    D3D10_COMPARISON_LESS = 2,
    D3D10_COMPARISON_EQUAL = 3,
    D3D10_COMPARISON_LESS_EQUAL = 4,
    D3D10_COMPARISON_GREATER = 5,
    D3D10_COMPARISON_NOT_EQUAL = 6,
    D3D10_COMPARISON_GREATER_EQUAL = 7,
    D3D10_COMPARISON_ALWAYS = 8,
};
enum D3D10_DEPTH_WRITE_MASK : UINT { D3D10_DEPTH_WRITE_MASK_ZERO = 0, D3D10_DEPTH_WRITE_MASK_ALL = 1 };
enum D3D10_STENCIL_OP : UINT {
    D3D10_STENCIL_OP_KEEP = 1,
    D3D10_STENCIL_OP_ZERO = 2,
    D3D10_STENCIL_OP_REPLACE = 3,
    D3D10_STENCIL_OP_INCR_SAT = 4,
    D3D10_STENCIL_OP_DECR_SAT = 5,
    D3D10_STENCIL_OP_INVERT = 6,
    D3D10_STENCIL_OP_INCR = 7,
    D3D10_STENCIL_OP_DECR = 8,
};
enum D3D10_FILL_MODE : UINT { D3D10_FILL_WIREFRAME = 2, D3D10_FILL_SOLID = 3 };
enum D3D10_CULL_MODE : UINT { D3D10_CULL_NONE = 1, D3D10_CULL_FRONT = 2, D3D10_CULL_BACK = 3 };

struct D3D10_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D10_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// A 2D texture of one mip level and one array slice, single-sampled.
inline D3D10_TEXTURE2D_DESC texture2DDesc(UINT width, UINT height, DXGI_FORMAT format, D3D10_USAGE usage, UINT bindFlags,
                                          UINT cpuAccessFlags)
{
    return D3D10_TEXTURE2D_DESC{width, height, 1, 1, format, {1, 0}, usage, bindFlags, cpuAccessFlags, 0};
}

struct D3D10_BUFFER_DESC {
    UINT ByteWidth;
    D3D10_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D10_BOX {
    UINT left, top, front, right, bottom, back;
};

struct D3D10_SUBRESOURCE_DATA {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D10_MAPPED_TEXTURE2D {
    void* pData;
    UINT RowPitch;
};

struct D3D10_INPUT_ELEMENT_DESC {
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D10_INPUT_CLASSIFICATION InputSlotClass;
    UINT InstanceDataStepRate;
};

struct D3D10_VIEWPORT {
    int TopLeftX;
    int TopLeftY;
    UINT Width;
    UINT Height;
    float MinDepth;
    float MaxDepth;
};

struct D3D10_DEPTH_STENCILOP_DESC {
    D3D10_STENCIL_OP StencilFailOp;
    D3D10_STENCIL_OP StencilDepthFailOp;
    D3D10_STENCIL_OP StencilPassOp;
    D3D10_COMPARISON_FUNC StencilFunc;
};

struct D3D10_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    D3D10_DEPTH_WRITE_MASK DepthWriteMask;
    D3D10_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    std::uint8_t StencilReadMask;
    std::uint8_t StencilWriteMask;
    D3D10_DEPTH_STENCILOP_DESC FrontFace;
    D3D10_DEPTH_STENCILOP_DESC BackFace;
};

struct D3D10_RASTERIZER_DESC {
    D3D10_FILL_MODE FillMode;
    D3D10_CULL_MODE CullMode;
    BOOL FrontCounterClockwise;
    int DepthBias;
    float DepthBiasClamp;
    float SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

// The views of a 2D texture with one mip level: format and dimension (TEXTURE2D), and for a
// shader-resource view its most detailed level and level count.
struct D3D10_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D10_DIMENSION ViewDimension;
    UINT MipSlice;
};
struct D3D10_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D10_DIMENSION ViewDimension;
    UINT MipSlice;
};
struct D3D10_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D10_DIMENSION ViewDimension;
    UINT MostDetailedMip;
    UINT MipLevels;
};

struct D3D10_SHADER_MACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

class ID3D10Device;

using ID3D10DeviceChild = ID3DDeviceChildOf<ID3D10Device>;
using ID3D10Resource = ID3DResourceOf<ID3D10Device, D3D10_RESOURCE_DIMENSION>;

class ID3D10Buffer : public ID3D10Resource {
public:
    virtual HRESULT Map(D3D10_MAP mapType, UINT mapFlags, void** data) = 0;
    virtual void Unmap() = 0;
    virtual void GetDesc(D3D10_BUFFER_DESC* desc) = 0;
};

class ID3D10Texture2D : public ID3D10Resource {
public:
    virtual HRESULT Map(UINT subresource, D3D10_MAP mapType, UINT mapFlags, D3D10_MAPPED_TEXTURE2D* mapped) = 0;
    virtual void Unmap(UINT subresource) = 0;
    virtual void GetDesc(D3D10_TEXTURE2D_DESC* desc) = 0;
};

class ID3D10View : public ID3D10DeviceChild {
public:
    // The viewed resource (a new reference).
    virtual void GetResource(ID3D10Resource** resource) = 0;
};
class ID3D10RenderTargetView : public ID3D10View {};
class ID3D10DepthStencilView : public ID3D10View {};
class ID3D10ShaderResourceView : public ID3D10View {};

class ID3D10InputLayout : public ID3D10DeviceChild {};
class ID3D10DepthStencilState : public ID3D10DeviceChild {
public:
    virtual void GetDesc(D3D10_DEPTH_STENCIL_DESC* desc) = 0;
};
class ID3D10RasterizerState : public ID3D10DeviceChild {
public:
    virtual void GetDesc(D3D10_RASTERIZER_DESC* desc) = 0;
};

class ID3D10Device : public IUnknown {
public:
    virtual HRESULT CreateBuffer(const D3D10_BUFFER_DESC* desc, const D3D10_SUBRESOURCE_DATA* initial, ID3D10Buffer** buffer) = 0;
    virtual HRESULT CreateTexture2D(const D3D10_TEXTURE2D_DESC* desc, const D3D10_SUBRESOURCE_DATA* initial,
                                    ID3D10Texture2D** texture) = 0;
    virtual HRESULT CreateRenderTargetView(ID3D10Resource* resource, const D3D10_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D10RenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D10Resource* resource, const D3D10_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D10DepthStencilView** view) = 0;
    virtual HRESULT CreateShaderResourceView(ID3D10Resource* resource, const D3D10_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D10ShaderResourceView** view) = 0;
    // The signature comes from an effect pass's description (D3D10_PASS_DESC).
    virtual HRESULT CreateInputLayout(const D3D10_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature,
                                      SIZE_T signatureSize, ID3D10InputLayout** layout) = 0;
    virtual HRESULT CreateDepthStencilState(const D3D10_DEPTH_STENCIL_DESC* desc, ID3D10DepthStencilState** state) = 0;
    virtual HRESULT CreateRasterizerState(const D3D10_RASTERIZER_DESC* desc, ID3D10RasterizerState** state) = 0;

    // Bound objects are held by the device; the Get calls hand out new references.
    virtual void OMSetRenderTargets(UINT count, ID3D10RenderTargetView* const* views, ID3D10DepthStencilView* depth) = 0;
    virtual void OMGetRenderTargets(UINT count, ID3D10RenderTargetView** views, ID3D10DepthStencilView** depth) = 0;
    virtual void OMSetDepthStencilState(ID3D10DepthStencilState* state, UINT stencilRef) = 0;
    virtual void RSSetState(ID3D10RasterizerState* state) = 0;
    virtual void RSSetViewports(UINT count, const D3D10_VIEWPORT* viewports) = 0;
    virtual void IASetInputLayout(ID3D10InputLayout* layout) = 0;
    virtual void IASetVertexBuffers(UINT slot, UINT count, ID3D10Buffer* const* buffers, const UINT* strides,
                                    const UINT* offsets) = 0;
    virtual void IAGetVertexBuffers(UINT slot, UINT count, ID3D10Buffer** buffers, UINT* strides, UINT* offsets) = 0;
    virtual void IASetPrimitiveTopology(D3D10_PRIMITIVE_TOPOLOGY topology) = 0;
    virtual void PSSetShaderResources(UINT slot, UINT count, ID3D10ShaderResourceView* const* views) = 0;
    virtual void ClearRenderTargetView(ID3D10RenderTargetView* view, const float colour[4]) = 0;
    virtual void CopyResource(ID3D10Resource* destination, ID3D10Resource* source) = 0;
    // Draws with the shaders and blend state of the last applied effect pass.
    virtual void Draw(UINT vertexCount, UINT startVertex) = 0;
    virtual void Flush() = 0;
    // A multisampled texture into a single-sampled one of its size (nothing for other pairs).
    virtual void ResolveSubresource(ID3D10Resource* destination, UINT destinationSubresource, ID3D10Resource* source,
                                    UINT sourceSubresource, DXGI_FORMAT format) = 0;
    // Pixels of a default-usage texture from memory (a null box: all of it).
    virtual void UpdateSubresource(ID3D10Resource* destination, UINT subresource, const D3D10_BOX* box, const void* data,
                                   UINT rowPitch, UINT depthPitch) = 0;
    // What is set, for a caller that puts the device back as it found it (count in: room,
    // out: viewports set; the layout is a new reference).
    virtual void RSGetViewports(UINT* count, D3D10_VIEWPORT* viewports) = 0;
    virtual void IAGetInputLayout(ID3D10InputLayout** layout) = 0;
    virtual void IAGetPrimitiveTopology(D3D10_PRIMITIVE_TOPOLOGY* topology) = 0;
};

inline constexpr IID IID_ID3D10Device = {0x9b7e4c0f, 0x342c, 0x4106, {0xa1, 0x9f, 0x4f, 0x27, 0x04, 0xf6, 0x89, 0xf0}};
inline constexpr IID IID_ID3D10Resource = {0x9b7e4c01, 0x342c, 0x4106, {0xa1, 0x9f, 0x4f, 0x27, 0x04, 0xf6, 0x89, 0xf0}};
inline constexpr IID IID_ID3D10Texture2D = {0x9b7e4c04, 0x342c, 0x4106, {0xa1, 0x9f, 0x4f, 0x27, 0x04, 0xf6, 0x89, 0xf0}};

// A block of bytes: compiled code or a compiler's error text.
class ID3D10Blob : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;
};

class ID3D10Include;
class ID3D10EffectPool;

struct D3D10_PASS_DESC {
    LPCSTR Name;
    UINT Annotations;
    const std::uint8_t* pIAInputSignature;
    SIZE_T IAInputSignatureSize;
    UINT StencilRef;
    UINT SampleMask;
    float BlendFactor[4];
};

struct D3D10_TECHNIQUE_DESC {
    LPCSTR Name;
    UINT Passes;
    UINT Annotations;
};

// Techniques, passes and variables belong to their effect (no reference counts). A name or
// index that the effect does not have gives an object whose IsValid is false.
class ID3D10EffectPass {
public:
    virtual BOOL IsValid() = 0;
    virtual HRESULT GetDesc(D3D10_PASS_DESC* desc) = 0;
    // Sets the pass's shaders, states and the resources of its variables on the device.
    virtual HRESULT Apply(UINT flags) = 0;

protected:
    ~ID3D10EffectPass() = default;
};

class ID3D10EffectTechnique {
public:
    virtual BOOL IsValid() = 0;
    virtual HRESULT GetDesc(D3D10_TECHNIQUE_DESC* desc) = 0;
    virtual ID3D10EffectPass* GetPassByIndex(UINT index) = 0;
    virtual ID3D10EffectPass* GetPassByName(LPCSTR name) = 0;

protected:
    ~ID3D10EffectTechnique() = default;
};

class ID3D10EffectShaderResourceVariable;
class ID3D10EffectVariable {
public:
    virtual BOOL IsValid() = 0;
    virtual ID3D10EffectShaderResourceVariable* AsShaderResource() = 0;

protected:
    ~ID3D10EffectVariable() = default;
};

class ID3D10EffectShaderResourceVariable : public ID3D10EffectVariable {
public:
    // Null unbinds.
    virtual HRESULT SetResource(ID3D10ShaderResourceView* view) = 0;

protected:
    ~ID3D10EffectShaderResourceVariable() = default;
};

class ID3D10Effect : public IUnknown {
public:
    virtual BOOL IsValid() = 0;
    virtual ID3D10EffectTechnique* GetTechniqueByName(LPCSTR name) = 0;
    virtual ID3D10EffectVariable* GetVariableByName(LPCSTR name) = 0;
};

using PFN_D3D10_CREATE_DEVICE = HRESULT (*)(IDXGIAdapter* adapter, D3D10_DRIVER_TYPE driverType, void* software,
                                            UINT flags, UINT sdkVersion, ID3D10Device** device);
using PFN_D3D10_COMPILE_EFFECT_FROM_MEMORY = HRESULT (*)(const void* data, SIZE_T length, LPCSTR sourceName,
                                                         const D3D10_SHADER_MACRO* defines, ID3D10Include* include,
                                                         UINT hlslFlags, UINT fxFlags, ID3D10Blob** compiled,
                                                         ID3D10Blob** errors);
using PFN_D3D10_CREATE_EFFECT_FROM_MEMORY = HRESULT (*)(const void* data, SIZE_T length, UINT fxFlags,
                                                        ID3D10Device* device, ID3D10EffectPool* pool,
                                                        ID3D10Effect** effect);

using PFN_D3D10_CREATE_DEVICE_AND_SWAP_CHAIN = HRESULT (*)(IDXGIAdapter* adapter, D3D10_DRIVER_TYPE driverType,
                                                           void* software, UINT flags, UINT sdkVersion,
                                                           DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain,
                                                           ID3D10Device** device);

extern "C" {
HRESULT D3D10CreateDevice(IDXGIAdapter* adapter, D3D10_DRIVER_TYPE driverType, void* software, UINT flags,
                          UINT sdkVersion, ID3D10Device** device);
HRESULT D3D10CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D10_DRIVER_TYPE driverType, void* software, UINT flags,
                                      UINT sdkVersion, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain,
                                      ID3D10Device** device);
HRESULT D3D10CompileEffectFromMemory(const void* data, SIZE_T length, LPCSTR sourceName, const D3D10_SHADER_MACRO* defines,
                                     ID3D10Include* include, UINT hlslFlags, UINT fxFlags, ID3D10Blob** compiled,
                                     ID3D10Blob** errors);
HRESULT D3D10CreateEffectFromMemory(const void* data, SIZE_T length, UINT fxFlags, ID3D10Device* device,
                                    ID3D10EffectPool* pool, ID3D10Effect** effect);
}

namespace d3d10_sim {
// Row pitch of the textures a device makes: width x bytes per pixel rounded up to this many
// bytes (256 unless a test says otherwise; 1 gives packed rows).
void setRowPitchAlignment(UINT bytes);
UINT rowPitchAlignment();
} // namespace d3d10_sim

} // namespace d3d
