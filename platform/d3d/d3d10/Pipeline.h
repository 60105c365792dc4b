#pragma once
// Inside the simulated Direct3D 10: the shader programs its effect compiler knows, the state an
// applied effect pass leaves on the device, and the device calls the effect makes.
#include "platform/d3d/common/Raster.h"
#include "platform/d3d/d3d10/D3d10.h"

#include <string>
#include <vector>

namespace d3d::d3d10_impl {

// What the input assembler hands a vertex program, by semantic (missing ones 0, w 1).
struct VertexInput {
    float position[4] = {0, 0, 0, 1};
    float color[4] = {0, 0, 0, 1};
    float texcoord[2] = {0, 0};
};

// Vertex programs write the clip position and the attributes colour (0..3), texture (4, 5).
constexpr int kVertexAttrs = 6;
using VertexProgram = void (*)(const VertexInput& in, raster::ClipVertex& out);

struct PixelContext {
    raster::TextureView texture;
    raster::Sampler sampler;
};

// A shader function of the compiler's library. The effect source must define it; the library
// gives what it computes. Vertex functions list the semantics of their input.
struct ShaderFunction {
    const char* name;
    bool vertex;
    VertexProgram vertexProgram;
    raster::PixelFn pixelProgram;
    bool samplesTexture;
    std::vector<std::string> inputSemantics;
};
const ShaderFunction* findShaderFunction(const std::string& name);

// The device's drawing state that an applied pass sets.
struct PassState {
    const ShaderFunction* vertex = nullptr;
    const ShaderFunction* pixel = nullptr;
    raster::Blend blend;
    raster::Sampler sampler;
};

// The simulated device's own calls (the argument must be a device of this library).
void applyPass(ID3D10Device* device, const PassState& pass, ID3D10ShaderResourceView* texture);

// The input signature of a vertex function as a pass describes it: "ISGN" then the semantic
// names, each ended by 0.
std::vector<std::uint8_t> inputSignature(const ShaderFunction& vertex);

} // namespace d3d::d3d10_impl
