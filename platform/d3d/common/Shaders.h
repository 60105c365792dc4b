#pragma once
// The shader programs the simulated Direct3D 10 and 11 know, by name: the Direct3D 10 effect
// compiler binds the functions of an effect to them, the Direct3D 11 device makes its shaders
// from bytecode that names them. Also the input assembler's part both share: reading a vertex's
// inputs from a buffer through the elements of an input layout.
#include "platform/d3d/common/Raster.h"
#include "platform/d3d/dxgi/Dxgi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3d::shaders {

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

// A shader function of the library. Vertex functions list the semantics of their input.
struct ShaderFunction {
    const char* name;
    bool vertex;
    VertexProgram vertexProgram;
    raster::PixelFn pixelProgram;
    bool samplesTexture;
    std::vector<std::string> inputSemantics;
};
const ShaderFunction* findShaderFunction(const std::string& name);

// The input signature of a vertex function: "ISGN" then the semantic names, each ended by 0.
std::vector<std::uint8_t> inputSignature(const ShaderFunction& vertex);

// One element of an input layout.
struct LayoutElement {
    std::string semantic;
    UINT semanticIndex;
    DXGI_FORMAT format;
    UINT offset;
};
// Floats an element format carries (0 for a format the input assembler cannot read).
int elementFloats(DXGI_FORMAT format);
// Whether every semantic of an input signature (as inputSignature writes it) is fed by one of
// the elements; false for a signature that is not one.
bool signatureFed(const void* signature, std::size_t size, const std::vector<LayoutElement>& elements);
// The inputs of the vertex that starts at byte `at` of the buffer. Only the semantics listed in
// `consumed` are read (all when it is null). False when a read element lies past the buffer's end.
bool fetchVertex(const std::vector<std::uint8_t>& bytes, std::size_t at, const std::vector<LayoutElement>& elements,
                 const std::vector<std::string>* consumed, VertexInput& in);

} // namespace d3d::shaders
